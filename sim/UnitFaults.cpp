/*
 * Describes the fault settings, picks one fault from a seed, and decides the fate of each
 * character on the line, all driven by SplitMix so a seed always replays the same faults.
 * RandomFault picks and sizes its fault from a series of draws in a fixed order.
 * LineFaultFilter::Decide first counts the character and draws its drop, corrupt and delay fate
 * from rng_ through DecideFaults. It then lays bit errors over the direction's bit positions,
 * using geometric gaps drawn from a separate stream for each direction. count_ and nextBitError_
 * carry this position from one character to the next.
 */
#include "sim/UnitFaults.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

#include "sim/SplitMix.h"

namespace qen::sim {

namespace {

bool Contains(const std::vector<uint64_t>& v, uint64_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// Settings that only qualify another fault, such as dir, delayUs, refuseCount and powerRestoreMs,
// do not count on their own. Each "never" value (-1 ms, record 0, sync attempt 1) counts as unset.
bool UnitFaults::Any() const {
  const auto anyChip = [](const bool(&perChip)[kUnitChipCount]) {
    return std::find(std::begin(perChip), std::end(perChip), true) != std::end(perChip);
  };
  return dropProbability > 0 || corruptProbability > 0 || delayProbability > 0 || !dropAt.empty() ||
         !corruptAt.empty() || !delayAt.empty() || silent || cablePullAtMs >= 0 ||
         cablePullAtRecord > 0 || powerLossAtMs >= 0 || powerLossAtRecord > 0 ||
         refuseFromRecord > 0 || syncAnswersOnAttempt > 1 || anyChip(failErase) ||
         anyChip(failBlankCheck) || bitErrorsToUnit > 0 || bitErrorsToClient > 0;
}

// Each part ends in "; ", and the tail is trimmed off at the end: seed 7 with only dropProbability
// 0.001 gives "seed 7: drop p=0.001".
std::string UnitFaults::Describe() const {
  std::ostringstream s;
  auto list = [&](const char* what, const std::vector<uint64_t>& v) {
    if (v.empty()) return;
    s << what << " at";
    for (auto x : v) s << ' ' << x;
    s << "; ";
  };
  s << "seed " << seed << ": ";
  // The direction is named only when it narrows the faults.
  if (dir != FaultDir::Both) s << (dir == FaultDir::ToUnit ? "to unit only; " : "to client only; ");
  if (dropProbability > 0) s << "drop p=" << dropProbability << "; ";
  if (corruptProbability > 0) s << "corrupt p=" << corruptProbability << "; ";
  if (delayProbability > 0) s << "delay " << delayUs << " us p=" << delayProbability << "; ";
  if (bitErrorsToUnit > 0) s << "bit errors to unit p=" << bitErrorsToUnit << "; ";
  if (bitErrorsToClient > 0) s << "bit errors to client p=" << bitErrorsToClient << "; ";
  list("drop", dropAt);
  list("corrupt", corruptAt);
  list("delay", delayAt);
  if (silent) s << "silent unit; ";
  if (cablePullAtMs >= 0) s << "cable pulled at " << cablePullAtMs << " ms; ";
  if (cablePullAtRecord > 0) s << "cable pulled at record " << cablePullAtRecord << "; ";
  if (powerLossAtMs >= 0) s << "power lost at " << powerLossAtMs << " ms; ";
  if (powerLossAtRecord > 0) s << "power lost at record " << powerLossAtRecord << "; ";
  // A restore time is reported only when a power loss is set, since nothing else uses it.
  if ((powerLossAtMs >= 0 || powerLossAtRecord > 0) && powerRestoreMs >= 0)
    s << "power back after " << powerRestoreMs << " ms; ";
  if (refuseFromRecord > 0) {
    s << "records refused from " << refuseFromRecord;
    if (refuseCount > 0) s << " (" << refuseCount << ")";
    s << "; ";
  }
  if (syncAnswersOnAttempt > 1) s << "sync answers on attempt " << syncAnswersOnAttempt << "; ";
  for (Chip c : kUnitChips) {
    const int i = static_cast<int>(c);
    if (failErase[i]) s << ChipName(c) << " erase fails; ";
    if (failBlankCheck[i]) s << ChipName(c) << " blank check fails; ";
  }
  // With nothing set the text is "seed N: no fault".
  if (!Any()) s << "no fault";
  std::string out = s.str();
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

// pick(n) gives 0..n-1 (0 for n = 0). The fault and its numbers come from consecutive draws of one
// state, so the same arguments always give the same fault.
UnitFaults RandomFault(uint64_t seed, uint32_t recordCount, uint32_t durationMs) {
  uint64_t state = seed;
  auto pick = [&](uint64_t n) { return n == 0 ? 0 : SplitMix(state) % n; };
  // Clamped to 1 so pick's bounds are never 0 and the 1-based record numbers below stay within
  // 1..recordCount.
  recordCount = std::max<uint32_t>(recordCount, 1);
  durationMs = std::max<uint32_t>(durationMs, 1);
  UnitFaults f;
  f.seed = seed;
  // 15 choices: cases 0 to 13, and 14 falls to the default.
  switch (pick(15)) {
    case 0:
      // pick(20) gives 0..19, so p runs from 0.0005 to 0.0024 in steps of 0.0001.
      f.dropProbability = 0.0005 + static_cast<double>(pick(20)) / 10000;
      break;
    case 1:
      f.corruptProbability = 0.0005 + static_cast<double>(pick(20)) / 10000;
      break;
    case 2:
      // The delay runs from 1,000 us up to 3,000,999 us.
      f.delayProbability = 0.001 + static_cast<double>(pick(20)) / 10000;
      f.delayUs = static_cast<uint32_t>(1000 + pick(3000000));
      break;
    case 3:
      // A character index from 0 to recordCount * 40 - 1, so with the default 2000 records it
      // falls below 80,000.
      f.dropAt = {pick(static_cast<uint64_t>(recordCount) * 40)};
      break;
    case 4:
      f.corruptAt = {pick(static_cast<uint64_t>(recordCount) * 40)};
      break;
    case 5:
      f.silent = true;
      break;
    case 6:
      f.cablePullAtMs = static_cast<int64_t>(pick(durationMs));
      break;
    case 7:
      // 1 + pick keeps record numbers 1-based, because 0 means never.
      f.cablePullAtRecord = static_cast<uint32_t>(1 + pick(recordCount));
      break;
    case 8:
      f.powerLossAtMs = static_cast<int64_t>(pick(durationMs));
      break;
    case 9:
      f.powerLossAtRecord = static_cast<uint32_t>(1 + pick(recordCount));
      break;
    case 10:
      f.refuseFromRecord = static_cast<uint32_t>(1 + pick(recordCount));
      f.refuseCount = static_cast<uint32_t>(pick(3));  // 0: all from there on
      break;
    case 11:
      // Gives 2..4, since 1 would mean the bootloaders answer at once and no fault at all.
      f.syncAnswersOnAttempt = static_cast<uint32_t>(2 + pick(3));
      break;
    case 12:
      f.failErase[pick(kUnitChipCount)] = true;
      break;
    case 13: {
      // A noisy line: 1 bit in 500 to 5,000 characters, each way.
      const double characters = 500.0 + static_cast<double>(pick(4501));
      // For example, 500 characters gives 1 / 4000 per bit and 5,000 gives 1 / 40000.
      f.bitErrorsToUnit = 1.0 / (8 * characters);
      // A separate draw, so the two directions usually get different rates.
      f.bitErrorsToClient = 1.0 / (8 * (500.0 + static_cast<double>(pick(4501))));
      break;
    }
    default:
      f.failBlankCheck[pick(kUnitChipCount)] = true;
      break;
  }
  return f;
}

// rng_ and the two bit-error streams start from the seed mixed with different constants, so their
// draws differ. The first gap for each direction is drawn here, so nextBitError_ starts as the
// index of the first bit to flip.
LineFaultFilter::LineFaultFilter(const UnitFaults& faults)
    : faults_(faults),
      rng_(faults.seed ^ 0x11FE),
      bitRng_{faults.seed ^ 0xB17E0, faults.seed ^ 0xB17E1} {
  for (int dir = 0; dir < 2; ++dir) nextBitError_[dir] = BitErrorGap(dir);
}

bool LineFaultFilter::Active() const {
  return faults_.dropProbability > 0 || faults_.corruptProbability > 0 ||
         faults_.delayProbability > 0 || !faults_.dropAt.empty() || !faults_.corruptAt.empty() ||
         !faults_.delayAt.empty() || faults_.bitErrorsToUnit > 0 || faults_.bitErrorsToClient > 0;
}

double LineFaultFilter::BitErrorRate(int dir) const {
  return static_cast<WireDir>(dir) == WireDir::ToPeer ? faults_.bitErrorsToUnit
                                                      : faults_.bitErrorsToClient;
}

// kNever lies far beyond any bit index Decide reaches, so with a zero rate the loop there never
// flips a bit.
uint64_t LineFaultFilter::BitErrorGap(int dir) {
  constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 2;
  const double p = BitErrorRate(dir);
  if (p <= 0) return kNever;
  // A rate of 1 gives a gap of 0: every bit flips.
  if (p >= 1) return 0;
  // Inverse transform of a uniform draw in (0, 1]: the number of clean bits
  // before the next flipped one.
  const double u = 1.0 - static_cast<double>(SplitMix(bitRng_[dir]) >> 11) * 0x1.0p-53;
  const double gap = std::floor(std::log(u) / std::log1p(-p));
  // Very small rates can give gaps past kNever, so those are held at kNever.
  return gap >= static_cast<double>(kNever) ? kNever : static_cast<uint64_t>(gap);
}

uint64_t LineFaultFilter::Next() {
  return SplitMix(rng_);
}

double LineFaultFilter::Uniform() {
  // A 53-bit draw scaled to [0, 1).
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

ByteFate LineFaultFilter::DecideFaults(WireDir dir, uint8_t value) {
  ByteFate fate;
  fate.value = value;
  // The index is taken before the increment, so the first character is 0, as dropAt, corruptAt and
  // delayAt expect.
  const uint64_t index = count_[static_cast<int>(dir)]++;
  // A direction the faults do not cover returns after it is counted but before any draw, so its
  // characters take nothing from rng_.
  if ((faults_.dir == FaultDir::ToUnit && dir != WireDir::ToPeer) ||
      (faults_.dir == FaultDir::ToClient && dir != WireDir::ToClient)) {
    return fate;
  }
  // Draw for every character whether or not a probability is set, so the
  // fate of character n depends only on the seed and n.
  const double d = Uniform(), c = Uniform(), l = Uniform();
  // Drawn even when no corruption happens, for the same reason as the three draws above.
  const uint64_t bits = Next();
  if (Contains(faults_.dropAt, index) || d < faults_.dropProbability) fate.drop = true;
  if (Contains(faults_.corruptAt, index) || c < faults_.corruptProbability) {
    // For example, bits % 8 = 3 turns 0x41 into 0x49.
    fate.value = static_cast<uint8_t>(value ^ (1u << (bits % 8)));  // one bit flipped: never itself
  }
  if (Contains(faults_.delayAt, index) || l < faults_.delayProbability) {
    fate.extraDelayUs = faults_.delayUs;
  }
  return fate;
}

// first is read before DecideFaults counts the character. For example, the third character (count
// 2) covers bits 16..23, and nextBitError_ = 19 flips bit 3. Each step adds at least 1, so one bit
// is never flipped twice, and several flips can land in one character when gaps are short.
ByteFate LineFaultFilter::Decide(WireDir dir, uint8_t value) {
  const int d = static_cast<int>(dir);
  // This character's data bits are 8 * n .. 8 * n + 7 of the direction's
  // stream: flip every one the bit error stream lands on.
  const uint64_t first = count_[d] * 8;
  ByteFate fate = DecideFaults(dir, value);
  while (nextBitError_[d] < first + 8) {
    fate.value = static_cast<uint8_t>(fate.value ^ (1u << (nextBitError_[d] - first)));
    nextBitError_[d] += 1 + BitErrorGap(d);
  }
  return fate;
}

}  // namespace qen::sim

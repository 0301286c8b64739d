// Faults of the simulated unit and its line, all reproducible from a seed:
// what can go wrong, one fault picked from a seed, and the per-character
// decisions the transports ask for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SimWire.h"
#include "sim/ChipKinds.h"
#include "sim/UnitChips.h"

namespace qen::sim {

enum class FaultDir : uint8_t { Both, ToUnit, ToClient };

struct UnitFaults {
  uint64_t seed = 1;

  // Line faults, per character. Positions are 0-based indexes of the
  // characters travelling in that direction since the faults were set.
  FaultDir dir = FaultDir::Both;
  double dropProbability = 0;
  double corruptProbability = 0;
  double delayProbability = 0;
  uint32_t delayUs = 20000;  // extra delay of a delayed character
  std::vector<uint64_t> dropAt, corruptAt, delayAt;

  // Bit errors of a noisy line: each data bit of every character flips with
  // this probability, apart in each direction (0: a clean line). They come on
  // top of the faults above and do not heed dir. 1 bit in 2,000 characters
  // is 1.0 / 16000.
  double bitErrorsToUnit = 0;
  double bitErrorsToClient = 0;

  // The unit hears everything and answers nothing.
  bool silent = false;

  // The cable pulled, or the power lost, at a time (ms since the unit was
  // made; negative: never) or when the given bootloader record has arrived
  // (1-based count of complete records over both chips; 0: never). A lost
  // power comes back after powerRestoreMs (negative: stays off).
  int64_t cablePullAtMs = -1;
  uint32_t cablePullAtRecord = 0;
  int64_t powerLossAtMs = -1;
  uint32_t powerLossAtRecord = 0;
  int64_t powerRestoreMs = -1;

  // The bootloader answers "P\r\n" to records refuseFromRecord ..
  // refuseFromRecord + refuseCount - 1 (refuseCount 0: all from there on).
  uint32_t refuseFromRecord = 0;
  uint32_t refuseCount = 0;

  // The bootloaders ignore the synchronisation character until the k-th one
  // since power-on or since a chip last restarted into its bootloader (1:
  // answer at once). The client's repeated unit command reaches a running
  // bootloader as noise, so its k-th attempt is the k-th "U".
  uint32_t syncAnswersOnAttempt = 1;

  // Per chip (index Chip): the erase fails ("P\r\n", flash unchanged), or the
  // blank check reports the range not blank.
  bool failErase[kUnitChipCount] = {};
  bool failBlankCheck[kUnitChipCount] = {};

  bool Any() const;
  // One line naming every fault set, for logs and failure messages.
  std::string Describe() const;
};

// One fault from the menu above, chosen and parameterised from the seed. The
// same seed always gives the same fault. recordCount bounds record numbers
// (e.g. the number of records an upgrade sends), durationMs bounds times.
UnitFaults RandomFault(uint64_t seed, uint32_t recordCount = 2000, uint32_t durationMs = 60000);

// Decides the fate of each character for the line faults of UnitFaults; the
// transports consult it (SimWire's filter, the pty program's own loop).
class LineFaultFilter {
 public:
  explicit LineFaultFilter(const UnitFaults& faults);
  // The fate of the next character in direction dir.
  ByteFate Decide(WireDir dir, uint8_t value);
  bool Active() const;

 private:
  UnitFaults faults_;
  uint64_t rng_;
  uint64_t count_[2] = {0, 0};  // characters seen per direction
  // Bit errors: a stream of their own per direction, so setting a rate
  // leaves the fates the other faults draw for each character as they were.
  // nextBitError_ is the index of the next data bit to flip in that
  // direction's stream of bits (8 per character).
  uint64_t bitRng_[2];
  uint64_t nextBitError_[2] = {0, 0};
  uint64_t Next();
  double Uniform();
  // The faults other than bit errors; counts the character.
  ByteFate DecideFaults(WireDir dir, uint8_t value);
  // The gap to the next flipped bit: geometric with the direction's rate.
  uint64_t BitErrorGap(int dir);
  double BitErrorRate(int dir) const;
};

}  // namespace qen::sim

#include "sim/UnitModel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qen::sim {

namespace {

const ChipKindInfo kKinds[] = {
    {"ed2", "AT89C51ED2/RD2", 0x58, 0xEC, 0x10000, true, false},
    {"rb2-16k", "AT89C51RB2 (16K)", 0x58, 0xFB, 0x4000, true, false},
    {"rb2-32k", "AT89C51RB2 (32K)", 0x58, 0xF7, 0x8000, true, false},
    {"t89rd2", "T89C51RD2", 0x58, 0xFC, 0x10000, false, false},
    {"atmel-unknown", "Atmel, unknown device id", 0x58, 0x12, 0x10000, true, false},
    // The boot ROM sits at 0xFC00: the user flash ends below it.
    {"philips", "Philips 89C51Rx2", 0x15, 0xC2, 0xFC00, false, true},
};

const char kHex[] = "0123456789ABCDEF";

std::string Hex2(uint8_t v) {
  return {kHex[v >> 4], kHex[v & 15]};
}
std::string Hex4(uint32_t v) {
  return Hex2(static_cast<uint8_t>(v >> 8)) + Hex2(v & 0xFF);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The running firmware's framing: bytes below 0x14 and the escape character
// itself go out as 0x5E and the byte with bit 6 set.
void AppendEscaped(std::string& out, uint8_t b) {
  if (b < 0x14 || b == 0x5E) {
    out += static_cast<char>(0x5E);
    out += static_cast<char>(b | 0x40);
  } else {
    out += static_cast<char>(b);
  }
}

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool Contains(const std::vector<uint64_t>& v, uint64_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// ---------------------------------------------------------------------------

const char* ChipName(Chip chip) {
  return chip == Chip::Vfd ? "VFD" : "AVR";
}

const ChipKindInfo& KindInfo(ChipKind kind) {
  return kKinds[static_cast<int>(kind)];
}

const std::vector<ChipKind>& AllChipKinds() {
  static const std::vector<ChipKind> all = {ChipKind::AtmelEd2,     ChipKind::AtmelRb2_16K,
                                            ChipKind::AtmelRb2_32K, ChipKind::AtmelT89Rd2,
                                            ChipKind::AtmelUnknown, ChipKind::Philips};
  return all;
}

bool ParseChipKind(const std::string& text, ChipKind& out) {
  for (ChipKind k : AllChipKinds()) {
    if (text == KindInfo(k).name) {
      out = k;
      return true;
    }
  }
  return false;
}

const char* LineOwnerName(LineOwner owner) {
  switch (owner) {
    case LineOwner::Nobody:
      return "nobody";
    case LineOwner::AvrFirmware:
      return "AVR firmware";
    case LineOwner::VfdBootloader:
      return "VFD bootloader";
    case LineOwner::AvrBootloader:
      return "AVR bootloader";
  }
  return "?";
}

std::vector<uint8_t> FactoryFirmware(Chip chip, uint32_t size) {
  std::vector<uint8_t> image(size);
  uint64_t state = chip == Chip::Vfd ? 0xF1D0 : 0xA7B0;
  for (auto& b : image) b = static_cast<uint8_t>(SplitMix(state));
  // A long jump at the reset vector to the start of the code.
  if (size >= 3) {
    image[0] = 0x02;
    image[1] = 0x00;
    image[2] = 0x30;
  }
  return image;
}

// ---------------------------------------------------------------------------
// Faults

bool UnitFaults::Any() const {
  return dropProbability > 0 || corruptProbability > 0 || delayProbability > 0 || !dropAt.empty() ||
         !corruptAt.empty() || !delayAt.empty() || silent || cablePullAtMs >= 0 ||
         cablePullAtRecord > 0 || powerLossAtMs >= 0 || powerLossAtRecord > 0 ||
         refuseFromRecord > 0 || syncAnswersOnAttempt > 1 || failErase[0] || failErase[1] ||
         failBlankCheck[0] || failBlankCheck[1];
}

std::string UnitFaults::Describe() const {
  std::ostringstream s;
  auto list = [&](const char* what, const std::vector<uint64_t>& v) {
    if (v.empty()) return;
    s << what << " at";
    for (auto x : v) s << ' ' << x;
    s << "; ";
  };
  s << "seed " << seed << ": ";
  if (dir != FaultDir::Both) s << (dir == FaultDir::ToUnit ? "to unit only; " : "to client only; ");
  if (dropProbability > 0) s << "drop p=" << dropProbability << "; ";
  if (corruptProbability > 0) s << "corrupt p=" << corruptProbability << "; ";
  if (delayProbability > 0) s << "delay " << delayUs << " us p=" << delayProbability << "; ";
  list("drop", dropAt);
  list("corrupt", corruptAt);
  list("delay", delayAt);
  if (silent) s << "silent unit; ";
  if (cablePullAtMs >= 0) s << "cable pulled at " << cablePullAtMs << " ms; ";
  if (cablePullAtRecord > 0) s << "cable pulled at record " << cablePullAtRecord << "; ";
  if (powerLossAtMs >= 0) s << "power lost at " << powerLossAtMs << " ms; ";
  if (powerLossAtRecord > 0) s << "power lost at record " << powerLossAtRecord << "; ";
  if ((powerLossAtMs >= 0 || powerLossAtRecord > 0) && powerRestoreMs >= 0)
    s << "power back after " << powerRestoreMs << " ms; ";
  if (refuseFromRecord > 0) {
    s << "records refused from " << refuseFromRecord;
    if (refuseCount > 0) s << " (" << refuseCount << ")";
    s << "; ";
  }
  if (syncAnswersOnAttempt > 1) s << "sync answers on attempt " << syncAnswersOnAttempt << "; ";
  for (int c = 0; c < 2; ++c) {
    if (failErase[c]) s << ChipName(static_cast<Chip>(c)) << " erase fails; ";
    if (failBlankCheck[c]) s << ChipName(static_cast<Chip>(c)) << " blank check fails; ";
  }
  if (!Any()) s << "no fault";
  std::string out = s.str();
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

UnitFaults RandomFault(uint64_t seed, uint32_t recordCount, uint32_t durationMs) {
  uint64_t state = seed;
  auto pick = [&](uint64_t n) { return n == 0 ? 0 : SplitMix(state) % n; };
  recordCount = std::max<uint32_t>(recordCount, 1);
  durationMs = std::max<uint32_t>(durationMs, 1);
  UnitFaults f;
  f.seed = seed;
  switch (pick(14)) {
    case 0:
      f.dropProbability = 0.0005 + static_cast<double>(pick(20)) / 10000;
      break;
    case 1:
      f.corruptProbability = 0.0005 + static_cast<double>(pick(20)) / 10000;
      break;
    case 2:
      f.delayProbability = 0.001 + static_cast<double>(pick(20)) / 10000;
      f.delayUs = static_cast<uint32_t>(1000 + pick(3000000));
      break;
    case 3:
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
      f.syncAnswersOnAttempt = static_cast<uint32_t>(2 + pick(3));
      break;
    case 12:
      f.failErase[pick(2)] = true;
      break;
    default:
      f.failBlankCheck[pick(2)] = true;
      break;
  }
  return f;
}

LineFaultFilter::LineFaultFilter(const UnitFaults& faults)
    : faults_(faults), rng_(faults.seed ^ 0x11FE) {}

bool LineFaultFilter::Active() const {
  return faults_.dropProbability > 0 || faults_.corruptProbability > 0 ||
         faults_.delayProbability > 0 || !faults_.dropAt.empty() || !faults_.corruptAt.empty() ||
         !faults_.delayAt.empty();
}

uint64_t LineFaultFilter::Next() {
  return SplitMix(rng_);
}

double LineFaultFilter::Uniform() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

ByteFate LineFaultFilter::Decide(WireDir dir, uint8_t value) {
  ByteFate fate;
  fate.value = value;
  const uint64_t index = count_[static_cast<int>(dir)]++;
  if ((faults_.dir == FaultDir::ToUnit && dir != WireDir::ToPeer) ||
      (faults_.dir == FaultDir::ToClient && dir != WireDir::ToClient)) {
    return fate;
  }
  // Draw for every character whether or not a probability is set, so the
  // fate of character n depends only on the seed and n.
  const double d = Uniform(), c = Uniform(), l = Uniform();
  const uint64_t bits = Next();
  if (Contains(faults_.dropAt, index) || d < faults_.dropProbability) fate.drop = true;
  if (Contains(faults_.corruptAt, index) || c < faults_.corruptProbability) {
    fate.value = static_cast<uint8_t>(value ^ (1u << (bits % 8)));  // one bit flipped: never itself
  }
  if (Contains(faults_.delayAt, index) || l < faults_.delayProbability) {
    fate.extraDelayUs = faults_.delayUs;
  }
  return fate;
}

// ---------------------------------------------------------------------------
// The unit

UnitModel::UnitModel(UnitLink& link, UnitOptions options)
    : link_(link), options_(std::move(options)) {
  madeUs_ = link_.NowUs();
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    const ChipOptions& o = options_.chip(c);
    ChipState& s = State(c);
    const uint32_t size = Info(c).flashSize;
    s.flash.assign(size, 0xFF);
    std::vector<uint8_t> initial = o.flash ? *o.flash : FactoryFirmware(c);
    if (initial.size() > size) {
      throw std::invalid_argument(std::string(ChipName(c)) + " flash contents of " +
                                  std::to_string(initial.size()) + " bytes exceed the " +
                                  KindInfo(o.kind).description + "'s " + std::to_string(size));
    }
    std::copy(initial.begin(), initial.end(), s.flash.begin());
    s.bootStatus = o.bootStatus;
    s.bootVector = o.bootVector;
  }
  connected_ = true;
  link_.SetBaud(0);
  ScheduleFaultTimers();
  if (options_.poweredOn) PowerOn();
}

UnitModel::~UnitModel() {
  for (auto id : faultTimers_) link_.Cancel(id);
}

void UnitModel::ScheduleFaultTimers() {
  for (auto id : faultTimers_) link_.Cancel(id);
  faultTimers_.clear();
  const UnitFaults& f = options_.faults;
  const uint64_t now = link_.NowUs();
  auto at = [&](int64_t ms, std::function<void()> fn) {
    const uint64_t when = madeUs_ + static_cast<uint64_t>(ms) * 1000;
    faultTimers_.push_back(Timer(when > now ? when - now : 0, std::move(fn)));
  };
  if (f.cablePullAtMs >= 0) at(f.cablePullAtMs, [this] { SetCableConnected(false); });
  if (f.powerLossAtMs >= 0) {
    at(f.powerLossAtMs, [this] {
      PowerOff();
      if (options_.faults.powerRestoreMs >= 0) {
        faultTimers_.push_back(Timer(static_cast<uint64_t>(options_.faults.powerRestoreMs) * 1000,
                                     [this] { PowerOn(); }));
      }
    });
  }
}

UnitLink::TimerId UnitModel::Timer(uint64_t delayUs, std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  return link_.After(delayUs, [alive, fn = std::move(fn)] {
    if (!alive.expired()) fn();
  });
}

void UnitModel::SetFaults(const UnitFaults& faults) {
  options_.faults = faults;
  ScheduleFaultTimers();
}

const std::vector<uint8_t>& UnitModel::Flash(Chip chip) const {
  return State(chip).flash;
}
uint8_t UnitModel::BootStatus(Chip chip) const {
  return State(chip).bootStatus;
}
uint8_t UnitModel::BootVector(Chip chip) const {
  return State(chip).bootVector;
}
bool UnitModel::InBootloader(Chip chip) const {
  return powered_ && State(chip).inBootloader;
}
bool UnitModel::JumperFitted(Chip chip) const {
  return chip == Chip::Vfd ? options_.jumperJ2 : options_.jumperJ1;
}

bool UnitModel::HasValidProgram(Chip chip) const {
  const auto& flash = State(chip).flash;
  if (options_.validProgram) return options_.validProgram(flash);
  // An erased reset vector means nothing was ever programmed from 0.
  return !flash.empty() && flash[0] != 0xFF;
}

bool UnitModel::RunsFirmware(Chip chip) const {
  return powered_ && !State(chip).inBootloader && HasValidProgram(chip);
}

bool UnitModel::StartsInBootloader(Chip chip) const {
  return State(chip).bootStatus != 0 || !HasValidProgram(chip) || JumperFitted(chip);
}

void UnitModel::SetOwner(LineOwner owner) {
  owner_ = owner;
  frameState_ = FrameState::Idle;
  frameEscape_ = false;
  inRecord_ = false;
  recordText_.clear();
  busy_ = false;
  switch (owner) {
    case LineOwner::Nobody:
      link_.SetBaud(0);
      break;
    case LineOwner::AvrFirmware:
      link_.SetBaud(kFirmwareBaud);
      break;
    default:
      link_.SetBaud(kBootloaderBaud);
      break;
  }
}

// A chip in its bootloader holds the line, otherwise the AVR firmware has it.
// With both chips in their bootloaders the VFD chip answers: the wizard deals
// with the VFD chip first, and its recovery talks to the VFD bootloader
// without any unit command, so that is the chip it must find.
void UnitModel::TakeLineFromChips() {
  if (State(Chip::Vfd).inBootloader) {
    SetOwner(LineOwner::VfdBootloader);
  } else if (State(Chip::Avr).inBootloader) {
    SetOwner(LineOwner::AvrBootloader);
  } else {
    SetOwner(LineOwner::AvrFirmware);
  }
}

void UnitModel::PowerOn() {
  if (powered_) return;
  powered_ = true;
  standby_ = true;
  ++epoch_;
  syncChars_ = 0;
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    State(c).inBootloader = StartsInBootloader(c);
    State(c).oscillatorSet = false;
  }
  TakeLineFromChips();
}

void UnitModel::PowerOff() {
  if (!powered_) return;
  powered_ = false;
  standby_ = true;
  ++epoch_;
  for (auto& s : chips_) s.inBootloader = false;
  SetOwner(LineOwner::Nobody);
}

void UnitModel::PowerCycle(uint32_t offMs) {
  PowerOff();
  if (offMs == 0) {
    PowerOn();
  } else {
    Timer(static_cast<uint64_t>(offMs) * 1000, [this] { PowerOn(); });
  }
}

void UnitModel::SetJumper(Chip chip, bool fitted) {
  (chip == Chip::Vfd ? options_.jumperJ2 : options_.jumperJ1) = fitted;
}

void UnitModel::SetCableConnected(bool connected) {
  connected_ = connected;
  link_.SetConnected(connected);
}

bool UnitModel::PressButton() {
  if (powered_ && RunsFirmware(Chip::Vfd) && RunsFirmware(Chip::Avr)) standby_ = false;
  return powered_ && !standby_;
}

void UnitModel::Emit(const std::string& bytes) {
  if (!powered_ || options_.faults.silent || bytes.empty()) return;
  link_.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void UnitModel::Later(uint32_t delayMs, std::function<void()> fn) {
  const uint64_t epoch = epoch_;
  Timer(static_cast<uint64_t>(delayMs) * 1000, [this, epoch, fn = std::move(fn)] {
    if (epoch == epoch_ && powered_) fn();
  });
}

void UnitModel::OnByte(uint8_t byte) {
  if (!powered_) return;
  switch (owner_) {
    case LineOwner::Nobody:
      return;
    case LineOwner::AvrFirmware:
      FirmwareByte(byte);
      return;
    case LineOwner::VfdBootloader:
      BootloaderByte(Chip::Vfd, byte);
      return;
    case LineOwner::AvrBootloader:
      BootloaderByte(Chip::Avr, byte);
      return;
  }
}

// ---------------------------------------------------------------------------
// Running firmware: unit frames at 9600 baud

void UnitModel::FirmwareByte(uint8_t b) {
  constexpr size_t kMaxPayload = 64;
  if (b == 0x01) {  // a start always begins a new frame
    frameState_ = FrameState::Payload;
    framePayload_.clear();
    frameSum_ = 0;
    frameEscape_ = false;
    return;
  }
  if (b == 0x02) {
    frameState_ = frameState_ == FrameState::Payload ? FrameState::Checksum : FrameState::Idle;
    frameEscape_ = false;
    return;
  }
  if (b == 0x5E && !frameEscape_) {
    frameEscape_ = true;
    return;
  }
  if (frameEscape_) b &= 0xBF;
  frameEscape_ = false;
  switch (frameState_) {
    case FrameState::Idle:
      break;
    case FrameState::Payload:
      if (framePayload_.size() >= kMaxPayload) {
        frameState_ = FrameState::Idle;  // nothing the firmware knows is this long
        break;
      }
      framePayload_.push_back(b);
      frameSum_ = static_cast<uint8_t>(frameSum_ + b);
      break;
    case FrameState::Checksum:
      frameState_ = FrameState::Idle;
      if (b == static_cast<uint8_t>(~frameSum_)) FirmwareFrame(framePayload_);
      break;
  }
}

void UnitModel::FirmwareFrame(const std::vector<uint8_t>& p) {
  if (p.size() == 2 && p[0] == 0x14 && p[1] == 0x14) {
    // Identification: 14 14 and the model name, no terminator.
    std::string frame(1, '\x01');
    uint8_t sum = 0;
    std::vector<uint8_t> payload = {0x14, 0x14};
    payload.insert(payload.end(), options_.model.begin(), options_.model.end());
    for (uint8_t b : payload) {
      AppendEscaped(frame, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    frame += '\x02';
    AppendEscaped(frame, static_cast<uint8_t>(~sum));
    Later(options_.timing.firmwareReplyMs, [this, frame] { Emit(frame); });
    return;
  }
  if (p.size() == 5 && p[0] == 0x18 && p[2] == options_.modelCode && p[3] == 0x7C && p[4] == 0xB3) {
    if (p[1] == ChipByte(Chip::Vfd)) HandOver(Chip::Vfd);
    if (p[1] == ChipByte(Chip::Avr)) HandOver(Chip::Avr);
  }
  // Anything else is not for this unit: ignored.
}

void UnitModel::HandOver(Chip chip) {
  // The chip restarts into its bootloader at once; the line is dead until
  // the bootloader has come up and the firmware has let go of it.
  State(chip).inBootloader = true;
  State(chip).oscillatorSet = false;
  standby_ = true;
  SetOwner(LineOwner::Nobody);
  ++epoch_;
  syncChars_ = 0;
  Later(options_.timing.handoverMs, [this, chip] {
    SetOwner(chip == Chip::Vfd ? LineOwner::VfdBootloader : LineOwner::AvrBootloader);
  });
}

// ---------------------------------------------------------------------------
// ROM bootloader: ASCII records at 57600 baud

void UnitModel::Reply(uint32_t delayMs, const std::string& text) {
  busy_ = true;
  Later(delayMs, [this, text] {
    busy_ = false;
    Emit(text);
  });
}

void UnitModel::BootloaderByte(Chip chip, uint8_t b) {
  if (busy_) return;  // the chip is erasing or writing and does not listen
  const std::string one(1, static_cast<char>(b));
  if (b == ':') {  // a colon always starts a new record
    inRecord_ = true;
    recordText_ = ":";
    Emit(one);
    return;
  }
  if (!inRecord_) {
    if (b == 'U') {
      // The autobaud character is answered by its echo, from the k-th one on.
      if (++syncChars_ >= options_.faults.syncAnswersOnAttempt) Emit(one);
    }
    return;  // line noise between records is ignored
  }
  Emit(one);
  if (HexValue(b) < 0) {
    inRecord_ = false;
    Reply(options_.timing.resultMs, "X\r\n");
    return;
  }
  recordText_ += static_cast<char>(b);
  if (recordText_.size() < 3) return;
  const size_t length =
      static_cast<size_t>(HexValue(recordText_[1]) * 16 + HexValue(recordText_[2]));
  const size_t total = 1 + 2 * (length + 5);
  if (recordText_.size() < total) return;
  std::vector<uint8_t> bytes;
  for (size_t i = 1; i + 1 < total; i += 2) {
    bytes.push_back(
        static_cast<uint8_t>(HexValue(recordText_[i]) * 16 + HexValue(recordText_[i + 1])));
  }
  inRecord_ = false;
  recordText_.clear();
  BootloaderRecord(chip, bytes);
}

void UnitModel::BootloaderRecord(Chip chip, const std::vector<uint8_t>& r) {
  ++records_;
  const UnitFaults& f = options_.faults;
  if (f.cablePullAtRecord == records_) SetCableConnected(false);
  if (f.powerLossAtRecord == records_) {
    PowerOff();
    if (f.powerRestoreMs >= 0) {
      Timer(static_cast<uint64_t>(f.powerRestoreMs) * 1000, [this] { PowerOn(); });
    }
    return;
  }
  const UnitTiming& t = options_.timing;
  uint8_t sum = 0;
  for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) {
    Reply(t.resultMs, "X\r\n");
    return;
  }
  if (f.refuseFromRecord > 0 && records_ >= f.refuseFromRecord &&
      (f.refuseCount == 0 || records_ < f.refuseFromRecord + f.refuseCount)) {
    Reply(t.resultMs, "P\r\n");
    return;
  }

  const std::string ok = ".\r\n", refused = "P\r\n";
  const size_t n = r[0];
  const uint32_t address = static_cast<uint32_t>(r[1] << 8 | r[2]);
  const uint8_t type = r[3];
  const uint8_t* d = r.data() + 4;
  ChipState& s = State(chip);
  const ChipKindInfo& info = Info(chip);
  const uint32_t size = info.flashSize;

  // A Philips bootloader takes nothing but reads until it knows its clock.
  if (info.needsOscillator && !s.oscillatorSet && type != 0x02 && type != 0x05) {
    Reply(t.resultMs, refused);
    return;
  }

  switch (type) {
    case 0x00: {  // program data
      if (n == 0 || n > 128 || address + n > size) break;
      // Flash programming only clears bits: unerased cells keep their zeros.
      for (size_t i = 0; i < n; ++i) s.flash[address + i] &= d[i];
      Reply(t.writeRecordMs, ok);
      return;
    }
    case 0x02:  // oscillator frequency (Philips)
      if (!info.needsOscillator || n != 1 || d[0] == 0) break;
      s.oscillatorSet = true;
      Reply(t.resultMs, ok);
      return;
    case 0x03:
      if (n == 1 && d[0] == 0x07) {  // erase the whole chip
        const bool fail = f.failErase[static_cast<int>(chip)];
        if (!fail) std::fill(s.flash.begin(), s.flash.end(), 0xFF);
        Reply(t.eraseMs, fail ? refused : ok);
        return;
      }
      if (n == 3 && d[0] == 0x06 && d[1] == 0x00) {  // boot status byte
        s.bootStatus = d[2];
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 3 && d[0] == 0x06 && d[1] == 0x01) {  // boot vector
        s.bootVector = d[2];
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 2 && d[0] == 0x04 && d[1] == 0x00) {  // erase boot vector and status
        s.bootStatus = 0;
        s.bootVector = 0;
        Reply(t.bootStatusMs, ok);
        return;
      }
      if (n == 2 && d[0] == 0x03 && d[1] == 0x00 && info.softReset) {
        SoftResetChip(chip);
        return;
      }
      break;
    case 0x04: {  // display or blank check of a range
      if (n != 5) break;
      const uint32_t start = static_cast<uint32_t>(d[0] << 8 | d[1]);
      const uint32_t end = static_cast<uint32_t>(d[2] << 8 | d[3]);
      if (end < start || end >= size) break;
      if (d[4] == 0x00) {
        std::string text = "\r\n";
        for (uint32_t a = start; a <= end; a += 16) {
          text += Hex4(a) + "=";
          for (uint32_t i = a; i <= end && i < a + 16; ++i) text += Hex2(s.flash[i]);
          text += "\r\n";
        }
        Reply(t.resultMs, text);
        return;
      }
      if (d[4] == 0x01) {
        uint32_t firstUsed = end + 1;
        for (uint32_t a = start; a <= end; ++a) {
          if (s.flash[a] != 0xFF) {
            firstUsed = a;
            break;
          }
        }
        if (f.failBlankCheck[static_cast<int>(chip)] && firstUsed > end) firstUsed = start;
        // Not blank: the address of the first programmed byte.
        Reply(t.blankCheckMs, firstUsed > end ? ok : Hex4(firstUsed) + "\r\n");
        return;
      }
      break;
    }
    case 0x05: {  // read a value
      if (n != 2) break;
      int value = -1;
      const uint16_t what = static_cast<uint16_t>(d[0] << 8 | d[1]);
      switch (what) {
        case 0x0000:
          value = info.manufacturer;
          break;
        case 0x0001:
          value = info.manufacturer == 0x15 ? 0xC2 : 0xD7;
          break;
        case 0x0002:
          value = options_.chip(chip).kind == ChipKind::AtmelUnknown
                      ? options_.chip(chip).unknownDeviceId
                      : info.deviceId;
          break;
        case 0x0700:
          value = 0xFF;
          break;  // security bits: none set
        case 0x0701:
          value = s.bootStatus;
          break;
        case 0x0702:
          value = s.bootVector;
          break;
        default:
          break;
      }
      if (value < 0) break;
      Reply(t.resultMs, Hex2(static_cast<uint8_t>(value)) + ".\r\n");
      return;
    }
    default:
      break;
  }
  Reply(t.resultMs, refused);
}

void UnitModel::SoftResetChip(Chip chip) {
  // The chip drops into reset as soon as the record is complete: its UART
  // sends one last 0xE0 and some noise while the pins settle, and the
  // running firmware takes the line back once the chip has restarted.
  Emit(std::string("\xE0\xFF\xFF\xFF", 4));
  busy_ = true;
  ++epoch_;
  Later(options_.timing.resetMs, [this, chip] {
    State(chip).inBootloader = StartsInBootloader(chip);
    State(chip).oscillatorSet = false;
    syncChars_ = 0;
    TakeLineFromChips();
  });
}

// ---------------------------------------------------------------------------
// Dump and state file

std::string UnitModel::Dump() const {
  std::ostringstream s;
  s << "model " << options_.model << " (code 0x" << Hex2(options_.modelCode) << ")\n";
  s << "power " << (powered_ ? "on" : "off") << ", " << (standby_ ? "standby" : "awake")
    << ", cable " << (connected_ ? "in" : "out") << "\n";
  s << "line owner " << LineOwnerName(owner_) << "\n";
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    const ChipState& st = State(c);
    s << ChipName(c) << ": " << KindInfo(options_.chip(c).kind).description << ", boot status 0x"
      << Hex2(st.bootStatus) << ", boot vector 0x" << Hex2(st.bootVector) << ", "
      << (InBootloader(c) ? "in bootloader" : (RunsFirmware(c) ? "running firmware" : "stopped"))
      << ", " << (HasValidProgram(c) ? "valid program" : "no valid program") << ", jumper "
      << (c == Chip::Vfd ? "J2 " : "J1 ") << (JumperFitted(c) ? "fitted" : "off") << "\n";
  }
  s << "records received " << records_ << "\n";
  return s.str();
}

// Layout: a text header line per chip ("VFD <kind> <status> <vector> <size>")
// followed by that many raw flash bytes and a newline.
bool UnitModel::SaveState(const std::string& path, std::string& error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  out << "qen-unit-state 1\n";
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    const ChipState& st = State(c);
    out << ChipName(c) << ' ' << KindInfo(options_.chip(c).kind).name << ' '
        << static_cast<int>(st.bootStatus) << ' ' << static_cast<int>(st.bootVector) << ' '
        << st.flash.size() << '\n';
    out.write(reinterpret_cast<const char*>(st.flash.data()),
              static_cast<std::streamsize>(st.flash.size()));
    out << '\n';
  }
  out.flush();
  if (!out) {
    error = "error writing " + path;
    return false;
  }
  return true;
}

bool UnitModel::LoadState(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != "qen-unit-state 1") {
    error = path + " is not a unit state file";
    return false;
  }
  ChipState loaded[2];
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    std::string name, kind;
    int status = -1, vector = -1;
    size_t size = 0;
    if (!std::getline(in, line)) {
      error = path + ": the " + ChipName(c) + " chip is missing";
      return false;
    }
    std::istringstream header(line);
    header >> name >> kind >> status >> vector >> size;
    const ChipKindInfo& info = Info(c);
    if (!header || name != ChipName(c) || status < 0 || status > 255 || vector < 0 ||
        vector > 255) {
      error = path + ": bad line for the " + ChipName(c) + " chip: " + line;
      return false;
    }
    if (kind != info.name || size != info.flashSize) {
      error = path + ": the " + ChipName(c) + " chip there is a " + kind + ", this unit has a " +
              info.name;
      return false;
    }
    ChipState& st = loaded[static_cast<int>(c)];
    st.flash.resize(size);
    in.read(reinterpret_cast<char*>(st.flash.data()), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(in.gcount()) != size || in.get() != '\n') {
      error = path + ": the " + ChipName(c) + " flash is cut short";
      return false;
    }
    st.bootStatus = static_cast<uint8_t>(status);
    st.bootVector = static_cast<uint8_t>(vector);
  }
  for (int i = 0; i < 2; ++i) {
    chips_[i].flash = std::move(loaded[i].flash);
    chips_[i].bootStatus = loaded[i].bootStatus;
    chips_[i].bootVector = loaded[i].bootVector;
  }
  return true;
}

}  // namespace qen::sim

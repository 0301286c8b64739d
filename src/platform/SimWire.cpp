/*
 * Simulates a serial cable on a VirtualClock. Each byte sent from either end becomes a clock event
 * that, when it fires, records the byte in the transcript and hands it to the peer or queues it in
 * rx_ for SimClientLine to read. Bytes in one direction go out back to back, a purge voids pending
 * ones by generation, and a shared alive flag keeps lines and events from touching a destroyed
 * wire.
 */
#include "platform/SimWire.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace qen {

class SimClientLine : public SerialLine {
 public:
  bool IsSimulated() const override { return true; }
  // Holding the shared flag lets the destructor see whether the wire is already gone.
  explicit SimClientLine(SimWire& wire) : wire_(wire), alive_(wire.alive_) {}
  ~SimClientLine() override {
    if (!*alive_) return;
    wire_.clientOpen_ = false;
    wire_.rx_.clear();
    if (wire_.peer_) wire_.peer_->OnClientClose();
  }

  bool GetSettings(LineSettings& out) override {
    if (!wire_.present_) return false;
    out = wire_.clientSettings_;
    return true;
  }

  bool ApplySettings(const LineSettings& s) override {
    if (s.baud == 0 || !wire_.present_) return false;
    const bool baudChanged = s.baud != wire_.clientSettings_.baud;
    wire_.clientSettings_ = s;
    if (baudChanged && wire_.peer_) wire_.peer_->OnClientBaud(s.baud);
    return true;
  }

  bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
    written = 0;
    if (!wire_.present_) return false;
    // While the device is present a write is taken whole at once; the bytes leave later as
    // scheduled clock events.
    wire_.ClientSend(data, count);
    written = count;
    return true;
  }

  bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) override {
    received = 0;
    VirtualClock& clock = wire_.clock_;
    // Each pass drains rx_, then waits on the virtual clock toward the deadline; the loop ends
    // once count bytes are in or the deadline is reached, and fails if the device goes away, even
    // with bytes received.
    const uint64_t deadline = clock.NowUs() + static_cast<uint64_t>(timeoutMs) * 1000;
    for (;;) {
      if (!wire_.present_) return false;
      while (received < count && !wire_.rx_.empty()) {
        buf[received++] = wire_.rx_.front();
        wire_.rx_.pop_front();
      }
      if (received == count) break;
      const uint64_t now = clock.NowUs();
      if (now >= deadline) break;
      clock.WaitUntilUs(deadline);
    }
    return true;
  }

  bool Purge(uint32_t flags) override {
    if (!wire_.present_) return false;
    if (flags & kPurgeRxClear) {
      wire_.rx_.clear();
    }
    if (flags & kPurgeTxClear) {
      // Characters not yet on their way to the peer are dropped.
      ++wire_.generation_[static_cast<int>(WireDir::ToPeer)];
      wire_.txBusyUntil_[static_cast<int>(WireDir::ToPeer)] = wire_.clock_.NowUs();
    }
    return true;
  }

 private:
  SimWire& wire_;
  std::shared_ptr<bool> alive_;
};

SimWire::SimWire(VirtualClock& clock, uint64_t seed)
    : clock_(clock), alive_(std::make_shared<bool>(true)) {
  // A fixed derangement: every byte turns into some other byte.
  std::iota(garble_, garble_ + 256, 0);
  std::mt19937_64 rng(seed);
  // Picking only below i, never i itself, is what yields one cycle; the same seed gives the same
  // table.
  for (int i = 255; i > 0; --i) {
    std::uniform_int_distribution<int> pick(0, i - 1);
    std::swap(garble_[i], garble_[pick(rng)]);  // Sattolo: one long cycle, no fixed point
  }
}

SimWire::~SimWire() {
  *alive_ = false;
}

uint64_t SimWire::CharTimeUs(uint32_t baud) {
  // Ten bits per character, rounded to the nearest microsecond: 9600 baud gives (10000000 + 4800)
  // / 9600 = 1042 us; baud 0 gives 0.
  return baud == 0 ? 0 : (10ull * 1000000ull + baud / 2) / baud;
}

std::unique_ptr<SerialLine> SimWire::OpenClient() {
  // One client at a time; its settings restart from defaults, baud 0, until it applies its own.
  if (clientOpen_) return nullptr;
  clientOpen_ = true;
  clientSettings_ = LineSettings{};
  rx_.clear();
  if (peer_) peer_->OnClientOpen();
  return std::make_unique<SimClientLine>(*this);
}

void SimWire::ClientSend(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) Schedule(WireDir::ToPeer, data[i]);
}

void SimWire::PeerSend(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) Schedule(WireDir::ToClient, data[i]);
}

uint64_t SimWire::PeerTxIdleUs() const {
  return std::max(clock_.NowUs(), txBusyUntil_[static_cast<int>(WireDir::ToClient)]);
}

void SimWire::Schedule(WireDir dir, uint8_t value) {
  const int d = static_cast<int>(dir);
  const uint32_t senderBaud = dir == WireDir::ToPeer ? clientSettings_.baud : peerBaud_;
  const uint32_t receiverBaud = dir == WireDir::ToPeer ? peerBaud_ : clientSettings_.baud;
  // Each character starts when the previous one in this direction ends: with pacing at 9600 baud,
  // three bytes sent together arrive at now plus 1042, 2084 and 3126 us.
  const uint64_t start = std::max(clock_.NowUs(), txBusyUntil_[d]);
  const uint64_t arrive = start + (pacing_ ? CharTimeUs(senderBaud) : 0);
  txBusyUntil_[d] = arrive;

  // Garbling and the cable state are decided at send time; the filter then sees the possibly
  // garbled byte with its per-direction index.
  uint8_t delivered = senderBaud == receiverBaud ? value : garble_[value];
  bool lost = !connected_;
  uint64_t extra = 0;
  if (filter_) {
    ByteFate fate = filter_(dir, delivered, index_[d]);
    lost = lost || fate.drop;
    delivered = fate.value;
    extra = fate.extraDelayUs;
  }
  ++index_[d];
  const uint64_t gen = generation_[d];
  // The event keeps only a weak reference, so a wire destroyed first is never touched.
  std::weak_ptr<bool> alive = alive_;
  clock_.At(arrive + extra, [this, alive, dir, value, delivered, gen, lost] {
    if (alive.expired()) return;
    Deliver(dir, value, delivered, gen, lost);
  });
}

void SimWire::Deliver(WireDir dir, uint8_t sent, uint8_t value, uint64_t generation, bool lost) {
  const int d = static_cast<int>(dir);
  if (generation != generation_[d]) return;  // purged before it went out
  // The cable may have been pulled while the character was on its way.
  lost = lost || !connected_;
  transcript_.push_back({clock_.NowUs(), dir, sent, value, lost});
  if (lost) return;
  if (dir == WireDir::ToPeer) {
    if (peer_) peer_->OnByte(value);
  } else if (clientOpen_) {
    rx_.push_back(value);
  }
}

std::unique_ptr<SerialLine> SimSerialBackend::Open(const std::string& name, OpenError& error) {
  openLog_.push_back(name);
  error = OpenError::None;
  // Injected failures win over registered wires; an unknown or absent wire reads as not found, an
  // already open one as busy.
  if (auto f = failures_.find(name); f != failures_.end()) {
    error = f->second;
    return nullptr;
  }
  auto it = wires_.find(name);
  if (it == wires_.end()) {
    error = OpenError::NotFound;
    return nullptr;
  }
  if (!it->second->Present()) {
    error = OpenError::NotFound;
    return nullptr;
  }
  auto line = it->second->OpenClient();
  if (!line) error = OpenError::Busy;
  return line;
}

}  // namespace qen

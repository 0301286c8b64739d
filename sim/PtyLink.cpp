/*
 * Joins the unit model to a client program through a POSIX pseudo-terminal. RealTimers runs
 * callbacks at absolute microsecond times. PtyLink carries each byte both ways: it garbles the
 * byte when the client's line settings differ from unitBaud_, passes it through the optional
 * filter, logs it, and drops it while disconnected. It then spaces bytes by character time.
 * Incoming bytes reach the model directly or by timer. Outgoing bytes wait in out_ until Flush
 * writes the due ones to the master side.
 */
#include "sim/PtyLink.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>

namespace qen::sim {

namespace {

// Speeds outside the table give 0, which never matches the unit's baud.
uint32_t SpeedToBaud(speed_t s) {
  static const std::pair<speed_t, uint32_t> table[] = {
      {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
      {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& e : table) {
    if (e.first == s) return e.second;
  }
  return 0;
}

}  // namespace

uint64_t RealNowUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------
// Timers

uint64_t RealTimers::At(uint64_t timeUs, std::function<void()> fn) {
  // The map orders by (time, id) and ids only grow, so timers due at the same time fire in the
  // order At was called. keys_ lets Cancel find an entry by id alone.
  const uint64_t id = next_++;
  queue_[{timeUs, id}] = std::move(fn);
  keys_[id] = timeUs;
  return id;
}

// Unknown ids and ids that already fired are ignored, since FireDue removes an entry before
// running it.
void RealTimers::Cancel(uint64_t id) {
  auto k = keys_.find(id);
  if (k == keys_.end()) return;
  queue_.erase({k->second, id});
  keys_.erase(k);
}

// Each entry is taken out before it runs, so a callback may add or cancel timers. One it adds at
// or before now runs in this same call.
void RealTimers::FireDue(uint64_t now) {
  while (!queue_.empty() && queue_.begin()->first.first <= now) {
    auto it = queue_.begin();
    auto fn = std::move(it->second);
    firing_ = it->first.first;
    keys_.erase(it->first.second);
    queue_.erase(it);
    fn();
  }
  firing_ = 0;
}

// ---------------------------------------------------------------------------
// The terminal

bool PseudoTerminal::Open(std::string& error) {
  // Closes first, so a second Open does not leak descriptors. The slave stays open in raw 8-bit
  // mode at 9600, which gives ClientBaud settings to read. The nonblocking master lets Flush stop
  // on EAGAIN.
  Close();
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    Close();
    return false;
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    return fail("pseudo-terminal");
  }
  const char* name = ::ptsname(master_);
  if (!name) return fail("ptsname");
  slavePath_ = name;
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return fail("slave");
  ::cfmakeraw(&raw);
  ::cfsetispeed(&raw, B9600);
  ::cfsetospeed(&raw, B9600);
  if (::tcsetattr(slave_, TCSANOW, &raw) != 0) return fail("raw mode");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PseudoTerminal::Close() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // Resetting to -1 makes a repeated Close harmless.
  slave_ = master_ = -1;
}

// ---------------------------------------------------------------------------
// The link

PtyLink::PtyLink(int master, int slave, RealTimers& timers, bool pacing, uint64_t seed)
    : master_(master), slave_(slave), timers_(timers), pacing_(pacing) {
  // A fixed derangement (one long cycle): every byte turns into another.
  std::iota(garble_, garble_ + 256, 0);
  uint64_t s = seed ^ 0x6A7B;
  for (int i = 255; i > 0; --i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The swap partner is always below i, never i itself. That is Sattolo's shuffle, so the
    // permutation is a single cycle and no byte maps to itself.
    std::swap(garble_[i], garble_[(s >> 33) % static_cast<uint64_t>(i)]);
  }
}

uint64_t PtyLink::NowUs() {
  // Inside a timer callback the scheduled time is used instead of the clock, so timers set by a
  // callback count from when it was due and do not drift.
  return timers_.Firing() ? timers_.Firing() : RealNowUs();
}

void PtyLink::Send(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) Out(data[i]);
}

UnitLink::TimerId PtyLink::After(uint64_t delayUs, std::function<void()> fn) {
  return timers_.At(NowUs() + delayUs, std::move(fn));
}

uint32_t PtyLink::ClientBaud() const {
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) return 0;
  // Anything but 8 data bits without parity reads as 0, which makes every byte garbled. For
  // example, a client at 19200 against a unit at 9600 is garbled as well.
  if ((t.c_cflag & CSIZE) != CS8 || (t.c_cflag & PARENB)) return 0;
  return SpeedToBaud(::cfgetospeed(&t));
}

void PtyLink::In(const uint8_t* data, size_t count) {
  const uint32_t client = ClientBaud();
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = client == unitBaud_ && client != 0 ? data[i] : garble_[data[i]];
    ByteFate fate{false, b, 0};
    if (filter_) fate = filter_->Decide(WireDir::ToPeer, b);
    Log("to-unit", data[i], fate.value, !connected_ || fate.drop);
    if (!connected_ || fate.drop) continue;
    uint64_t at = RealNowUs();
    if (pacing_) {
      // With pacing on, each byte starts only after the previous one ends, one character time at
      // the client's speed.
      at = std::max(at, inBusyUntil_) + qen::SimWire::CharTimeUs(client);
      inBusyUntil_ = at;
    }
    at += fate.extraDelayUs;
    const uint8_t v = fate.value;
    // A byte that is already due goes straight to the model. A later one rechecks model_ and
    // connected_ when it fires, since the cable may have been pulled in between.
    if (at <= RealNowUs() && model_) {
      model_->OnByte(v);
    } else {
      timers_.At(at, [this, v] {
        if (model_ && connected_) model_->OnByte(v);
      });
    }
  }
}

bool PtyLink::Flush() {
  if (!connected_) out_.clear();  // lost on the way
  const uint64_t now = RealNowUs();
  std::string ready;
  // out_ is kept in time order, so the first byte not yet due ends the loop.
  while (!out_.empty() && out_.front().first <= now) {
    ready += static_cast<char>(out_.front().second);
    out_.pop_front();
  }
  pending_ += ready;
  while (!pending_.empty()) {
    // Partial writes keep the unwritten rest in pending_. On EAGAIN it waits for the next Flush,
    // and on any other error Flush returns false.
    const ssize_t n = ::write(master_, pending_.data(), pending_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return false;
    }
    pending_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

void PtyLink::Log(const char* dir, uint8_t sent, uint8_t received, bool dropped) {
  if (!transcript_) return;
  // Time since startUs_, printed as seconds.microseconds, with the byte as sent and as it arrives.
  const uint64_t t = RealNowUs() - startUs_;
  std::fprintf(transcript_, "%llu.%06llu %s %02X %s %02X\n",
               static_cast<unsigned long long>(t / 1000000),
               static_cast<unsigned long long>(t % 1000000), dir, sent,
               dropped ? "lost, would be" : "arrives as", received);
  std::fflush(transcript_);
}

void PtyLink::Out(uint8_t b) {
  const uint32_t client = ClientBaud();
  uint8_t v = client == unitBaud_ && client != 0 ? b : garble_[b];
  ByteFate fate{false, v, 0};
  if (filter_) fate = filter_->Decide(WireDir::ToClient, v);
  Log("to-client", b, fate.value, !connected_ || fate.drop);
  if (!connected_ || fate.drop) return;
  uint64_t at = NowUs();
  if (pacing_) {
    // Replies are paced at the unit's own speed, whatever the client set.
    at = std::max(at, outBusyUntil_) + qen::SimWire::CharTimeUs(unitBaud_);
    outBusyUntil_ = at;
  }
  at += fate.extraDelayUs;
  // The character is on the wire at its time; the adapter passes it on at
  // its next tick. Ticks count from the start, so a burst holds everything
  // that arrived since the last one.
  if (burstUs_ != 0 && at > startUs_) {
    // Rounds up to the next tick counted from startUs_. With burstUs_ 16000, a byte at 20000 µs
    // goes to 32000, and one at exactly 16000 stays there.
    at = startUs_ + (at - startUs_ + burstUs_ - 1) / burstUs_ * burstUs_;
  }
  // Keep the queue in time order (a delayed character lets others pass).
  auto pos = out_.end();
  while (pos != out_.begin() && std::prev(pos)->first > at) --pos;
  out_.insert(pos, {at, fate.value});
}

}  // namespace qen::sim

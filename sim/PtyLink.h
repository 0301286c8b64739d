// The unit's end of a pseudo-terminal in real time: the terminal itself, the
// timers the unit's work runs on, and the link that carries characters both
// ways. The rate check and its garbage, pacing and the line faults are done
// here, because no simulated wire sits between the unit and the client.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "sim/UnitModel.h"

namespace qen::sim {

// Microseconds on the monotonic clock.
uint64_t RealNowUs();

// Timers on real time, fired from the program's loop.
class RealTimers {
 public:
  uint64_t At(uint64_t timeUs, std::function<void()> fn);
  void Cancel(uint64_t id);
  // When the next timer is due (UINT64_MAX: none).
  uint64_t NextDueUs() const { return queue_.empty() ? UINT64_MAX : queue_.begin()->first.first; }
  void FireDue(uint64_t now);
  // While a timer runs: the time it was due, else 0. Work it starts is timed
  // from there, so a late wake-up of this process does not slow the line.
  uint64_t Firing() const { return firing_; }

 private:
  uint64_t next_ = 1;
  uint64_t firing_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> queue_;
  std::map<uint64_t, uint64_t> keys_;
};

// A pseudo-terminal whose slave side is raw at 9600 baud before anyone opens
// it. The program holds the slave open for the whole run: a client may close
// and reopen the port without the master seeing a hang-up, and the rate the
// client sets stays readable.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal() { Close(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False, and why, when the system would not give one.
  bool Open(std::string& error);
  void Close();
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

class PtyLink : public UnitLink {
 public:
  PtyLink(int master, int slave, RealTimers& timers, bool pacing, uint64_t seed);

  void SetModel(UnitModel* model) { model_ = model; }
  void SetFilter(LineFaultFilter* filter) { filter_ = filter; }
  // Every character either way, with its time, to this file.
  void SetTranscript(std::FILE* file) { transcript_ = file; }
  // Holds the unit's output and lets it out only every burstMs (0: as it
  // comes), as a USB serial adapter does that passes received bytes on when
  // its latency timer runs out.
  void SetBurst(uint32_t burstMs) { burstUs_ = static_cast<uint64_t>(burstMs) * 1000; }

  uint64_t NowUs() override;
  void SetBaud(uint32_t baud) override { unitBaud_ = baud; }
  void Send(const uint8_t* data, size_t count) override;
  TimerId After(uint64_t delayUs, std::function<void()> fn) override;
  void Cancel(TimerId id) override { timers_.Cancel(id); }
  void SetConnected(bool connected) override { connected_ = connected; }

  // The client's rate as it set the terminal; 0 when it is not 8-N-1, since
  // the unit then hears nothing it can use either.
  uint32_t ClientBaud() const;

  // Bytes the client wrote.
  void In(const uint8_t* data, size_t count);
  // Writes what is due to the terminal; returns false when the master is gone.
  bool Flush();
  // When the next paced character is due (UINT64_MAX: none waiting).
  uint64_t NextOutUs() const { return out_.empty() ? UINT64_MAX : out_.front().first; }
  // Characters the terminal would not take yet: wait until it is writable.
  bool Blocked() const { return !pending_.empty(); }

 private:
  void Log(const char* dir, uint8_t sent, uint8_t received, bool dropped);
  void Out(uint8_t b);

  int master_, slave_;
  RealTimers& timers_;
  bool pacing_;
  bool connected_ = true;
  uint32_t unitBaud_ = 0;
  uint8_t garble_[256];
  UnitModel* model_ = nullptr;
  LineFaultFilter* filter_ = nullptr;
  uint64_t inBusyUntil_ = 0, outBusyUntil_ = 0;
  uint64_t burstUs_ = 0;
  uint64_t startUs_ = RealNowUs();
  std::FILE* transcript_ = nullptr;
  std::deque<std::pair<uint64_t, uint8_t>> out_;
  std::string pending_;
};

}  // namespace qen::sim

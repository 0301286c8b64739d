// An in-process serial wire on virtual time: the client's end is a
// SerialLine, the far end belongs to a WirePeer (the simulated unit, or a
// scripted peer in tests). The wire is 8-N-1 at the rate each side has set;
// a byte sent at a rate the receiving side is not listening at arrives as
// garbage from a fixed, seeded mapping, never as itself. With pacing on each
// character takes its real time on the wire (10 bits at the line rate).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialLine.h"
#include "platform/VirtualClock.h"

namespace qen {

class SimWire;

// The far end of a simulated wire.
class WirePeer {
 public:
  virtual ~WirePeer() = default;
  virtual void OnClientOpen() {}
  virtual void OnClientClose() {}
  // The client set its line rate (on open and on every change).
  virtual void OnClientBaud(uint32_t /*baud*/) {}
  // One character reached the peer (already garbled if the rates differ).
  virtual void OnByte(uint8_t byte) = 0;
};

enum class WireDir : uint8_t { ToPeer, ToClient };

struct WireRecord {
  uint64_t timeUs;  // when the character finished arriving
  WireDir dir;
  uint8_t sent;      // as the sender sent it
  uint8_t received;  // as it arrived (differs when garbled or corrupted)
  bool dropped;      // lost on the way (fault, cable pulled)
};

// What a fault filter decides for one character.
struct ByteFate {
  bool drop = false;
  uint8_t value = 0;  // delivered value (filter may corrupt it)
  uint64_t extraDelayUs = 0;
};

class SimWire {
 public:
  explicit SimWire(VirtualClock& clock, uint64_t seed = 0x5eed);
  ~SimWire();
  SimWire(const SimWire&) = delete;
  SimWire& operator=(const SimWire&) = delete;

  VirtualClock& clock() { return clock_; }

  // --- far end ---
  void AttachPeer(WirePeer* peer) { peer_ = peer; }
  void SetPeerBaud(uint32_t baud) { peerBaud_ = baud; }
  uint32_t PeerBaud() const { return peerBaud_; }
  // Sends bytes toward the client; they go out back to back after anything
  // still on its way in that direction.
  void PeerSend(const uint8_t* data, size_t count);
  void PeerSend(const std::string& text) {
    PeerSend(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // Time the next character sent by the peer would finish arriving.
  uint64_t PeerTxIdleUs() const;

  // --- the wire itself ---
  void SetPacing(bool on) { pacing_ = on; }
  bool Pacing() const { return pacing_; }
  // Unplugged: every character in either direction is lost.
  void SetConnected(bool on) { connected_ = on; }
  // The adapter itself unplugged: the device is gone, so every call on an
  // open line fails at once and opening fails, until it comes back.
  void SetPresent(bool present) { present_ = present; }
  bool Present() const { return present_; }
  bool Connected() const { return connected_; }
  // Fault filter, consulted for every character in both directions.
  using Filter = std::function<ByteFate(WireDir dir, uint8_t value, uint64_t index)>;
  void SetFilter(Filter filter) { filter_ = std::move(filter); }
  // Microseconds one character takes at baud when pacing is on.
  static uint64_t CharTimeUs(uint32_t baud);
  // The garbage a byte turns into when the two rates differ.
  uint8_t Garble(uint8_t byte) const { return garble_[byte]; }

  // Every character in both directions, in the order they arrived.
  const std::vector<WireRecord>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }

  // --- client end ---
  bool ClientOpen() const { return clientOpen_; }
  const LineSettings& ClientSettings() const { return clientSettings_; }
  // Opens the client's end; null when already open (no sharing).
  std::unique_ptr<SerialLine> OpenClient();
  size_t ClientPending() const { return rx_.size(); }

 private:
  friend class SimClientLine;
  void ClientSend(const uint8_t* data, size_t count);
  void Schedule(WireDir dir, uint8_t value);
  void Deliver(WireDir dir, uint8_t sent, uint8_t value, uint64_t generation, bool lost);

  VirtualClock& clock_;
  WirePeer* peer_ = nullptr;
  uint32_t peerBaud_ = 9600;
  bool pacing_ = false;
  bool present_ = true;
  bool connected_ = true;
  Filter filter_;
  uint8_t garble_[256];
  std::vector<WireRecord> transcript_;

  bool clientOpen_ = false;
  LineSettings clientSettings_;
  std::deque<uint8_t> rx_;  // arrived at the client, not yet read
  uint64_t txBusyUntil_[2] = {0, 0};
  uint64_t generation_[2] = {0, 0};  // bumped by a purge of that direction
  uint64_t index_[2] = {0, 0};
  std::shared_ptr<bool> alive_;
};

// Opens simulated wires by port name, so discovery can be tested over a
// list of simulated ports. Names not registered fail as "not found".
class SimSerialBackend : public SerialBackend {
 public:
  void Add(const std::string& name, SimWire* wire) { wires_[name] = wire; }
  // Makes opening name fail with the given error (permission, busy).
  void FailOpen(const std::string& name, OpenError error) { failures_[name] = error; }
  std::unique_ptr<SerialLine> Open(const std::string& name, OpenError& error) override;
  // Names that were asked for, in order.
  const std::vector<std::string>& OpenLog() const { return openLog_; }

 private:
  std::map<std::string, SimWire*> wires_;
  std::map<std::string, OpenError> failures_;
  std::vector<std::string> openLog_;
};

}  // namespace qen

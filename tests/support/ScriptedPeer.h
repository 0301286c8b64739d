// A scripted far end for a simulated wire: expected bytes in, canned bytes
// out, at given virtual times. Enough to test the port and the record layer
// without the full simulated receiver.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/SimWire.h"

namespace qen::test {

class ScriptedPeer : public WirePeer {
 public:
  explicit ScriptedPeer(SimWire& wire) : wire_(wire) { wire_.AttachPeer(this); }
  ~ScriptedPeer() override { wire_.AttachPeer(nullptr); }

  // Sends every character back as it arrives (a bootloader's echo).
  ScriptedPeer& Echo(bool on) {
    echo_ = on;
    return *this;
  }
  // When the bytes received since the last matched rule end with expect,
  // send reply delayUs later. Rules match in order.
  ScriptedPeer& On(const std::string& expect, const std::string& reply, uint64_t delayUs = 0) {
    rules_.push_back({expect, reply, delayUs});
    return *this;
  }
  // Sends bytes at an absolute virtual time.
  ScriptedPeer& SendAt(uint64_t timeUs, const std::string& bytes);

  void OnByte(uint8_t byte) override;
  void OnClientBaud(uint32_t baud) override { lastClientBaud = baud; }

  std::string received;         // every byte that reached the peer
  uint32_t lastClientBaud = 0;  // the rate the client last set
  bool AllRulesMatched() const { return rules_.empty(); }

 private:
  struct Rule {
    std::string expect;
    std::string reply;
    uint64_t delayUs;
  };
  SimWire& wire_;
  bool echo_ = false;
  std::deque<Rule> rules_;
  std::string pending_;
};

// Bytes as a string, for comparing wire data.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace qen::test

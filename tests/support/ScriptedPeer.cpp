/*
 * Each arriving byte is recorded, echoed when asked, and checked against the first waiting rule
 * only; a match schedules that rule's reply on the wire's virtual clock.
 */
#include "tests/support/ScriptedPeer.h"

namespace qen::test {

ScriptedPeer& ScriptedPeer::SendAt(uint64_t timeUs, const std::string& bytes) {
  SimWire* wire = &wire_;
  wire_.clock().At(timeUs, [wire, bytes] { wire->PeerSend(bytes); });
  return *this;
}

void ScriptedPeer::OnByte(uint8_t byte) {
  received += static_cast<char>(byte);
  if (echo_) wire_.PeerSend(&byte, 1);
  pending_ += static_cast<char>(byte);
  if (rules_.empty()) return;
  const Rule& rule = rules_.front();
  // Only the tail of pending_ must equal expect, so earlier bytes are ignored; clearing pending_
  // makes the next rule see later bytes only.
  if (pending_.size() >= rule.expect.size() &&
      pending_.compare(pending_.size() - rule.expect.size(), rule.expect.size(), rule.expect) ==
          0) {
    SimWire* wire = &wire_;
    const std::string reply = rule.reply;
    wire_.clock().After(rule.delayUs, [wire, reply] { wire->PeerSend(reply); });
    rules_.pop_front();
    pending_.clear();
  }
}

}  // namespace qen::test

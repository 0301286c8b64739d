#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/UnitFrames.h"
#include "tests/support/ScriptedPeer.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

using test::Bytes;

class NullReporter : public Reporter {
 public:
  void LogMessage(const std::string&) override {}
  void ShowStatus(const std::string&) override {}
};

// A port open at 9600 baud on a simulated wire whose far end is scripted.
class UnitFramesTest : public ::testing::Test {
 protected:
  UnitFramesTest() {
    backend.Add("unit", &wire);
    EXPECT_TRUE(port.Open("unit", 9600));
  }

  // What the client put on the wire, as the peer received it.
  std::string Sent() const { return peer.received; }

  // Runs ReceiveUnitFrame and returns the payload it accepted ("" for 0).
  std::string Receive(uint8_t code, uint32_t limit = 99) {
    std::vector<uint8_t> buffer(limit + 1, 0);
    const uint32_t n = frames.ReceiveUnitFrame(code, buffer.data(), limit);
    return std::string(buffer.begin(), buffer.begin() + n);
  }

  VirtualClock clock;
  SimWire wire{clock};
  test::ScriptedPeer peer{wire};
  SimSerialBackend backend;
  SerialPort port{backend};
  MemorySurface surface{WizardTemplate()};
  NullReporter reporter;
  WindowOperationUi ui{surface};
  OperationContext ctx{port, clock, reporter, ui};
  UnitFrames frames{ctx};
};

TEST(UnitFrameEscape, EscapesControlBytesAndTheEscapeByteOnly) {
  struct Case {
    uint8_t in;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {0x00, {0x5E, 0x40}}, {0x01, {0x5E, 0x41}}, {0x02, {0x5E, 0x42}}, {0x05, {0x5E, 0x45}},
      {0x13, {0x5E, 0x53}}, {0x14, {0x14}},       {0x5D, {0x5D}},       {0x5E, {0x5E, 0x5E}},
      {0x5F, {0x5F}},       {0x7E, {0x7E}},       {0xCA, {0xCA}},       {0xFF, {0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t out[2] = {0xAA, 0xAA};
    const int n = UnitFrames::EscapeFrameByte(out, c.in);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.out) << "byte " << int(c.in);
    if (n == 1) {
      EXPECT_EQ(out[1], 0xAA) << "second byte written for " << int(c.in);
    }
  }
}

TEST_F(UnitFramesTest, IdentificationQueryGoesOutAsItsFiveBytes) {
  EXPECT_EQ(frames.SendUnitQuery(0x14), 1);
  clock.Advance(1000);
  EXPECT_EQ(Sent(), Bytes({0x01, 0x14, 0x14, 0x02, 0xD7}));
}

TEST_F(UnitFramesTest, SendsEscapedPayloadAndChecksum) {
  struct Case {
    std::vector<uint8_t> payload;
    std::string wire;
  };
  const Case cases[] = {
      {{0x14, 0x05}, Bytes({0x01, 0x14, 0x5E, 0x45, 0x02, 0xE6})},
      // sum 0xFF: the checksum 0x00 itself needs escaping
      {{0xFF}, Bytes({0x01, 0xFF, 0x02, 0x5E, 0x40})},
      // sum 0xA1: checksum 0x5E is escaped as 5E 5E
      {{0x5E, 0x43}, Bytes({0x01, 0x5E, 0x5E, 0x43, 0x02, 0x5E, 0x5E})},
      // an empty payload still has its checksum
      {{}, Bytes({0x01, 0x02, 0xFF})},
      // a K410's unit command for the front-panel chip
      {{0x18, 0xCA, 0x05, 0x7C, 0xB3},
       Bytes({0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9})},
  };
  for (const Case& c : cases) {
    peer.received.clear();
    EXPECT_EQ(frames.SendUnitFrame(c.payload.data(), static_cast<uint32_t>(c.payload.size())), 1);
    clock.Advance(1000);
    EXPECT_EQ(Sent(), c.wire);
  }
}

TEST_F(UnitFramesTest, ThirtyFullyEscapedBytesFitAndThirtyOneAreRefused) {
  const std::vector<uint8_t> payload(31, 0x00);
  EXPECT_EQ(frames.SendUnitFrame(payload.data(), 30), 1);
  clock.Advance(1000);
  // 0x01, 30 escaped pairs, 0x02, and the checksum 0xFF
  ASSERT_EQ(Sent().size(), 63u);
  EXPECT_EQ(Sent().substr(0, 3), Bytes({0x01, 0x5E, 0x40}));
  EXPECT_EQ(Sent().substr(59), Bytes({0x5E, 0x40, 0x02, 0xFF}));

  const std::vector<uint8_t> worst(30, 0x5E);  // sum 0x14, checksum 0xEB
  peer.received.clear();
  EXPECT_EQ(frames.SendUnitFrame(worst.data(), 30), 1);
  clock.Advance(1000);
  EXPECT_EQ(Sent().size(), 63u);

  peer.received.clear();
  EXPECT_EQ(frames.SendUnitFrame(payload.data(), 31), 0);
  clock.Advance(1000);
  EXPECT_EQ(Sent(), "");
}

TEST_F(UnitFramesTest, SendFailsWhenThePortCannotWrite) {
  port.Close();
  EXPECT_EQ(frames.SendUnitQuery(0x14), 0);
}

// A unit's reply frame to the query code, carrying name.
std::string Reply(const std::string& name, uint8_t code = 0x14) {
  uint8_t sum = 0x14 + code;
  std::string body = Bytes({0x14, code});
  for (char c : name) {
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    body += c;
  }
  return Bytes({0x01}) + body + Bytes({0x02, static_cast<uint8_t>(~sum)});
}

TEST_F(UnitFramesTest, ReceivesTheFirstQualifyingFrame) {
  struct Case {
    const char* what;
    std::string wire;
    std::string payload;  // "" when nothing is accepted
    uint8_t code = 0x14;
  };
  const std::string k410 = Bytes({0x14, 0x14}) + "K410";
  const Case cases[] = {
      {"plain reply", Reply("K410"), k410},
      {"noise before the start byte", "\x55\xAA\x02\x7F" + Reply("K410"), k410},
      {"reply to another code skipped", Reply("K999", 0x13) + Reply("K410"), k410},
      {"wrong checksum skipped", Reply("K411").substr(0, 8) + "\x30" + Reply("K410"), k410},
      {"0x01 mid-payload restarts the frame", Bytes({0x01, 0x14, 0x14, 0x33}) + Reply("K410"),
       k410},
      {"5E 45 is 0x05, 5E 5E is 0x5E",
       Bytes({0x01, 0x14, 0x14, 0x5E, 0x45, 0x5E, 0x5E, 0x02, 0x74}),
       Bytes({0x14, 0x14, 0x05, 0x5E})},
      {"escaped checksum", Bytes({0x01, 0x14, 0x14, 0x79, 0x02, 0x5E, 0x5E}),
       Bytes({0x14, 0x14, 0x79})},
      {"bare code frame is a reply with an empty answer", Bytes({0x01, 0x14, 0x14, 0x02, 0xD7}),
       Bytes({0x14, 0x14})},
      // A pending escape must not change the first byte of the new frame
      // (0x54 would otherwise become 0x14).
      {"escape does not survive a restart",
       Bytes(
           {0x01, 0x5E, 0x01, 0x54, 0x14, 0x41, 0x02, static_cast<uint8_t>(~(0x14 + 0x14 + 0x41))}),
       ""},
      {"checksum without a payload is no reply", Bytes({0x01, 0x14, 0x02, 0xEB}), "", 0xEB},
      {"0x02 outside a frame resets to idle", Bytes({0x02, 0x14, 0x14, 0x02, 0xD7}), ""},
      {"end byte with no start", Bytes({0x14, 0x14, 0x02, 0xD7}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire.PeerSend(c.wire);
    EXPECT_EQ(Receive(c.code), c.payload);
    // Nothing is left over for the next case.
    clock.Advance(2'000'000);
    port.Purge(SerialPort::kPurgeRxClear);
  }
}

TEST_F(UnitFramesTest, GivesUpOnlyAfterASecondOfSilence) {
  // A device that keeps sending bad frames every 900 ms holds the receiver;
  // the good frame at 5.4 s is still taken.
  for (int i = 0; i < 6; ++i) peer.SendAt(i * 900'000ull, Bytes({0x01, 0x14, 0x14, 0x02, 0x00}));
  peer.SendAt(5'400'000, Reply("K420"));
  EXPECT_EQ(Receive(0x14), Bytes({0x14, 0x14}) + "K420");
  EXPECT_EQ(clock.NowMs(), 5400u);

  // Bytes until 8.1 s, then nothing: 0 one second after the last byte.
  const uint64_t start = clock.NowUs();
  for (int i = 1; i <= 3; ++i) peer.SendAt(start + i * 900'000ull, Bytes({0x33}));
  EXPECT_EQ(Receive(0x14), "");
  EXPECT_EQ(clock.NowMs(), 5400u + 2700u + 1000u);
}

TEST_F(UnitFramesTest, ReturnsAtOnceWhenThePortCannotRead) {
  port.Close();
  EXPECT_EQ(Receive(0x14), "");
  EXPECT_EQ(clock.NowMs(), 0u);
}

TEST_F(UnitFramesTest, OverlongFrameIsDroppedWithoutWritingPastLimitPlusOne) {
  constexpr uint32_t kLimit = 6;
  // Canaries around the limit + 1 bytes the receiver may use.
  std::vector<uint8_t> memory(kLimit + 1 + 16, 0xA5);
  uint8_t* buffer = memory.data() + 8;
  std::string longFrame = Reply("K410XYZ");  // 9 payload bytes
  wire.PeerSend(longFrame + "\x11\x22" + Reply("K4"));
  const uint32_t n = frames.ReceiveUnitFrame(0x14, buffer, kLimit);
  EXPECT_EQ(std::string(buffer, buffer + n), Bytes({0x14, 0x14}) + "K4");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(memory[i], 0xA5) << i;
  for (size_t i = 8 + kLimit + 1; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xA5) << i;

  // The frame is dropped as soon as its payload reaches the limit, so the
  // longest reply taken is one byte shorter.
  wire.PeerSend(Reply("K430") + Reply("K43"));
  EXPECT_EQ(frames.ReceiveUnitFrame(0x14, buffer, kLimit), kLimit - 1);
  EXPECT_EQ(std::string(buffer, buffer + kLimit - 1), Bytes({0x14, 0x14}) + "K43");
}

}  // namespace
}  // namespace qen

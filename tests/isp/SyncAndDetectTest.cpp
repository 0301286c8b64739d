// Synchronize against a peer that behaves in one exact way, DetectMicro
// against the simulated unit's bootloader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isp/ChipIdentification.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/IspRig.h"

namespace qen {
namespace {

using sim::ChipKind;
using test::BootloaderRig;
using test::FakeBootloader;
using test::IspRig;
using Lines = std::vector<std::string>;

// K410, VFD chip.
constexpr uint8_t kVfdCommand[9] = {0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9};

// A bootloader that only autobauds: it follows the client's rate (so
// nothing is garbled), keeps what arrives at 9600 as commands, and answers
// the k-th "U" at 57600 with `answer`. Unless it waits already (waiting),
// it comes up only once a command has arrived: the "U"s before that are
// probes, and get no answer.
class SyncPeer : public WirePeer {
 public:
  SyncPeer(SimWire& wire, int answerOn, char answer = 'U', bool waiting = false)
      : wire_(wire), answerOn_(answerOn), answer_(answer), waiting_(waiting) {
    wire_.AttachPeer(this);
  }
  ~SyncPeer() override { wire_.AttachPeer(nullptr); }
  void OnClientBaud(uint32_t baud) override {
    baud_ = baud;
    wire_.SetPeerBaud(baud);
  }
  void OnByte(uint8_t byte) override {
    if (baud_ == 9600) {
      commands += static_cast<char>(byte);
      commandTimesMs.push_back(wire_.clock().NowMs());
      return;
    }
    if (byte == 'U' && !waiting_ && commands.empty()) {
      ++probes;
      return;
    }
    if (byte == 'U' && ++syncs == answerOn_) wire_.PeerSend(std::string(1, answer_));
  }
  std::string commands;
  std::vector<uint32_t> commandTimesMs;
  int probes = 0;
  int syncs = 0;

 private:
  SimWire& wire_;
  int answerOn_;
  char answer_;
  bool waiting_;
  uint32_t baud_ = 0;
};

uint32_t Baud(IspRig& rig) {
  LineSettings s;
  rig.port.GetSettings(s);
  return s.baud;
}

const std::string kCommandText(reinterpret_cast<const char*>(kVfdCommand), 9);

struct SyncCase {
  const char* name;
  bool withCommand;
  int answerOn;  // 0: never
  int result;
  std::vector<int> pauses;
  int commandsSent;
  int syncsSent;
  const char* lastLine;
  bool waiting = false;  // a bootloader answers before any command
};

class SynchronizeAttempts : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SynchronizeAttempts, PausesCommandsAndResultLine) {
  const SyncCase& c = GetParam();
  IspRig rig;
  SyncPeer peer(rig.wire, c.answerOn, 'U', c.waiting || !c.withCommand);
  rig.port.SetBaudRate(19200);  // whatever the line ran at before
  const int result = ChipIdentification(rig.ctx).Synchronize(c.withCommand ? kVfdCommand : nullptr);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(rig.Pauses(), c.pauses);
  std::string commands;
  for (int i = 0; i < c.commandsSent; ++i) commands += kCommandText;
  EXPECT_EQ(peer.commands, commands);
  EXPECT_EQ(peer.syncs, c.syncsSent);
  // Before a command, two "U"s listen for a bootloader already waiting.
  EXPECT_EQ(peer.probes, c.withCommand && !c.waiting ? 2 : 0);
  const Lines lines = rig.LinesWithoutPauses();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Attempting synchronization...\n");
  EXPECT_EQ(lines[1], !c.withCommand ? "Not sending command.\n"
                      : c.waiting    ? "A bootloader answered before the command: not sending "
                                       "command.\n"
                                     : "Sending command.\n");
  EXPECT_EQ(lines.back(), c.lastLine);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(Baud(rig), 57600u);  // whatever the outcome
  using Origin = OperationContext::SyncOrigin;
  EXPECT_EQ(rig.ctx.syncOrigin, !c.withCommand ? Origin::NoCommand
                                : c.waiting    ? Origin::AlreadyWaiting
                                               : Origin::AfterCommand);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SynchronizeAttempts,
    ::testing::Values(
        SyncCase{"FirstAttempt",
                 true,
                 1,
                 1,
                 {300, 300, 350, 6000},
                 1,
                 1,
                 "Synchronization successful.\n"},
        SyncCase{"SecondAttempt",
                 true,
                 2,
                 1,
                 {300, 300, 350, 6000, 4000},
                 2,
                 2,
                 "Synchronization successful(2).\n"},
        SyncCase{"ThirdAttempt",
                 true,
                 3,
                 1,
                 {300, 300, 350, 6000, 4000, 2000},
                 2,
                 3,
                 "Synchronization successful(3).\n"},
        SyncCase{"NeverWithCommand",
                 true,
                 0,
                 0,
                 {300, 300, 350, 6000, 4000, 2000},
                 2,
                 3,
                 "Synchronization failed. (nActual = 0) 0x00\n"},
        SyncCase{"NoCommandAnswers", false, 1, 1, {6000}, 0, 1, "Synchronization successful.\n"},
        // A bootloader waiting already answers the first probe: no command
        // goes out, and there is nothing to wait for.
        SyncCase{"WaitingBeforeTheCommand",
                 true,
                 1,
                 1,
                 {300},
                 0,
                 1,
                 "Synchronization successful.\n",
                 true},
        // Without a command there is one attempt only, even if the chip
        // would have answered the next "U".
        SyncCase{"NoCommandSilent",
                 false,
                 2,
                 0,
                 {6000},
                 0,
                 1,
                 "Synchronization failed. (nActual = 0) 0x00\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Synchronize, TimingOfTheAttempts) {
  IspRig rig;
  SyncPeer peer(rig.wire, 0);
  // Only the timing of the attempts matters here, not how they ended.
  (void)ChipIdentification(rig.ctx).Synchronize(kVfdCommand);
  // Two probes of 300 ms and a 20 ms read each listen for a bootloader
  // already waiting.
  constexpr uint32_t kProbes = 2 * (300 + 20);
  // The command 350 ms later, again after 350 + 6000 + 1500 ms.
  ASSERT_EQ(peer.commandTimesMs.size(), 18u);
  EXPECT_EQ(peer.commandTimesMs.front(), kProbes + 350u);
  EXPECT_EQ(peer.commandTimesMs[9], kProbes + 7850u);
  // Then 4000, 1500, 2000 and the last 1500 ms: some 17.5 s in all.
  EXPECT_EQ(rig.clock.NowMs(), kProbes + 350u + 6000 + 1500 + 4000 + 1500 + 2000 + 1500);
}

TEST(Synchronize, AnAnswerOtherThanUIsNoAnswerAndIsShown) {
  IspRig rig;
  SyncPeer peer(rig.wire, 1, '\0', true);
  EXPECT_EQ(ChipIdentification(rig.ctx).Synchronize(nullptr), 0);
  EXPECT_EQ(rig.Lines().back(), "Synchronization failed. (nActual = 1) 0x00\n");
  IspRig rig2;
  SyncPeer peer2(rig2.wire, 1, '\xAA', true);
  EXPECT_EQ(ChipIdentification(rig2.ctx).Synchronize(nullptr), 0);
  EXPECT_EQ(rig2.Lines().back(), "Synchronization failed. (nActual = 1) 0xAA\n");
}

// A line that takes only part of what is written.
class ShortWriteLine : public SerialLine {
 public:
  bool GetSettings(LineSettings& out) override {
    out = settings;
    return true;
  }
  bool ApplySettings(const LineSettings& s) override {
    settings = s;
    return true;
  }
  bool Write(const uint8_t*, uint32_t count, uint32_t& written) override {
    written = count < 4 ? count : 4;
    writes.push_back(count);
    return true;
  }
  bool Read(uint8_t*, uint32_t, uint32_t& received, uint32_t) override {
    received = 0;
    return true;
  }
  bool Purge(uint32_t) override { return true; }
  LineSettings settings;
  std::vector<uint32_t> writes;
};

class ShortWriteBackend : public SerialBackend {
 public:
  std::unique_ptr<SerialLine> Open(const std::string&, OpenError&) override {
    auto l = std::make_unique<ShortWriteLine>();
    line = l.get();
    return l;
  }
  ShortWriteLine* line = nullptr;
};

TEST(Synchronize, ACommandNotWrittenWholeStopsAt9600) {
  IspRig rig;
  ShortWriteBackend backend;
  rig.port.Close();
  rig.port.SetBackend(backend);
  ASSERT_TRUE(rig.port.Open("short", 57600));
  EXPECT_EQ(ChipIdentification(rig.ctx).Synchronize(kVfdCommand), 0);
  EXPECT_EQ(rig.LinesWithoutPauses(),
            (Lines{"Attempting synchronization...\n", "Sending command.\n",
                   "Unable to send command. (nActual = 4)\n"}));
  EXPECT_EQ(rig.Pauses(), (std::vector<int>{300, 300, 350}));
  // The two probes, the command, and no "U" after it.
  EXPECT_EQ(backend.line->writes, (std::vector<uint32_t>{1, 1, 9}));
  EXPECT_EQ(Baud(rig), 9600u);
}

// ---------------------------------------------------------------------------
// DetectMicro, against the simulated unit's bootloader, or the fake one for
// a maker id that no chip has.

struct DetectCase {
  const char* name;
  ChipKind kind;
  ChipType chipType;
  Lines lines;
};

class DetectMicroIds : public ::testing::TestWithParam<DetectCase> {};

Lines AtmelLines(const std::string& typeLine) {
  return {"Attempting to detect chip type inside unit.\n",
          "Getting Boot Loader",
          "Found Atmel chip, finding specifics...",
          "Found chip manufacturer: ATMEL.\n",
          "Getting Boot Loader",
          typeLine,
          "DetectMicro Success"};
}

TEST_P(DetectMicroIds, ChipTypeAndEveryLine) {
  const DetectCase& c = GetParam();
  sim::UnitOptions options;
  options.vfd.kind = c.kind;
  BootloaderRig rig(options);
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  EXPECT_EQ(rig.ctx.chipType, c.chipType);
  EXPECT_EQ(rig.Lines(), c.lines);
  EXPECT_EQ(rig.ToPeer(), ":020000050000F9:020000050002F7");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectMicroIds,
    ::testing::Values(DetectCase{"Ed2", ChipKind::AtmelEd2, ChipType::AT89C51ED2,
                                 AtmelLines("Found chip type: AT89C51ED2/RD2.\n")},
                      DetectCase{"T89", ChipKind::AtmelT89Rd2, ChipType::T89C51RD2,
                                 AtmelLines("Found chip type: T89C51RD2.\n")},
                      DetectCase{"Rb2", ChipKind::AtmelRb2_16K, ChipType::AT89C51RB2,
                                 AtmelLines("Found chip type: AT89C51RB2.\n")},
                      DetectCase{"Rb2_32K", ChipKind::AtmelRb2_32K, ChipType::AT89C51RB2_32K,
                                 AtmelLines("Found chip type: AT89C51RB2 (32K).\n")},
                      // Device 0x12.
                      DetectCase{"UnknownDevice", ChipKind::AtmelUnknown, ChipType::AT89C51ED2,
                                 AtmelLines("Assuming chip type: AT89C51ED2/RD2.\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectMicro, UnknownMakerAndDeviceAreTakenAsAnEd2) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.maker = 0x00;
  chip.device = 0x12;
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::AT89C51ED2);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Attempting to detect chip type inside unit.\n", "Getting Boot Loader",
                   "Assuming chip manufacturer: ATMEL\n", "Getting Boot Loader",
                   "Assuming chip type: AT89C51ED2/RD2.\n", "DetectMicro Success"}));
  EXPECT_EQ(chip.log, (std::vector<std::string>{"read 0000", "read 0002"}));
  EXPECT_EQ(rig.ToPeer(), ":020000050000F9:020000050002F7");
}

TEST(DetectMicro, PhilipsSetsTheOscillatorAndReadsNoDevice) {
  sim::UnitOptions options;
  options.vfd.kind = ChipKind::Philips;
  BootloaderRig rig(options);
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::Philips);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Attempting to detect chip type inside unit.\n", "Getting Boot Loader",
                   "Found Phillips chip", "Found chip manufacturer: PHILLIPS.\n",
                   "Setting oscillator frequency.\n", "Setting osc. freq.",
                   "Successfully set oscillator frequency.\n"}));
  EXPECT_EQ(rig.ToPeer(), ":020000050000F9:0100000214E9");
}

// Records refused by number: 1 is the maker read, 2 the device read or,
// on a Philips chip, the oscillator frequency.
sim::UnitOptions RefusingRecord(uint32_t record, ChipKind kind = ChipKind::AtmelEd2) {
  sim::UnitOptions options;
  options.vfd.kind = kind;
  options.faults.refuseFromRecord = record;
  options.faults.refuseCount = 1;
  return options;
}

TEST(DetectMicro, PhilipsRefusingTheOscillatorLeavesNoChipType) {
  BootloaderRig rig(RefusingRecord(2, ChipKind::Philips));
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 0);
  EXPECT_EQ(rig.ctx.chipType, ChipType::None);
  const Lines lines = rig.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, 0x0A.\n");
  EXPECT_EQ(lines.back(), "Unable to set oscillator frequency.\n");
}

TEST(DetectMicro, MakerNotReadLeavesTheChipTypeAlone) {
  BootloaderRig rig(RefusingRecord(1));
  rig.ctx.chipType = ChipType::AT89C51RB2;
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 0);
  EXPECT_EQ(rig.ctx.chipType, ChipType::AT89C51RB2);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Attempting to detect chip type inside unit.\n", "Getting Boot Loader",
                   "GetBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, "
                   "0x0A.\n",
                   "Error getting manufacturer ID of chip.\n"}));
}

TEST(DetectMicro, DeviceNotReadLeavesNoChipType) {
  BootloaderRig rig(RefusingRecord(2));
  rig.ctx.chipType = ChipType::AT89C51RB2;
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 0);
  EXPECT_EQ(rig.ctx.chipType, ChipType::None);
  EXPECT_EQ(rig.Lines().back(), "Unable to detect chip.\n");
}

// On a line with real character times the value's CR LF is still on its
// way when the next record goes out; it must not be taken for that
// record's echo.
TEST(DetectMicro, WorksAtTheTrueLineRate) {
  BootloaderRig rig({}, true);
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::AT89C51ED2);
  EXPECT_EQ(rig.ToPeer(), ":020000050000F9:020000050002F7");  // the maker and device reads
}

TEST(DetectMicro, StaleInputIsPurgedBeforeTheFirstRead) {
  BootloaderRig rig;
  rig.wire.PeerSend("garbage.\r\n");
  rig.clock.Pump();
  ASSERT_GT(rig.wire.ClientPending(), 0u);
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::AT89C51ED2);
}

}  // namespace
}  // namespace qen

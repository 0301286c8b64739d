// The options that make the simulated unit harder on the wizard, each shown
// against the unit without it: what the hand-over writes, a firmware that
// never answers, an erase cut half way, and a Philips part that loses its
// boot bytes with its erase.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/SimOptions.h"
#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

// K410's identification query and unit commands, written from the frame
// format: 01, payload, 02, the complement of the payload's sum, bytes below
// 0x14 escaped as 5E and the byte with bit 6 set.
const std::string kIdQuery = B({0x01, 0x14, 0x14, 0x02, 0xD7});
const std::string kVfdCommand = B({0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9});
const std::string kAvrCommand = B({0x01, 0x18, 0xC9, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xEA});

const char* const kEraseRecord = ":0100000307F5";
const char* const kReadStatus = ":020000050701F1";

std::string Hex2(uint8_t v) {
  static const char* h = "0123456789ABCDEF";
  return {h[v >> 4], h[v & 15]};
}

class HarderUnit : public UnitFixture {
 protected:
  // Sends a unit command at 9600 and waits the wizard's 6000 ms.
  void Command(const std::string& command) {
    SetBaud(kFirmwareBaud);
    Send(command);
    Idle(6000);
  }
  // A flash programmed from 0 to used - 1 with bytes that are not 0xFF, so
  // every byte left programmed is counted.
  static std::vector<uint8_t> Programmed(size_t used) { return std::vector<uint8_t>(used, 0x5A); }
  static size_t ProgrammedBytes(const std::vector<uint8_t>& flash) {
    return static_cast<size_t>(
        std::count_if(flash.begin(), flash.end(), [](uint8_t b) { return b != 0xFF; }));
  }
};

TEST_F(HarderUnit, TheHandOverWritesTheBootStatusItIsSetTo) {
  const struct {
    HandOverStatus status;
    uint8_t vfd, avr;  // the boot status each chip is handed over with
  } rows[] = {
      {HandOverStatus::ChipByte, 0xCA, 0xC9},
      {HandOverStatus::One, 0x01, 0x01},
      {HandOverStatus::AllOnes, 0xFF, 0xFF},
  };
  for (const auto& row : rows) {
    for (Chip chip : kUnitChips) {
      SCOPED_TRACE(std::string(HandOverStatusName(row.status)) + ", " + ChipName(chip));
      UnitOptions o;
      o.handOverStatus = row.status;
      Make(o);
      Command(chip == Chip::Vfd ? kVfdCommand : kAvrCommand);
      const uint8_t expected = chip == Chip::Vfd ? row.vfd : row.avr;
      EXPECT_EQ(unit->BootStatus(chip), expected);
      EXPECT_EQ(unit->BootStatus(chip == Chip::Vfd ? Chip::Avr : Chip::Vfd), 0);
      SetBaud(kBootloaderBaud);
      EXPECT_EQ(Record(kReadStatus), Hex2(expected) + ".\r\n");
      // Any of them keeps the chip in its bootloader through a power cycle.
      unit->PowerCycle();
      EXPECT_TRUE(unit->InBootloader(chip));
    }
  }
}

TEST_F(HarderUnit, ASilentFirmwareAnswersNoFrameAndHandsNoChipOver) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent firmware" : "firmware that speaks");
    UnitOptions o;
    o.silentFirmware = silent;
    Make(o);
    ASSERT_EQ(unit->Owner(), LineOwner::AvrFirmware);
    EXPECT_EQ(unit->FirmwareAnswers(), !silent);
    Send(kIdQuery);
    const std::string reply = Read(16, 1000);
    EXPECT_EQ(reply.find("K410") != std::string::npos, !silent) << HexOf(reply);
    Command(kAvrCommand);
    EXPECT_EQ(unit->InBootloader(Chip::Avr), !silent);
    EXPECT_EQ(unit->BootStatus(Chip::Avr), silent ? 0 : 0xC9);

    // The ways in that need no frame still work: a jumper, and a mark left
    // in the boot status.
    unit->SetJumper(Chip::Vfd, true);
    unit->PowerCycle();
    EXPECT_EQ(unit->Owner(), LineOwner::VfdBootloader);
    unit->SetJumper(Chip::Vfd, false);
    UnitOptions marked = o;
    marked.avr.bootStatus = 0xC9;
    Make(marked);
    EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  }
}

TEST_F(HarderUnit, APowerCutDuringTheEraseLeavesWhatTheEraseCutSays) {
  constexpr size_t kUsed = 4000;
  const struct {
    EraseCut cut;
    bool powerCut;           // the power goes 500 ms into the 2000 ms erase
    size_t programmedAfter;  // bytes not 0xFF once the power is back
    const char* reply;       // the erase's reply, when the power stays
  } rows[] = {
      {EraseCut::Whole, false, 0, ".\r\n"},
      {EraseCut::Whole, true, 0, ""},
      {EraseCut::HalfWay, false, 0, ".\r\n"},
      {EraseCut::HalfWay, true, kUsed - kUsed / 2, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(EraseCutName(row.cut)) + (row.powerCut ? ", cut" : ", not cut"));
    UnitOptions o = AvrInBootloader();
    o.avr.flash = Programmed(kUsed);
    o.avr.bootStatus = 0xC9;
    o.eraseCut = row.cut;
    Make(o);
    SetBaud(kBootloaderBaud);
    Send(kEraseRecord);
    ASSERT_EQ(Read(std::string(kEraseRecord).size()), kEraseRecord);
    if (row.powerCut) {
      Idle(500);
      unit->PowerOff();
    }
    EXPECT_EQ(Read(3, 3000), row.reply);
    const auto& flash = unit->Flash(Chip::Avr);
    EXPECT_EQ(ProgrammedBytes(flash), row.programmedAfter);
    if (row.programmedAfter > 0) {
      // What is left is the top of what was programmed, not the bottom.
      EXPECT_EQ(flash[kUsed / 2 - 1], 0xFF);
      EXPECT_EQ(flash[kUsed / 2], 0x5A);
      EXPECT_EQ(flash[kUsed - 1], 0x5A);
    }
    // The Atmel erase took the mark either way.
    EXPECT_EQ(unit->BootStatus(Chip::Avr), 0xFF);
    if (row.powerCut) {
      unit->PowerOn();
      EXPECT_TRUE(unit->InBootloader(Chip::Avr));
    }
  }
}

TEST_F(HarderUnit, APhilipsPartLosesItsHandOverByteAtTheEraseOnlyWhenSetTo) {
  const struct {
    ChipKind kind;
    bool clears;
    uint8_t afterErase;  // boot status read back after the erase, from C9
    uint8_t vectorAfterErase;
  } rows[] = {
      {ChipKind::Philips, false, 0xC9, 0xFC},
      {ChipKind::Philips, true, 0x00, 0x00},
      // Atmel parts go by their own erase rule, with the option or without.
      {ChipKind::AtmelEd2, false, 0xFF, 0xFC},
      {ChipKind::AtmelEd2, true, 0xFF, 0xFC},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(KindInfo(row.kind).name) + (row.clears ? ", clears" : ", keeps"));
    UnitOptions o = AvrInBootloader(row.kind);
    o.avr.bootStatus = 0xC9;  // as the hand-over left it
    o.philipsMarkClearsVector = row.clears;
    Make(o);
    SetBaud(kBootloaderBaud);
    const bool philips = row.kind == ChipKind::Philips;
    if (philips) {
      ASSERT_EQ(Record(":0100000214E9"), ".\r\n");  // its clock first
    }
    ASSERT_EQ(Record(kEraseRecord), ".\r\n");
    EXPECT_EQ(Record(kReadStatus), Hex2(row.afterErase) + ".\r\n");
    EXPECT_EQ(unit->BootVector(Chip::Avr), row.vectorAfterErase);
    if (!philips) continue;
    // The client's mark on a Philips part: erase the boot vector and status,
    // then the boot vector 0xFC. It leaves no chip byte either way.
    ASSERT_EQ(Record(":020000030400F7"), ".\r\n");
    ASSERT_EQ(Record(":030000030601FCF7"), ".\r\n");
    EXPECT_EQ(Record(kReadStatus), "00.\r\n");
    EXPECT_EQ(unit->BootVector(Chip::Avr), 0xFC);
    // Blank, it still starts in its bootloader; only because it is blank.
    unit->SetJumper(Chip::Avr, false);
    unit->PowerCycle();
    EXPECT_TRUE(unit->InBootloader(Chip::Avr));
  }
}

TEST_F(HarderUnit, TheCommandLineAndTheConsoleNameTheOptions) {
  SimSettings s;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"--handover-status=ff", "--silent-firmware", "--erase-cut", "half",
                               "--philips-mark-clears-vector"},
                              s, error))
      << error;
  EXPECT_EQ(s.unit.handOverStatus, HandOverStatus::AllOnes);
  EXPECT_TRUE(s.unit.silentFirmware);
  EXPECT_EQ(s.unit.eraseCut, EraseCut::HalfWay);
  EXPECT_TRUE(s.unit.philipsMarkClearsVector);

  const SimSettings defaults;
  EXPECT_EQ(defaults.unit.handOverStatus, HandOverStatus::ChipByte);
  EXPECT_FALSE(defaults.unit.silentFirmware);
  EXPECT_EQ(defaults.unit.eraseCut, EraseCut::Whole);
  EXPECT_FALSE(defaults.unit.philipsMarkClearsVector);

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--handover-status=CA"},
                                              {"--erase-cut=quarter"},
                                              {"--silent-firmware=yes"},
                                              {"--philips-mark-clears-vector=1"}}) {
    SimSettings ignored;
    EXPECT_FALSE(ParseSimOptions(bad, ignored, error)) << bad[0];
  }
  for (const char* option :
       {"--handover-status", "--silent-firmware", "--erase-cut", "--philips-mark-clears-vector"}) {
    EXPECT_NE(std::string(SimHelp()).find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace qen::sim::test

// The unit's running firmware, power, standby and jumpers, as seen from the
// line: identification, the unit commands of every catalogued model, and
// which chip answers after power-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

const std::string kIdQuery = B({0x01, 0x14, 0x14, 0x02, 0xD7});

class Unit : public UnitFixture {
 protected:
  // Sends a unit command at 9600, waits the wizard's 6000 ms, then tries the
  // synchronisation character at 57600.
  bool HandsOver(const std::string& command) {
    SetBaud(kFirmwareBaud);
    Send(command);
    Idle(6000);
    SetBaud(kBootloaderBaud);
    line->Purge(kPurgeRxClear | kPurgeTxClear);
    Send("U");
    const bool answered = Read(1, 1500) == "U";
    SetBaud(kFirmwareBaud);
    return answered;
  }
};

TEST_F(Unit, IdentificationGivesTheModelNameFrame) {
  Make();
  Send(kIdQuery);
  // 14 14 "K410", checksum ~(0x108 & 0xFF) = 0xF7.
  EXPECT_EQ(HexOf(Read(64, 1100)), HexOf(B({0x01, 0x14, 0x14, 'K', '4', '1', '0', 0x02, 0xF7})));
}

TEST_F(Unit, IdentificationEscapesNameBytesAndChecksum) {
  UnitOptions o;
  o.model = std::string("A^") + '\x05';  // an odd name: an escape byte and a control byte
  Make(o);
  Send(kIdQuery);
  // payload 14 14 41 5E 05: sum 0xCC, checksum 0x33
  EXPECT_EQ(HexOf(Read(64, 1100)),
            HexOf(B({0x01, 0x14, 0x14, 0x41, 0x5E, 0x5E, 0x5E, 0x45, 0x02, 0x33})));
}

TEST_F(Unit, FirmwareIgnoresBadChecksumsOtherCodesAndNoise) {
  Make();
  Send(B({0x01, 0x14, 0x14, 0x02, 0xD6}));  // wrong checksum
  Send(B({0x01, 0x14, 0x13, 0x02, 0xD8}));  // another query code
  Send(B({0x7F, 0x02, 0x33, 0x5E}));        // noise
  EXPECT_EQ(Read(1, 1500), "");
  // A start byte in the middle of a frame begins a new one.
  Send(B({0x01, 0x14, 0x01, 0x14, 0x14, 0x02, 0xD7}));
  EXPECT_EQ(Read(9, 1100).size(), 9u);
  // Escaped payload bytes are understood: 14 05 is not the identification.
  Send(B({0x01, 0x14, 0x5E, 0x45, 0x02, 0xE6}));
  EXPECT_EQ(Read(1, 1500), "");
}

TEST_F(Unit, FirmwareDoesNotHearTheBootloaderRate) {
  Make();
  SetBaud(kBootloaderBaud);
  Send(kIdQuery);
  SetBaud(kFirmwareBaud);
  EXPECT_EQ(Read(1, 1500), "");
}

struct CatalogueRow {
  const char* name;
  int code;
  std::string vfd, avr;
};

// The catalogue's model names, codes and stored unit commands.
const std::vector<CatalogueRow>& Catalogue() {
  static const std::vector<CatalogueRow> rows = {
      {"K410", 0x05, B({0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xEA})},
      {"K420", 0x06, B({0x01, 0x18, 0xCA, 0x5E, 0x46, 0x7C, 0xB3, 0x02, 0xE8}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x46, 0x7C, 0xB3, 0x02, 0xE9})},
      {"K470", 0x0B, B({0x01, 0x18, 0xCA, 0x5E, 0x4B, 0x7C, 0xB3, 0x02, 0xE3}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x4B, 0x7C, 0xB3, 0x02, 0xE4})},
      {"K460", 0x0A, B({0x01, 0x18, 0xCA, 0x5E, 0x4A, 0x7C, 0xB3, 0x02, 0xE4}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x4A, 0x7C, 0xB3, 0x02, 0xE5})},
      {"K430", 0x09, B({0x01, 0x18, 0xCA, 0x5E, 0x49, 0x7C, 0xB3, 0x02, 0xE5}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x49, 0x7C, 0xB3, 0x02, 0xE6})},
      {"K450", 0x08, B({0x01, 0x18, 0xCA, 0x5E, 0x48, 0x7C, 0xB3, 0x02, 0xE6}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x48, 0x7C, 0xB3, 0x02, 0xE7})},
      {"K440", 0x07, B({0x01, 0x18, 0xCA, 0x5E, 0x47, 0x7C, 0xB3, 0x02, 0xE7}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x47, 0x7C, 0xB3, 0x02, 0xE8})},
      {"K430S", 0x89, B({0x00, 0x01, 0x18, 0xCA, 0x89, 0x7C, 0xB3, 0x02, 0x65}),
       B({0x00, 0x01, 0x18, 0xC9, 0x89, 0x7C, 0xB3, 0x02, 0x66})},
      {"K450S", 0x88, B({0x00, 0x01, 0x18, 0xCA, 0x88, 0x7C, 0xB3, 0x02, 0x66}),
       B({0x00, 0x01, 0x18, 0xC9, 0x88, 0x7C, 0xB3, 0x02, 0x67})},
      {"K440S", 0x87, B({0x00, 0x01, 0x18, 0xCA, 0x87, 0x7C, 0xB3, 0x02, 0x67}),
       B({0x00, 0x01, 0x18, 0xC9, 0x87, 0x7C, 0xB3, 0x02, 0x68})},
      {"K480", 0x0C, B({0x01, 0x18, 0xCA, 0x5E, 0x4C, 0x7C, 0xB3, 0x02, 0xE2}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x4C, 0x7C, 0xB3, 0x02, 0xE3})},
      {"K490", 0x0D, B({0x01, 0x18, 0xCA, 0x5E, 0x4D, 0x7C, 0xB3, 0x02, 0xE1}),
       B({0x01, 0x18, 0xC9, 0x5E, 0x4D, 0x7C, 0xB3, 0x02, 0xE2})},
  };
  return rows;
}

TEST_F(Unit, EveryCataloguedUnitCommandHandsOverItsChip) {
  for (const auto& row : Catalogue()) {
    SCOPED_TRACE(row.name);
    UnitOptions o;
    o.model = row.name;
    o.modelCode = static_cast<uint8_t>(row.code);
    Make(o);
    // The identification names the model.
    Send(kIdQuery);
    const std::string id = Read(64, 1100);
    EXPECT_NE(id.find(row.name), std::string::npos);

    EXPECT_TRUE(HandsOver(row.vfd));
    EXPECT_EQ(unit->Owner(), LineOwner::VfdBootloader);
    EXPECT_TRUE(unit->InBootloader(Chip::Vfd));
    EXPECT_FALSE(unit->InBootloader(Chip::Avr));
    // A fresh unit for the AVR command: the VFD hand-over wrote the VFD's
    // boot status, which keeps that chip in its bootloader through a power
    // cycle.
    Make(o);
    EXPECT_TRUE(HandsOver(row.avr));
    EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
    EXPECT_TRUE(unit->InBootloader(Chip::Avr));
    EXPECT_FALSE(unit->InBootloader(Chip::Vfd));
  }
}

TEST_F(Unit, HandOverWritesTheChipByteIntoThatChipsBootStatus) {
  struct Row {
    Chip chip, other;
    std::string command;
    uint8_t chipByte;
    LineOwner bootloader;
  };
  const Row rows[] = {
      {Chip::Vfd, Chip::Avr, Catalogue()[0].vfd, 0xCA, LineOwner::VfdBootloader},
      {Chip::Avr, Chip::Vfd, Catalogue()[0].avr, 0xC9, LineOwner::AvrBootloader},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ChipName(row.chip));
    Make();
    ASSERT_EQ(unit->BootStatus(row.chip), 0);
    ASSERT_TRUE(HandsOver(row.command));
    EXPECT_EQ(unit->Owner(), row.bootloader);
    EXPECT_EQ(unit->BootStatus(row.chip), row.chipByte);
    EXPECT_EQ(unit->BootStatus(row.other), 0);
    // The bootloader reads the same byte back over the line.
    SetBaud(kBootloaderBaud);
    static const char* h = "0123456789ABCDEF";
    const std::string status = {h[row.chipByte >> 4], h[row.chipByte & 15]};
    EXPECT_EQ(Record(":020000050701F1"), status + ".\r\n");
    // It keeps the chip in its bootloader, holding the line, through power
    // cycles, until boot status 0 is written back as a finished upgrade does.
    for (int i = 0; i < 2; ++i) {
      unit->PowerCycle();
      EXPECT_TRUE(unit->InBootloader(row.chip));
      EXPECT_FALSE(unit->InBootloader(row.other));
      EXPECT_EQ(unit->Owner(), row.bootloader);
    }
    SetBaud(kBootloaderBaud);
    EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
    unit->PowerCycle();
    EXPECT_FALSE(unit->InBootloader(row.chip));
    EXPECT_EQ(unit->Owner(), LineOwner::AvrFirmware);
  }
}

TEST_F(Unit, CommandsForAnotherModelOrMalformedAreIgnored) {
  Make();                                       // a K410 (code 0x05)
  EXPECT_FALSE(HandsOver(Catalogue()[1].avr));  // the K420's command
  // Right model, wrong signature (checksum adjusted so the frame is valid).
  EXPECT_FALSE(HandsOver(B({0x01, 0x18, 0xC9, 0x5E, 0x45, 0x7C, 0xB4, 0x02, 0xD9})));
  // Unknown chip byte.
  EXPECT_FALSE(HandsOver(B({0x01, 0x18, 0xCB, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE8})));
  EXPECT_EQ(unit->Owner(), LineOwner::AvrFirmware);
  EXPECT_EQ(unit->BootStatus(Chip::Vfd), 0);
  EXPECT_EQ(unit->BootStatus(Chip::Avr), 0);

  // The nine bytes the K470's VFD command used to be are no unit frame at
  // all: even a K470 ignores them.
  UnitOptions k470;
  k470.model = "K470";
  k470.modelCode = 0x0B;
  Make(k470);
  EXPECT_FALSE(HandsOver(B({0x55, 0x90, 0xDC, 0x6D, 0x6D, 0x4F, 0xA6, 0x84, 0xA6})));
  EXPECT_EQ(unit->Owner(), LineOwner::AvrFirmware);
  EXPECT_EQ(unit->BootStatus(Chip::Vfd), 0);
}

TEST_F(Unit, CommandsRepeatedIntoARunningBootloaderDoNotSpoilTheNextSynchronisation) {
  // The client's second attempt sends the command again at 9600 while the
  // bootloader already listens at 57600: it must hear only noise.
  for (const auto& row : Catalogue()) {
    SCOPED_TRACE(row.name);
    UnitOptions o;
    o.model = row.name;
    o.modelCode = static_cast<uint8_t>(row.code);
    o.jumperJ1 = true;
    Make(o);
    EXPECT_TRUE(HandsOver(row.avr));
    EXPECT_TRUE(HandsOver(row.vfd));
    EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  }
}

TEST_F(Unit, HandOverTakesTheConfiguredDelay) {
  UnitOptions o;
  o.timing.handoverMs = 2500;
  Make(o);
  Send(Catalogue()[0].avr);
  Idle(2400);
  EXPECT_EQ(unit->Owner(), LineOwner::Nobody);
  Idle(200);
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  EXPECT_EQ(wire.PeerBaud(), kBootloaderBaud);
}

TEST_F(Unit, UnknownModelCanBeSimulated) {
  UnitOptions o;
  o.model = "Z999";
  o.modelCode = 0x42;
  Make(o);
  Send(kIdQuery);
  EXPECT_NE(Read(64, 1100).find("Z999"), std::string::npos);
  // payload 18 C9 42 7C B3: sum 0x252, checksum 0xAD
  EXPECT_TRUE(HandsOver(B({0x01, 0x18, 0xC9, 0x42, 0x7C, 0xB3, 0x02, 0xAD})));
}

struct PowerOnCase {
  const char* what;
  uint8_t vfdStatus;
  bool vfdBlank;
  bool j2;
  uint8_t avrStatus;
  bool avrBlank;
  bool j1;
  bool vfdBoot, avrBoot;
  LineOwner owner;
  LineHolder holder = LineHolder::VfdFirst;
};

const PowerOnCase kPowerOn[] = {
    {"both programmed", 0, false, false, 0, false, false, false, false, LineOwner::AvrFirmware},
    {"VFD boot status set", 0xCA, false, false, 0, false, false, true, false,
     LineOwner::VfdBootloader},
    {"VFD blank", 0, true, false, 0, false, false, true, false, LineOwner::VfdBootloader},
    {"J2 fitted", 0, false, true, 0, false, false, true, false, LineOwner::VfdBootloader},
    {"AVR boot status set", 0, false, false, 0xC9, false, false, false, true,
     LineOwner::AvrBootloader},
    {"AVR blank", 0, false, false, 0, true, false, false, true, LineOwner::AvrBootloader},
    {"J1 fitted", 0, false, false, 0, false, true, false, true, LineOwner::AvrBootloader},
    {"both in bootloader: VFD has the line", 0xCA, false, false, 0xC9, false, false, true, true,
     LineOwner::VfdBootloader},
    {"both in bootloader, AVR first: AVR has the line", 0xCA, false, false, 0xC9, false, false,
     true, true, LineOwner::AvrBootloader, LineHolder::AvrFirst},
    {"both jumpers, AVR first", 0, false, true, 0, false, true, true, true,
     LineOwner::AvrBootloader, LineHolder::AvrFirst},
    {"only the VFD in its bootloader, AVR first", 0, true, false, 0, false, false, true, false,
     LineOwner::VfdBootloader, LineHolder::AvrFirst},
};

TEST_F(Unit, PowerOnRules) {
  for (const auto& c : kPowerOn) {
    SCOPED_TRACE(c.what);
    UnitOptions o;
    o.vfd.bootStatus = c.vfdStatus;
    if (c.vfdBlank) o.vfd.flash.emplace();
    o.jumperJ2 = c.j2;
    o.avr.bootStatus = c.avrStatus;
    if (c.avrBlank) o.avr.flash.emplace();
    o.jumperJ1 = c.j1;
    o.lineHolder = c.holder;
    Make(o);
    EXPECT_EQ(unit->InBootloader(Chip::Vfd), c.vfdBoot);
    EXPECT_EQ(unit->InBootloader(Chip::Avr), c.avrBoot);
    EXPECT_EQ(unit->Owner(), c.owner);
    // The owner answers at its own rate.
    if (c.owner == LineOwner::AvrFirmware) {
      Send(kIdQuery);
      EXPECT_EQ(Read(9, 1100).size(), 9u);
    } else {
      SetBaud(kBootloaderBaud);
      Send(":020000050701F1");
      Read(15);
      const uint8_t status = c.owner == LineOwner::VfdBootloader ? c.vfdStatus : c.avrStatus;
      static const char* h = "0123456789ABCDEF";
      const std::string expected = std::string{h[status >> 4], h[status & 15]} + ".\r\n";
      EXPECT_EQ(Read(5), expected);
    }
  }
}

TEST_F(Unit, WhenTheHolderResetsTheOtherBootloaderGetsTheLine) {
  struct Row {
    LineHolder holder;
    Chip first, second;
  };
  const Row rows[] = {{LineHolder::VfdFirst, Chip::Vfd, Chip::Avr},
                      {LineHolder::AvrFirst, Chip::Avr, Chip::Vfd}};
  auto bootloader = [](Chip c) {
    return c == Chip::Vfd ? LineOwner::VfdBootloader : LineOwner::AvrBootloader;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(LineHolderName(row.holder));
    UnitOptions o;
    o.vfd.bootStatus = 0xCA;
    o.avr.bootStatus = 0xC9;
    o.lineHolder = row.holder;
    Make(o);
    ASSERT_EQ(unit->Owner(), bootloader(row.first));
    // The holder is finished: boot status 0, soft reset. It runs its
    // firmware again and the other chip's bootloader has the line.
    SetBaud(kBootloaderBaud);
    EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
    Send(":020000030300F8");
    Idle(200);
    EXPECT_TRUE(unit->RunsFirmware(row.first));
    EXPECT_EQ(unit->Owner(), bootloader(row.second));
  }
}

// Which unit frames the running firmware answers, by what the two chips run
// and the firmware rule: the identification, a unit command, and the
// front-panel button (whose logic runs on the same chips).
TEST_F(Unit, StrictFirmwareAnswersOnlyWhileEachChipRunsItsOwnWholeProgram) {
  const auto vfd = StandInImage("VFD", 8096), avr = StandInImage("AVR", 47464);
  auto half = [](std::vector<uint8_t> image) {
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2), image.end(), 0xFF);
    return image;
  };
  auto noText = [](std::vector<uint8_t> image) {
    std::fill(image.begin() + 0x80, image.begin() + 0xA0, 0x00);
    return image;
  };
  using Flash = std::optional<std::vector<uint8_t>>;
  const struct {
    const char* what;
    Flash vfd, avr;
    bool strictAnswers;
  } rows[] = {
      {"factory firmware in both", std::nullopt, std::nullopt, true},
      {"the library's images, each in its chip", vfd, avr, true},
      {"the VFD upgraded, the AVR on factory firmware", vfd, std::nullopt, true},
      {"an AVR image of another model", vfd, StandInImage("AVR", 52141, "K460"), true},
      {"the AVR chip holds the VFD image", vfd, vfd, false},
      {"the VFD chip holds the AVR image", avr, avr, false},
      {"the images swapped", avr, vfd, false},
      {"the AVR image half written", vfd, half(avr), false},
      {"the VFD image half written", half(vfd), avr, false},
      {"an AVR program without a version text", vfd, noText(avr), false},
  };
  for (const auto& row : rows) {
    for (FirmwareRule rule : {FirmwareRule::Strict, FirmwareRule::Lenient}) {
      SCOPED_TRACE(std::string(row.what) + ", " + FirmwareRuleName(rule));
      const bool answers = rule == FirmwareRule::Lenient || row.strictAnswers;
      UnitOptions o;
      o.vfd.flash = row.vfd;
      o.avr.flash = row.avr;
      o.firmware = rule;
      Make(o);
      // Every row starts the chips in their firmware: the rule alone decides.
      ASSERT_EQ(unit->Owner(), LineOwner::AvrFirmware);
      EXPECT_EQ(unit->FirmwareAnswers(), answers);
      EXPECT_EQ(unit->RunsOwnProgram(Chip::Vfd) && unit->RunsOwnProgram(Chip::Avr),
                row.strictAnswers);
      Send(kIdQuery);
      EXPECT_EQ(Read(64, 1100).find("K410") != std::string::npos, answers);
      EXPECT_EQ(unit->PressButton(), answers);
      EXPECT_EQ(HandsOver(Catalogue()[0].vfd), answers);
      EXPECT_EQ(unit->BootStatus(Chip::Vfd), answers ? 0xCA : 0x00);
    }
  }
}

TEST_F(Unit, FirmwareRuleCanChangeWhileTheUnitRuns) {
  UnitOptions o;
  o.avr.flash = StandInImage("VFD");
  Make(o);
  EXPECT_FALSE(HandsOver(Catalogue()[0].avr));
  unit->SetFirmwareRule(FirmwareRule::Lenient);
  EXPECT_TRUE(HandsOver(Catalogue()[0].avr));
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
}

TEST_F(Unit, VfdBootloaderKeepsTheLineUntilAPowerCycle) {
  Make();
  const auto& k410 = Catalogue()[0];
  ASSERT_TRUE(HandsOver(k410.vfd));
  // Program the VFD's boot status to 0 as a finished upgrade does.
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
  // The AVR command now reaches the VFD bootloader, which ignores it, and the
  // chip that answers is the VFD, with boot status 0.
  EXPECT_TRUE(HandsOver(k410.avr));
  EXPECT_EQ(unit->Owner(), LineOwner::VfdBootloader);
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Record(":020000050701F1"), "00.\r\n");
  // A power cycle brings the VFD's firmware back and the AVR command works.
  unit->PowerCycle(500);
  Idle(600);
  EXPECT_EQ(unit->Owner(), LineOwner::AvrFirmware);
  EXPECT_TRUE(HandsOver(k410.avr));
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  // Now the chip that answers reports the AVR's chip byte, not the 0 that
  // gave the VFD away above.
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Record(":020000050701F1"), "C9.\r\n");
}

TEST_F(Unit, InterruptedUpgradeSurvivesPowerCyclesUntilRecovered) {
  Make();
  ASSERT_TRUE(HandsOver(Catalogue()[0].vfd));
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  EXPECT_EQ(Record(":0300000306CA002A"), "P\r\n");  // not a boot status write: refused
  EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
  // Power lost halfway: the erased VFD has no program; every power-on puts
  // it in its bootloader, and the unit cannot leave standby.
  for (int i = 0; i < 3; ++i) {
    unit->PowerCycle();
    EXPECT_TRUE(unit->InBootloader(Chip::Vfd));
    EXPECT_EQ(unit->Owner(), LineOwner::VfdBootloader);
    EXPECT_FALSE(unit->PressButton());
    EXPECT_TRUE(unit->Standby());
  }
  EXPECT_EQ(unit->Flash(Chip::Vfd)[0], 0xFF);
}

TEST_F(Unit, FrontPanelButtonWakesOnlyAUnitWithBothFirmwaresRunning) {
  Make();
  EXPECT_TRUE(unit->Standby());
  EXPECT_TRUE(unit->PressButton());
  EXPECT_FALSE(unit->Standby());
  unit->PowerCycle();
  EXPECT_TRUE(unit->Standby());
  unit->SetJumper(Chip::Avr, true);
  unit->PowerCycle();
  EXPECT_FALSE(unit->PressButton());
  unit->SetJumper(Chip::Avr, false);
  unit->PowerOff();
  EXPECT_FALSE(unit->PressButton());
  unit->PowerOn();
  EXPECT_TRUE(unit->PressButton());
}

TEST_F(Unit, ControlsScheduledAtVirtualTimes) {
  Make();
  clock.AtMs(1000, [&] { unit->SetJumper(Chip::Vfd, true); });
  clock.AtMs(2000, [&] { unit->PowerCycle(300); });
  Idle(2100);
  EXPECT_FALSE(unit->Powered());
  EXPECT_EQ(unit->Owner(), LineOwner::Nobody);
  Idle(300);
  EXPECT_TRUE(unit->Powered());
  EXPECT_EQ(unit->Owner(), LineOwner::VfdBootloader);
  EXPECT_TRUE(unit->JumperFitted(Chip::Vfd));
}

TEST_F(Unit, StateFileRoundTripsAndRejectsMismatches) {
  const std::string path = ::testing::TempDir() + "qen_unit_state_test.bin";
  Make();
  ASSERT_TRUE(HandsOver(Catalogue()[0].avr));
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
  EXPECT_EQ(Record(":03000003060021D3"), ".\r\n");
  std::string error;
  ASSERT_TRUE(unit->SaveState(path, error)) << error;

  Make();  // a fresh unit with factory firmware
  EXPECT_NE(unit->Flash(Chip::Avr)[0], 0xFF);
  ASSERT_TRUE(unit->LoadState(path, error)) << error;
  EXPECT_EQ(unit->Flash(Chip::Avr)[0], 0xFF);
  EXPECT_EQ(unit->BootStatus(Chip::Avr), 0x21);
  const auto factory = FactoryFirmware(Chip::Vfd);
  EXPECT_TRUE(std::equal(factory.begin(), factory.end(), unit->Flash(Chip::Vfd).begin()));
  unit->PowerCycle();
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);  // still bricked

  UnitOptions other;
  other.vfd.kind = ChipKind::AtmelRb2_16K;
  Make(other);
  EXPECT_FALSE(unit->LoadState(path, error));
  EXPECT_NE(error.find("rb2-16k"), std::string::npos) << error;

  {
    std::ofstream cut(path, std::ios::binary | std::ios::trunc);
    cut << "qen-unit-state 1\nVFD ed2 0 252 65536\nabc";
  }
  Make();
  EXPECT_FALSE(unit->LoadState(path, error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_FALSE(unit->LoadState(path + ".missing", error));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qen::sim::test

// What the front panel shows of the unit, read from the model on virtual
// time: the banner a chip's flash carries, a blank chip, a chip in its
// bootloader, the standby light; and the console's cable command, which the
// panel's "Pull the cable" runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/PanelReadout.h"
#include "sim/SimConsole.h"
#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

std::vector<uint8_t> ImageWith(const std::string& text, size_t at, size_t size = 4096) {
  std::vector<uint8_t> image(size, 0x5A);
  image[0] = 0x02;  // a jump at the reset vector: a valid program
  image[at - 1] = 0x00;
  std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  image[at + text.size()] = 0x00;
  return image;
}

TEST(FirmwareBanner, FindsTheVersionTextAndNothingElse) {
  const struct {
    std::vector<uint8_t> flash;
    const char* banner;
  } rows[] = {
      {ImageWith("QEN K450S AVR firmware v2.14", 0x80), "QEN K450S AVR firmware v2.14"},
      // Code bytes that happen to spell the mark are passed over.
      {[] {
         auto f = ImageWith("QEN K410 VFD firmware v2.13", 0x200);
         const std::string stray = "QEN \x01";
         std::copy(stray.begin(), stray.end(), f.begin() + 0x40);
         return f;
       }(),
       "QEN K410 VFD firmware v2.13"},
      {std::vector<uint8_t>(4096, 0xFF), ""},
      {ImageWith("QEN", 0x80), ""},
      // At the very end of the flash, with nothing after it.
      {[] {
         std::vector<uint8_t> f(64, 0xFF);
         const std::string t = "QEN K470 AVR firmware v2.12";
         std::copy(t.begin(), t.end(), f.end() - static_cast<std::ptrdiff_t>(t.size()));
         return f;
       }(),
       "QEN K470 AVR firmware v2.12"},
  };
  for (const auto& row : rows) EXPECT_EQ(FirmwareBanner(row.flash), row.banner);
}

class Readout : public UnitFixture {};

TEST_F(Readout, ShowsWhatEachChipHoldsAndRuns) {
  UnitOptions o;
  o.model = "K450S";
  o.avr.flash = ImageWith("QEN K450S AVR firmware v2.14", 0x80);
  o.vfd.flash.emplace();  // blank
  Make(o);
  UnitReadout r = ReadUnit(*unit);
  EXPECT_EQ(r.model, "K450S");
  EXPECT_TRUE(r.powered);
  EXPECT_TRUE(r.standbyLight);
  EXPECT_EQ(r.chips[0].holds, "blank");
  EXPECT_EQ(r.chips[0].runs, "its bootloader");  // a blank chip starts there
  EXPECT_EQ(r.chips[1].holds, "QEN K450S AVR firmware v2.14");
  EXPECT_EQ(r.chips[1].runs, "its firmware");
  EXPECT_EQ(r.lineOwner, "VFD bootloader");

  unit->PowerOff();
  r = ReadUnit(*unit);
  EXPECT_FALSE(r.powered);
  EXPECT_FALSE(r.standbyLight);
  EXPECT_EQ(r.chips[1].runs, "nothing (no power)");
  EXPECT_EQ(r.lineOwner, "nobody");
}

TEST_F(Readout, FactoryFirmwareIsEachChipsOwnProgramAndTheButtonWakesTheUnit) {
  Make();
  UnitReadout r = ReadUnit(*unit);
  EXPECT_EQ(r.chips[0].holds, "QEN K410 VFD firmware v2.10");
  EXPECT_EQ(r.chips[1].holds, "QEN K410 AVR firmware v2.10");
  EXPECT_TRUE(r.chips[0].ownProgram);
  EXPECT_TRUE(r.chips[1].ownProgram);
  EXPECT_TRUE(r.firmwareAnswers);
  unit->PressButton();
  r = ReadUnit(*unit);
  EXPECT_TRUE(r.awake);
  EXPECT_FALSE(r.standbyLight);
}

// Whether each chip runs its own whole program and whether the firmware
// would answer, with the options that decide it.
TEST_F(Readout, ShowsWhoWouldAnswerAndTheUnitsOptions) {
  const struct {
    const char* what;
    std::optional<std::vector<uint8_t>> avr;
    bool jumperJ1;
    FirmwareRule rule;
    bool vfdOwn, avrOwn, answers;
    const char* avrProgram;
  } rows[] = {
      {"factory", std::nullopt, false, FirmwareRule::Strict, true, true, true,
       "whole AVR program (QEN K410 AVR firmware v2.10)"},
      {"VFD image in the AVR chip", StandInImage("VFD"), false, FirmwareRule::Strict, true, false,
       false, "whole VFD program (QEN K410 VFD firmware v2.14)"},
      {"the same, lenient", StandInImage("VFD"), false, FirmwareRule::Lenient, true, false, true,
       "whole VFD program (QEN K410 VFD firmware v2.14)"},
      {"AVR chip in its bootloader", std::nullopt, true, FirmwareRule::Strict, true, false, false,
       "whole AVR program (QEN K410 AVR firmware v2.10)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UnitOptions o;
    o.avr.flash = row.avr;
    o.jumperJ1 = row.jumperJ1;
    o.firmware = row.rule;
    o.lineHolder = LineHolder::AvrFirst;
    o.atmelErase = AtmelErase::KeepsBootBytes;
    o.faults.bitErrorsToClient = 0.001;
    Make(o);
    const UnitReadout r = ReadUnit(*unit);
    EXPECT_EQ(r.chips[0].ownProgram, row.vfdOwn);
    EXPECT_EQ(r.chips[1].ownProgram, row.avrOwn);
    EXPECT_EQ(r.firmwareAnswers, row.answers);
    EXPECT_EQ(r.chips[1].program, row.avrProgram);
    EXPECT_EQ(r.firmwareRule, FirmwareRuleName(row.rule));
    EXPECT_EQ(r.lineHolder, "AVR first");
    EXPECT_EQ(r.atmelErase, "keeps boot status and vector");
    EXPECT_EQ(r.faults, "seed 1: bit errors to client p=0.001");
  }
}

TEST_F(Readout, CableCommandPullsAndPlugsTheCable) {
  Make();
  SimWireLink timers{wire};
  SimConsole console(*unit, timers, "");
  console.Feed("cable out\n");
  EXPECT_EQ(console.TakeOutput(), ".\n");
  EXPECT_FALSE(unit->CableConnected());
  EXPECT_FALSE(ReadUnit(*unit).cableIn);
  // Nothing the client sends reaches the unit while the cable is out.
  const std::string query = B({0x01, 0x14, 0x14, 0x02, 0xD7});
  Send(query);
  EXPECT_EQ(Read(64, 2000), "");
  console.Feed("cable sideways\ncable in\n");
  EXPECT_EQ(console.TakeOutput(), "? unknown command: cable sideways (try help)\n.\n.\n");
  EXPECT_TRUE(unit->CableConnected());
  Send(query);
  EXPECT_NE(Read(8, 2000).find("K410"), std::string::npos);
}

}  // namespace
}  // namespace qen::sim::test

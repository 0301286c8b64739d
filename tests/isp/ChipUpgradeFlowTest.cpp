// UpgradeChip's sequence, its failure codes and its cancel lines. Tests that
// follow the records the chip was asked by name, act at a record, or need a
// blank check that fails only once run against the fake bootloader; the
// rest against the simulated unit's. The whole-unit runs are in
// ChipUpgradeSimTest.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "isp/ChipUpgrade.h"
#include "services/UpgradeLog.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/IspRig.h"
#include "wizard/ControlIds.h"

namespace qen {
namespace {

using sim::Chip;
using test::BootloaderRig;
using test::FakeBootloader;
using test::IspRig;
using Lines = std::vector<std::string>;

const std::vector<uint8_t> kImage = {0x02, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                     0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

int Count(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<int>(std::count(v.begin(), v.end(), s));
}

void ExpectFlashHolds(const FakeBootloader& chip, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> expected(0x10000, 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(chip.flash == expected);
}

// Before anything is erased the decision reads the chip's first rows back;
// rows of neither image (here all of them: old firmware and erased rows)
// are read twice.
const Lines kFirstRowsReadTwice = {"display 0000-000F", "display 0000-000F", "display 0010-001F",
                                   "display 0010-001F", "display 0020-002F", "display 0020-002F",
                                   "display 0030-003F", "display 0030-003F"};

Lines Then(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(UpgradeChip, MainPathLinesProgressAndChip) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;     // handed over by its unit command
  chip.flash[0x4000] = 0x00;  // old firmware
  const int result = ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(rig.ctx.busy, 1);  // set, and left for the caller
  ExpectFlashHolds(chip, kImage);
  EXPECT_EQ(chip.bootStatus, 0x00);
  // The AT89C51ED2 takes the 17 bytes, filled to 32, in one record.
  EXPECT_EQ(chip.log, Then(Then({"read 0000", "read 0002", "read 0701"}, kFirstRowsReadTwice),
                           {"erase", "status CA", "blank 0000-FFFF", "write 0000",
                            "display 0000-000F", "display 0010-001F", "status 00"}));
  EXPECT_EQ(rig.surface.ProgressHistory(ctl::kOverallProgress),
            (std::vector<int>{6, 7, 9, 12, 15, 30, 45}));
  EXPECT_EQ(rig.Lines(), (Lines{"Attempting to detect chip type inside unit.\n",
                                "Getting Boot Loader",
                                "Found Atmel chip, finding specifics...",
                                "Found chip manufacturer: ATMEL.\n",
                                "Getting Boot Loader",
                                "Found chip type: AT89C51ED2/RD2.\n",
                                "DetectMicro Success",
                                "Getting Boot Loader",
                                "The chip that answered is marked 0xCA: it is the VFD chip.\n",
                                "Starting chip erase.\n",
                                "Start Chip Erase",
                                "Chip erase successful.\n",
                                "Setting boot status.\n",
                                "Boot status set correctly.\n",
                                "Ensuring chip is blank\n",
                                "Chip is blank.\n",
                                "Starting programming.\n",
                                "Programming successful.\n",
                                "Starting verification of programming.\n",
                                "Verification successful.\n",
                                "Setting boot status.\n",
                                "Boot status set correctly.\n"}));
}

TEST(UpgradeChip, PhilipsChipAndTheAvrBase) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xC9;  // handed over by its unit command
  chip.maker = 0x15;
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Avr, 56), 1);
  EXPECT_EQ(chip.log, Then(Then({"read 0000", "osc", "read 0701"}, kFirstRowsReadTwice),
                           {"erase", "vector erase", "vector FC", "blank 0000-FBFF", "write 0000",
                            "write 0010", "display 0000-000F", "display 0010-001F", "vector erase",
                            "vector FC"}));
  EXPECT_EQ(rig.surface.ProgressHistory(ctl::kOverallProgress),
            (std::vector<int>{56, 57, 59, 62, 65, 80, 95}));
  ExpectFlashHolds(chip, kImage);
  EXPECT_EQ(chip.bootVector, 0xFC);
}

TEST(UpgradeChip, IdentificationHasFourAttempts) {
  for (uint32_t failures : {3u, 4u}) {
    sim::UnitOptions options;
    options.vfd.bootStatus = 0xCA;        // handed over by its unit command
    options.faults.refuseFromRecord = 1;  // the first maker reads
    options.faults.refuseCount = failures;
    BootloaderRig rig(options);
    rig.ctx.syncOrigin = OperationContext::SyncOrigin::AfterCommand;
    rig.ctx.firmwareAnswered = true;  // and nothing waited before the command
    const int result = ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6);
    EXPECT_EQ(rig.Pauses(), (std::vector<int>{250, 250, 250}));
    if (failures == 3) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
      continue;
    }
    EXPECT_EQ(result, 0);
    // Nothing else is sent, shown or logged: the four maker reads only.
    EXPECT_EQ(rig.unit.RecordsReceived(), 4u);
    EXPECT_EQ(rig.LinesWithoutPauses().back(), "Error getting manufacturer ID of chip.\n");
    EXPECT_EQ(rig.surface.ProgressHistory(ctl::kOverallProgress), std::vector<int>{6});
    EXPECT_EQ(rig.ctx.busy, 1);
  }
}

TEST(UpgradeChip, ABootStatusReadLostOnTheLineIsReadAgain) {
  sim::UnitOptions options;
  options.vfd.bootStatus = 0xCA;        // handed over by its unit command
  options.faults.refuseFromRecord = 3;  // after the maker and device reads
  options.faults.refuseCount = 1;
  BootloaderRig rig(options);
  rig.ctx.syncOrigin = OperationContext::SyncOrigin::AfterCommand;
  rig.ctx.firmwareAnswered = true;  // and nothing waited before the command
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 1);
  EXPECT_EQ(Count(rig.Lines(), "Unable to get boot status byte.\n"), 0);
  EXPECT_EQ(Count(rig.Lines(), "The chip that answered is marked 0xCA: it is the VFD chip.\n"), 1);
}

TEST(UpgradeChip, OneFailedBlankCheckErasesAgainAndMarksAgain) {
  // An Atmel erase takes the boot status with it: the second erase is
  // followed by the mark again, so the chip never waits blank and unmarked.
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  chip.blankCheckFailures = 1;
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 1);
  const size_t decided = 3 + kFirstRowsReadTwice.size();
  EXPECT_EQ(
      Lines(chip.log.begin() + decided, chip.log.begin() + decided + 6),
      (Lines{"erase", "status CA", "blank 0000-FFFF", "erase", "status CA", "blank 0000-FFFF"}));
  EXPECT_EQ(Count(chip.log, "status CA"), 2);
  EXPECT_EQ(Count(rig.Lines(), "Error: Blank check failed. Trying to erase again.\n"), 1);
  EXPECT_EQ(rig.Pauses(), std::vector<int>{250});
  EXPECT_EQ(chip.bootStatus, 0);
}

// The not-blank answer names an address ("0000\r\n"), longer than the three
// characters the check reads; at the true line rate its tail must not spoil
// the echo of the erase that follows.
TEST(UpgradeChip, ReErasesAtTheTrueLineRate) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  rig.wire.SetPacing(true);
  chip.blankCheckFailures = 1;
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 1);
  EXPECT_EQ(Count(chip.log, "erase"), 2);
  EXPECT_EQ(Count(rig.Lines(), "Chip erase successful.\n"), 2);
  ExpectFlashHolds(chip, kImage);
  EXPECT_EQ(chip.bootStatus, 0);
}

struct FailureCase {
  const char* name;
  std::function<void(FakeBootloader&)> arrange;
  const char* text;
  const char* lastRecord;  // the last thing the chip was asked
};

class UpgradeChipFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpgradeChipFailure, ShowsTheCodesTextPausesAndStops) {
  const FailureCase& c = GetParam();
  IspRig rig;
  rig.ctx.shortRecords = true;  // the cases refuse the record for 0x0010
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  c.arrange(chip);
  // Past the four rows the decision reads back before anything is erased.
  const std::vector<uint8_t> image(80, 0x5A);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 80}, qen::Chip::Vfd, 6), 0);
  const Lines lines = rig.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], c.text);  // shown, not logged
  EXPECT_EQ(lines.back(), "Requested Time = 1500\tActual Time = 1500\n");
  EXPECT_EQ(chip.log.back(), c.lastRecord);
  EXPECT_EQ(Count(chip.log, "status 00"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, UpgradeChipFailure,
    ::testing::Values(
        // No blank check and no boot status write after a failed erase.
        FailureCase{"Erase",
                    [](FakeBootloader& c) { c.refuse = [](auto& w) { return w == "erase"; }; },
                    "Unable to erase chip.", "erase"},
        FailureCase{"BlankTwice", [](FakeBootloader& c) { c.blankCheckFailures = 2; },
                    "Blank check failed.", "blank 0000-FFFF"},
        FailureCase{"Program",
                    [](FakeBootloader& c) { c.refuse = [](auto& w) { return w == "write 0010"; }; },
                    "Programming the chip failed.", "write 0010"},
        FailureCase{"Verify", [](FakeBootloader& c) { c.lowerCaseLineAt = 0x40; },
                    "Verification of programming failed.", "display 0040-004F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeChip, VerifiedButFinalBootStatusFailsWithoutAFailureText) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  chip.refuse = [](const std::string& what) { return what == "status 00"; };
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 0);
  EXPECT_EQ(chip.bootStatus, 0xCA);  // still marked: it will restart in its bootloader
  EXPECT_EQ(rig.Lines().back(), "Unable to set boot status.\n");
  EXPECT_TRUE(rig.Pauses().empty());
  EXPECT_EQ(rig.surface.ProgressHistory(ctl::kOverallProgress).back(), 45);
}

TEST(UpgradeChip, ImageBeyondTheAddressSpaceLeavesTheChipUntouched) {
  sim::UnitOptions options;
  options.vfd.bootStatus = 0xCA;  // handed over by its unit command
  BootloaderRig rig(options);
  const std::vector<uint8_t> image(0x10001, 0x11);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 0x10001}, qen::Chip::Vfd, 6), 0);
  EXPECT_EQ(rig.unit.RecordsReceived(), 0u);
  EXPECT_EQ(rig.ToPeer(), "");
  EXPECT_EQ(rig.Lines(), Lines{"Image too large for the chip (65537 bytes).\n"});
}

TEST(UpgradeChip, EmptyImageStillErasesChecksAndClears) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  chip.flash[0] = 0x00;
  rig.ctx.syncOrigin = OperationContext::SyncOrigin::AfterCommand;
  rig.ctx.firmwareAnswered = true;  // and nothing waited before the command
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({}, qen::Chip::Vfd, 6), 1);
  EXPECT_EQ(chip.log, Then(Then({"read 0000", "read 0002", "read 0701"}, kFirstRowsReadTwice),
                           {"erase", "status CA", "blank 0000-FFFF", "status 00"}));
  ExpectFlashHolds(chip, {});
}

// ---------------------------------------------------------------------------
// Cancel. The upgrade log (in a temporary folder) tells logged lines from
// lines only shown.

class UpgradeChipCancel : public ::testing::Test {
 protected:
  UpgradeChipCancel() {
    dir_ = std::filesystem::temp_directory_path() /
           ("qen-isp-cancel-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    EXPECT_TRUE(log_.Open((dir_ / "log.txt").string()));
    rig_.status.SetLog(&log_, true);
    // The cancel lands between the 16-byte records the chip is sent.
    rig_.ctx.shortRecords = true;
  }
  ~UpgradeChipCancel() override {
    log_.Close();
    std::filesystem::remove_all(dir_);
  }
  // The texts of the log file's lines, without their time stamps.
  Lines Logged() {
    std::ifstream in(dir_ / "log.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    Lines out;
    std::string line;
    while (std::getline(all, line)) {
      const size_t tab = line.find('\t');
      if (!line.empty() && line.back() == '\r') line.back() = '\n';
      out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return out;
  }

  IspRig rig_;
  UpgradeLog log_;
  std::filesystem::path dir_;
};

TEST_F(UpgradeChipCancel, DuringEraseStopsAfterIt) {
  FakeBootloader chip(rig_.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  chip.eraseUs = 3'000'000;
  rig_.CancelAtUs(1'000'000);
  EXPECT_EQ(ChipUpgrade(rig_.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 0);
  const std::string line = "Chip Erase returned - 1. Cancelling out.\n";
  const Lines shown = rig_.Lines();
  // The erase and its mark are one step for Cancel: an Atmel erase takes
  // the mark with it, and a blank unmarked chip could not be told from the
  // other chip afterwards.
  EXPECT_EQ(Lines(shown.end() - 3, shown.end()),
            (Lines{"Boot status set correctly.\n", line, line}));
  EXPECT_EQ(Logged().back(), line);
  EXPECT_EQ(Count(Logged(), line), 1);
  EXPECT_EQ(Lines(chip.log.end() - 2, chip.log.end()),
            (Lines{"erase", "status CA"}));  // no blank check
  EXPECT_TRUE(rig_.Pauses().empty());
}

TEST_F(UpgradeChipCancel, DuringIdentificationStopsBeforeTheErase) {
  // An erase begun after the user confirmed Cancel would leave a blank chip
  // for nothing, and an Atmel erase takes its mark with it.
  FakeBootloader chip(rig_.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  chip.onRecord = [&](const std::string& what) {
    if (what == "read 0002") rig_.ctx.cancel = 1;
  };
  EXPECT_EQ(ChipUpgrade(rig_.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 0);
  EXPECT_EQ(chip.log, Then({"read 0000", "read 0002", "read 0701"}, kFirstRowsReadTwice));
  EXPECT_EQ(chip.bootStatus, 0xCA);
  EXPECT_EQ(rig_.Lines().back(), "DetectMicro returned - 1. Cancelling out.\n");
  EXPECT_EQ(Logged().back(), "DetectMicro returned - 1. Cancelling out.\n");
}

TEST_F(UpgradeChipCancel, DuringTheSecondEraseOrBlankCheck) {
  for (const char* at : {"erase#2", "blank#2"}) {
    IspRig rig;
    FakeBootloader chip(rig.wire);
    chip.bootStatus = 0xCA;  // handed over by its unit command
    chip.blankCheckFailures = 2;
    int erases = 0, blanks = 0;
    chip.onRecord = [&](const std::string& what) {
      if (what == "erase" && ++erases == 2 && std::string(at) == "erase#2") rig.ctx.cancel = 1;
      if (what.rfind("blank", 0) == 0 && ++blanks == 2 && std::string(at) == "blank#2") {
        rig.ctx.cancel = 1;
      }
    };
    EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({kImage.data(), 17}, qen::Chip::Vfd, 6), 0);
    const std::string line = std::string(at) == "erase#2"
                                 ? "Chip erase returned - 1. Cancelling out.\n"
                                 : "Blank check returned - 0. Cancelling out.\n";
    const Lines shown = rig.Lines();
    EXPECT_EQ(Lines(shown.end() - 2, shown.end()), (Lines{line, line})) << at;
  }
}

TEST_F(UpgradeChipCancel, DuringProgrammingShowsThenLogsWithoutFailureText) {
  FakeBootloader chip(rig_.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  std::vector<uint8_t> image(4096, 0x3C);
  // Erase (2 s here) and blank check are done, the programming pass (5 ms
  // a record) is running.
  chip.eraseUs = 2'000'000;
  chip.writeUs = 5'000;
  rig_.CancelAtUs(2'500'000);
  EXPECT_EQ(ChipUpgrade(rig_.ctx).UpgradeChip({image.data(), 4096}, qen::Chip::Vfd, 6), 0);
  const std::string line = "Programming returned - 0. Cancelling out.\n";
  const Lines shown = rig_.Lines();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[shown.size() - 3].rfind("Cancelled programming at position 0x", 0), 0u);
  EXPECT_EQ(shown[shown.size() - 2], line);
  EXPECT_EQ(shown[shown.size() - 1], line);
  const Lines logged = Logged();
  EXPECT_EQ(logged.back(), line);
  EXPECT_EQ(Count(logged, line), 1);
  EXPECT_TRUE(rig_.Pauses().empty());
  // No verification: row 0 was displayed only while the decision read the
  // chip back, before the erase.
  EXPECT_EQ(Count(chip.log, "display 0000-000F"), 2);
  EXPECT_EQ(chip.bootStatus, 0xCA);
}

TEST_F(UpgradeChipCancel, DuringVerificationOnlyLogsAndLeavesTheStatus) {
  FakeBootloader chip(rig_.wire);
  chip.bootStatus = 0xCA;  // handed over by its unit command
  // The verify pass begins after the programming pass's writes.
  bool written = false;
  chip.onRecord = [&](const std::string& what) {
    if (what == "write 0000") written = true;
    if (written && what == "display 0000-000F") rig_.ctx.cancel = 1;
  };
  std::vector<uint8_t> image(64, 0x3C);
  EXPECT_EQ(ChipUpgrade(rig_.ctx).UpgradeChip({image.data(), 64}, qen::Chip::Vfd, 6), 0);
  const std::string line = "Verify returned - 0. Cancelling out.\n";
  const Lines shown = rig_.Lines();
  EXPECT_EQ(shown.back(), line);
  EXPECT_EQ(Count(shown, line), 1);  // logged (and so shown) once, not shown first
  EXPECT_EQ(Logged().back(), line);
  EXPECT_EQ(chip.log.back(), "display 0000-000F");
  EXPECT_EQ(chip.bootStatus, 0xCA);
}

TEST(ShowFailureText, TheTableAndNothingElse) {
  const std::vector<std::pair<int, const char*>> texts = {
      {-1, "Cannot initialize comport."},
      {-2, "Upgrade command failed to work."},
      {-3, "Unable to erase chip."},
      {-4, "Blank check failed."},
      {-5, "Programming the chip failed."},
      {-6, "Verification of programming failed."},
      {69, "Unknown failure."}};
  for (const auto& [code, text] : texts) {
    IspRig rig;
    ChipUpgrade(rig.ctx).ShowFailureText(static_cast<Failure>(code));
    EXPECT_EQ(rig.Lines(), Lines{text}) << code;
  }
  for (int code : {0, 1, -7, 68, 70}) {
    IspRig rig;
    ChipUpgrade(rig.ctx).ShowFailureText(static_cast<Failure>(code));
    EXPECT_EQ(rig.status.StatusText(), "") << code;
  }
}

}  // namespace
}  // namespace qen

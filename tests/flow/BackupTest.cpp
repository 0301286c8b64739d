// What each chip held is saved before it is erased, a unit that already
// holds its firmware is left as it is, and a backup goes back into the chip
// it came from, never the other: whole wizard runs and god mode against the
// simulated unit on virtual time, judged by the unit's own flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "firmware/BackupShelf.h"
#include "platform/Format.h"
#include "tests/support/FlowRig.h"
#include "wizard/ChipBackup.h"
#include "wizard/WizardFlags.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;
using sim::Chip;

qen::Chip Ours(Chip chip) {
  return static_cast<qen::Chip>(sim::ChipByte(chip));
}

std::vector<uint8_t> Library(Chip chip) {
  const FirmwareImage image = FindModel("K450S")->Image(Ours(chip));
  return {image.data, image.data + image.size};
}

bool StartsWith(const std::string& text, int id) {
  return text.rfind(LoadString(id).value_or("?"), 0) == 0;
}

// The wizard with backups kept in the rig's own folder.
struct BackupRig : FlowRig {
  explicit BackupRig(sim::UnitOptions options = Unit()) : FlowRig(std::move(options)) {
    dialog->SetBackupFolder(journalFolder);
    // The pane starts again at every start page: what it said before is
    // kept here.
    surface.onSetText = [this](int id, const std::string& text) {
      if (id != ctl::kStatusPane) return;
      if (text.compare(0, pane_.size(), pane_) != 0) said_ += pane_;
      pane_ = text;
    };
  }
  // Everything the status pane said since the rig was made.
  std::string Said() const { return said_ + pane_; }
  bool Said(const std::string& line) const { return Said().find(line) != std::string::npos; }
  BackupShelf Shelf() const { return BackupShelf(journalFolder); }
  // What the line carried to the unit: whole-chip erase records.
  size_t ErasesSent() const {
    const std::string sent = ToUnit();
    size_t n = 0;
    for (size_t at = sent.find(":0100000307F5"); at != std::string::npos;
         at = sent.find(":0100000307F5", at + 1)) {
      ++n;
    }
    return n;
  }
  bool EverFinished() const {
    for (const std::string& text : surface.instructions) {
      if (StartsWith(text, str::kProgrammingComplete)) return true;
    }
    return false;
  }
  // Follows the pages to the end, as the test user does, with the finished
  // page told by its first line (a note may follow it).
  bool Follow(TestUser& user, int maxPresses = 30) {
    for (int press = 0; press < maxPresses; ++press) {
      if (StartsWith(Instruction(), str::kProgrammingComplete)) return true;
      if (!user.Act()) return false;
    }
    return false;
  }
  // Each backup's bytes, 0xFF past what the file holds, against the flash.
  static bool SameBytes(const std::vector<uint8_t>& backup, const std::vector<uint8_t>& flash) {
    for (size_t i = 0; i < flash.size(); ++i) {
      if ((i < backup.size() ? backup[i] : 0xFF) != flash[i]) return false;
    }
    return backup.size() <= flash.size();
  }

 private:
  std::string said_, pane_;
};

TEST(Backup, EachChipIsSavedByteForByteBeforeItsEraseAndNamedInTheJournal) {
  sim::UnitOptions options = Unit();
  // Something past a gap too: the read must find it, not stop at the first
  // erased row.
  std::vector<uint8_t> vfd = sim::FactoryFirmware(Chip::Vfd, "K450S");
  vfd.resize(0xC010, 0xFF);
  for (size_t i = 0xC000; i < 0xC010; ++i) vfd[i] = static_cast<uint8_t>(i);
  options.vfd.flash = vfd;
  BackupRig rig(options);
  const std::vector<uint8_t> heldVfd = rig.unit.Flash(Chip::Vfd);
  const std::vector<uint8_t> heldAvr = rig.unit.Flash(Chip::Avr);
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(rig.Follow(user));
  EXPECT_TRUE(rig.BothUpgraded());

  for (const auto& [chip, held] : {std::pair{Chip::Vfd, heldVfd}, std::pair{Chip::Avr, heldAvr}}) {
    const std::vector<std::string> files = rig.Shelf().List("K450S", Ours(chip));
    ASSERT_EQ(files.size(), 1u) << ChipName(Ours(chip));
    const std::optional<BackupName> name = BackupShelf::ParseName(files[0]);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->chip, Ours(chip));
    const std::optional<std::vector<uint8_t>> bytes =
        BackupShelf::Load(rig.dialog->Status(), files[0]);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(BackupRig::SameBytes(*bytes, held)) << files[0];
    EXPECT_TRUE(
        rig.Logged(Format("Backup of the %s chip: %s\n", ChipName(Ours(chip)), files[0].c_str())));
    // The journal names the file, with the chip type and boot status, before
    // the chip's erase begins.
    const auto& lines = rig.dialog->Journal().Lines();
    size_t backupAt = lines.size(), eraseAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string chipField = std::string("  ") + ChipName(Ours(chip)) + "  ";
      if (lines[i].find(chipField) == std::string::npos) continue;
      if (backupAt == lines.size() &&
          lines[i].find("backup: " + files[0] + " (chip type 3 ") != std::string::npos) {
        backupAt = i;
      }
      if (eraseAt == lines.size() && lines[i].find("erase begins") != std::string::npos)
        eraseAt = i;
    }
    EXPECT_LT(backupAt, eraseAt) << ChipName(Ours(chip));
  }
}

TEST(Backup, ABackupThatCannotBeWrittenErasesNothing) {
  BackupRig rig;
  // The backup folder is a file: nothing can be written in it.
  const std::string blocked = (fs::path(rig.journalFolder) / "not-a-folder").string();
  { std::ofstream(blocked) << "x"; }
  rig.dialog->SetBackupFolder(blocked);
  const std::vector<uint8_t> heldVfd = rig.unit.Flash(Chip::Vfd);
  const std::vector<uint8_t> heldAvr = rig.unit.Flash(Chip::Avr);
  rig.Open();
  rig.Next();  // the search, then the VFD stage
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), heldVfd);
  EXPECT_EQ(rig.unit.Flash(Chip::Avr), heldAvr);
  EXPECT_FALSE(rig.Logged("Starting chip erase."));
  EXPECT_TRUE(rig.Logged("Could not write the backup " + blocked));
  ASSERT_FALSE(rig.surface.messageBoxes.empty());
  EXPECT_NE(rig.surface.messageBoxes.back().text.find(blocked), std::string::npos);
  EXPECT_NE(rig.surface.messageBoxes.back().text.find("Nothing was erased."), std::string::npos);
  // The failed page says where backups are kept.
  EXPECT_NE(rig.Instruction().find("Backups of the firmware each chip held"), std::string::npos);
  EXPECT_FALSE(rig.EverFinished());
}

TEST(Backup, ASecondRunOnTheUpgradedUnitChangesNothingAndFinishes) {
  BackupRig rig;
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(rig.Follow(user));
  ASSERT_TRUE(rig.BothUpgraded());
  const size_t backups = rig.Shelf().List("K450S").size();
  const size_t erases = rig.ErasesSent();
  const std::string sentBefore = rig.ToUnit();
  EXPECT_EQ(erases, 2u);

  // Re-start on the same unit, now upgraded, after the power cycle the
  // finished page asks for.
  rig.unit.PowerCycle();
  const size_t said = rig.Said().size();
  rig.Next();  // "Re-start"
  TestUser again(rig);
  ASSERT_TRUE(rig.Follow(again));
  const std::string second = rig.Said().substr(said);
  EXPECT_EQ(rig.ErasesSent(), erases);
  // No program record went out either.
  EXPECT_EQ(rig.ToUnit().find(":10", sentBefore.size()), std::string::npos);
  EXPECT_EQ(rig.ToUnit().find(":80", sentBefore.size()), std::string::npos);
  EXPECT_NE(second.find("The VFD chip already holds this firmware.\n"), std::string::npos);
  EXPECT_NE(second.find("The AVR chip already holds this firmware.\n"), std::string::npos);
  EXPECT_NE(rig.Instruction().find(AlreadyHoldsLine(qen::Chip::Avr)), std::string::npos);
  // The hand-over's boot status was cleared again.
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_EQ(rig.Shelf().List("K450S").size(), backups);
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Finished);
}

// Whether a chip holding the image is left alone depends on its boot
// status: a mark (the chip waits in its bootloader) leaves it to the whole
// sequence.
struct HeldCase {
  const char* name;
  uint8_t vfdStatus;
  bool skipped;
};
class ImageAlreadyHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P(ImageAlreadyHeld, OnlyAChipWithStatusZeroOrHandedOverIsLeftAlone) {
  const HeldCase& c = GetParam();
  sim::UnitOptions options = Unit();
  options.vfd.flash = Library(Chip::Vfd);
  options.vfd.bootStatus = c.vfdStatus;
  BackupRig rig(options);
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(rig.Follow(user));
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_EQ(rig.Said("The VFD chip already holds this firmware.\n"), c.skipped);
  EXPECT_EQ(rig.ErasesSent(), c.skipped ? 1u : 2u);
  // The AVR chip held the older program: erased and programmed.
  EXPECT_FALSE(rig.Said("The AVR chip already holds this firmware.\n"));
  // A chip that held the image needs no backup, whatever its status.
  EXPECT_TRUE(rig.Shelf().List("K450S", qen::Chip::Vfd).empty());
  EXPECT_EQ(rig.Shelf().List("K450S", qen::Chip::Avr).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ImageAlreadyHeld,
                         ::testing::Values(HeldCase{"HandedOverFromStatusZero", 0x00, true},
                                           HeldCase{"MarkedFF", 0xFF, false},
                                           HeldCase{"MarkedWithItsByte", 0xCA, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One chip already up to date, the other failing: the finished page never
// shows.
TEST(Backup, OneChipUpToDateAndTheOtherFailingNeverShowsTheFinishedPage) {
  sim::UnitOptions options = Unit();
  options.vfd.flash = Library(Chip::Vfd);
  options.faults.failErase[static_cast<int>(Chip::Avr)] = true;
  BackupRig rig(options);
  TestUser user(rig);
  rig.Open();
  EXPECT_FALSE(rig.Follow(user, 25));
  EXPECT_TRUE(rig.Said("The VFD chip already holds this firmware.\n"));
  EXPECT_FALSE(rig.EverFinished());
  EXPECT_NE(rig.dialog->Outcome(), RunOutcome::Finished);
  EXPECT_FALSE(rig.dialog->Session().ctx.cancel);
}

// God mode's Restore, from the backups an upgrade left.
struct Restored {
  BackupRig rig;
  std::vector<uint8_t> heldVfd, heldAvr;
  Restored() {
    heldVfd = rig.unit.Flash(Chip::Vfd);
    heldAvr = rig.unit.Flash(Chip::Avr);
    TestUser user(rig);
    rig.Open();
    EXPECT_TRUE(rig.Follow(user));
    EXPECT_TRUE(rig.BothUpgraded());
    rig.unit.PowerCycle();  // as the finished page asks
    // The technician's program: god mode, on the same unit and folder.
    rig.dialog = std::make_unique<UpgradeDialog>(flags::kGodMode | flags::kStatus, rig.surface,
                                                 rig.clock, rig.scheduler, rig.backend);
    rig.dialog->SetPortNames({FlowRig::kPort});
    rig.dialog->SetBackupFolder(rig.journalFolder);
    rig.dialog->OnInitDialog();
    rig.Choose("K450S");
    // The test user has gone: the technician answers from the script.
    rig.surface.onMessageBox = nullptr;
    rig.surface.onRecoveryChoice = nullptr;
  }
  std::string Backup(Chip chip) { return rig.Shelf().List("K450S", Ours(chip)).at(0); }
};

TEST(Restore, TheVfdBackupGoesBackByteForByte) {
  Restored r;
  const std::string file = r.Backup(Chip::Vfd);
  r.rig.surface.fileAnswers.push_back(file);
  // The technician presses god mode's Restore button.
  ASSERT_TRUE(r.rig.surface.IsShown(ctl::kRestore));
  r.rig.dialog->OnCommand(ctl::kRestore);
  // The question starts in the backup folder, showing the model's backups.
  ASSERT_FALSE(r.rig.surface.fileQuestions.empty());
  EXPECT_EQ(fs::path(r.rig.surface.fileQuestions.back().first).parent_path(),
            fs::path(r.rig.journalFolder));
  EXPECT_NE(r.rig.surface.fileQuestions.back().second.find("K450S-*.hex"), std::string::npos);
  EXPECT_EQ(r.rig.unit.Flash(Chip::Vfd), r.heldVfd);
  EXPECT_EQ(r.rig.unit.BootStatus(Chip::Vfd), 0);
  EXPECT_TRUE(r.rig.Holds(Chip::Avr));
}

// The chip that answers is the VFD chip, found by its jumper with no unit
// command sent: holding the model's VFD image, or (put back first) its own
// older program, which only its backup knows.
class AvrBackupIntoTheVfdChip : public ::testing::TestWithParam<bool> {};

TEST_P(AvrBackupIntoTheVfdChip, IsRefused) {
  Restored r;
  if (GetParam()) {
    r.rig.dialog->Advanced().Restore(r.Backup(Chip::Vfd));
    ASSERT_EQ(r.rig.unit.Flash(Chip::Vfd), r.heldVfd);
  }
  r.rig.SetJumpers({Chip::Vfd}, true);
  r.rig.surface.SetChecked(ctl::kSendUpgCommand, false);
  const std::vector<uint8_t> before = r.rig.unit.Flash(Chip::Vfd);
  const size_t logged = r.rig.Status().size();
  // A technician's careless Yes, should the program ask which chip it is.
  r.rig.surface.messageAnswers.push_back(MbResult::Yes);
  r.rig.dialog->Advanced().Restore(r.Backup(Chip::Avr));
  EXPECT_EQ(r.rig.unit.Flash(Chip::Vfd), before);
  EXPECT_TRUE(r.rig.Holds(Chip::Avr));
  EXPECT_EQ(r.rig.Status().find("Starting chip erase.", logged), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(VfdHolds, AvrBackupIntoTheVfdChip, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "ItsOlderProgram" : "TheLibraryImage");
                         });

TEST(Restore, AFileThatIsNoBackupOfTheChosenModelSendsNothing) {
  Restored r;
  const std::string other =
      (fs::path(r.rig.journalFolder) / "K410-VFD-2026-01-02T03-04-05.hex").string();
  fs::copy_file(r.Backup(Chip::Vfd), other);
  const std::string renamed = (fs::path(r.rig.journalFolder) / "old-vfd.hex").string();
  fs::copy_file(r.Backup(Chip::Vfd), renamed);
  const size_t sent = r.rig.ToUnit().size();
  r.rig.dialog->Advanced().Restore(other);
  r.rig.dialog->Advanced().Restore(renamed);
  EXPECT_EQ(r.rig.ToUnit().size(), sent);
  EXPECT_TRUE(r.rig.Logged("is of a K410, not of the K450S chosen. Nothing was sent.\n"));
  EXPECT_TRUE(r.rig.Logged("Not a backup: " + renamed));
}

}  // namespace
}  // namespace qen::test

// The journal of a unit outlives the run: what it says must come back
// whole after the program is started again, and only for the unit it was
// written for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/PanelRig.h"
#include "wizard/UnitJournal.h"

namespace qen::test {
namespace {

std::string Clock() {
  return "2026-12-13 14:02:11";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::vector<uint8_t> kStart = [] {
  std::vector<uint8_t> rows(64);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  return rows;
}();

// A run cut after the VFD chip's erase began: the journal on disk says so.
void InterruptedRun(const std::string& folder) {
  UnitJournal journal(folder, Clock);
  ASSERT_FALSE(journal.Interrupted("K450S"));
  journal.Begin("K450S", false);
  journal.HandedOver(Chip::Vfd);
  journal.JumperAsked(Chip::Avr, true);
  // Met after the jumper was asked for and the command sent: meeting a
  // chip keeps what the journal already said of it.
  journal.Met(Chip::Vfd, 3, 0x00, kStart);
  journal.Met(Chip::Avr, 4, 0x00, kStart);
  journal.Begins(Chip::Vfd, "erase");
}

TEST(UnitJournal, ARestartedProgramGetsBackWhatItSawAndDid) {
  ScratchFolder folder;
  InterruptedRun(folder.File(""));

  UnitJournal again(folder.File(""), Clock);
  EXPECT_EQ(again.Interrupted("K450S"), std::optional<std::string>("2026-12-13 14:02:11"));
  EXPECT_FALSE(again.Interrupted("K410"));  // no journal of that model
  again.Begin("K450S", true);
  const JournalChip& vfd = again.Of(Chip::Vfd);
  EXPECT_TRUE(vfd.met);
  EXPECT_EQ(vfd.chipType, 3);
  EXPECT_EQ(vfd.bootStatus, 0x00);
  EXPECT_EQ(vfd.start, kStart);
  EXPECT_EQ(vfd.deed, ChipDeed::Changing);
  EXPECT_TRUE(vfd.handedOver);
  EXPECT_TRUE(again.Of(Chip::Avr).jumperAsked);
  EXPECT_TRUE(again.Of(Chip::Avr).met);

  // One plain line per entry, the time and the model on each.
  const std::string text = FileText(again.Path());
  EXPECT_NE(text.find("2026-12-13 14:02:11  K450S  VFD  erase begins\n"), std::string::npos);
  EXPECT_NE(text.find("K450S  -  continued: the owner confirmed that this is the same unit\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(again.Path() + ".new"));
}

TEST(UnitJournal, AnotherUnitStartsAfreshAndTheOldJournalIsSetAside) {
  ScratchFolder folder;
  InterruptedRun(folder.File(""));

  UnitJournal again(folder.File(""), Clock);
  again.Begin("K450S", false);
  EXPECT_FALSE(again.Of(Chip::Vfd).met);
  EXPECT_EQ(again.Of(Chip::Vfd).deed, ChipDeed::None);
  EXPECT_FALSE(again.Of(Chip::Avr).jumperAsked);
  EXPECT_NE(FileText(again.Path() + ".previous").find("VFD  erase begins"), std::string::npos);
  EXPECT_EQ(FileText(again.Path()).find("erase"), std::string::npos);
}

TEST(UnitJournal, AClosedJournalAsksNothing) {
  ScratchFolder folder;
  {
    UnitJournal journal(folder.File(""), Clock);
    journal.Begin("K450S", false);
    journal.Begins(Chip::Vfd, "erase");
    journal.Finished(Chip::Vfd);
    journal.JumperAsked(Chip::Avr, true);
    journal.Finished(Chip::Avr);
    journal.Close();
    // The page after the last chip asks for its jumper to come off.
    journal.JumperAsked(Chip::Avr, false);
    EXPECT_FALSE(journal.Of(Chip::Avr).jumperAsked);
  }
  UnitJournal again(folder.File(""), Clock);
  EXPECT_FALSE(again.Interrupted("K450S"));
}

TEST(UnitJournal, AJournalThatCannotBeWrittenIsKeptInMemory) {
  ScratchFolder folder;
  // A file where the folder should be: nothing can be made in it.
  const std::string notAFolder = folder.Write("blocked", "x");
  UnitJournal journal(notAFolder, Clock);
  journal.Begin("K450S", false);
  journal.Begins(Chip::Avr, "erase");
  EXPECT_FALSE(journal.WriteError().empty());
  EXPECT_EQ(journal.Of(Chip::Avr).deed, ChipDeed::Changing);
}

TEST(UnitJournal, WithoutAFolderNothingIsWritten) {
  UnitJournal journal;
  EXPECT_FALSE(journal.Interrupted("K450S"));
  journal.Begin("K450S", false);
  journal.Met(Chip::Avr, 4, 0xC9, kStart);
  EXPECT_TRUE(journal.Path().empty());
  EXPECT_TRUE(journal.WriteError().empty());
  EXPECT_EQ(journal.Of(Chip::Avr).start, kStart);
  // Met only the first time: later meetings do not overwrite what the chip
  // held before this program changed it.
  journal.Met(Chip::Avr, 4, 0x00, std::vector<uint8_t>(64, 0xFF));
  EXPECT_EQ(journal.Of(Chip::Avr).bootStatus, 0xC9);
}

}  // namespace
}  // namespace qen::test

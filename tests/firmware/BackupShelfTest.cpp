// The backup shelf: names that say model, chip and time, the text written
// read back to the same bytes by the HEX reader, and only the last few
// backups of each model and chip kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "firmware/BackupShelf.h"
#include "firmware/HexFile.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

class Quiet : public Reporter {
 public:
  void LogMessage(const std::string& text) override { lines += text; }
  void ShowStatus(const std::string& text) override { lines += text + "\n"; }
  std::string lines;
};

struct Folder {
  Folder() {
    std::random_device random;
    path = fs::temp_directory_path() / ("qen-shelf-" + std::to_string(random()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// A clock that gives the times of a script, one a backup.
std::function<std::string()> Times(std::vector<std::string> times) {
  auto left = std::make_shared<std::vector<std::string>>(std::move(times));
  return [left] {
    const std::string t = left->front();
    left->erase(left->begin());
    return t;
  };
}

TEST(BackupShelf, TheTextReadsBackToTheSameBytes) {
  // Rows of 0xFF in the middle and a last row that is not whole.
  std::vector<uint8_t> bytes(0x1234, 0xFF);
  for (size_t i = 0; i < 0x100; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0x1200; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  bytes[0x1233] = 0xFF;  // an erased byte inside a written row stays
  const std::string text = HexText(bytes);
  EXPECT_EQ(text.find(":10010000"), std::string::npos);  // erased rows are left out
  Folder folder;
  const fs::path file = folder.path / "image.hex";
  std::ofstream(file, std::ios::binary) << text;
  Quiet quiet;
  const std::optional<std::vector<uint8_t>> back = BackupShelf::Load(quiet, file.string());
  ASSERT_TRUE(back) << quiet.lines;
  // Up to the last row written; the rest reads as erased flash.
  ASSERT_EQ(back->size(), 0x1234u);
  EXPECT_EQ(*back, bytes);
  EXPECT_EQ(HexText(std::vector<uint8_t>(64, 0xFF)), ":00000001FF\r\n");
}

TEST(BackupShelf, NamesSayModelChipAndTime) {
  struct Case {
    const char* file;
    bool backup;
    const char* model;
    Chip chip;
    unsigned serial;
  };
  const Case cases[] = {
      {"K450S-AVR-2026-12-13T14-02-11.hex", true, "K450S", Chip::Avr, 0},
      {"/some/folder/K410-VFD-2026-01-02T03-04-05-3.hex", true, "K410", Chip::Vfd, 3},
      {"K450S-XYZ-2026-12-13T14-02-11.hex", false, "", Chip::Vfd, 0},
      {"K450S-AVR-2026-12-13 14-02-11.hex", false, "", Chip::Vfd, 0},
      {"K450S-AVR-2026-12-13T14-02-11.bin", false, "", Chip::Vfd, 0},
      {"old-vfd.hex", false, "", Chip::Vfd, 0},
  };
  for (const Case& c : cases) {
    const std::optional<BackupName> name = BackupShelf::ParseName(c.file);
    ASSERT_EQ(name.has_value(), c.backup) << c.file;
    if (!name) continue;
    EXPECT_EQ(name->model, c.model) << c.file;
    EXPECT_EQ(name->chip, c.chip) << c.file;
    EXPECT_EQ(name->serial, c.serial) << c.file;
  }
}

TEST(BackupShelf, KeepsTheLastFewOfEachModelAndChip) {
  Folder folder;
  std::vector<std::string> times;
  for (int i = 0; i < 8; ++i) times.push_back("2026-12-13T14-02-1" + std::to_string(i));
  times.push_back("2026-12-13T14-02-17");  // the same second as the last
  times.push_back("2026-12-13T15-00-00");  // the other chip
  BackupShelf shelf(folder.path.string(), Times(times));
  // Another model's backup is not this model's to delete.
  const fs::path foreign = folder.path / "K410-VFD-2020-01-01T00-00-00.hex";
  std::ofstream(foreign) << ":00000001FF\r\n";
  const std::vector<uint8_t> bytes = {1, 2, 3};
  std::vector<std::string> written;
  for (int i = 0; i < 9; ++i) {
    const BackupShelf::Kept kept = shelf.Keep("K450S", Chip::Vfd, bytes);
    ASSERT_TRUE(kept.ok) << kept.error;
    written.push_back(kept.path);
  }
  // The second backup within one second did not replace the first.
  EXPECT_NE(written[7], written[8]);
  ASSERT_TRUE(shelf.Keep("K450S", Chip::Avr, bytes).ok);
  const std::vector<std::string> kept = shelf.List("K450S", Chip::Vfd);
  EXPECT_EQ(kept, std::vector<std::string>(written.end() - BackupShelf::kKeep, written.end()));
  EXPECT_EQ(shelf.List("K450S", Chip::Avr).size(), 1u);
  EXPECT_EQ(shelf.List("K450S").size(), BackupShelf::kKeep + 1);
  EXPECT_TRUE(fs::exists(foreign));
}

TEST(BackupShelf, ABackupThatCannotBeWrittenSaysItsPath) {
  Folder folder;
  const fs::path blocked = folder.path / "a-file";
  std::ofstream(blocked) << "x";
  BackupShelf shelf(blocked.string(), Times({"2026-12-13T14-02-11"}));
  const BackupShelf::Kept kept = shelf.Keep("K450S", Chip::Vfd, std::vector<uint8_t>{1});
  EXPECT_FALSE(kept.ok);
  EXPECT_EQ(kept.path, (blocked / "K450S-VFD-2026-12-13T14-02-11.hex").string());
  EXPECT_NE(kept.error.find(kept.path), std::string::npos);
  EXPECT_FALSE(BackupShelf().On());
}

}  // namespace
}  // namespace qen

/*
 * Names, lists, writes, prunes and reads back chip backups in one folder. Keep builds a name from
 * the model, the chip's name and clock_'s time, and writes the HEX text. It then calls List, which
 * parses each file name with ParseName and sorts the backups oldest first, so that all but the
 * newest kKeep can be deleted. Load reads a backup back into a buffer that is 0xFF wherever the
 * file holds nothing.
 */
#include "firmware/BackupShelf.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "firmware/HexFile.h"
#include "platform/Format.h"
#include "platform/ReplaceFile.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

std::string LocalTime() {
  return LocalTimeText(TimeStamp::FileName);
}

bool Older(const BackupName& a, const BackupName& b) {
  // The time strings have fixed-width fields, so comparing them as text orders them by time.
  // Within one second the unnumbered backup (serial 0) comes before -2, -3.
  return a.time != b.time ? a.time < b.time : a.serial < b.serial;
}

}  // namespace

BackupShelf::BackupShelf(std::string folder, std::function<std::string()> clock)
    : folder_(std::move(folder)), clock_(clock ? std::move(clock) : LocalTime) {}

std::optional<BackupName> BackupShelf::ParseName(const std::string& path) {
  // The model part is greedy, so it may itself contain hyphens: in A-B-VFD-<time>.hex the model is
  // A-B. The serial has at most four digits, so stoul below cannot overflow.
  static const std::regex kName(
      R"(^(.+)-([A-Z]+)-(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2})(?:-(\d{1,4}))?\.hex$)",
      std::regex::icase);
  const std::string file = fs::path(path).filename().string();
  std::smatch m;
  if (!std::regex_match(file, m, kName)) return std::nullopt;
  std::string chipName = m[2].str();
  // Because of icase a lower-case chip name also matches, so it is upper-cased before the lookup.
  // A name that ChipNamed does not know makes the file no backup.
  std::transform(chipName.begin(), chipName.end(), chipName.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::optional<Chip> chip = ChipNamed(chipName);
  if (!chip) return std::nullopt;
  BackupName name;
  name.model = m[1].str();
  name.chip = *chip;
  name.time = m[3].str();
  name.serial = m[4].matched ? static_cast<unsigned>(std::stoul(m[4].str())) : 0;
  return name;
}

std::string BackupShelf::Filter(const std::string& model) {
  return "Backups of the " + model + " (" + model + "-*.hex)|" + model + "-*.hex";
}

std::vector<std::string> BackupShelf::List(const std::string& model,
                                           std::optional<Chip> chip) const {
  std::vector<std::pair<BackupName, std::string>> found;
  std::error_code ec;
  // A missing folder means no backups, not an error. A read error part way through ends the walk
  // with what was found so far.
  if (folder_.empty() || !fs::is_directory(folder_, ec)) return {};
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::optional<BackupName> name = ParseName(it->path().string());
    if (!name || name->model != model || (chip && name->chip != *chip)) continue;
    found.emplace_back(*name, it->path().string());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return Older(a.first, b.first); });
  std::vector<std::string> paths;
  for (auto& [name, path] : found) paths.push_back(std::move(path));
  return paths;
}

BackupShelf::Kept BackupShelf::Keep(const std::string& model, Chip chip,
                                    std::span<const uint8_t> contents) {
  Kept kept;
  const std::string stem = model + "-" + ChipName(chip) + "-" + clock_();
  std::error_code ec;
  fs::create_directories(folder_, ec);
  kept.path = (fs::path(folder_) / (stem + ".hex")).string();
  // Two backups of one chip within a second (a chip put back and backed up
  // again at once): the second must not replace the first.
  for (unsigned serial = 2; fs::exists(kept.path, ec) && serial < 1000; ++serial) {
    kept.path = (fs::path(folder_) / (stem + "-" + std::to_string(serial) + ".hex")).string();
  }
  std::string why;
  if (!ReplaceFileWith(kept.path, HexText(contents), why)) {
    kept.error = "Could not write the backup " + kept.path + ": " + why;
    return kept;
  }
  kept.ok = true;
  std::vector<std::string> all = List(model, chip);
  // List is oldest first. With 7 backups, i runs 0 and 1, deleting the two oldest and leaving 5.
  // The condition is written as i + kKeep so that it never wraps below kKeep files. A file that
  // cannot be deleted stays and is not listed in removed.
  for (size_t i = 0; i + kKeep < all.size(); ++i) {
    if (fs::remove(all[i], ec)) kept.removed.push_back(all[i]);
  }
  return kept;
}

std::optional<std::vector<uint8_t>> BackupShelf::Load(Reporter& report, const std::string& path) {
  // The buffer is sized to the largest image, then cut to the length the reader reports.
  std::vector<uint8_t> bytes(kHexImageSize);
  uint32_t length = 0;
  if (!ReadHexFile(report, path, bytes.data(), length, 0xFF)) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace qen

// The backups of what chips held before this program erased them: one Intel
// HEX file per chip and time, <MODEL>-<CHIP>-<YYYY-MM-DDTHH-MM-SS>.hex, in
// the program's state folder. The name is all that says which chip a backup
// came from, so it is read back from the name when a backup is put back.
// Only the last few of each model and chip are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/ChipTypes.h"
#include "platform/Reporter.h"

namespace qen {

// What a backup's file name says.
struct BackupName {
  std::string model;
  Chip chip = Chip::Vfd;
  std::string time;     // "YYYY-MM-DDTHH-MM-SS"
  unsigned serial = 0;  // a second backup of the chip within the same second: 2, 3, ...
};

class BackupShelf {
 public:
  // Backups kept of each model and chip; the oldest go when a new one is
  // written.
  static constexpr size_t kKeep = 5;

  // folder empty: no backups are made. clock gives the time of a new
  // backup, "YYYY-MM-DDTHH-MM-SS" (local time by default).
  explicit BackupShelf(std::string folder = {}, std::function<std::string()> clock = {});

  bool On() const { return !folder_.empty(); }
  const std::string& Folder() const { return folder_; }

  struct Kept {
    bool ok = false;
    std::string path;                  // the file written, or that could not be
    std::string error;                 // why not, naming the path
    std::vector<std::string> removed;  // older backups deleted to keep kKeep
  };
  // Writes contents as the newest backup of model's chip, whole or not at
  // all (a crash leaves no half file), then deletes the oldest beyond
  // kKeep.
  Kept Keep(const std::string& model, Chip chip, std::span<const uint8_t> contents);

  // The backups of model (of chip only, when given), oldest first, as
  // full paths.
  std::vector<std::string> List(const std::string& model,
                                std::optional<Chip> chip = std::nullopt) const;

  // The name of a backup file (with or without its folder); nothing for a
  // file of any other name.
  static std::optional<BackupName> ParseName(const std::string& path);
  // The open-file question's filter for model's backups.
  static std::string Filter(const std::string& model);
  // A backup's bytes from address 0, 0xFF where it holds nothing; nothing
  // (with the HEX reader's status line) when it cannot be read.
  static std::optional<std::vector<uint8_t>> Load(Reporter& report, const std::string& path);

 private:
  std::string folder_;
  std::function<std::string()> clock_;
};

}  // namespace qen

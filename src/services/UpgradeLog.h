// The upgrade log, "log.txt" in the working directory: appended run after
// run and never truncated, every "\n" stored as CR LF, each line flushed as
// it is written. While one instance has it open no other can (an exclusive
// lock), so a second instance is told and may run unlogged.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace qen {

class UpgradeLog {
 public:
  static constexpr const char* kDefaultName = "log.txt";

  UpgradeLog() = default;
  ~UpgradeLog() { Close(); }
  UpgradeLog(const UpgradeLog&) = delete;
  UpgradeLog& operator=(const UpgradeLog&) = delete;

  // Opens (creating when missing) for appending, with the exclusive lock.
  // False when the file cannot be opened or another instance holds it.
  bool Open(const std::string& path = kDefaultName);
  bool IsOpen() const { return fd_ >= 0; }
  // After a failed Open: true when the file opened but another instance
  // holds its lock, false when it could not be opened at all (a folder
  // that cannot be written, or that does not exist).
  bool HeldByAnother() const { return heldByAnother_; }
  void Close();

  // Writes the timestamp, a TAB and the text. On failure returns false and
  // describes the error (naming the file); the next write tries again.
  bool WriteLine(const std::string& text, std::string* error = nullptr);
  bool WriteOpeningBanner(const std::string& appName, std::string* error = nullptr);
  bool WriteClosingBanner(const std::string& appName, std::string* error = nullptr);

  const std::string& Path() const { return path_; }
  // The path as the user can find it from anywhere: made absolute at the
  // working directory the log was opened in.
  std::string FullPath() const { return fullPath_; }

  // "December 06, 2026 - 05:34:57": English month names whatever the locale.
  static std::string Timestamp(std::time_t when);
  // Where the time comes from (tests fix it).
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

 private:
  bool WriteRaw(const std::string& text, std::string* error);

  int fd_ = -1;
  bool heldByAnother_ = false;
  std::string path_;
  std::string fullPath_;
};

}  // namespace qen

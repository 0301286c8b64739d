/*
 * Keeps the upgrade log's file descriptor, opened through an exclusive-append helper, and appends
 * timestamped text to it. Open must succeed before any write; until then, and after Close,
 * WriteRaw fails with a "not open" message. Every public write builds its text as timestamp, TAB
 * and words, and WriteRaw turns each LF into CR LF and then loops on write until every byte is
 * out. Times come from the now member, so a test can fix them.
 */
#include "services/UpgradeLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FileLock.h"
#include "platform/Format.h"

namespace qen {

bool UpgradeLog::Open(const std::string& path) {
  // A second Open on an open log returns false and leaves the open file as it is, so Close must
  // come first.
  if (IsOpen()) return false;
  // Reset here so that HeldByAnother describes only this attempt.
  heldByAnother_ = false;
  const int fd = OpenExclusiveAppend(path, &heldByAnother_);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  std::error_code ec;
  // When absolute fails, the path is kept as given; otherwise "log.txt" opened in /tmp/run becomes
  // "/tmp/run/log.txt", with any ".." folded away.
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  fullPath_ = ec ? path : full.lexically_normal().string();
  return true;
}

void UpgradeLog::Close() {
  // Closing a closed log does nothing, so the destructor may run after an explicit Close.
  if (fd_ < 0) return;
  CloseExclusive(fd_);
  fd_ = -1;
}

std::string UpgradeLog::Timestamp(std::time_t when) {
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  std::tm tm{};
  // Local time; tm_mon runs 0 to 11 and tm_year counts from 1900, so tm_year 126 prints as 2026.
  localtime_r(&when, &tm);
  return Format("%s %02d, %04d - %02d:%02d:%02d", kMonths[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool UpgradeLog::WriteRaw(const std::string& text, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "The log file " + path_ + " is not open.";
    return false;
  }
  // Text mode: every line feed is stored as CR LF.
  std::string out;
  // Sixteen spare bytes leave room for a few added CRs without growing the buffer.
  out.reserve(text.size() + 16);
  for (char c : text) {
    // Only LF is looked at, so "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  size_t done = 0;
  // write may take fewer bytes than offered; done tracks how far the buffer has gone.
  while (done < out.size()) {
    const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
    // Interrupted by a signal: retry the same remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    // A zero return sets no errno, so it is reported as EIO.
    if (n <= 0) {
      if (error) {
        *error = "An error occurred while writing to the log file " + path_ + ": " +
                 std::strerror(n < 0 ? errno : EIO) + ".";
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Written straight to the file: nothing is held back in a buffer, so a
  // crash or a pulled plug loses no line that was reported.
  return true;
}

bool UpgradeLog::WriteLine(const std::string& text, std::string* error) {
  // No line feed is added here; the caller's text must end with "\n" to end the line, as the
  // banners below do.
  return WriteRaw(Timestamp(now()) + "\t" + text, error);
}

bool UpgradeLog::WriteOpeningBanner(const std::string& appName, std::string* error) {
  return WriteRaw(Timestamp(now()) + "\tStart Logging. Program name: \"" + appName + "\"\n", error);
}

bool UpgradeLog::WriteClosingBanner(const std::string& appName, std::string* error) {
  // The extra blank line separates this run from the next run appended to the same file.
  return WriteRaw(Timestamp(now()) + "\tEnd Logging. Program name: \"" + appName + "\"\n\n", error);
}

}  // namespace qen

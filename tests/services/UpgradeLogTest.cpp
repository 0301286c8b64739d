/*
 * Tests the upgrade log: the start and end banners written by OpenUpgradeLog and CloseUpgradeLog,
 * messages that StatusLog passes in, the prompt shown when another instance holds the log, the
 * fallback to the state folder, how StateLogPath resolves, and how write failures are reported.
 * Each fixture test gets its own temporary directory and a UTC clock, so the pinned timestamps
 * give fixed file bytes. Run opens, logs and closes in that order with one UpgradeLog, so a single
 * call produces one complete run block in the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Startup.h"
#include "platform/MemorySurface.h"
#include "services/StatusLog.h"
#include "services/StringTable.h"
#include "services/UpgradeLog.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WizardFlags.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the CR LF pairs that the expected strings spell out, byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class UpgradeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel test processes, and the tests within one,
    // from sharing a log file; remove_all clears anything left by an earlier crashed run.
    dir_ = fs::temp_directory_path() /
           ("qen-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "log.txt").string();
    // Without TZ=UTC and tzset the local zone would shift the formatted times away from the UTC
    // strings expected below.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Two runs of the program, each with a fixed clock.
  void Run(UpgradeLog& log, MemorySurface& surface, std::time_t when,
           const std::vector<std::string>& lines) {
    // The lambda captures the time by value, so every timestamp in this run is the same value.
    log.now = [when] { return when; };
    StartupSettings settings;
    // ASSERT inside a void helper returns only from Run; the calling test then carries on with the
    // failure recorded.
    ASSERT_TRUE(OpenUpgradeLog(log, surface, settings, path_));
    StatusLog status(surface, ctl::kStatusPane, &log, true);
    for (const auto& l : lines) status.LogMessage(l);
    // Closing writes the End banner followed by the blank line that separates runs.
    CloseUpgradeLog(log, surface);
  }

  fs::path dir_;
  std::string path_;
};

// 2026-12-06 05:34:57 UTC and 2027-01-31 23:59:59 UTC
constexpr std::time_t kFirst = 1796535297;
constexpr std::time_t kSecond = 1801439999;

TEST_F(UpgradeLogTest, TimestampIsEnglishWithTwoDigitDay) {
  // The day is zero-padded, so 6 December gives "December 06", and the hour uses 24-hour form
  // ("23:59:59").
  EXPECT_EQ(UpgradeLog::Timestamp(kFirst), "December 06, 2026 - 05:34:57");
  EXPECT_EQ(UpgradeLog::Timestamp(kSecond), "January 31, 2027 - 23:59:59");
}

TEST_F(UpgradeLogTest, TwoRunsAppendWithBannersAndCrLf) {
  MemorySurface surface{WizardTemplate()};
  {
    UpgradeLog log;
    // Each UpgradeLog lives in its own block, so the first is destroyed before the second opens
    // the same path.
    Run(log, surface, kFirst, {"Scanning for units on com ports.\n", "two\nlines\n"});
  }
  {
    UpgradeLog log;
    Run(log, surface, kSecond, {"Attempting synchronization...\n"});
  }
  const std::string a = "December 06, 2026 - 05:34:57";
  const std::string b = "January 31, 2027 - 23:59:59";
  const std::string name = "\"Upgrade to v2.12/v2.13/v2.13V/v2.14\"";
  // "two\nlines\n" becomes "two\r\nlines\r\n" behind a single timestamp: each LF turns into CR LF,
  // but the message still gets only one prefix.
  const std::string expected = a + "\tStart Logging. Program name: " + name + "\r\n" +  //
                               a + "\tScanning for units on com ports.\r\n" +           //
                               a + "\ttwo\r\nlines\r\n" +  // one timestamp per message
                               a + "\tEnd Logging. Program name: " + name +
                               "\r\n\r\n" +  // blank line between runs
                               b + "\tStart Logging. Program name: " + name + "\r\n" +  //
                               b + "\tAttempting synchronization...\r\n" +              //
                               b + "\tEnd Logging. Program name: " + name + "\r\n\r\n";
  EXPECT_EQ(ReadFile(path_), expected);
  // The log was never held elsewhere, so neither run asked anything.
  EXPECT_TRUE(surface.messageBoxes.empty());
}

TEST_F(UpgradeLogTest, SecondInstanceIsAskedAndLeavesTheFirstLogAlone) {
  MemorySurface surface{WizardTemplate()};
  UpgradeLog first;
  first.now = [] { return kFirst; };
  StartupSettings s1;
  // first keeps the log open until the end of the test, so both later opens find it held.
  ASSERT_TRUE(OpenUpgradeLog(first, surface, s1, path_));
  const std::string before = ReadFile(path_);

  // No: the second instance ends.
  {
    UpgradeLog second;
    StartupSettings s2;
    // The queued answer is consumed by the single message box that the open raises.
    surface.messageAnswers = {MbResult::No};
    EXPECT_FALSE(OpenUpgradeLog(second, surface, s2, path_));
    EXPECT_FALSE(second.IsOpen());
    ASSERT_EQ(surface.messageBoxes.size(), 1u);
    const MessageBoxRequest& box = surface.messageBoxes[0];
    EXPECT_EQ(box.text, *LoadString(str::kLogInUse));
    EXPECT_EQ(box.buttons, MbButtons::YesNo);
    EXPECT_EQ(box.defaultButton, MbResult::No);
    EXPECT_EQ(box.icon, MbIcon::None);
    EXPECT_EQ(box.caption, kAppName);
  }
  // Yes: it runs unlogged; LogMessage still feeds the status pane.
  {
    UpgradeLog second;
    StartupSettings s2;
    surface.messageAnswers = {MbResult::Yes};
    EXPECT_TRUE(OpenUpgradeLog(second, surface, s2, path_));
    EXPECT_TRUE(s2.runUnlogged);
    // Choosing Yes is recorded both in the settings field and in the flags byte.
    EXPECT_EQ(s2.FlagsByte() & flags::kUnlogged, flags::kUnlogged);
    StatusLog status(surface, ctl::kStatusPane, nullptr, false);
    status.LogMessage("unlogged line\n");
    EXPECT_EQ(surface.Text(ctl::kStatusPane), "unlogged line\n");
    CloseUpgradeLog(second, surface);  // writes no banner
  }
  // Neither the refused instance nor the unlogged one wrote anything to the held file.
  EXPECT_EQ(ReadFile(path_), before);
  CloseUpgradeLog(first, surface);
  // Only closing the holder appends to the file, with its End banner.
  EXPECT_NE(ReadFile(path_), before);
}

// A working directory that cannot take the log (a launch from the desktop
// menu, a read-only folder) is not "another upgrade program running": the
// log goes to the user's state folder. Message 48 is asked only when that
// fails too, or when another instance holds the log there.
TEST_F(UpgradeLogTest, UnwritableFolderLogsInTheStateFolder) {
  const std::string nowhere = (dir_ / "missing" / "log.txt").string();
  const std::string state = (dir_ / "state" / "qen-upgrade" / "log.txt").string();
  MemorySurface surface{WizardTemplate()};
  UpgradeLog log;
  log.now = [] { return kFirst; };
  StartupSettings s;
  // The fifth argument is the fallback path, tried here because the directory of the first path
  // does not exist.
  ASSERT_TRUE(OpenUpgradeLog(log, surface, s, nowhere, state));
  EXPECT_TRUE(surface.messageBoxes.empty());
  EXPECT_FALSE(s.runUnlogged);
  // Both accessors report the fallback, since that is where the file was opened.
  EXPECT_EQ(log.Path(), state);
  EXPECT_EQ(log.FullPath(), state);

  // A second instance started in the same kind of folder: the state
  // folder's log is held, and that is what message 48 says.
  {
    UpgradeLog second;
    StartupSettings s2;
    surface.messageAnswers = {MbResult::No};
    EXPECT_FALSE(OpenUpgradeLog(second, surface, s2, nowhere, state));
    ASSERT_EQ(surface.messageBoxes.size(), 1u);
    EXPECT_EQ(surface.messageBoxes[0].text, *LoadString(48));
  }
  CloseUpgradeLog(log, surface);
  EXPECT_EQ(ReadFile(state).rfind("December 06, 2026 - 05:34:57\tStart Logging.", 0), 0u);
  // The fallback does not create the missing working-directory folders.
  EXPECT_FALSE(fs::exists(nowhere));

  // Held in the working directory: message 48 at once, the state folder
  // is not tried.
  UpgradeLog first;
  StartupSettings s3;
  ASSERT_TRUE(OpenUpgradeLog(first, surface, s3, path_, state));
  const std::string other = (dir_ / "other-state" / "log.txt").string();
  UpgradeLog held;
  StartupSettings s4;
  surface.messageBoxes.clear();
  surface.messageAnswers = {MbResult::No};
  EXPECT_FALSE(OpenUpgradeLog(held, surface, s4, path_, other));
  EXPECT_EQ(surface.messageBoxes.size(), 1u);
  // other was never created, which shows that a log held in the working directory stops the
  // fallback from being tried.
  EXPECT_FALSE(fs::exists(other));
  CloseUpgradeLog(first, surface);
}

TEST_F(UpgradeLogTest, NoPlaceForTheLogAsksMessage48) {
  MemorySurface surface{WizardTemplate()};
  UpgradeLog log;
  StartupSettings s;
  surface.messageAnswers = {MbResult::No};
  // The state folder cannot be made: a file is in the way.
  std::ofstream(dir_ / "blocked") << "x";
  EXPECT_FALSE(OpenUpgradeLog(log, surface, s, (dir_ / "missing" / "log.txt").string(),
                              (dir_ / "blocked" / "qen-upgrade" / "log.txt").string()));
  ASSERT_EQ(surface.messageBoxes.size(), 1u);
  EXPECT_EQ(surface.messageBoxes[0].text, *LoadString(str::kLogInUse));
}

TEST(StateLogPath, FollowsXdgStateHomeThenHome) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied into strings because setenv and unsetenv may invalidate the pointers
  // that getenv returned.
  const std::string keepState = savedState ? savedState : "";
  const std::string keepHome = savedHome ? savedHome : "";
  // An empty or relative XDG_STATE_HOME falls back to HOME/.local/state, and with both variables
  // unset the path is empty.
  const struct {
    const char* state;  // null: not set
    const char* home;
    const char* expected;
  } rows[] = {
      {"/var/tmp/st", "/home/ann", "/var/tmp/st/qen-upgrade/log.txt"},
      {nullptr, "/home/ann", "/home/ann/.local/state/qen-upgrade/log.txt"},
      {"", "/home/ann", "/home/ann/.local/state/qen-upgrade/log.txt"},
      {"relative/st", "/home/ann", "/home/ann/.local/state/qen-upgrade/log.txt"},
      {nullptr, nullptr, ""},
  };
  for (const auto& row : rows) {
    if (row.state)
      setenv("XDG_STATE_HOME", row.state, 1);
    else
      unsetenv("XDG_STATE_HOME");
    if (row.home)
      setenv("HOME", row.home, 1);
    else
      unsetenv("HOME");
    // The streamed value names the failing row, because most rows share the same expected path.
    EXPECT_EQ(StateLogPath(), row.expected) << (row.state ? row.state : "(unset)");
  }
  if (savedState)
    setenv("XDG_STATE_HOME", keepState.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  if (savedHome)
    setenv("HOME", keepHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(UpgradeLogWrite, FailedWriteIsReportedAndTheNextLineTriedAgain) {
  // Every write to /dev/full fails with "no space left".
  UpgradeLog log;
  // Opening /dev/full succeeds; only the writes fail.
  ASSERT_TRUE(log.Open("/dev/full"));
  MemorySurface surface{WizardTemplate()};
  StatusLog status(surface, ctl::kStatusPane, &log, true);
  status.LogMessage("first\n");
  status.LogMessage("second\n");
  // A failed write does not turn logging off, so every later message is written again and reported
  // again.
  ASSERT_EQ(surface.messageBoxes.size(), 2u);  // tried again, reported again
  EXPECT_NE(surface.messageBoxes[0].text.find("/dev/full"), std::string::npos);
  EXPECT_NE(surface.messageBoxes[0].text.find("No space left"), std::string::npos);
  EXPECT_TRUE(status.LoggingEnabled());
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "first\n\r\nsecond\n");  // the pane still gets both
}

}  // namespace
}  // namespace qen

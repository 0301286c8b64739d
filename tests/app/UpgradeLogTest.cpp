/*
 * Checks the upgrade log file and the messages its opening can raise: the English timestamp
 * format, two runs appended with start and end banners and CR LF line ends, a second instance
 * finding the log in use, a folder that cannot be written, and writes that fail. Each fixture test
 * gets its own temporary folder, and TZ is set to UTC so fixed clock values give the expected
 * text. Run takes one program run in a fixed order: open the log, feed lines through a StatusLog,
 * then close it.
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

// Reads in binary mode so CR LF pairs reach the comparison unchanged.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class UpgradeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent test processes, and tests in one process, from
    // sharing a log; remove_all first clears a folder a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("qen-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "log.txt").string();
    // tzset rereads TZ, so any conversion through the C library's local time follows UTC and
    // matches the expected strings.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Two runs of the program, each with a fixed clock.
  void Run(UpgradeLog& log, MemorySurface& surface, std::time_t when,
           const std::vector<std::string>& lines) {
    // The lambda captures when by value, so every line of one run, banners included, carries the
    // same timestamp.
    log.now = [when] { return when; };
    StartupSettings settings;
    // ASSERT_TRUE in a void helper returns from Run only; the test goes on and then fails on the
    // file's contents.
    ASSERT_TRUE(OpenUpgradeLog(log, surface, settings, path_));
    StatusLog status(surface, ctl::kStatusPane, &log, true);
    for (const auto& l : lines) status.LogMessage(l);
    // Closing writes the end banner and the blank line that separates runs in the expected text.
    CloseUpgradeLog(log, surface);
  }

  fs::path dir_;
  std::string path_;
};

// 2026-12-06 05:34:57 UTC and 2027-01-31 23:59:59 UTC
constexpr std::time_t kFirst = 1796535297;
constexpr std::time_t kSecond = 1801439999;

TEST_F(UpgradeLogTest, TimestampIsEnglishWithTwoDigitDay) {
  EXPECT_EQ(UpgradeLog::Timestamp(kFirst), "December 06, 2026 - 05:34:57");
  EXPECT_EQ(UpgradeLog::Timestamp(kSecond), "January 31, 2027 - 23:59:59");
}

TEST_F(UpgradeLogTest, TwoRunsAppendWithBannersAndCrLf) {
  MemorySurface surface{WizardTemplate()};
  {
    UpgradeLog log;
    // "two\nlines\n" is one message, so it gets one timestamp; its inner newline becomes CR LF
    // without a second prefix.
    Run(log, surface, kFirst, {"Scanning for units on com ports.\n", "two\nlines\n"});
  }
  {
    // A new UpgradeLog on the same path appends, so the first run's text stays ahead of the
    // second.
    UpgradeLog log;
    Run(log, surface, kSecond, {"Attempting synchronization...\n"});
  }
  const std::string a = "December 06, 2026 - 05:34:57";
  const std::string b = "January 31, 2027 - 23:59:59";
  const std::string name = "\"Upgrade to v2.12/v2.13/v2.13V/v2.14\"";
  const std::string expected = a + "\tStart Logging. Program name: " + name + "\r\n" +  //
                               a + "\tScanning for units on com ports.\r\n" +           //
                               a + "\ttwo\r\nlines\r\n" +  // one timestamp per message
                               a + "\tEnd Logging. Program name: " + name +
                               "\r\n\r\n" +  // blank line between runs
                               b + "\tStart Logging. Program name: " + name + "\r\n" +  //
                               b + "\tAttempting synchronization...\r\n" +              //
                               b + "\tEnd Logging. Program name: " + name + "\r\n\r\n";
  EXPECT_EQ(ReadFile(path_), expected);
  // Neither open raised a message box, since the log was free and the folder writable.
  EXPECT_TRUE(surface.messageBoxes.empty());
}

TEST_F(UpgradeLogTest, SecondInstanceIsAskedAndLeavesTheFirstLogAlone) {
  MemorySurface surface{WizardTemplate()};
  UpgradeLog first;
  first.now = [] { return kFirst; };
  StartupSettings s1;
  ASSERT_TRUE(OpenUpgradeLog(first, surface, s1, path_));
  // Snapshot taken while the first instance holds the log, after its start banner.
  const std::string before = ReadFile(path_);

  // No: the second instance ends.
  {
    UpgradeLog second;
    StartupSettings s2;
    // messageAnswers queues the answer the next message box receives.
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
    // The Yes answer sets runUnlogged, and FlagsByte carries it as the kUnlogged bit.
    EXPECT_EQ(s2.FlagsByte() & flags::kUnlogged, flags::kUnlogged);
    // No log and logging off, yet the pane still receives the text.
    StatusLog status(surface, ctl::kStatusPane, nullptr, false);
    status.LogMessage("unlogged line\n");
    EXPECT_EQ(surface.Text(ctl::kStatusPane), "unlogged line\n");
    CloseUpgradeLog(second, surface);  // writes no banner
  }
  EXPECT_EQ(ReadFile(path_), before);
  CloseUpgradeLog(first, surface);
  // Closing the first instance writes its end banner, so the file changes only now.
  EXPECT_NE(ReadFile(path_), before);
}

TEST_F(UpgradeLogTest, UnwritableFolderAsksMessage48) {
  MemorySurface surface{WizardTemplate()};
  UpgradeLog log;
  StartupSettings s;
  surface.messageAnswers = {MbResult::No};
  // The parent folder does not exist, so the open fails and the same in-use question is asked; No
  // ends the program.
  EXPECT_FALSE(OpenUpgradeLog(log, surface, s, (dir_ / "missing" / "log.txt").string()));
  ASSERT_EQ(surface.messageBoxes.size(), 1u);
  EXPECT_EQ(surface.messageBoxes[0].text, *LoadString(str::kLogInUse));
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
  // Two boxes show that a failed write neither turns logging off nor stops the next line from
  // being tried.
  ASSERT_EQ(surface.messageBoxes.size(), 2u);  // tried again, reported again
  EXPECT_NE(surface.messageBoxes[0].text.find("/dev/full"), std::string::npos);
  EXPECT_NE(surface.messageBoxes[0].text.find("No space left"), std::string::npos);
  EXPECT_TRUE(status.LoggingEnabled());
  // The pane joins the two messages with CR LF even though every write to the file failed.
  EXPECT_EQ(surface.Text(ctl::kStatusPane), "first\n\r\nsecond\n");  // the pane still gets both
}

}  // namespace
}  // namespace qen

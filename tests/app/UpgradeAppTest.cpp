// The modal run from start to end: the application builds the window with
// the command line's settings and the log, runs it, and writes the closing
// banner; an exception from the run is shown and ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/UpgradeApp.h"
#include "tests/support/WizardRig.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

// Builds the real window logic on an in-memory surface and "runs" it: the
// window comes up, time passes, and the user leaves with Exit and Yes.
class MemoryRunner : public DialogRunner {
 public:
  // The application's own message boxes land here, apart from the rig's surface: the
  // second-instance question and the box that shows an exception.
  DialogSurface& Boxes() override { return boxes; }
  // Hands the settings to the dialog before OnInitDialog, so the start page already sees them.
  // Then it moves the clock on, leaves with Exit and Yes, and answers the dialog's own result.
  int RunDialog(const DialogSettings& settings) override {
    ++runs;
    seen = settings;
    UpgradeDialog& dialog = rig.Make(settings.flags);
    dialog.SetForcedPort(settings.forcedPort);
    dialog.SetPortNames(settings.portNames);
    dialog.SetUpgradeLog(settings.log);
    dialog.OnInitDialog();
    rig.clock.AdvanceTo(1'000'000);
    // Thrown after the dialog is up and the log is open, so the log holds "Start Logging" but no
    // closing banner.
    if (throwDuringRun) throw std::runtime_error("The window could not be built.");
    // The Yes answers the question that OnCancel asks; without it the dialog would not end.
    rig.surface.messageAnswers = {MbResult::Yes};
    dialog.OnCancel();
    EXPECT_TRUE(dialog.IsEnded());
    // Copied out while the dialog is at hand, so a test can check what the dialog made of the
    // settings, such as 3 from --com3 or logging off when unlogged.
    forcedPort = dialog.Session().forcedPort;
    loggingEnabled = dialog.Status().LoggingEnabled();
    return dialog.Result();
  }

  MemorySurface boxes{WizardTemplate()};
  test::WizardRig rig;
  DialogSettings seen;
  int runs = 0;
  int forcedPort = 0;
  bool loggingEnabled = false;
  bool throwDuringRun = false;
};

class UpgradeAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named with the process id and the test's name, so separate test runs and
    // separate tests never share a log.
    dir_ = fs::temp_directory_path() /
           ("qen-app-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes leftovers of an earlier run that was cut short, so the log starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "log.txt").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string LogText() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(UpgradeAppTest, RunsTheWindowWithTheSettingsAndLogsBetweenTheBanners) {
  UpgradeApp app("--STATUS --com3 --port=/dev/ttyUSB0");
  app.logPath = path_;
  MemoryRunner runner;
  // InitInstance answers false after each modal run here; the outcome is carried by ExitCode.
  EXPECT_FALSE(app.InitInstance(runner));
  EXPECT_EQ(app.ExitCode(), 0);
  EXPECT_EQ(runner.runs, 1);
  // --STATUS alone gives 0x01 whatever its case; --com3 travels as forcedPort, not in the flags.
  EXPECT_EQ(runner.seen.flags, 0x01);
  EXPECT_EQ(runner.forcedPort, 3);
  EXPECT_EQ(runner.seen.portNames, std::vector<std::string>{"/dev/ttyUSB0"});
  EXPECT_EQ(runner.seen.log, &app.Log());
  EXPECT_FALSE(runner.seen.shortRecords);
  EXPECT_TRUE(runner.loggingEnabled);
  // The log is closed once the run is over, so the file read below is complete.
  EXPECT_FALSE(app.Log().IsOpen());

  const std::string log = LogText();
  const size_t open =
      log.find("\tStart Logging. Program name: \"Upgrade to v2.12/v2.13/v2.13V/v2.14\"\r\n");
  const size_t wait = log.find("\tRequested Time = 500\tActual Time = 500\r\n");
  const size_t close =
      log.find("\tEnd Logging. Program name: \"Upgrade to v2.12/v2.13/v2.13V/v2.14\"\r\n\r\n");
  ASSERT_NE(open, std::string::npos) << log;
  ASSERT_NE(wait, std::string::npos) << log;
  ASSERT_NE(close, std::string::npos) << log;
  EXPECT_LT(open, wait);
  EXPECT_LT(wait, close);
  // The closing banner and its blank line are the very last bytes in the file.
  EXPECT_EQ(
      close + std::string(
                  "\tEnd Logging. Program name: \"Upgrade to v2.12/v2.13/v2.13V/v2.14\"\r\n\r\n")
                  .size(),
      log.size());
}

TEST_F(UpgradeAppTest, ShortRecordsReachTheWindow) {
  UpgradeApp app("--Short-Records");
  app.logPath = path_;
  MemoryRunner runner;
  EXPECT_FALSE(app.InitInstance(runner));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_TRUE(runner.seen.shortRecords);
  EXPECT_EQ(runner.seen.flags, 0x00);
}

// Backups go beside the journals unless --no-backup leaves them out.
TEST_F(UpgradeAppTest, NoBackupReachesTheWindow) {
  for (const bool off : {false, true}) {
    UpgradeApp app(off ? "--status --NO-BACKUP" : "--status");
    app.logPath = path_;
    app.journalFolder = "state-folder";
    MemoryRunner runner;
    EXPECT_FALSE(app.InitInstance(runner));
    EXPECT_EQ(runner.seen.backupFolder, off ? "" : "state-folder");
    EXPECT_EQ(runner.seen.journalFolder, "state-folder");
  }
}

TEST_F(UpgradeAppTest, SecondInstanceRunsUnloggedOnYesAndNotAtAllOnNo) {
  UpgradeLog holder;
  // The log is held open for the whole test, so each app finds it taken and asks whether to run
  // unlogged.
  ASSERT_TRUE(holder.Open(path_));
  {
    UpgradeApp app("--godmode");
    app.logPath = path_;
    MemoryRunner runner;
    // No stops the program before any run, and that question is the only box shown.
    runner.boxes.messageAnswers = {MbResult::No};
    app.InitInstance(runner);
    EXPECT_EQ(runner.runs, 0);
    EXPECT_EQ(runner.boxes.messageBoxes.size(), 1u);
  }
  {
    UpgradeApp app("--godmode");
    app.logPath = path_;
    MemoryRunner runner;
    runner.boxes.messageAnswers = {MbResult::Yes};
    app.InitInstance(runner);
    EXPECT_EQ(runner.runs, 1);
    // 0x83 is god mode's 0x81 with the unlogged bit added; no log is handed to the window.
    EXPECT_EQ(runner.seen.flags, 0x83);
    EXPECT_EQ(runner.seen.log, nullptr);
    EXPECT_FALSE(runner.loggingEnabled);
  }
  holder.Close();
  // Neither app wrote to the held log, so the file is still empty.
  EXPECT_EQ(LogText(), "");
}

TEST_F(UpgradeAppTest, AnExceptionFromTheRunIsShownAndEndsTheProgram) {
  UpgradeApp app("");
  app.logPath = path_;
  MemoryRunner runner;
  runner.throwDuringRun = true;
  EXPECT_FALSE(app.InitInstance(runner));
  EXPECT_EQ(app.ExitCode(), 1);
  ASSERT_EQ(runner.boxes.messageBoxes.size(), 1u);
  EXPECT_EQ(runner.boxes.messageBoxes[0].text, "The window could not be built.");
  EXPECT_EQ(runner.boxes.messageBoxes[0].icon, MbIcon::Stop);
  // The exception's message is shown in a stop box captioned with the application's name.
  EXPECT_EQ(runner.boxes.messageBoxes[0].caption, kAppName);
  // The run was cut short: no closing banner.
  EXPECT_EQ(LogText().find("End Logging"), std::string::npos);
  EXPECT_NE(LogText().find("Start Logging"), std::string::npos);
}

TEST(UpgradeAppConsole, HelpAndVersionAnswerOnStandardOutput) {
  UpgradeApp help("--help");
  EXPECT_TRUE(help.AnswersOnConsole());
  std::ostringstream out;
  help.PrintConsoleAnswer(out, "2.14.0");
  // An rfind at position 0 tests for a prefix: the help text must begin with the usage line.
  EXPECT_EQ(out.str().rfind("Usage: qen-upgrade", 0), 0u);
  for (const char* option : {"--godmode", "--status", "--com<N>", "--port=NAME", "--version"}) {
    EXPECT_NE(out.str().find(option), std::string::npos) << option;
  }

  UpgradeApp version("--VERSION");
  EXPECT_TRUE(version.AnswersOnConsole());
  std::ostringstream v;
  version.PrintConsoleAnswer(v, "2.14.0");
  EXPECT_EQ(v.str(), "qen-upgrade 2.14.0 (Upgrade to v2.12/v2.13/v2.13V/v2.14)\n");

  // Options that open the window give no console answer.
  EXPECT_FALSE(UpgradeApp("--status --com2").AnswersOnConsole());
}

}  // namespace
}  // namespace qen

// What every front end gets from the runner: the dialog built with the
// start-up settings on the front end's window, how the run went as the
// exit status, the first failure of a run thrown once the loop is left,
// and the trace the command line asks for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "app/UpgradeApp.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/PollScheduler.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardFlags.h"
#include "wizard/WizardRunner.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

// A front end with only what a toolkit adds: a clock (whose time never
// passes here: nothing waits), a window in memory, and a "loop" that is
// whatever the test does while it is up.
class MemoryFront : public WizardRunner {
 public:
  DialogSurface& Boxes() override { return boxes; }
  using WizardRunner::Fail;

  std::function<int(UpgradeDialog&, MemorySurface&)> whileUp;
  int opened = 0;

 private:
  class MemoryWindow : public Window {
   public:
    explicit MemoryWindow(MemoryFront& front) : front_(front) {}
    DialogSurface& Surface() override { return surface_; }
    int Run(UpgradeDialog& dialog) override {
      dialog.OnInitDialog();
      return front_.whileUp(dialog, surface_);
    }

   private:
    MemoryFront& front_;
    MemorySurface surface_{WizardTemplate()};
  };

  SystemSerialClock& LoopClock() override { return clock_; }
  Scheduler& LoopScheduler() override { return scheduler_; }
  std::unique_ptr<Window> OpenWindow() override {
    ++opened;
    return std::make_unique<MemoryWindow>(*this);
  }

  MemorySurface boxes{std::vector<int>{}};
  PollClock clock_;
  PollScheduler scheduler_{clock_};
};

class WizardRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qen-runner-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(WizardRunnerTest, BuildsTheDialogWithTheSettingsAndReadsHowTheRunWent) {
  UpgradeLog log;
  ASSERT_TRUE(log.Open((dir_ / "log.txt").string()));
  DialogSettings settings;
  settings.flags = flags::kStatus;
  settings.forcedPort = 3;
  settings.portNames = {"/dev/qen-runner-a", "/dev/qen-runner-b"};
  settings.log = &log;
  settings.shortRecords = true;

  const struct {
    RunOutcome outcome;
    int status;
  } cases[] = {{RunOutcome::Unfinished, 1}, {RunOutcome::Finished, 0}, {RunOutcome::Cancelled, 2}};
  MemoryFront front;
  for (const auto& c : cases) {
    SCOPED_TRACE(front.opened);
    front.whileUp = [&](UpgradeDialog& dialog, MemorySurface& surface) {
      EXPECT_TRUE(dialog.StatusDisplay());
      EXPECT_EQ(dialog.Session().forcedPort, 3);
      EXPECT_EQ(dialog.Session().portNames, settings.portNames);
      EXPECT_TRUE(dialog.LoggingEnabled());
      EXPECT_TRUE(dialog.Context().shortRecords);
      // The pane's first line says where the log is.
      EXPECT_EQ(surface.Text(ctl::kStatusPane).rfind("Upgrade log: " + log.FullPath(), 0), 0u)
          << surface.Text(ctl::kStatusPane);
      // How the run went is read when the window has closed, not before.
      dialog.Session().outcome = c.outcome;
      dialog.EndDialog(7);
      return dialog.Result();
    };
    EXPECT_EQ(front.RunDialog(settings), 7);
    EXPECT_EQ(front.ExitStatus(), c.status);
  }
  EXPECT_EQ(front.opened, 3);
}

TEST_F(WizardRunnerTest, TheFirstFailureKeptDuringARunIsThrownOnceTheLoopIsLeft) {
  MemoryFront front;
  bool stopped = false;
  front.whileUp = [&](UpgradeDialog& dialog, MemorySurface&) {
    front.Fail(std::make_exception_ptr(std::runtime_error("the port vanished")));
    front.Fail(std::make_exception_ptr(std::runtime_error("a later failure")));
    // Whatever runs stops at its next check.
    stopped = dialog.Context().cancel;
    return 0;
  };
  DialogSettings settings;
  settings.flags = flags::kGodMode;  // nothing posted: the window only comes up
  try {
    front.RunDialog(settings);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the port vanished");
  }
  EXPECT_TRUE(stopped);
  // The next run starts without it.
  front.whileUp = [](UpgradeDialog& dialog, MemorySurface&) {
    EXPECT_FALSE(dialog.Context().cancel);
    return 5;
  };
  EXPECT_EQ(front.RunDialog(settings), 5);
}

TEST_F(WizardRunnerTest, TheAppStartsTheTraceBeforeTheWindowAndEndsWhenItCannot) {
  const struct {
    std::string trace;
    bool writable;
  } cases[] = {{(dir_ / "trace.txt").string(), true},
               {(dir_ / "no-such-folder" / "trace.txt").string(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    UpgradeApp app("--console --godmode --trace=" + c.trace);
    std::ostringstream errors;
    app.diagnostics = &errors;
    const fs::path logPath = dir_ / (c.writable ? "traced.txt" : "untraced.txt");
    app.logPath = logPath.string();
    MemoryFront front;
    front.whileUp = [](UpgradeDialog& dialog, MemorySurface&) {
      dialog.Session().outcome = RunOutcome::Cancelled;
      dialog.EndDialog(0);
      return 0;
    };
    const int status = app.Run(front);
    if (c.writable) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(front.opened, 1);
      EXPECT_TRUE(fs::exists(c.trace));
      EXPECT_EQ(errors.str(), "");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(front.opened, 0);  // nothing started, nothing logged
      EXPECT_FALSE(fs::exists(logPath));
      EXPECT_EQ(errors.str(), "qen-upgrade: cannot write the trace file " + c.trace + "\n");
    }
  }
}

}  // namespace
}  // namespace qen

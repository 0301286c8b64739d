// What a script learns from the program: --help documents the terminal
// front end, the trace and the exit status, and an exception that ends the
// run is status 1 whatever the front end saw before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/UpgradeApp.h"
#include "platform/MemorySurface.h"
#include "platform/PortAdvice.h"

namespace qen {
namespace {

TEST(ExitStatus, HelpDocumentsTheConsoleTheTraceAndTheStatus) {
  std::ostringstream out;
  UpgradeApp("--help").PrintConsoleAnswer(out, "2.14.0");
  // The folder the log falls back to, as each system names it.
#ifdef _WIN32
  const char* stateFolder = "(%LOCALAPPDATA%\\qen-upgrade\\log.txt).";
#else
  const char* stateFolder = "($XDG_STATE_HOME/qen-upgrade/log.txt, by default ~/.local/state/";
#endif
  for (const char* text :
       {"--console", "--trace=FILE", "Exit status: 0", "log.txt in the working directory",
        stateFolder, "\"Programming complete.\"", "2 when it was cancelled, 1 otherwise"}) {
    EXPECT_NE(out.str().find(text), std::string::npos) << text;
  }
}

// A front end whose run ends normally or with an exception.
class Runner : public DialogRunner {
 public:
  explicit Runner(bool fail) : fail_(fail), boxes_(std::vector<int>{}) {}
  DialogSurface& Boxes() override { return boxes_; }
  int RunDialog(const DialogSettings&) override {
    if (fail_) throw std::runtime_error("the port vanished");
    return 2;
  }

 private:
  bool fail_;
  MemorySurface boxes_;
};

TEST(ExitStatus, TheFrontEndsStatusUnlessAnExceptionEndedTheRun) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qen-exit-status-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "exception" : "normal run");
    UpgradeApp app("");
    app.logPath = (dir / (fail ? "fail.txt" : "ok.txt")).string();
    Runner runner(fail);
    app.InitInstance(runner);
    for (const int seen : {0, 1, 2}) EXPECT_EQ(app.ExitStatus(seen), fail ? 1 : seen);
  }
  std::filesystem::remove_all(dir);
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the command line held that the program did not understand is said
// on standard error before the window opens and again in the log; the run
// goes on. A missing value ends the program at once, with status 1 and
// nothing logged.
TEST(ExitStatus, CommandLineProblemsOnStandardErrorAndInTheLog) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qen-cmdline-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    UpgradeApp app("--bogus --console --port=/dev/qen-no-such-port");
    std::ostringstream errors;
    app.diagnostics = &errors;
    app.logPath = (dir / "log.txt").string();
    EXPECT_FALSE(app.AnswersOnConsole());
    Runner runner(false);
    app.InitInstance(runner);
    // The reason is in the system's own words, but for a missing port on
    // Windows.
    int err = 0;
    ASSERT_FALSE(PortPresent("/dev/qen-no-such-port", err));
    ASSERT_EQ(OpenErrorFromSystem(err), OpenError::NotFound);
    const std::string reason = OpenFailureReason(OpenError::NotFound, err);
#ifndef _WIN32
    EXPECT_EQ(reason, "No such file or directory");
#else
    // Not the system's "file not found": a port was named, not a file.
    EXPECT_EQ(reason, "no such port");
#endif
    EXPECT_EQ(errors.str(),
              "qen-upgrade: unknown option --bogus, ignored.\n"
              "qen-upgrade --help lists the options.\n"
              "qen-upgrade: --port=/dev/qen-no-such-port: " +
                  reason + "; the search cannot find a unit there.\n");
    const std::string log = ReadAll(dir / "log.txt");
    EXPECT_NE(log.find("\tCommand line: unknown option --bogus, ignored. qen-upgrade --help lists "
                       "the options.\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\tCommand line: --port=/dev/qen-no-such-port: " + reason),
              std::string::npos)
        << log;
  }
  {
    UpgradeApp app("--console --trace --bogus");
    std::ostringstream out, err;
    app.diagnostics = &err;
    ASSERT_TRUE(app.AnswersOnConsole());
    app.PrintConsoleAnswer(out, "2.14.0");
    EXPECT_EQ(app.ConsoleAnswerStatus(), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "qen-upgrade: --trace: no file named; give it as --trace=FILE.\n"
              "qen-upgrade: unknown option --bogus, ignored.\n"
              "qen-upgrade --help lists the options.\n");
  }
  // --help wins over a problem: it is what the user asked for.
  UpgradeApp help("--trace --help");
  EXPECT_EQ(help.ConsoleAnswerStatus(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qen

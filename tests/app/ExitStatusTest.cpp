// What a script learns from the program: --help documents the terminal
// front end, the trace and the exit status, and an exception that ends the
// run is status 1 whatever the front end saw before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "app/UpgradeApp.h"
#include "platform/MemorySurface.h"

namespace qen {
namespace {

TEST(ExitStatus, HelpDocumentsTheConsoleTheTraceAndTheStatus) {
  std::ostringstream out;
  UpgradeApp("--help").PrintConsoleAnswer(out, "2.14.0");
  for (const char* text : {"--console", "--trace=FILE", "Exit status: 0",
                           "\"Programming complete.\"", "2 when it was cancelled, 1 otherwise"}) {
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

}  // namespace
}  // namespace qen

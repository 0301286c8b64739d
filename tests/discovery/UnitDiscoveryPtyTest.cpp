// Discovery with the real serial backend in real time, against simulated
// receivers served on pseudo-terminals by the qen-unit-sim program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/ModelSelection.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/PosixSerial.h"
#include "serial/UnitDiscovery.h"

extern char** environ;

namespace qen {
namespace {

class Recorder : public Reporter {
 public:
  void LogMessage(const std::string& text) override { log.push_back(text); }
  void ShowStatus(const std::string&) override {}
  std::vector<std::string> log;
};

// One qen-unit-sim process: started with a pipe on its standard input and
// output, asked to quit (and reaped) when the test is done with it.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& options) {
    const char* bin = std::getenv("QEN_BINARY_DIR");
    if (bin == nullptr) return;
    const std::string program = std::string(bin) + "/sim/qen-unit-sim";
    if (::access(program.c_str(), X_OK) != 0) return;
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {program};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = ::fdopen(out[0], "r");
    if (rc != 0) {
      pid_ = -1;
      return;
    }
    // The first line is the path of the terminal's slave side.
    char line[512];
    if (stdout_ && std::fgets(line, sizeof line, stdout_)) {
      path_ = line;
      while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r')) path_.pop_back();
    }
  }
  ~SimProcess() {
    if (stdin_ >= 0) {
      const char quit[] = "quit\n";
      (void)!::write(stdin_, quit, sizeof quit - 1);
      ::close(stdin_);
    }
    if (pid_ > 0) {
      int status = 0;
      // Give it a moment to quit on its own; then end it by its own id.
      for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (stdout_) std::fclose(stdout_);
  }
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::FILE* stdout_ = nullptr;
  std::string path_;
};

TEST(UnitDiscoveryPty, FindsTheUnitOnAPseudoTerminal) {
  ASSERT_NE(std::getenv("QEN_BINARY_DIR"), nullptr) << "run through ctest";
  SimProcess unknown({"--model=K999"});
  SimProcess unit({"--model=K420", "--model-code=06", "--pace"});
  ASSERT_FALSE(unknown.Path().empty()) << "qen-unit-sim did not start";
  ASSERT_FALSE(unit.Path().empty()) << "qen-unit-sim did not start";

  PollClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  MemorySurface surface;
  Recorder report;
  OperationContext ctx(port, clock, report, surface);
  ModelSelection selection;
  // Port 1 does not exist, port 2 reports a model we do not support.
  const std::string missing = "/dev/null-qen-no-such-port";
  UnitDiscovery discovery(ctx, {missing, unknown.Path(), unit.Path()},
                          [&](const std::string& name) { return selection.SelectModel(name); });

  EXPECT_TRUE(discovery.FindUnit());
  EXPECT_EQ(discovery.modelName, "K420");
  EXPECT_EQ(discovery.portName, unit.Path());
  EXPECT_TRUE(port.IsOpen());
  ASSERT_NE(selection.Current(), nullptr);
  EXPECT_STREQ(selection.Current()->name, "K420");
  auto logged = [&](const std::string& line) {
    return std::find(report.log.begin(), report.log.end(), line) != report.log.end();
  };
  EXPECT_TRUE(logged("Unable to initialize " + missing + "\n"));
  EXPECT_TRUE(logged("Successfully initialized " + unknown.Path() + "\n"));
  EXPECT_TRUE(logged("Found unit K420 on " + unit.Path() + ".\n"));
  EXPECT_FALSE(logged("Found unit K999 on " + unknown.Path() + ".\n"));
  port.Close();
}

}  // namespace
}  // namespace qen

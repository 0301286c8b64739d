// The qen-unit-sim program as a child process: the simulated receiver on a
// pseudo-terminal in real time. The first line it prints is the terminal's
// slave side, which the test opens as its serial port; "quit" on its
// standard input saves its state file and ends it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/UnitModel.h"

namespace qen::test {

class UnitSimProcess {
 public:
  // program: the path of qen-unit-sim; args: its options.
  UnitSimProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ > 0) slave_ = ReadLine(10000);
  }

  ~UnitSimProcess() { Quit(); }
  UnitSimProcess(const UnitSimProcess&) = delete;
  UnitSimProcess& operator=(const UnitSimProcess&) = delete;

  // Empty when the program did not start.
  const std::string& Slave() const { return slave_; }

  // Asks the program to save its state and end, and waits up to 10 s for
  // it; after that it is killed. True when it ended by itself with status 0.
  bool Quit() {
    if (pid_ <= 0) return exitedCleanly_;
    static const char kQuit[] = "quit\n";
    [[maybe_unused]] const ssize_t n = ::write(toChild_, kQuit, sizeof kQuit - 1);
    ::close(toChild_);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        break;
      }
      const timespec tenMs{0, 10'000'000};
      ::nanosleep(&tenMs, nullptr);
      if (i == 999) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    ::close(fromChild_);
    pid_ = -1;
    return exitedCleanly_;
  }

 private:
  std::string ReadLine(int timeoutMs) {
    std::string line;
    for (;;) {
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) != 1) return {};
      char c = 0;
      if (::read(fromChild_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string slave_;
  bool exitedCleanly_ = false;
};

// Reads a state file that qen-unit-sim saved, into a model that is never
// powered, so its flashes and boot statuses can be looked at.
class SavedUnit {
 public:
  explicit SavedUnit(sim::UnitOptions options) : model_(link_, Unpowered(std::move(options))) {}
  bool Load(const std::string& path, std::string& error) { return model_.LoadState(path, error); }
  const sim::UnitModel& Unit() const { return model_; }

 private:
  struct NoLink : sim::UnitLink {
    uint64_t NowUs() override { return 0; }
    void SetBaud(uint32_t) override {}
    void Send(const uint8_t*, size_t) override {}
    TimerId After(uint64_t, std::function<void()>) override { return 0; }
    void Cancel(TimerId) override {}
    void SetConnected(bool) override {}
  };
  static sim::UnitOptions Unpowered(sim::UnitOptions o) {
    o.poweredOn = false;
    return o;
  }
  NoLink link_;
  sim::UnitModel model_;
};

// Where ctest's build puts the program; empty when not run under ctest.
inline std::string UnitSimProgram() {
  const char* dir = std::getenv("QEN_BINARY_DIR");
  return dir ? std::string(dir) + "/sim/qen-unit-sim" : std::string();
}

}  // namespace qen::test

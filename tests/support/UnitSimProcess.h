// The qen-unit-sim program as a child process: the simulated receiver on a
// pseudo-terminal in real time. The first line it prints is the terminal's
// slave side, which a test opens as its serial port; commands go to its
// standard input, each reply ends with the program's end-of-reply line, and
// "quit" saves its state file and ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qen::test {

// Where ctest's build puts the program; empty when not run under ctest.
std::string UnitSimProgram();

class UnitSimProcess {
 public:
  UnitSimProcess() = default;
  // Starts the program at once (program empty: UnitSimProgram()).
  explicit UnitSimProcess(const std::vector<std::string>& args, const std::string& program = {}) {
    Start(args, program);
  }
  ~UnitSimProcess() { Quit(); }
  UnitSimProcess(const UnitSimProcess&) = delete;
  UnitSimProcess& operator=(const UnitSimProcess&) = delete;

  // True when the program started and printed its terminal's path.
  bool Start(const std::vector<std::string>& args, const std::string& program = {});
  // The terminal's slave side; empty when the program did not start.
  const std::string& Slave() const { return slave_; }

  // Sends one command line to its standard input.
  bool Command(const std::string& line);
  // The reply to the next command not yet read: what it printed up to the
  // end-of-reply line, without that line. limitMs only guards against a
  // program that hangs: should the line not come by then, or the program
  // end first, the reply is what came and a last line saying so.
  std::string Output(int limitMs = kReplyLimitMs);
  // Sends one command line and returns its reply.
  std::string Ask(const std::string& line, int limitMs = kReplyLimitMs);
  // Longer than any "wait" the tests ask for (its default is 10 s).
  static constexpr int kReplyLimitMs = 30'000;
  // Waits (up to 10 s) for it to end by itself; its exit status, or -1.
  int Wait();
  // Asks it to save its state and end, and waits up to 10 s for it; after
  // that it is killed. True when it ended by itself with status 0.
  bool Quit();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  // Reads what the program has printed into received_; false once the
  // deadline has passed or its output has ended.
  bool Receive(std::chrono::steady_clock::time_point deadline);

  std::string slave_;
  std::string received_;  // printed, not yet returned
  int status_ = -1;
};

}  // namespace qen::test

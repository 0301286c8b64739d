#include "tests/support/UnitSimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace qen::test {

std::string UnitSimProgram() {
  const char* dir = std::getenv("QEN_BINARY_DIR");
  return dir ? std::string(dir) + "/sim/qen-unit-sim" : std::string();
}

bool UnitSimProcess::Start(const std::vector<std::string>& args, const std::string& program) {
  const std::string path = program.empty() ? UnitSimProgram() : program;
  if (path.empty() || ::access(path.c_str(), X_OK) != 0 || pid_ > 0) return false;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  // The first line is the path of the terminal's slave side.
  std::string line;
  for (;;) {
    pollfd p{fromChild_, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 10'000) != 1 || ::read(fromChild_, &c, 1) != 1) break;
    if (c == '\n') {
      slave_ = line;
      break;
    }
    line += c;
  }
  return !slave_.empty();
}

bool UnitSimProcess::Command(const std::string& line) {
  if (toChild_ < 0) return false;
  const std::string text = line + "\n";
  return ::write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string UnitSimProcess::Output(int quietMs) {
  std::string all;
  while (fromChild_ >= 0) {
    pollfd p{fromChild_, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) break;
    char buf[512];
    const ssize_t n = ::read(fromChild_, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

int UnitSimProcess::Wait() {
  if (pid_ <= 0) return status_;
  // Its output closes when it ends: wait for that (draining what it says),
  // then reap it. No polling of the process table, no sleeps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = fromChild_ < 0;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fromChild_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[512];
    ended = ::read(fromChild_, buf, sizeof buf) <= 0;
  }
  int status = 0;
  if (!ended) ::kill(pid_, SIGKILL);  // it did not end in time
  ::waitpid(pid_, &status, 0);
  status_ = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return status_;
}

bool UnitSimProcess::Quit() {
  if (pid_ > 0) Command("quit");
  if (toChild_ >= 0) {
    ::close(toChild_);
    toChild_ = -1;
  }
  const int status = Wait();
  if (fromChild_ >= 0) {
    ::close(fromChild_);
    fromChild_ = -1;
  }
  return status == 0;
}

}  // namespace qen::test

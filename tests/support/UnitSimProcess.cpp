/*
 * Runs qen-unit-sim as a child process with pipes on its standard input and output, and talks to
 * it in lines. Start spawns it and reads its first line as the terminal's slave path; Command
 * writes one line, Output collects text up to the reply-end line, and Ask does both. Bytes from
 * the child build up in received_, which Start, Receive and Output share, so text read past one
 * reply stays for the next. Quit sends quit, closes the child's input, waits for its output to
 * close, then reaps it.
 */
#include "tests/support/UnitSimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "sim/SimConsole.h"

extern char** environ;

namespace qen::test {

// Empty when QEN_BINARY_DIR is unset, and Start then fails.
std::string UnitSimProgram() {
  const char* dir = std::getenv("QEN_BINARY_DIR");
  return dir ? std::string(dir) + "/sim/qen-unit-sim" : std::string();
}

bool UnitSimProcess::Start(const std::vector<std::string>& args, const std::string& program) {
  const std::string path = program.empty() ? UnitSimProgram() : program;
  // Refuses a missing or non-executable program, and a second start while a child is running.
  if (path.empty() || ::access(path.c_str(), X_OK) != 0 || pid_ > 0) return false;
  int in[2], out[2];
  // The ends are close-on-exec, so the child keeps only the copies made on its descriptors 0 and
  // 1.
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
  // With the child's ends closed above, reads from fromChild_ see end of file once the child
  // exits, which Wait relies on.
  toChild_ = in[1];
  fromChild_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  // The first line is the path of the terminal's slave side.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t nl;
  // Loops until a newline arrives or Receive gives up, at the latest after ten seconds; text after
  // the newline stays in received_ for Output.
  while ((nl = received_.find('\n')) == std::string::npos && Receive(deadline)) {
  }
  if (nl != std::string::npos) {
    slave_ = received_.substr(0, nl);
    received_.erase(0, nl + 1);
  }
  return !slave_.empty();
}

bool UnitSimProcess::Receive(std::chrono::steady_clock::time_point deadline) {
  if (fromChild_ < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  if (left <= 0) return false;
  pollfd p{fromChild_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(left));
  // An interrupted poll counts as progress, so the loop retries with the time that is left.
  if (ready < 0 && errno == EINTR) return true;  // the caller looks again
  if (ready <= 0) return false;
  char buf[512];
  const ssize_t n = ::read(fromChild_, buf, sizeof buf);
  // Zero bytes means the child closed its output.
  if (n <= 0) return false;
  received_.append(buf, static_cast<size_t>(n));
  return true;
}

bool UnitSimProcess::Command(const std::string& line) {
  if (toChild_ < 0) return false;
  const std::string text = line + "\n";
  return ::write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string UnitSimProcess::Output(int limitMs) {
  const std::string end = std::string(sim::kReplyEnd) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // The end line is the first line, or follows a newline.
    size_t at = received_.compare(0, end.size(), end) == 0 ? 0 : received_.find("\n" + end);
    if (at != std::string::npos) {
      if (received_[at] == '\n') ++at;
      std::string reply = received_.substr(0, at);
      received_.erase(0, at + end.size());
      return reply;
    }
    if (!Receive(deadline)) break;
  }
  // On timeout or closed output, everything received is returned with a note, and received_ is
  // left empty.
  std::string reply;
  reply.swap(received_);
  return reply + "(no end of reply from qen-unit-sim within " + std::to_string(limitMs) +
         " ms or before its output ended)\n";
}

std::string UnitSimProcess::Ask(const std::string& line, int limitMs) {
  if (!Command(line)) return "(qen-unit-sim did not take the command " + line + ")\n";
  return Output(limitMs);
}

int UnitSimProcess::Wait() {
  // Once the child is reaped, later calls return the stored status.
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
    // Draining keeps the child from blocking on a full pipe; a read of zero or an error counts as
    // its end.
    ended = ::read(fromChild_, buf, sizeof buf) <= 0;
  }
  int status = 0;
  // Killing it first keeps waitpid from blocking on a child that is still running.
  if (!ended) ::kill(pid_, SIGKILL);  // it did not end in time
  ::waitpid(pid_, &status, 0);
  // A kill, a signal or any abnormal exit gives -1.
  status_ = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return status_;
}

bool UnitSimProcess::Quit() {
  // Closing its input right after quit also gives the child end of file on standard input.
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
  // True only for exit status 0.
  return status == 0;
}

}  // namespace qen::test

// The console on a POSIX terminal or pipe: descriptors, SIGINT through a
// pipe the clock's wait watches, the width from the terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "console/Console.h"

namespace qen::console {
namespace {

// Ctrl-C reaches the program as a signal; its handler only writes a byte
// into this pipe, whose other end the clock's wait watches.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_oldInt;
struct sigaction g_oldPipe;
struct sigaction g_oldHup;

extern "C" void OnInterrupt(int) {
  const int saved = errno;
  const char byte = 'i';
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// A standard descriptor the program was started without (`<&-`, `>&-`) is
// a number the next open takes: our own signal pipe, the log, the serial
// port. Reading the wizard's commands from one of those, or printing pages
// into the unit's port, must never happen; /dev/null in its place reads as
// the end of input and swallows what is written.
int Guarded(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return fd;
  const int null = ::open("/dev/null", flags | O_CLOEXEC);
  if (null < 0 || null == fd) return fd;
  ::dup2(null, fd);  // dup2 leaves the new descriptor open across exec, as a standard one is
  ::close(null);
  return fd;
}

}  // namespace

Console::Console(int inFd, int outFd)
    : in_(Guarded(inFd, O_RDONLY)),
      out_(Guarded(outFd, O_WRONLY)),
      inTerminal_(::isatty(inFd) == 1),
      outTerminal_(::isatty(outFd) == 1) {
  if (g_signalPipe[0] < 0 && ::pipe(g_signalPipe) == 0) {
    for (int fd : g_signalPipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa = {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &g_oldInt);
  // Output piped into a program that has ended: writes fail with EPIPE,
  // which Write notes, instead of the signal ending the program before the
  // log's closing banner.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_oldPipe);
  // A terminal that hangs up (an SSH session dropped) is the end of the
  // input: a stage that runs finishes, rather than the signal leaving a
  // chip half programmed.
  ::sigaction(SIGHUP, &ignore, &g_oldHup);
}

Console::~Console() {
  Detach();
  EndProgress();
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGPIPE, &g_oldPipe, nullptr);
  ::sigaction(SIGHUP, &g_oldHup, nullptr);
}

int Console::Width() const {
  if (!outTerminal_) return 80;
  winsize ws = {};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 20) return 80;
  return ws.ws_col;
}

void Console::Write(const std::string& bytes) {
  size_t done = 0;
  while (!outputGone_ && done < bytes.size()) {
    const ssize_t n = ::write(out_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EPIPE, a terminal that has gone, a full disk: nobody reads us any
      // more, and the upgrade (and its log) go on without the screen.
      outputGone_ = true;
    }
  }
}

void Console::WatchInterrupts(std::function<void()> onInterrupt) {
  if (g_signalPipe[0] >= 0) clock_->Watch(g_signalPipe[0], std::move(onInterrupt));
}

void Console::UnwatchInterrupts() {
  if (g_signalPipe[0] >= 0) clock_->Unwatch(g_signalPipe[0]);
}

void Console::ReadInput() {
  char buf[4096];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The end of input, or a terminal that has gone (EIO).
  if (n <= 0) {
    InputEnded();
    return;
  }
  Received(buf, static_cast<size_t>(n));
}

void Console::DrainSignals() {
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
    if (n <= 0) break;
    interrupts_ += static_cast<int>(n);
  }
}

}  // namespace qen::console

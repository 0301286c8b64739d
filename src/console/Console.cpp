#include "console/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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

std::string Without(const std::string& text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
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

void Console::EndProgress() {
  if (!progressShown_) return;
  progressShown_ = false;
  Write("\r\x1b[K");
}

void Console::Line(const std::string& text) {
  EndProgress();
  Write(text + "\n");
  ++written_;
}

void Console::Wrapped(const std::string& text, const std::string& indent) {
  const size_t width = static_cast<size_t>(Width() - 1);
  const std::string plain = Without(text, '\r');
  size_t start = 0;
  for (;;) {
    const size_t end = plain.find('\n', start);
    std::string paragraph = plain.substr(start, end == std::string::npos ? end : end - start);
    std::string line;
    size_t i = 0;
    bool first = true;
    do {
      // One output line: as many whole words as fit, a word longer than
      // the width cut where it must be.
      const std::string lead = first ? std::string() : indent;
      const size_t room = width > lead.size() + 10 ? width - lead.size() : width;
      if (paragraph.size() - i <= room) {
        line = paragraph.substr(i);
        i = paragraph.size();
      } else {
        size_t cut = paragraph.rfind(' ', i + room);
        if (cut == std::string::npos || cut <= i) cut = i + room;
        line = paragraph.substr(i, cut - i);
        i = cut;
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
      }
      Line(lead + line);
      first = false;
    } while (i < paragraph.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void Console::Highlight(const std::string& text) {
  if (outTerminal_) {
    EndProgress();
    Write("\x1b[1;7m" + text + "\x1b[0m\n");
    ++written_;
  } else {
    Line("*** " + text + " ***");
  }
}

void Console::Progress(const std::string& text) {
  if (!outTerminal_) {
    Line(text);
    return;
  }
  // Cut to the width, so the line never wraps and \r returns to its start.
  const size_t width = static_cast<size_t>(Width() - 1);
  Write("\r" + text.substr(0, width) + "\x1b[K");
  progressShown_ = true;
}

void Console::Attach(PollClock& clock, std::function<void()> onEvent) {
  Detach();
  clock_ = &clock;
  onEvent_ = std::move(onEvent);
  if (!ended_) {
    clock.Watch(in_, [this] {
      ReadInput();
      if (onEvent_) onEvent_();
    });
  }
  if (g_signalPipe[0] >= 0) {
    clock.Watch(g_signalPipe[0], [this] {
      DrainSignals();
      if (onEvent_) onEvent_();
    });
  }
}

void Console::Detach() {
  if (!clock_) return;
  clock_->Unwatch(in_);
  if (g_signalPipe[0] >= 0) clock_->Unwatch(g_signalPipe[0]);
  clock_ = nullptr;
}

void Console::ReadInput() {
  char buf[4096];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The end of input, or a terminal that has gone (EIO): no more lines.
    // What came without a final newline still counts as a line.
    ended_ = true;
    if (!partial_.empty()) lines_.push_back(partial_);
    partial_.clear();
    if (clock_) clock_->Unwatch(in_);
    return;
  }
  partial_.append(buf, static_cast<size_t>(n));
  for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
    lines_.push_back(Without(partial_.substr(0, nl), '\r'));
    partial_.erase(0, nl + 1);
  }
}

void Console::DrainSignals() {
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
    if (n <= 0) break;
    interrupts_ += static_cast<int>(n);
  }
}

std::string Console::TakeLine() {
  std::string line = lines_.front();
  lines_.pop_front();
  return line;
}

bool Console::TakeInterrupt() {
  if (interrupts_ == 0) return false;
  --interrupts_;
  return true;
}

}  // namespace qen::console

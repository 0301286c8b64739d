// The console on Windows: the same lines and progress line as on a
// terminal elsewhere (the console takes the same escape sequences once
// asked to), standard input read only when the clock says a line is there,
// and Ctrl-C, which Windows reports on a thread of its own, turned into an
// event that the clock's wait watches, so it is handled on the one thread.
#include "console/Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

namespace qen::console {
namespace {

HANDLE g_interruptEvent = nullptr;
std::atomic<int> g_interrupts{0};

BOOL WINAPI OnControl(DWORD type) {
  // Ctrl-C and Ctrl-Break are the close box; closing the console window,
  // logging off and shutting down end the process whatever we answer.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  ++g_interrupts;
  ::SetEvent(g_interruptEvent);
  return TRUE;
}

std::string Without(const std::string& text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
}

HANDLE OsHandle(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool IsConsole(int fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(OsHandle(fd), &mode) != 0;
}

}  // namespace

Console::Console(int inFd, int outFd)
    : in_(inFd), out_(outFd), inTerminal_(IsConsole(inFd)), outTerminal_(IsConsole(outFd)) {
  // Bytes as they are: the wizard writes its own line ends, and a script's
  // CR LF input is taken apart below.
  ::_setmode(in_, _O_BINARY);
  ::_setmode(out_, _O_BINARY);
  if (!g_interruptEvent) g_interruptEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  if (outTerminal_) {
    // The progress line is redrawn with CR and erase-to-end; reverse video
    // marks what stands out. The program's texts are UTF-8.
    DWORD mode = 0;
    HANDLE out = OsHandle(out_);
    if (::GetConsoleMode(out, &mode)) {
      ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    ::SetConsoleOutputCP(CP_UTF8);
  }
}

Console::~Console() {
  Detach();
  EndProgress();
  ::SetConsoleCtrlHandler(OnControl, FALSE);
}

int Console::Width() const {
  if (!outTerminal_) return 80;
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!::GetConsoleScreenBufferInfo(OsHandle(out_), &info)) return 80;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  return cols < 20 ? 80 : cols;
}

void Console::Write(const std::string& bytes) {
  size_t done = 0;
  while (!outputGone_ && done < bytes.size()) {
    const int n = ::_write(out_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      // A pipe whose reader has gone, a full disk: nobody reads us any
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
  if (g_interruptEvent) {
    clock.WatchObject(g_interruptEvent, [this] {
      DrainSignals();
      if (onEvent_) onEvent_();
    });
  }
}

void Console::Detach() {
  if (!clock_) return;
  clock_->Unwatch(in_);
  if (g_interruptEvent) clock_->UnwatchObject(g_interruptEvent);
  clock_ = nullptr;
}

void Console::ReadInput() {
  char buf[4096];
  const int n = ::_read(in_, buf, sizeof buf);
  if (n <= 0) {
    // The end of input (a closed pipe, Ctrl-Z on the console): no more
    // lines. What came without a final newline still counts as a line.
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
  interrupts_ += g_interrupts.exchange(0);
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

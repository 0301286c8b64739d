// The console on Windows: the same lines and progress line as on a
// terminal elsewhere (a console takes the same escape sequences once asked
// to, and one that refuses gets plain lines), standard input read only when
// the clock says a line is there (through a relay where it cannot say; see
// InputRelay.h), and Ctrl-C, which Windows reports on a thread of its own, turned into an
// event that the clock's wait watches, so it is handled on the one thread.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "console/Console.h"
#include "console/win/InputRelay.h"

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
    // marks what stands out. A console that does not take escape sequences
    // (older Windows, some of wine's) would print them raw: it gets the
    // plain lines a pipe gets. The program's texts are UTF-8.
    DWORD mode = 0;
    HANDLE out = OsHandle(out_);
    outTerminal_ = ::GetConsoleMode(out, &mode) &&
                   ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                   ::GetConsoleMode(out, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ::SetConsoleOutputCP(CP_UTF8);
  }
  if (!inTerminal_ && !MakeInputWatchable(in_)) {
    Write("Standard input cannot be watched without stopping the program: it is not read.\n");
  }
}

Console::~Console() {
  Detach();
  EndProgress();
  EndInputRelay();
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

void Console::WatchInterrupts(std::function<void()> onInterrupt) {
  if (g_interruptEvent) clock_->WatchObject(g_interruptEvent, std::move(onInterrupt));
}

void Console::UnwatchInterrupts() {
  if (g_interruptEvent) clock_->UnwatchObject(g_interruptEvent);
}

void Console::ReadInput() {
  char buf[4096];
  const int n = ::_read(in_, buf, sizeof buf);
  // The end of input: a closed pipe, Ctrl-Z on the console.
  if (n <= 0) {
    InputEnded();
    return;
  }
  Received(buf, static_cast<size_t>(n));
}

void Console::DrainSignals() {
  interrupts_ += g_interrupts.exchange(0);
}

}  // namespace qen::console

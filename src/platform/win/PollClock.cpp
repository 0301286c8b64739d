// The real-time clock on Windows: waits block in MsgWaitForMultipleObjects
// on an overlapped operation's event, the watched objects and the thread's
// message queue together, and dispatch window messages as they come, so a
// click on Cancel is handled nested inside a read as on Linux.
#include "platform/PollClock.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>

namespace qen {
namespace {

// A pipe or a console that has something but not yet a whole line cannot
// be waited on: its readiness is looked at again after this slice.
constexpr int kInputSliceMs = 20;

// Ready: a read now returns data. Ended: a read now returns at once with
// the end of input (a pipe whose writer has gone, NUL, no handle at all).
// Both let the handler read without blocking. NotYet: nothing to read now,
// looked at again after a slice. Waitable: a console with no events, whose
// handle the wait watches.
enum class Readiness { Ready, Ended, NotYet, Waitable };

// A pipe: what it holds. A failure to look is never taken for input, as
// the read would then block the one thread: a pipe that has gone reads as
// the end, any other failure as nothing yet. (The console front end hands
// a pipe that cannot be looked into at all to a relay of its own first.)
Readiness PipeReadiness(HANDLE h) {
  DWORD avail = 0;
  if (::PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) {
    return avail > 0 ? Readiness::Ready : Readiness::NotYet;
  }
  switch (::GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_INVALID_HANDLE:
      return Readiness::Ended;
    default:
      return Readiness::NotYet;
  }
}

// A console is waitable, but its handle is signalled by any key (and by
// focus and mouse events), while a line-mode read returns only after Enter:
// it is ready once a line is typed.
Readiness ConsoleReadiness(HANDLE h, HANDLE& waitable) {
  INPUT_RECORD records[64];
  DWORD n = 0;
  if (!::PeekConsoleInputW(h, records, 64, &n)) return Readiness::NotYet;
  if (n == 0) {
    waitable = h;
    return Readiness::Waitable;
  }
  for (DWORD i = 0; i < n; ++i) {
    const auto& r = records[i];
    if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown &&
        r.Event.KeyEvent.uChar.UnicodeChar == L'\r') {
      return Readiness::Ready;
    }
  }
  // Typing has begun: the line is looked for again shortly.
  return Readiness::NotYet;
}

// Whether reading fd now would not block, by the kind of handle behind it.
Readiness InputReadiness(int fd, HANDLE& waitable) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // No handle (a window program started without one): nothing will come.
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return Readiness::Ended;
  ::SetLastError(NO_ERROR);
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return PipeReadiness(h);
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (::GetConsoleMode(h, &mode)) return ConsoleReadiness(h, waitable);
      return Readiness::Ready;  // NUL and the like: the read sees the end at once
    }
    case FILE_TYPE_DISK:
      return Readiness::Ready;  // a file: a read returns what is left, or the end
    default:
      // The type could not be told: a handle that fails so is no input;
      // one of a kind we do not know is left unread rather than risk a
      // read that blocks.
      return ::GetLastError() != NO_ERROR ? Readiness::Ended : Readiness::NotYet;
  }
}

bool Readable(Readiness r) {
  return r == Readiness::Ready || r == Readiness::Ended;
}

}  // namespace

uint32_t PollClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PollClock::Watch(int fd, std::function<void()> handler) {
  Unwatch(fd);
  watched_.push_back({fd, std::move(handler)});
}

void PollClock::Unwatch(int fd) {
  auto it =
      std::find_if(watched_.begin(), watched_.end(), [fd](const auto& w) { return w.fd == fd; });
  if (it != watched_.end()) watched_.erase(it);
}

void PollClock::WatchObject(void* handle, std::function<void()> handler) {
  UnwatchObject(handle);
  objects_.push_back({handle, std::move(handler)});
}

void PollClock::UnwatchObject(void* handle) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [handle](const auto& w) { return w.handle == handle; });
  if (it != objects_.end()) objects_.erase(it);
}

void PollClock::DispatchMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the loop that owns the window's life to see.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (filter_ && filter_(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void PollClock::PollObjects(int timeoutMs, void* handle) {
  struct Nest {
    int& depth;
    explicit Nest(int& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
  } nest(depth_);
  if (timers_) {
    const int next = timers_->MsToNext(NowMs());
    if (next >= 0 && next < timeoutMs) timeoutMs = next;
  }

  // Inputs that can be read now run at once; the others are waited on.
  std::vector<std::function<void()>> ready;
  std::vector<HANDLE> handles;
  std::vector<std::function<void()>> onSignal;
  if (handle) {
    handles.push_back(static_cast<HANDLE>(handle));
    onSignal.push_back(nullptr);
  }
  for (const auto& w : watched_) {
    HANDLE waitable = nullptr;
    switch (InputReadiness(w.fd, waitable)) {
      case Readiness::Ready:
      case Readiness::Ended:
        ready.push_back(w.handler);
        break;
      case Readiness::NotYet:
        timeoutMs = std::min(timeoutMs, kInputSliceMs);
        break;
      case Readiness::Waitable:
        handles.push_back(waitable);
        onSignal.push_back(nullptr);  // looked at again, by the next wait
        break;
    }
  }
  for (const auto& o : objects_) {
    handles.push_back(static_cast<HANDLE>(o.handle));
    onSignal.push_back(o.handler);
  }

  if (ready.empty()) {
    const DWORD r = ::MsgWaitForMultipleObjectsEx(
        static_cast<DWORD>(handles.size()), handles.empty() ? nullptr : handles.data(),
        static_cast<DWORD>(std::max(timeoutMs, 0)), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r < WAIT_OBJECT_0 + handles.size()) {
      const size_t i = r - WAIT_OBJECT_0;
      if (onSignal[i]) ready.push_back(onSignal[i]);
      // A console that became readable: its handler runs once a line is in.
      for (const auto& w : watched_) {
        HANDLE waitable = nullptr;
        if (Readable(InputReadiness(w.fd, waitable))) ready.push_back(w.handler);
      }
    }
  }
  DispatchMessages();
  for (auto& h : ready) h();
  if (timers_) timers_->RunDue(NowMs());
}

void PollClock::Pump() {
  PollObjects(0, nullptr);
}

void PollClock::Wait(uint32_t timeoutMs, int, short) {
  PollObjects(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)), nullptr);
}

void PollClock::WaitObject(void* handle, uint32_t timeoutMs) {
  PollObjects(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)), handle);
}

}  // namespace qen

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

enum class Readiness { Ready, NotYet, Waitable };

// Whether reading fd now would not block. A console is waitable, but its
// handle is signalled by any key (and by focus and mouse events), while a
// line-mode read returns only after Enter: it is ready once a line is typed.
Readiness InputReadiness(int fd, HANDLE& waitable) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return Readiness::Ready;  // a read reports the end
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      DWORD avail = 0;
      // A pipe whose writer has gone is ready too: the read sees the end.
      if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) {
        return Readiness::Ready;
      }
      return Readiness::NotYet;
    }
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (!::GetConsoleMode(h, &mode)) return Readiness::Ready;  // NUL and the like
      INPUT_RECORD records[64];
      DWORD n = 0;
      if (!::PeekConsoleInputW(h, records, 64, &n) || n == 0) {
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
    default:
      return Readiness::Ready;  // a file: always readable
  }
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
        if (InputReadiness(w.fd, waitable) == Readiness::Ready) ready.push_back(w.handler);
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

/*
 * Runs the POSIX wait loop for one thread. Watch keeps one handler per descriptor. Each Poll waits
 * in poll() on the caller's descriptor and every watched one, cut short by the next timer, then
 * calls the handlers of the ready descriptors and runs any due timers. Pump looks without
 * blocking, and Wait blocks up to its time-out.
 */
#include "platform/PollClock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace qen {

// Steady-clock milliseconds cut to 32 bits wrap after about 49.7 days, so callers measure spans by
// unsigned subtraction.
uint32_t PollClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PollClock::Watch(int fd, std::function<void()> handler) {
  // Removing first keeps at most one entry per descriptor, so a second Watch replaces the handler.
  Unwatch(fd);
  watched_.push_back({fd, std::move(handler)});
}

void PollClock::Unwatch(int fd) {
  for (auto it = watched_.begin(); it != watched_.end(); ++it) {
    if (it->fd == fd) {
      watched_.erase(it);
      return;
    }
  }
}

void PollClock::Poll(int timeoutMs, int fd, short events) {
  struct Nest {
    int& depth;
    explicit Nest(int& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
  } nest(depth_);
  if (timers_) {
    const int next = timers_->MsToNext(NowMs());
    // A negative answer leaves the time-out as given; 500 ms with a timer due in 40 ms waits 40.
    if (next >= 0 && next < timeoutMs) timeoutMs = next;
  }
  std::vector<pollfd> fds;
  fds.reserve(watched_.size() + 1);
  if (fd >= 0) fds.push_back({fd, events, 0});
  // The caller's descriptor has no handler; first marks where watched entries start, so fds[i]
  // pairs with watched_[i - first].
  const size_t first = fds.size();
  for (const auto& w : watched_) fds.push_back({w.fd, POLLIN, 0});
  if (!fds.empty() || timeoutMs > 0) {
    // A time-out or EINTR dispatches nothing: the caller re-checks and
    // waits again.
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0) {
      // Copy the handlers first: a handler may change the watch list.
      std::vector<std::function<void()>> ready;
      for (size_t i = first; i < fds.size(); ++i) {
        if (fds[i].revents != 0) ready.push_back(watched_[i - first].handler);
      }
      for (auto& h : ready) h();
    }
  }
  if (timers_) timers_->RunDue(NowMs());
}

void PollClock::Pump() {
  if (!watched_.empty() || timers_) Poll(0, -1, 0);
}

void PollClock::Wait(uint32_t timeoutMs, int fd, short events) {
  Poll(static_cast<int>(timeoutMs), fd, events);
}

}  // namespace qen

#include "platform/PollScheduler.h"

#include <algorithm>
#include <vector>

namespace qen {
namespace {

// Signed distance on the wrapping millisecond counter.
int32_t Until(uint32_t due, uint32_t now) {
  return static_cast<int32_t>(due - now);
}

}  // namespace

PollScheduler::PollScheduler(PollClock& clock) : clock_(clock) {
  clock_.SetTimers(this);
}

PollScheduler::~PollScheduler() {
  clock_.SetTimers(nullptr);
}

Scheduler::Id PollScheduler::Post(std::function<void()> fn) {
  const Id id = next_++;
  entries_[id] = {clock_.NowMs(), 0, false, std::move(fn)};
  return id;
}

Scheduler::Id PollScheduler::StartTimer(uint32_t periodMs, std::function<void()> tick) {
  const Id id = next_++;
  if (periodMs == 0) periodMs = 1;
  entries_[id] = {clock_.NowMs() + periodMs, periodMs, false, std::move(tick)};
  return id;
}

void PollScheduler::Cancel(Id id) {
  entries_.erase(id);
}

bool PollScheduler::HasPosted() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const auto& e) { return e.second.period == 0; });
}

int PollScheduler::MsToNext(uint32_t nowMs) {
  int best = -1;
  for (const auto& [id, e] : entries_) {
    if (e.running) continue;  // not before its tick returns
    const int until = std::max<int32_t>(0, Until(e.due, nowMs));
    if (best < 0 || until < best) best = until;
  }
  return best;
}

void PollScheduler::RunDue(uint32_t nowMs) {
  // What is due now, oldest first. Each runs only if no earlier one has
  // cancelled it; a call may wait in turn (a posted start runs a whole
  // stage), and the waits inside it run later ticks themselves.
  std::vector<std::pair<uint32_t, Id>> due;
  for (const auto& [id, e] : entries_) {
    if (Until(e.due, nowMs) <= 0) due.push_back({e.due - nowMs, id});
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    const int32_t da = static_cast<int32_t>(a.first), db = static_cast<int32_t>(b.first);
    return da != db ? da < db : a.second < b.second;
  });
  for (const auto& d : due) {
    auto it = entries_.find(d.second);
    // Gone, or already run by a wait inside an earlier call.
    if (it == entries_.end() || it->second.running || Until(it->second.due, nowMs) > 0) continue;
    std::function<void()> fn = it->second.fn;
    if (it->second.period == 0) {
      entries_.erase(it);
      fn();
      continue;
    }
    // A tick late by more than a period is not made up: the next one
    // comes a period from now.
    it->second.due += it->second.period;
    if (Until(it->second.due, nowMs) <= 0) it->second.due = nowMs + it->second.period;
    it->second.running = true;
    fn();
    // The tick may have cancelled its own timer.
    if (auto again = entries_.find(d.second); again != entries_.end()) {
      again->second.running = false;
    }
  }
}

}  // namespace qen

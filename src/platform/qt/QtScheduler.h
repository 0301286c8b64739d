// Posted calls and timers on Qt's event loop. A posted call is a queued
// call: it runs when the loop next dispatches events, after whatever is
// queued already (the window's show and first paint included). Exceptions
// thrown by a call never cross the event loop: they go to onException.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "platform/Scheduler.h"

namespace qen {

class QtScheduler : public Scheduler {
 public:
  QtScheduler() = default;
  ~QtScheduler() override;
  QtScheduler(const QtScheduler&) = delete;
  QtScheduler& operator=(const QtScheduler&) = delete;

  Id Post(std::function<void()> fn) override;
  Id StartTimer(uint32_t periodMs, std::function<void()> tick) override;
  void Cancel(Id id) override;

  // Where an exception thrown by a posted call or a tick goes. Without a
  // handler it is rethrown, which ends the program.
  std::function<void(std::exception_ptr)> onException;

 private:
  void Run(const std::function<void()>& fn);

  Id next_ = 1;
  // Each call or timer lives on its own object: deleting the object is
  // what cancels it, also for a queued call that has not run yet.
  std::map<Id, std::unique_ptr<QObject>> objects_;
};

}  // namespace qen

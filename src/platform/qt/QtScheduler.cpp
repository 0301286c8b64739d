#include "platform/qt/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace qen {

QtScheduler::~QtScheduler() = default;

void QtScheduler::Run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    if (!onException) throw;
    onException(std::current_exception());
  }
}

Scheduler::Id QtScheduler::Post(std::function<void()> fn) {
  const Id id = next_++;
  auto context = std::make_unique<QObject>();
  QMetaObject::invokeMethod(
      context.get(),
      [this, id, fn = std::move(fn)] {
        // A call cancelled after it was queued is still delivered if its
        // object awaits deletion: the map says whether it stands.
        auto it = objects_.find(id);
        if (it == objects_.end()) return;
        it->second.release()->deleteLater();
        objects_.erase(it);
        Run(fn);
      },
      Qt::QueuedConnection);
  objects_[id] = std::move(context);
  return id;
}

Scheduler::Id QtScheduler::StartTimer(uint32_t periodMs, std::function<void()> tick) {
  const Id id = next_++;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(periodMs));
  QObject::connect(timer.get(), &QTimer::timeout, [this, tick = std::move(tick)] { Run(tick); });
  timer->start();
  objects_[id] = std::move(timer);
  return id;
}

void QtScheduler::Cancel(Id id) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  // The call may be the one running now (a tick that stops its timer):
  // let the loop delete the object once the call has returned.
  QObject* object = it->second.release();
  if (auto* timer = qobject_cast<QTimer*>(object)) timer->stop();
  object->disconnect();
  object->deleteLater();
  objects_.erase(it);
}

}  // namespace qen

/*
 * Ticks a scheduler timer that cycles a counter through the period, blanking the caption whenever
 * the counter wraps to zero.
 */
#include "wizard/BlinkingLabel.h"

namespace qen {

void BlinkingLabel::Attach(DialogSurface& surface, Scheduler& scheduler, int id) {
  // A repeated Attach cancels the earlier timer instead of leaving two running.
  Detach();
  surface_ = &surface;
  scheduler_ = &scheduler;
  id_ = id;
  timer_ = scheduler.StartTimer(kTickMs, [this] { OnTimer(); });
}

void BlinkingLabel::Detach() {
  if (scheduler_ != nullptr) scheduler_->Cancel(timer_);
  scheduler_ = nullptr;
  surface_ = nullptr;
}

void BlinkingLabel::OnTimer() {
  if (++counter_ == period_) counter_ = 0;
  if (surface_ == nullptr) return;
  surface_->SetText(id_, counter_ != 0 ? text_ : std::string());
}

}  // namespace qen

// The blinking power-cycle prompt: a static text whose caption is on for
// two ticks of 500 ms and off for one. The timer runs from attachment for
// as long as the label lives, shown or not; the window shows and hides it.
#pragma once

#include <string>

#include "platform/DialogSurface.h"
#include "platform/Scheduler.h"

namespace qen {

class BlinkingLabel {
 public:
  static constexpr uint32_t kTickMs = 500;

  BlinkingLabel() = default;
  ~BlinkingLabel() { Detach(); }
  BlinkingLabel(const BlinkingLabel&) = delete;
  BlinkingLabel& operator=(const BlinkingLabel&) = delete;

  // The caption it blinks, from the next tick on.
  void SetText(const std::string& text) { text_ = text; }
  const std::string& Text() const { return text_; }

  // Binds the label to control id and starts its timer.
  void Attach(DialogSurface& surface, Scheduler& scheduler, int id);
  void Detach();

  // One timer tick.
  void OnTimer();

  int Counter() const { return counter_; }

 private:
  std::string text_;
  int counter_ = 0;
  int period_ = 3;
  DialogSurface* surface_ = nullptr;
  Scheduler* scheduler_ = nullptr;
  Scheduler::Id timer_ = 0;
  int id_ = 0;
};

}  // namespace qen

// The blinking prompt on virtual time: on two ticks, off one, from 500 ms
// after attachment, whether or not the control is shown.
#include <gtest/gtest.h>

#include "platform/MemorySurface.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "tests/support/WizardRig.h"
#include "wizard/BlinkingLabel.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

// The text of control 1049 at each 500 ms tick, sampled just after it.
std::vector<std::string> Sample(VirtualClock& clock, MemorySurface& surface, int ticks) {
  std::vector<std::string> seen;
  for (int i = 0; i < ticks; ++i) {
    clock.Advance(500'000);
    seen.push_back(surface.Text(ctl::kBlinkingPrompt));
  }
  return seen;
}

TEST(BlinkingLabel, IsOnForTwoTicksAndOffForOne) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  MemorySurface surface{WizardTemplate()};
  BlinkingLabel label;
  label.SetText("ON");
  label.Attach(surface, scheduler, ctl::kBlinkingPrompt);

  clock.Advance(499'999);
  EXPECT_EQ(surface.Text(ctl::kBlinkingPrompt), "");  // nothing before the first tick
  clock.Advance(1);
  EXPECT_EQ(surface.Text(ctl::kBlinkingPrompt), "ON");
  EXPECT_EQ(Sample(clock, surface, 8),
            (std::vector<std::string>{"ON", "", "ON", "ON", "", "ON", "ON", ""}));
  EXPECT_FALSE(surface.IsShown(ctl::kBlinkingPrompt));  // it blinks hidden too

  // A new text shows from the next tick on.
  label.SetText("NEW");
  EXPECT_EQ(surface.Text(ctl::kBlinkingPrompt), "");
  EXPECT_EQ(Sample(clock, surface, 3), (std::vector<std::string>{"NEW", "NEW", ""}));
}

TEST(BlinkingLabel, TheWindowsPromptStartsWithItAndStopsWithIt) {
  test::WizardRig rig;
  rig.Start(0x81);  // god mode: nothing else is scheduled
  EXPECT_EQ(rig.scheduler.ActiveCount(), 1u);
  EXPECT_EQ(Sample(rig.clock, rig.surface, 3),
            (std::vector<std::string>{
                "PLEASE TURN POWER OFF AND ON BEFORE CLICKING \"NEXT\" BUTTON",
                "PLEASE TURN POWER OFF AND ON BEFORE CLICKING \"NEXT\" BUTTON", ""}));
  rig.dialog.reset();
  EXPECT_EQ(rig.scheduler.ActiveCount(), 0u);
  EXPECT_FALSE(rig.clock.HasPending());
}

TEST(BlinkingLabel, ClosingTheWindowBeforeItStartsDropsThePostedStart) {
  test::WizardRig rig;
  rig.Start(0x00);
  EXPECT_EQ(rig.scheduler.ActiveCount(), 2u);  // the prompt's timer and the start
  const std::string status = rig.surface.Text(ctl::kStatusPane);
  rig.dialog.reset();
  EXPECT_EQ(rig.scheduler.ActiveCount(), 0u);
  // Nothing may fire into the gone window: neither the prompt's tick nor the
  // start (whose first act is a pause that writes to the status pane) is
  // left on the clock, and the surface stays as the window left it.
  EXPECT_FALSE(rig.clock.HasPending());
  rig.clock.AdvanceTo(2'000'000);
  EXPECT_EQ(rig.surface.Text(ctl::kBlinkingPrompt), "");
  EXPECT_EQ(rig.surface.Text(ctl::kStatusPane), status);
}

}  // namespace
}  // namespace qen

// The wizard dialog on an in-memory surface: its switches, the order in
// which it shows its control groups, the Advanced button, and a window
// without an instruction box. What it shows on any surface (start, combo
// boxes, busy states, the instruction box, Exit/Cancel) is checked on every
// surface in tests/ui/SurfaceContractTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "isp/ChipTypes.h"
#include "services/StringTable.h"
#include "tests/support/WizardRig.h"
#include "wizard/ControlIds.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

using test::WizardRig;

TEST(UpgradeDialog, TurnsTheFlagsByteIntoItsSwitches) {
  WizardRig rig;
  EXPECT_FALSE(rig.Make(0x00).GodMode());
  EXPECT_FALSE(rig.dialog->StatusDisplay());
  EXPECT_TRUE(rig.dialog->LoggingEnabled());
  rig.Make(0x83);
  EXPECT_TRUE(rig.dialog->GodMode());
  EXPECT_TRUE(rig.dialog->StatusDisplay());
  EXPECT_FALSE(rig.dialog->LoggingEnabled());
  EXPECT_EQ(rig.dialog->Context().chipType, ChipType::None);
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
}

TEST(UpgradeDialog, ShowsAndHidesItsGroupsInListOrder) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  auto& shows = rig.surface.shows;

  shows.clear();
  dialog.View().ShowSelectionControls(1);
  EXPECT_EQ(shows, (std::vector<std::pair<int, bool>>{
                       {1027, true}, {1002, true}, {1021, true}, {1026, true}}));
  shows.clear();
  dialog.View().ShowSelectionControls(0);
  EXPECT_EQ(shows, (std::vector<std::pair<int, bool>>{
                       {1027, false}, {1002, false}, {1021, false}, {1026, false}}));

  shows.clear();
  dialog.View().ShowAdvancedControls(true);
  ASSERT_EQ(shows.size(), 20u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(shows[i], std::make_pair(kAdvancedControls[i], true));
  EXPECT_EQ(std::vector<int>(kAdvancedControls.begin(), kAdvancedControls.end()),
            (std::vector<int>{1003, 1004, 1054, 1021, 1026, 1040, 1002, 1027, 1029, 1033,
                              1031, 1032, 1036, 1035, 1034, 1022, 1038, 1043, 1046, 1047}));
}

TEST(UpgradeDialog, AdvancedButtonReturnsToTheAdvancedPanel) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x81);
  // As the wizard view leaves it: panel hidden, instructions shown, busy.
  dialog.View().ShowAdvancedControls(false);
  rig.surface.Show(ctl::kInstructions, true);
  dialog.View().BeginBusy();

  dialog.OnAdvanced();
  EXPECT_EQ(dialog.WizardStep(), 0);
  for (int id : kAdvancedControls) EXPECT_TRUE(rig.surface.IsShown(id)) << id;
  EXPECT_FALSE(rig.surface.IsShown(ctl::kInstructions));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

// --- instruction box ---

TEST(InstructionBox, AWindowWithoutTheBoxIgnoresAppends) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  MemorySurface surface({ctl::kNext, ctl::kCancel});
  SimSerialBackend backend;
  UpgradeDialog dialog(0x00, surface, clock, scheduler, backend);
  dialog.View().AppendInstruction(str::kStartPage);
  dialog.View().AppendInstructionText("text");
  EXPECT_EQ(surface.Text(ctl::kInstructions), "");
  EXPECT_TRUE(surface.messageBoxes.empty());
}

}  // namespace
}  // namespace qen

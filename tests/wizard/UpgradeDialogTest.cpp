// The wizard window's own behaviour on an in-memory surface: what start-up
// shows in each mode, the combo boxes, the control groups, busy states,
// the instruction box and the Exit/Cancel button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "services/StringTable.h"
#include "tests/wizard/WizardRig.h"
#include "wizard/ControlIds.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

using test::WizardRig;

// Every control of the window that can be shown or hidden.
const std::vector<int> kAllControls = {
    ctl::kInstructions,    ctl::kStatusPane,      ctl::kBlinkingPrompt,  ctl::kNext,
    ctl::kCancel,          ctl::kToAdvanced,      ctl::kOverallProgress, ctl::kMiddleMark,
    ctl::kProgramLabel,    ctl::kProgramProgress, ctl::kSelectUnitLabel, ctl::kModelCombo,
    ctl::kSelectPortLabel, ctl::kPortCombo,       ctl::kLoadAvrLabel,    ctl::kAvrFile,
    ctl::kBrowseAvr,       ctl::kLoadVfdLabel,    ctl::kVfdFile,         ctl::kBrowseVfd,
    ctl::kSendUpgCommand,  ctl::kUseLibrary,      ctl::kUpgCmdOnly,      ctl::kSoftReset,
    ctl::kSetBsbZero,      ctl::kProgramAvr,      ctl::kProgramVfd,      ctl::kTest,
    ctl::kTest2,
};

std::set<int> ShownControls(const MemorySurface& s) {
  std::set<int> shown;
  for (int id : kAllControls) {
    if (s.IsShown(id)) shown.insert(id);
  }
  return shown;
}

struct StartCase {
  const char* name;
  uint8_t flags;
  std::set<int> shown;
  bool startsByItself;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

std::set<int> WithAdvanced(std::set<int> ids) {
  ids.insert(kAdvancedControls.begin(), kAdvancedControls.end());
  return ids;
}

class StartVisibility : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartVisibility, ShowsTheControlsOfItsModeAndStartsTheWizardOnlyOutsideGodMode) {
  const StartCase& c = GetParam();
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(c.flags);
  EXPECT_EQ(ShownControls(rig.surface), c.shown);
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Exit");

  // The start is posted, not run during initialisation: it comes once the
  // window's events are dispatched, and then waits 500 ms before the start
  // page (which clears the status pane and writes its own line).
  EXPECT_EQ(dialog.Status().StatusText(), "");
  rig.clock.AdvanceTo(1'000'000);
  const std::string started = "********************** Wizard mode started **********************\n";
  EXPECT_EQ(dialog.Status().StatusText() == started, c.startsByItself)
      << dialog.Status().StatusText();
  EXPECT_EQ(ShownControls(rig.surface), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartVisibility,
    ::testing::Values(StartCase{"Normal",
                                0x00,
                                {ctl::kInstructions, ctl::kNext, ctl::kCancel,
                                 ctl::kOverallProgress, ctl::kMiddleMark},
                                true},
                      StartCase{"Status",
                                0x01,
                                {ctl::kInstructions, ctl::kNext, ctl::kCancel,
                                 ctl::kOverallProgress, ctl::kMiddleMark, ctl::kStatusPane},
                                true},
                      StartCase{"Unlogged",
                                0x02,
                                {ctl::kInstructions, ctl::kNext, ctl::kCancel,
                                 ctl::kOverallProgress, ctl::kMiddleMark},
                                true},
                      StartCase{
                          "GodMode", 0x81,
                          WithAdvanced({ctl::kNext, ctl::kCancel, ctl::kOverallProgress,
                                        ctl::kMiddleMark, ctl::kStatusPane, ctl::kToAdvanced}),
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeDialog, TurnsTheFlagsByteIntoItsSwitches) {
  WizardRig rig;
  EXPECT_FALSE(rig.Make(0x00).GodMode());
  EXPECT_FALSE(rig.dialog->StatusDisplay());
  EXPECT_TRUE(rig.dialog->LoggingEnabled());
  rig.Make(0x83);
  EXPECT_TRUE(rig.dialog->GodMode());
  EXPECT_TRUE(rig.dialog->StatusDisplay());
  EXPECT_FALSE(rig.dialog->LoggingEnabled());
  EXPECT_EQ(rig.dialog->Context().chipType, -1);
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
}

TEST(UpgradeDialog, FillsTheComboBoxesSortedWithTheFirstItemSelected) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x81);
  EXPECT_EQ(rig.surface.Items(ctl::kModelCombo),
            (std::vector<std::string>{"K410", "K420", "K430", "K430S", "K440", "K440S", "K450",
                                      "K450S", "K460", "K470", "K480", "K490"}));
  EXPECT_EQ(rig.surface.SelectedItem(ctl::kModelCombo), 0);
  // On Linux the ports are the scan list's devices, sorted, not COM1 to COM9.
  EXPECT_EQ(rig.surface.Items(ctl::kPortCombo),
            (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}));
  EXPECT_EQ(rig.surface.SelectedItem(ctl::kPortCombo), 0);

  // The options start as the members say: only "Send UPG Command" is on.
  EXPECT_TRUE(rig.surface.IsChecked(ctl::kSendUpgCommand));
  for (int id : {ctl::kUseLibrary, ctl::kUpgCmdOnly, ctl::kSoftReset, ctl::kSetBsbZero}) {
    EXPECT_FALSE(rig.surface.IsChecked(id)) << id;
  }

  // Reading the controls back gives the selections.
  rig.surface.SelectItem(ctl::kPortCombo, 1);
  rig.surface.SelectItem(ctl::kModelCombo, 3);
  rig.surface.SetChecked(ctl::kUseLibrary, true);
  dialog.UpdateData(true);
  EXPECT_EQ(dialog.PortName(), "/dev/ttyUSB0");
  EXPECT_EQ(dialog.ModelName(), "K430S");
}

TEST(UpgradeDialog, BusyStatesOnlyEverAddWhatEndBusyIsAskedFor) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  rig.surface.Show(ctl::kBlinkingPrompt, true);
  rig.surface.Enable(ctl::kCancel, false);

  dialog.BeginBusy();
  EXPECT_FALSE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_FALSE(rig.surface.IsEnabled(ctl::kNext));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kCancel));
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Cancel");

  struct Case {
    int prompt, next;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    dialog.BeginBusy();
    dialog.EndBusy(c.prompt, c.next);
    EXPECT_EQ(rig.surface.IsShown(ctl::kBlinkingPrompt), c.prompt != 0) << c.prompt << c.next;
    EXPECT_EQ(rig.surface.IsEnabled(ctl::kNext), c.next != 0) << c.prompt << c.next;
    EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Cancel");
  }
  // Nothing is hidden or disabled by EndBusy.
  dialog.EndBusy(0, 0);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

TEST(UpgradeDialog, ShowsAndHidesItsGroupsInListOrder) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  auto& shows = rig.surface.shows;

  shows.clear();
  dialog.ShowSelectionControls(1);
  EXPECT_EQ(shows, (std::vector<std::pair<int, bool>>{
                       {1027, true}, {1002, true}, {1021, true}, {1026, true}}));
  shows.clear();
  dialog.ShowSelectionControls(0);
  EXPECT_EQ(shows, (std::vector<std::pair<int, bool>>{
                       {1027, false}, {1002, false}, {1021, false}, {1026, false}}));

  shows.clear();
  dialog.ShowControls(kAdvancedControls.data(), 0);
  dialog.HideControls(kAdvancedControls.data(), 0);
  EXPECT_TRUE(shows.empty());

  dialog.ShowControls(kAdvancedControls.data(), 19);
  ASSERT_EQ(shows.size(), 19u);
  for (size_t i = 0; i < 19; ++i) EXPECT_EQ(shows[i], std::make_pair(kAdvancedControls[i], true));
  EXPECT_EQ(std::vector<int>(kAdvancedControls.begin(), kAdvancedControls.end()),
            (std::vector<int>{1003, 1004, 1021, 1026, 1040, 1002, 1027, 1029, 1033, 1031, 1032,
                              1036, 1035, 1034, 1022, 1038, 1043, 1046, 1047}));
}

TEST(UpgradeDialog, AdvancedButtonReturnsToTheAdvancedPanel) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x81);
  // As the wizard view leaves it: panel hidden, instructions shown, busy.
  dialog.HideControls(kAdvancedControls.data(), 19);
  rig.surface.Show(ctl::kInstructions, true);
  dialog.BeginBusy();

  dialog.OnAdvanced();
  EXPECT_EQ(dialog.WizardStep(), 0);
  for (int id : kAdvancedControls) EXPECT_TRUE(rig.surface.IsShown(id)) << id;
  EXPECT_FALSE(rig.surface.IsShown(ctl::kInstructions));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

// --- instruction box ---

TEST(InstructionBox, UnknownTextIdsShowTheirFailureBoxAndLeaveTheBoxAlone) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  dialog.SetInstructionText("kept\r\n");

  dialog.SetInstruction(28);
  dialog.AppendInstruction(28);
  ASSERT_EQ(rig.surface.messageBoxes.size(), 2u);
  for (const auto& box : rig.surface.messageBoxes) {
    EXPECT_EQ(box.buttons, MbButtons::Ok);
    EXPECT_EQ(box.icon, MbIcon::None);
    EXPECT_EQ(box.caption, "Upgrade to v2.12/v2.13/v2.13V/v2.14");
  }
  EXPECT_EQ(rig.surface.messageBoxes[0].text, "Unable to load string ID = 28");
  EXPECT_EQ(rig.surface.messageBoxes[1].text, "Unable to load string from table!");
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), "kept\r\n");

  dialog.SetInstruction(-7);
  EXPECT_EQ(rig.surface.messageBoxes.back().text, "Unable to load string ID = -7");
}

TEST(InstructionBox, SetReplacesAndAppendAddsWithoutASeparator) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  dialog.SetInstruction(17);
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), *LoadString(17));
  dialog.SetInstructionText("");
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), "");
  dialog.AppendInstruction(16);
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), *LoadString(16));
  dialog.AppendInstructionText("X");
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), *LoadString(16) + "X");
  EXPECT_TRUE(rig.surface.messageBoxes.empty());
}

TEST(InstructionBox, AppendingScrollsSoThatLineNMinusTenComesFirst) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  std::string lines;
  // n lines in the box after each append (a trailing CR LF opens a line).
  for (int n = 2; n <= 30; ++n) {
    dialog.AppendInstructionText("line\r\n");
    ASSERT_EQ(rig.surface.LineCount(ctl::kInstructions), n);
    EXPECT_EQ(rig.surface.FirstVisibleLine(ctl::kInstructions), std::max(0, n - 10)) << n;
  }
  // Setting text shows it from the top again.
  dialog.SetInstruction(20);
  EXPECT_EQ(rig.surface.FirstVisibleLine(ctl::kInstructions), 0);
  // Lines as the box wraps them: text 16 wraps into more lines than it has
  // CR LFs, and the scroll follows the wrapped count.
  dialog.SetInstructionText("");
  dialog.AppendInstruction(16);
  dialog.AppendInstruction(16);
  const int n = rig.surface.LineCount(ctl::kInstructions);
  EXPECT_GT(n, 2 * 11);
  EXPECT_EQ(rig.surface.FirstVisibleLine(ctl::kInstructions), n - 10);
}

TEST(InstructionBox, AWindowWithoutTheBoxIgnoresAppends) {
  VirtualClock clock;
  VirtualScheduler scheduler(clock);
  MemorySurface surface({ctl::kNext, ctl::kCancel});
  SimSerialBackend backend;
  UpgradeDialog dialog(0x00, surface, clock, scheduler, backend);
  dialog.AppendInstruction(16);
  dialog.AppendInstructionText("text");
  EXPECT_EQ(surface.Text(ctl::kInstructions), "");
  EXPECT_TRUE(surface.messageBoxes.empty());
}

// --- Exit / Cancel ---

TEST(CancelButton, WhenIdleAsksToExitAndClosesOnlyOnYes) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  int ended = 0;
  dialog.onEnd = [&](int result) { ended = result; };

  rig.surface.messageAnswers = {MbResult::No};
  dialog.OnCancel();
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, "Are you sure you want to exit?");
  EXPECT_EQ(rig.surface.messageBoxes[0].buttons, MbButtons::YesNo);
  EXPECT_FALSE(dialog.IsEnded());
  EXPECT_EQ(ended, 0);

  rig.surface.messageAnswers = {MbResult::Yes};
  dialog.OnCancel();
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_EQ(dialog.Result(), 2);
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(rig.surface.unscripted, 0);
}

TEST(CancelButton, WhenBusyConfirmsWithMessage44AndRaisesTheCancelFlag) {
  WizardRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  rig.clock.AdvanceTo(1'000'000);
  dialog.Status().ClearStatus();
  dialog.BeginBusy();
  dialog.Context().busy = 1;

  rig.surface.messageAnswers = {MbResult::No};
  dialog.OnCancel();
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  const MessageBoxRequest& box = rig.surface.messageBoxes[0];
  EXPECT_EQ(box.text, *LoadString(44));
  EXPECT_EQ(box.buttons, MbButtons::YesNo);
  EXPECT_EQ(box.icon, MbIcon::Stop);
  EXPECT_EQ(dialog.Context().cancel, 0);
  EXPECT_EQ(dialog.Context().busy, 1);
  EXPECT_FALSE(rig.surface.IsEnabled(ctl::kNext));

  rig.surface.messageAnswers = {MbResult::Yes};
  dialog.OnCancel();
  EXPECT_EQ(dialog.Context().cancel, 1);
  EXPECT_EQ(dialog.Context().busy, 0);
  EXPECT_EQ(dialog.WizardStep(), 9);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Exit");
  EXPECT_EQ(dialog.Status().StatusText(),
            "Cancel button pressed. Attempting to cancel operation.\n");
  EXPECT_FALSE(dialog.IsEnded());
}

}  // namespace
}  // namespace qen

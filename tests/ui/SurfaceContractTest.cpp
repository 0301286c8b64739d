// What the dialogs do, checked once on every surface they are built on (the
// in-memory one and the Qt window): the start in each mode, the combo boxes,
// busy states, the instruction box, the status pane, the Exit/Cancel button
// and the recovery question. What only one surface has (widget kinds and
// layout, keys, modal runs; a window without a control) is tested with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "services/StringTable.h"
#include "tests/ui/SurfaceContract.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

using test::MakeQuestion;
using test::MakeWizard;
using test::QuestionOnSurface;
using test::SurfaceKind;
using test::WizardOnSurface;
using State = QuestionOnSurface::State;

// The two surfaces every parameterised suite below runs on; each test body runs once for each
// value.
const auto kSurfaces = ::testing::Values(SurfaceKind::Memory, SurfaceKind::Qt);

// --- the wizard window ---

// Every control of the window that can be shown or hidden.
const std::vector<int> kAllControls = {
    ctl::kInstructions,
    ctl::kStatusPane,
    ctl::kBlinkingPrompt,
    ctl::kNext,
    ctl::kCancel,
    ctl::kToAdvanced,
    ctl::kOverallProgress,
    ctl::kMiddleMark,
    ctl::kProgramLabel,
    ctl::kProgramProgress,
    ctl::kSelectUnitLabel,
    ctl::kModelCombo,
    ctl::kSelectPortLabel,
    ctl::kPortCombo,
    ctl::kLoadAvrLabel,
    ctl::kAvrFile,
    ctl::kBrowseAvr,
    ctl::kLoadVfdLabel,
    ctl::kVfdFile,
    ctl::kBrowseVfd,
    ctl::kSendUpgCommand,
    ctl::kUseLibrary,
    ctl::kUpgCmdOnly,
    ctl::kSoftReset,
    ctl::kSetBsbZero,
    ctl::kProgramAvr,
    ctl::kProgramVfd,
    ctl::kRestore,
    ctl::kTest,
    ctl::kTest2,
};

// The controls the user sees, and those the surface says are shown.
std::set<int> OnScreen(WizardOnSurface& w) {
  // OnScreen asks the wrapper what the user sees (widget visibility on Qt), while Shown asks the
  // DialogSurface what it records. Comparing both catches a surface whose record and display
  // disagree.
  std::set<int> seen;
  for (int id : kAllControls) {
    if (w.OnScreen(id)) seen.insert(id);
  }
  return seen;
}
std::set<int> Shown(const DialogSurface& s) {
  std::set<int> shown;
  for (int id : kAllControls) {
    if (s.IsShown(id)) shown.insert(id);
  }
  return shown;
}

class WizardSurface : public ::testing::TestWithParam<SurfaceKind> {
 protected:
  // Every test checks at teardown that no message box came up without a scripted answer, so a test
  // that forgets to script one fails.
  void TearDown() override { EXPECT_EQ(w->Unscripted(), 0); }
  // Built from the parameter for each test, so every test gets a fresh window and dialog.
  std::unique_ptr<WizardOnSurface> w = MakeWizard(GetParam());
  DialogSurface& s() { return w->Surface(); }
};

// The name generator makes each test name end in Memory or Qt.
INSTANTIATE_TEST_SUITE_P(Surfaces, WizardSurface, kSurfaces,
                         [](const auto& info) { return std::string(test::Name(info.param)); });

// startsByItself is whether, after the posted start and its wait, the status pane holds exactly
// the wizard-started line.
struct StartCase {
  const char* name;
  uint8_t flags;
  std::set<int> shown;
  bool startsByItself;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the set by value and adds the god-mode controls to that copy.
std::set<int> WithAdvanced(std::set<int> ids) {
  ids.insert(kAdvancedControls.begin(), kAdvancedControls.end());
  return ids;
}

class WizardStart : public ::testing::TestWithParam<std::tuple<SurfaceKind, StartCase>> {};

TEST_P(WizardStart, ShowsTheControlsOfItsModeAndStartsTheWizardOnlyOutsideGodMode) {
  const auto& [kind, c] = GetParam();
  auto w = MakeWizard(kind);
  UpgradeDialog& dialog = w->Start(c.flags);
  EXPECT_EQ(OnScreen(*w), c.shown);
  EXPECT_EQ(Shown(w->Surface()), c.shown);
  EXPECT_EQ(w->Caption(ctl::kCancel), "Exit");
  EXPECT_EQ(w->Surface().Text(ctl::kCancel), "Exit");

  // The start is posted, not run during initialisation: it comes once the
  // window's events are dispatched, and then waits 500 ms before the start
  // page (which clears the status pane and writes its own line).
  EXPECT_EQ(dialog.Status().StatusText(), "");
  // One second of virtual time covers the 500 ms wait. By then the start page has either run or,
  // in god mode, never will.
  w->Clock().AdvanceTo(1'000'000);
  const std::string started = "********************** Wizard mode started **********************\n";
  EXPECT_EQ(dialog.Status().StatusText() == started, c.startsByItself)
      << dialog.Status().StatusText();
  // The start page changes no control's visibility in any of the four modes.
  EXPECT_EQ(OnScreen(*w), c.shown);
  EXPECT_EQ(Shown(w->Surface()), c.shown);
  EXPECT_EQ(w->Unscripted(), 0);
}

// 0x01 adds the status pane and 0x02 shows the same controls as Normal. 0x81 drops the instruction
// box and adds the status pane, the To-Advanced button and the advanced controls.
INSTANTIATE_TEST_SUITE_P(
    Modes, WizardStart,
    ::testing::Combine(
        kSurfaces,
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
                              false})),
    [](const auto& info) {
      // Names such as MemoryGodMode or QtNormal.
      return std::string(test::Name(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

TEST_P(WizardSurface, FillsTheComboBoxesSortedWithTheFirstItemSelected) {
  // God mode, where the combo boxes and option check boxes are shown.
  UpgradeDialog& dialog = w->Start(0x81);
  EXPECT_EQ(s().Items(ctl::kModelCombo),
            (std::vector<std::string>{"K410", "K420", "K430", "K430S", "K440", "K440S", "K450",
                                      "K450S", "K460", "K470", "K480", "K490"}));
  EXPECT_EQ(s().SelectedItem(ctl::kModelCombo), 0);
  EXPECT_EQ(s().Text(ctl::kModelCombo), "K410");
  // On Linux the ports are the scan list's devices, sorted, not COM1 to COM9.
  EXPECT_EQ(s().Items(ctl::kPortCombo), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}));
  EXPECT_EQ(s().SelectedItem(ctl::kPortCombo), 0);
  EXPECT_EQ(s().Text(ctl::kPortCombo), "/dev/ttyS0");

  // The options start as the members say: only "Send UPG Command" is on.
  EXPECT_TRUE(s().IsChecked(ctl::kSendUpgCommand));
  for (int id : {ctl::kUseLibrary, ctl::kUpgCmdOnly, ctl::kSoftReset, ctl::kSetBsbZero}) {
    EXPECT_FALSE(s().IsChecked(id)) << id;
  }

  // Reading the controls back gives the selections.
  s().SelectItem(ctl::kPortCombo, 1);
  // Index 3 of the sorted model list is K430S. Index 5, used below, is K440S.
  s().SelectItem(ctl::kModelCombo, 3);
  s().SetChecked(ctl::kUseLibrary, true);
  // UpdateData(true) reads the controls back into the dialog before PortName and ModelName are
  // asked.
  dialog.UpdateData(true);
  EXPECT_EQ(dialog.PortName(), "/dev/ttyUSB0");
  EXPECT_EQ(dialog.ModelName(), "K430S");
  // A port typed by hand comes back as typed.
  s().SetText(ctl::kPortCombo, "COM7");
  s().SelectItem(ctl::kModelCombo, 5);
  dialog.UpdateData(true);
  EXPECT_EQ(dialog.PortName(), "COM7");
  EXPECT_EQ(dialog.ModelName(), "K440S");
}

TEST_P(WizardSurface, BusyStatesOnlyEverAddWhatEndBusyIsAskedFor) {
  UpgradeDialog& dialog = w->Start(0x00);
  // The prompt is shown and Cancel disabled beforehand, so the test can see BeginBusy hide the
  // prompt, disable Next, enable Cancel and rename it "Cancel".
  s().Show(ctl::kBlinkingPrompt, true);
  s().Enable(ctl::kCancel, false);

  dialog.View().BeginBusy();
  EXPECT_FALSE(w->OnScreen(ctl::kBlinkingPrompt));
  EXPECT_FALSE(s().IsEnabled(ctl::kNext));
  EXPECT_TRUE(s().IsEnabled(ctl::kCancel));
  EXPECT_EQ(w->Caption(ctl::kCancel), "Cancel");

  struct Case {
    int prompt, next;
  };
  // After a fresh BeginBusy for each of the four combinations, the prompt shows only for nonzero
  // prompt and Next is enabled only for nonzero next. Cancel keeps its busy caption throughout.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    dialog.View().BeginBusy();
    dialog.View().EndBusy(c.prompt, c.next);
    EXPECT_EQ(w->OnScreen(ctl::kBlinkingPrompt), c.prompt != 0) << c.prompt << c.next;
    EXPECT_EQ(s().IsEnabled(ctl::kNext), c.next != 0) << c.prompt << c.next;
    EXPECT_EQ(w->Caption(ctl::kCancel), "Cancel");
  }
  // Nothing is hidden or disabled by EndBusy.
  dialog.View().EndBusy(0, 0);
  EXPECT_TRUE(w->OnScreen(ctl::kBlinkingPrompt));
  EXPECT_TRUE(s().IsEnabled(ctl::kNext));

  // One after another, each call adds only its own part.
  dialog.View().BeginBusy();
  dialog.View().EndBusy(0, 0);
  EXPECT_FALSE(s().IsEnabled(ctl::kNext));
  EXPECT_FALSE(w->OnScreen(ctl::kBlinkingPrompt));
  dialog.View().EndBusy(1, 0);
  EXPECT_FALSE(s().IsEnabled(ctl::kNext));
  EXPECT_TRUE(w->OnScreen(ctl::kBlinkingPrompt));
  dialog.View().EndBusy(0, 1);
  EXPECT_TRUE(s().IsEnabled(ctl::kNext));
  EXPECT_TRUE(w->OnScreen(ctl::kBlinkingPrompt));
}

// --- instruction box and status pane ---

TEST_P(WizardSurface, UnknownTextIdsShowTheirFailureBoxAndLeaveTheInstructionBoxAlone) {
  UpgradeDialog& dialog = w->Start(0x00);
  // Whatever the box holds stays: a text of the table, or text set by hand.
  for (bool fromTable : {true, false}) {
    // kept is the text expected to survive both failing calls.
    const std::string kept = fromTable ? *LoadString(str::kSearching) : "kept\r\n";
    if (fromTable) {
      dialog.View().SetInstruction(str::kSearching);
    } else {
      dialog.View().SetInstructionText(kept);
    }
    const size_t before = w->Boxes().size();
    // Two OK answers, one for the failure box of SetInstruction and one for that of
    // AppendInstruction.
    w->Answer({MbResult::Ok, MbResult::Ok});
    dialog.View().SetInstruction(str::kNoSuchText);
    dialog.View().AppendInstruction(str::kNoSuchText);
    ASSERT_EQ(w->Boxes().size(), before + 2);
    for (size_t i = before; i < w->Boxes().size(); ++i) {
      const MessageBoxRequest& box = w->Boxes()[i];
      EXPECT_EQ(box.buttons, MbButtons::Ok);
      EXPECT_EQ(box.icon, MbIcon::None);
      EXPECT_EQ(box.caption, "Upgrade to v2.12/v2.13/v2.13V/v2.14");
      // The caption is checked against the literal and against kAppName, so a change to either
      // shows.
      EXPECT_EQ(box.caption, kAppName);
    }
    // Only SetInstruction's box names the id (28 here). AppendInstruction's box names none.
    EXPECT_EQ(w->Boxes()[before].text, "Unable to load string ID = 28");
    EXPECT_EQ(w->Boxes()[before + 1].text, "Unable to load string from table!");
    EXPECT_EQ(s().Text(ctl::kInstructions), kept);
  }

  w->Answer({MbResult::Ok});
  // A negative id is reported the same way, sign included.
  dialog.View().SetInstruction(-7);
  EXPECT_EQ(w->Boxes().back().text, "Unable to load string ID = -7");
}

TEST_P(WizardSurface, SetInstructionReplacesAndAppendAddsWithoutASeparator) {
  UpgradeDialog& dialog = w->Start(0x00);
  dialog.View().SetInstruction(str::kSearching);
  EXPECT_EQ(s().Text(ctl::kInstructions), *LoadString(str::kSearching));
  // An empty text clears the box, and appending to an empty box gives the appended text alone.
  dialog.View().SetInstructionText("");
  EXPECT_EQ(s().Text(ctl::kInstructions), "");
  dialog.View().AppendInstruction(str::kStartPage);
  EXPECT_EQ(s().Text(ctl::kInstructions), *LoadString(str::kStartPage));
  dialog.View().AppendInstructionText("X");
  EXPECT_EQ(s().Text(ctl::kInstructions), *LoadString(str::kStartPage) + "X");
  EXPECT_TRUE(w->Boxes().empty());
}

TEST_P(WizardSurface, AppendingScrollsTheInstructionBoxSoThatLineNMinusTenComesFirst) {
  UpgradeDialog& dialog = w->Start(0x00);
  // n lines in the box after each append (a trailing CR LF opens a line).
  for (int n = 2; n <= 40; ++n) {
    dialog.View().AppendInstructionText("line " + std::to_string(n - 1) + "\r\n");
    ASSERT_EQ(s().LineCount(ctl::kInstructions), n);
    const int first = std::max(0, n - 10);
    EXPECT_EQ(s().FirstVisibleLine(ctl::kInstructions), first) << n;
    // On Qt this also checks the line actually drawn at the top of the view, not only what the
    // surface reports.
    EXPECT_EQ(w->TopLineOnScreen(ctl::kInstructions), first) << n;
  }
  // Setting text shows it from the top again.
  dialog.View().SetInstruction(str::kProgrammingComplete);
  EXPECT_EQ(s().FirstVisibleLine(ctl::kInstructions), 0);
  dialog.View().SetInstruction(str::kStartPage);
  EXPECT_EQ(s().FirstVisibleLine(ctl::kInstructions), 0);
  // Lines as the box wraps them: text 16 wraps into more lines than it has
  // CR LFs, and the scroll follows the wrapped count.
  dialog.View().SetInstructionText("");
  dialog.View().AppendInstruction(str::kStartPage);
  dialog.View().AppendInstruction(str::kStartPage);
  const int n = s().LineCount(ctl::kInstructions);
  // More than 22 lines from two copies proves the wrapping added lines, and the top line still
  // follows n - 10 on that wrapped count.
  EXPECT_GT(n, 2 * 11);
  EXPECT_EQ(s().FirstVisibleLine(ctl::kInstructions), n - 10);
}

TEST_P(WizardSurface, StatusPaneShowsTheLastThreeLines) {
  // 0x01 shows the status pane.
  UpgradeDialog& dialog = w->Start(0x01);
  for (int i = 1; i <= 8; ++i) {
    dialog.View().ShowStatus("status line " + std::to_string(i) +
                             " that is long enough to run past the right edge of the pane");
    EXPECT_EQ(s().LineCount(ctl::kStatusPane), i);  // no wrapping here
    EXPECT_EQ(s().FirstVisibleLine(ctl::kStatusPane), std::max(0, i - 3));
    EXPECT_EQ(w->TopLineOnScreen(ctl::kStatusPane), std::max(0, i - 3));
  }
}

// --- Exit / Cancel ---

TEST_P(WizardSurface, ExitWhenIdleAsksToExitAndClosesOnlyOnYes) {
  UpgradeDialog& dialog = w->Start(0x00);
  // The first answer, No, leaves the dialog running. The second, Yes, ends it with result 2 on
  // both surfaces.
  w->Answer({MbResult::No});
  w->PressCancel();
  ASSERT_EQ(w->Boxes().size(), 1u);
  EXPECT_EQ(w->Boxes()[0].text, "Are you sure you want to exit?");
  EXPECT_EQ(w->Boxes()[0].buttons, MbButtons::YesNo);
  EXPECT_FALSE(dialog.IsEnded());
  EXPECT_EQ(w->ClosedWith(), std::nullopt);

  w->Answer({MbResult::Yes});
  w->PressCancel();
  EXPECT_EQ(w->Boxes().size(), 2u);
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_EQ(dialog.Result(), 2);
  EXPECT_EQ(w->ClosedWith(), 2);
}

TEST_P(WizardSurface, CancelWhenBusyConfirmsWithMessage44AndRaisesTheCancelFlag) {
  UpgradeDialog& dialog = w->Start(0x00);
  // Runs past the posted start, then clears its status line so the only status text afterwards is
  // the cancel line.
  w->Clock().AdvanceTo(1'000'000);
  dialog.Status().ClearStatus();
  // The busy state is set in the view and in the context, where the cancel handling reads it.
  dialog.View().BeginBusy();
  dialog.Context().busy = 1;

  w->Answer({MbResult::No});
  w->PressCancel();
  ASSERT_EQ(w->Boxes().size(), 1u);
  const MessageBoxRequest box = w->Boxes()[0];
  EXPECT_EQ(box.text, *LoadString(str::kConfirmCancel));
  EXPECT_EQ(box.buttons, MbButtons::YesNo);
  EXPECT_EQ(box.icon, MbIcon::Stop);
  // On No, neither flag changes and Next stays disabled.
  EXPECT_EQ(dialog.Context().cancel, 0);
  EXPECT_EQ(dialog.Context().busy, 1);
  EXPECT_FALSE(s().IsEnabled(ctl::kNext));

  w->Answer({MbResult::Yes});
  w->PressCancel();
  // On Yes, cancel is raised, busy drops to 0, the step becomes 9, Next comes back and the button
  // reads "Exit" again, yet the window stays open.
  EXPECT_EQ(dialog.Context().cancel, 1);
  EXPECT_EQ(dialog.Context().busy, 0);
  EXPECT_EQ(dialog.WizardStep(), 9);
  EXPECT_TRUE(s().IsEnabled(ctl::kNext));
  EXPECT_EQ(w->Caption(ctl::kCancel), "Exit");
  EXPECT_EQ(dialog.Status().StatusText(),
            "Cancel button pressed. Attempting to cancel operation.\n");
  EXPECT_FALSE(dialog.IsEnded());
  EXPECT_EQ(w->ClosedWith(), std::nullopt);
}

// --- the recovery question ---

class RecoverySurface : public ::testing::TestWithParam<SurfaceKind> {
 protected:
  void TearDown() override { EXPECT_EQ(q->Unscripted(), 0); }
  std::unique_ptr<QuestionOnSurface> q = MakeQuestion(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Surfaces, RecoverySurface, kSurfaces,
                         [](const auto& info) { return std::string(test::Name(info.param)); });

TEST_P(RecoverySurface, OkWithoutAChoiceShowsMessage42AndStaysOpen) {
  // Neither radio button is checked, so OK brings up one information box, keeps the question open
  // and leaves the choice at -1.
  q->Open(0);
  q->Answer({MbResult::Ok});
  EXPECT_EQ(q->PressOk(), State::Open);
  EXPECT_EQ(q->Choice(), -1);
  ASSERT_EQ(q->Boxes().size(), 1u);
  EXPECT_EQ(q->Boxes()[0].text, *LoadString(str::kMakeAChoice));
  EXPECT_EQ(q->Boxes()[0].buttons, MbButtons::Ok);
  EXPECT_EQ(q->Boxes()[0].icon, MbIcon::Information);
}

TEST_P(RecoverySurface, CancelAsksWithMessage44AndOnlyYesCloses) {
  q->Open(0);
  // The first Cancel is answered No and stays open; the second is answered Yes and rejects.
  q->Answer({MbResult::No, MbResult::Yes});
  EXPECT_EQ(q->PressCancel(), State::Open);
  EXPECT_EQ(q->PressCancel(), State::Rejected);
  ASSERT_EQ(q->Boxes().size(), 2u);
  for (const auto& box : q->Boxes()) {
    EXPECT_EQ(box.text, *LoadString(str::kConfirmCancel));
    EXPECT_EQ(box.buttons, MbButtons::YesNo);
    EXPECT_EQ(box.icon, MbIcon::Stop);
  }
}

TEST_P(RecoverySurface, ShowsTheTemplateTextsOrTheModeOneTexts) {
  q->Open(0);
  DialogSurface& s = q->Surface();
  // Without mode 1, the texts are the template's own.
  EXPECT_EQ(s.Text(ctl::kRecoveryText),
            "It appears that you've not cycled the power of the unit. If you're trying to "
            "recover from a failed upgrade, this is normal. Otherwise, there may be a problem.");
  EXPECT_EQ(s.Text(ctl::kRecoveryChoice1), "I forgot to cycle power or I cycled it too quickly.");
  EXPECT_EQ(s.Text(ctl::kRecoveryChoice2), "I am trying to recover from a failed upgrade. ");
  EXPECT_FALSE(s.IsChecked(ctl::kRecoveryChoice1));
  EXPECT_FALSE(s.IsChecked(ctl::kRecoveryChoice2));

  // A second question, because each wrapper opens only one.
  auto mode1 = MakeQuestion(GetParam());
  mode1->Open(1);
  // Both surfaces report the break after the heading as CR LF.
  EXPECT_EQ(mode1->Surface().Text(ctl::kRecoveryText),
            "RECOVERY MODE 1:\r\nPlease cycle the power of the unit. Then press a button on the "
            "front panel. Choose the option below that corresponds to the behaviour of the "
            "unit.");
  EXPECT_EQ(mode1->Surface().Text(ctl::kRecoveryChoice1), "The unit came out of standby properly.");
  EXPECT_EQ(mode1->Surface().Text(ctl::kRecoveryChoice2), "The unit did not come out of standby.");
  EXPECT_FALSE(mode1->Surface().IsChecked(ctl::kRecoveryChoice1));
  EXPECT_FALSE(mode1->Surface().IsChecked(ctl::kRecoveryChoice2));
  // Opening in either mode shows no box.
  EXPECT_TRUE(mode1->Boxes().empty());
}

struct ChoiceCase {
  int mode1;
  // checked is the radio button's control id; choice is the index the question is expected to
  // report.
  int checked;  // control id
  int choice;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << "mode1=" << c.mode1 << " button=" << c.checked;
}

class RecoveryChoice : public ::testing::TestWithParam<std::tuple<SurfaceKind, ChoiceCase>> {};

// In both modes the first button reports 0 and the second 1, and accepting brings up no box.
TEST_P(RecoveryChoice, OkWithAChoiceClosesAndNumbersTheFirstButtonZero) {
  const auto& [kind, c] = GetParam();
  auto q = MakeQuestion(kind);
  q->Open(c.mode1);
  q->Choose(c.checked);
  EXPECT_EQ(q->PressOk(), State::Accepted);
  EXPECT_EQ(q->Choice(), c.choice);
  EXPECT_TRUE(q->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RecoveryChoice,
    ::testing::Combine(kSurfaces, ::testing::Values(ChoiceCase{0, ctl::kRecoveryChoice1, 0},
                                                    ChoiceCase{0, ctl::kRecoveryChoice2, 1},
                                                    ChoiceCase{1, ctl::kRecoveryChoice1, 0},
                                                    ChoiceCase{1, ctl::kRecoveryChoice2, 1})),
    [](const auto& info) {
      const ChoiceCase& c = std::get<1>(info.param);
      // Names are the surface, then Mode1 or Default, then the checked control's id as a number.
      return std::string(test::Name(std::get<0>(info.param))) + (c.mode1 ? "Mode1" : "Default") +
             std::to_string(c.checked);
    });

}  // namespace
}  // namespace qen

// The recovery question's logic on its own controls: the four ways it can
// be answered, and its mode-1 texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/MemorySurface.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"

namespace qen {
namespace {

// A surface holding just the five controls the question uses: its text, the two choice buttons, OK
// and Cancel.
MemorySurface QuestionSurface() {
  return MemorySurface(
      {ctl::kRecoveryText, ctl::kRecoveryChoice1, ctl::kRecoveryChoice2, ctl::kOk, ctl::kCancel});
}

// OnOk returns false, which keeps the dialog open, when neither choice is checked; choice stays at
// -1 and string 42 is shown as an information box with only OK.
TEST(RecoveryChoiceDialog, OkWithoutAChoiceShowsMessage42AndStaysOpen) {
  MemorySurface surface = QuestionSurface();
  RecoveryChoiceDialog dialog(surface);
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.OnOk());
  EXPECT_EQ(dialog.choice, -1);
  ASSERT_EQ(surface.messageBoxes.size(), 1u);
  EXPECT_EQ(surface.messageBoxes[0].text, *LoadString(42));
  EXPECT_EQ(surface.messageBoxes[0].buttons, MbButtons::Ok);
  EXPECT_EQ(surface.messageBoxes[0].icon, MbIcon::Information);
}

// messageAnswers is consumed in order: the first Cancel gets No and OnCancel returns false, the
// second gets Yes and returns true; unscripted staying 0 checks that both boxes were answered from
// the script.
TEST(RecoveryChoiceDialog, CancelAsksWithMessage44AndOnlyYesCloses) {
  MemorySurface surface = QuestionSurface();
  RecoveryChoiceDialog dialog(surface);
  dialog.OnInitDialog();
  surface.messageAnswers = {MbResult::No, MbResult::Yes};
  EXPECT_FALSE(dialog.OnCancel());
  EXPECT_TRUE(dialog.OnCancel());
  ASSERT_EQ(surface.messageBoxes.size(), 2u);
  for (const auto& box : surface.messageBoxes) {
    EXPECT_EQ(box.text, *LoadString(44));
    EXPECT_EQ(box.buttons, MbButtons::YesNo);
    EXPECT_EQ(box.icon, MbIcon::Stop);
  }
  EXPECT_EQ(surface.unscripted, 0);
}

// One case: the mode1 value set before init, the button checked, and the choice index OnOk must
// leave.
struct ChoiceCase {
  int mode1;
  int checked;  // control id
  int choice;
};

// Lets gtest print a failing case as its mode and button; the expected choice is left out because
// it follows from the button.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << "mode1=" << c.mode1 << " button=" << c.checked;
}

class RecoveryChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The button is checked after OnInitDialog because init leaves both unchecked; in either mode the
// first button gives choice 0, the second 1, and no box is shown.
TEST_P(RecoveryChoice, OkWithAChoiceClosesAndNumbersTheFirstButtonZero) {
  const ChoiceCase& c = GetParam();
  MemorySurface surface = QuestionSurface();
  RecoveryChoiceDialog dialog(surface);
  dialog.mode1 = c.mode1;
  dialog.OnInitDialog();
  surface.SetChecked(c.checked, true);
  EXPECT_TRUE(dialog.OnOk());
  EXPECT_EQ(dialog.choice, c.choice);
  EXPECT_TRUE(surface.messageBoxes.empty());
}

// Four cases cover both modes with each of the two buttons.
INSTANTIATE_TEST_SUITE_P(Choices, RecoveryChoice,
                         ::testing::Values(ChoiceCase{0, ctl::kRecoveryChoice1, 0},
                                           ChoiceCase{0, ctl::kRecoveryChoice2, 1},
                                           ChoiceCase{1, ctl::kRecoveryChoice1, 0},
                                           ChoiceCase{1, ctl::kRecoveryChoice2, 1}),
                         [](const auto& info) {
                           // Names each case "Default" or "Mode1" followed by the button's control
                           // id, so the two cases of a mode differ only by that number.
                           return std::string(info.param.mode1 ? "Mode1" : "Default") +
                                  std::to_string(info.param.checked);
                         });

// One surface serves both dialogs, so the second OnInitDialog overwrites the texts the first
// wrote; the trailing space after "upgrade." and the \r\n in the mode-1 text are part of the
// expected strings.
TEST(RecoveryChoiceDialog, ShowsTheTemplateTextsOrTheModeOneTexts) {
  MemorySurface surface = QuestionSurface();
  RecoveryChoiceDialog normal(surface);
  normal.OnInitDialog();
  EXPECT_EQ(surface.Text(ctl::kRecoveryText),
            "It appears that you've not cycled the power of the unit. If you're trying to "
            "recover from a failed upgrade, this is normal. Otherwise, there may be a problem.");
  EXPECT_EQ(surface.Text(ctl::kRecoveryChoice1),
            "I forgot to cycle power or I cycled it too quickly.");
  EXPECT_EQ(surface.Text(ctl::kRecoveryChoice2), "I am trying to recover from a failed upgrade. ");
  // Init sets the texts but checks neither choice, which is why OK right after init hits the "no
  // choice" box.
  EXPECT_FALSE(surface.IsChecked(ctl::kRecoveryChoice1));
  EXPECT_FALSE(surface.IsChecked(ctl::kRecoveryChoice2));

  RecoveryChoiceDialog mode1(surface);
  mode1.mode1 = 1;
  mode1.OnInitDialog();
  EXPECT_EQ(surface.Text(ctl::kRecoveryText),
            "RECOVERY MODE 1:\r\nPlease cycle the power of the unit. Then press a button on the "
            "front panel. Choose the option below that corresponds to the behaviour of the "
            "unit.");
  EXPECT_EQ(surface.Text(ctl::kRecoveryChoice1), "The unit came out of standby properly.");
  EXPECT_EQ(surface.Text(ctl::kRecoveryChoice2), "The unit did not come out of standby.");
}

}  // namespace
}  // namespace qen

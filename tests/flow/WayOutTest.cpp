// Faults of the flow found by reading it against the unit's states a
// technician meets, each with the smallest run that shows it: a recovery
// question skipped, a nested Cancel, error boxes repeated, the J1 reminder
// lost to Cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/FlowRig.h"
#include "tests/support/PanelRig.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

constexpr const char* kOpenError = "Error opening RS-232 port.";

int OpenErrorBoxes(const MemorySurface& surface) {
  return static_cast<int>(
      std::count_if(surface.messageBoxes.begin(), surface.messageBoxes.end(),
                    [](const MessageBoxRequest& b) { return b.text == kOpenError; }));
}

// A passed check before the AVR chip is not a pending "did not come out of
// standby" answer: when the flow comes back to the VFD chip and it fails to
// synchronise, recovery mode 1 still asks how the unit behaved.
TEST(RecoveryGate, APassedAvrCheckIsNotAnAnswerToTheRecoveryQuestion) {
  sim::UnitOptions deaf = Unit();
  deaf.faults.syncAnswersOnAttempt = 1000000;
  FlowRig rig(deaf);
  rig.Open();
  rig.Next();  // the VFD chip does not synchronise
  ASSERT_TRUE(rig.Shows(str::kVfdSyncFailed));
  // As CheckPowerCycled leaves it when the AVR chip answered with its mark
  // (after a hop to the AVR chip's interrupted upgrade, say).
  rig.dialog->RecoveryState().powerCycleChecked = true;
  rig.surface.recoveryAnswers = {{MbResult::Ok, 0}};
  rig.Next();
  EXPECT_EQ(rig.surface.recoveryQuestions, std::vector<bool>{true});
  EXPECT_TRUE(rig.Shows(str::kCheckCable));
  EXPECT_FALSE(rig.dialog->RecoveryState().recoveryChoiceMade);
}

// An adapter that stays unplugged says so once per press, however many
// times the press would open it.
TEST(Unplugged, OneErrorBoxPerPressWhileTheAdapterStaysAway) {
  FlowRig rig;
  rig.Open();
  rig.clock.At(rig.clock.NowUs() + 14'000'000, [&] { rig.wire.SetPresent(false); });
  rig.Next();
  ASSERT_TRUE(rig.Logged("Lost /dev/ttyUSB0: the serial port is gone.\n"));
  int before = OpenErrorBoxes(rig.surface);
  rig.Next();  // still unplugged: the stage tries to open it again
  EXPECT_EQ(OpenErrorBoxes(rig.surface), before + 1);
  for (int press = 0; press < 3; ++press) {
    before = OpenErrorBoxes(rig.surface);
    rig.Next();
    EXPECT_LE(OpenErrorBoxes(rig.surface), before + 1) << press;
  }

  rig.wire.SetPresent(true);
  TestUser user(rig);
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

TEST(Unplugged, OneErrorBoxPerPressForAPortChosenByHand) {
  FlowRig rig;
  rig.wire.SetPresent(false);
  rig.Open();
  rig.Next();  // nothing to search: the not-found page
  ASSERT_EQ(rig.CurrentStep(), Step::Vfd);
  rig.Choose("K450S");
  int before = OpenErrorBoxes(rig.surface);
  rig.Next();
  EXPECT_EQ(OpenErrorBoxes(rig.surface), before + 1);
  for (int press = 0; press < 3; ++press) {
    before = OpenErrorBoxes(rig.surface);
    rig.Next();
    EXPECT_LE(OpenErrorBoxes(rig.surface), before + 1) << press;
  }
}

// The J1 reminder comes after both chips were verified: nothing runs, so
// the button reads "Exit" and asks to exit; the reminder stays.
TEST(AvrRecovery, TheRemoveJ1PageIsNotCancelledAway) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;  // stops after the VFD chip
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  rig.unit.PowerCycle();
  rig.unit.SetCableConnected(false);
  rig.Next();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kAvrRecovery1SyncFailed));
  rig.unit.SetCableConnected(true);
  rig.SetJumpers({Chip::Avr}, true);
  rig.Next();
  ASSERT_EQ(rig.Instruction(), WayOut::kRemoveJ1);
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Exit");
  rig.surface.messageAnswers = {MbResult::No};
  rig.Cancel();
  ASSERT_FALSE(rig.surface.messageBoxes.empty());
  EXPECT_EQ(rig.surface.messageBoxes.back().text, UpgradeDialog::kExitQuestion);
  EXPECT_EQ(rig.Instruction(), WayOut::kRemoveJ1);
  EXPECT_FALSE(rig.Showed(str::kCancelledPage));
  rig.SetJumpers({Chip::Avr}, false);
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Finished);
}

// A Cancel confirmed while the older flow's posted start runs a stage is
// handled by that stage: the cancelled page comes when it has stopped, not
// from inside it while it is still on the line.
TEST(TestFlowCancel, ACancelInsideThePostedStartIsLeftToTheRunningStage) {
  PanelRig rig(Unit());  // two AT89C51ED2 chips: the VFD chip is soft-reset, the AVR stage posted
  rig.dialog->Context().shortRecords = true;  // the cancel below is timed for 16-byte records
  // A search that found nothing leaves the wizard waiting for a power cycle.
  rig.unit.SetCableConnected(false);
  rig.Press(ctl::kNext);
  rig.Press(ctl::kNext);
  rig.unit.SetCableConnected(true);
  rig.Press(ctl::kToAdvanced);
  rig.Press(ctl::kTest);  // the start page
  rig.Press(ctl::kTest);  // search and the VFD chip; the AVR stage is posted
  ASSERT_EQ(rig.dialog->Session().CurrentStep(), Step::Avr);
  std::string pageAtCancel;
  rig.surface.messageAnswers = {MbResult::Yes};
  rig.clock.At(rig.clock.NowUs() + 20'000'000, [&] {
    rig.Press(ctl::kCancel);
    pageAtCancel = rig.surface.Text(ctl::kInstructions);
  });
  rig.clock.Advance(120'000'000);
  EXPECT_NE(pageAtCancel, LoadString(str::kCancelledPage).value_or("?"));
  EXPECT_EQ(rig.surface.Text(ctl::kInstructions), LoadString(str::kCancelledPage).value_or("?"));
  EXPECT_EQ(rig.dialog->Session().CurrentStep(), Step::Start);
  EXPECT_FALSE(rig.dialog->Context().busy);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// No jumper was ever fitted: an owner whose front-panel chip has no soft
// reset and who forgets the power cycle twice is asked for it again, and is
// not told to take off the covers.
TEST(RemoveJumpers, OnlyWhereAJumperWasAskedForOrTheChipsCannotBeTold) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;
  FlowRig rig(options);
  std::vector<std::string> pages;
  rig.surface.onSetText = [&](int id, const std::string& text) {
    if (id == ctl::kInstructions) pages.push_back(text);
  };
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdDone));
  rig.Next();  // no power cycle
  rig.Next();  // and again none
  EXPECT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  EXPECT_EQ(rig.surface.messageBoxes.size(), 2u);  // "did not cycle power", each time
  for (const std::string& page : pages) {
    EXPECT_NE(page, WayOut::kRemoveJumpers);
    EXPECT_EQ(page.find("Remove any jumper"), std::string::npos) << page;
  }
  EXPECT_TRUE(rig.Holds(Chip::Vfd));
  TestUser user(rig);
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

// The unit comes out of standby, but its firmware never hands a chip over:
// after the cable prompt has come twice, the gate offers the jumper route
// instead of a third cable prompt.
TEST(NoLoop, TheCablePromptTwiceThenTheJumperRoute) {
  sim::UnitOptions deaf = Unit();
  deaf.faults.syncAnswersOnAttempt = 1000000;
  FlowRig rig(deaf);
  rig.surface.onRecoveryChoice = [](bool) { return RecoveryAnswer{MbResult::Ok, 0}; };
  rig.Open();
  rig.Next();  // the VFD chip does not synchronise
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    rig.Next();
    EXPECT_TRUE(rig.Shows(str::kCheckCable));
    rig.Next();
    EXPECT_TRUE(rig.Shows(str::kVfdSyncFailed));
  }
  rig.Next();                                            // came out of standby a third time
  EXPECT_TRUE(rig.Shows(str::kVfdRecovery1SyncFailed));  // "put a jumper on J2"
  EXPECT_EQ(rig.CurrentStep(), Step::VfdRecovery2);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

// The same stage failing three times in a row says what to change about
// the line; "Next >" then tries the stage again.
TEST(NoLoop, ThreeFailuresOfOneStageCallTheLineUnreliable) {
  sim::UnitOptions refusing = Unit();
  refusing.faults.refuseFromRecord = 1;  // every record refused: programming fails
  FlowRig rig(refusing);
  rig.Open();
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kUpgradeFailed));
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kUpgradeFailed));
  rig.Next();
  EXPECT_EQ(rig.Instruction(), WayOut::kUnreliableLine);
  EXPECT_EQ(rig.CurrentStep(), Step::Vfd);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));

  rig.unit.SetFaults(sim::UnitFaults{});  // a good cable now
  rig.unit.PowerCycle();
  TestUser user(rig);
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

}  // namespace
}  // namespace qen::test

// Recovery on virtual time: the recovery modes of both chips, the
// recovery-choice gate, the power-cycle check, Cancel at any moment, and
// units left half-programmed by a power loss or an unplugged adapter.
#include <gtest/gtest.h>

#include <algorithm>

#include "isp/ChipIdentification.h"
#include "tests/support/FlowRig.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

// A unit whose bootloaders never answer the synchronisation.
sim::UnitOptions DeafBootloaders() {
  sim::UnitOptions o = Unit();
  o.faults.syncAnswersOnAttempt = 1000000;
  return o;
}

int Count(const std::vector<std::string>& texts, int id) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), LoadString(id).value_or("?")));
}

TEST(VfdRecovery, ThreeFailedSynchronisationsLeadThroughBothModesToTheStartPage) {
  FlowRig rig(DeafBootloaders());
  rig.surface.recoveryAnswers = {{MbResult::Ok, 1}};  // did not come out of standby
  rig.Open();

  rig.Next();  // search, then the VFD stage
  EXPECT_TRUE(rig.Shows(str::kVfdSyncFailed));
  EXPECT_EQ(rig.CurrentStep(), Step::VfdRecovery1);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  // The first failure does not ask yet.
  EXPECT_TRUE(rig.surface.recoveryQuestions.empty());
  const int commands = rig.CommandsSent(Chip::Vfd);
  EXPECT_GE(commands, 1);

  rig.Next();  // the gate asks; the second choice asks for a power cycle
  EXPECT_EQ(rig.surface.recoveryQuestions, std::vector<bool>{true});
  EXPECT_TRUE(
      rig.Logged("In VFD recovery mode 1, user says that unit did not come out of standby.\n"));
  EXPECT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  EXPECT_EQ(rig.CurrentStep(), Step::VfdRecovery1);
  EXPECT_EQ(rig.Progress().back(), 0);

  rig.Next();  // recovery mode 1, without asking again
  EXPECT_EQ(rig.surface.recoveryQuestions.size(), 1u);
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. VFD Chip. Retrying\n"));
  EXPECT_TRUE(rig.Logged("Not sending command.\n"));
  EXPECT_TRUE(rig.Shows(str::kVfdRecovery1SyncFailed));
  EXPECT_EQ(rig.CurrentStep(), Step::VfdRecovery2);

  rig.Next();  // recovery mode 2 (jumper J2)
  EXPECT_TRUE(
      rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. VFD Chip. Retrying with jumper\n"));
  EXPECT_TRUE(rig.Shows(str::kVfdRecovery2SyncFailed));
  EXPECT_EQ(rig.CurrentStep(), Step::Start);
  // The VFD recovery modes talk to a bootloader that should already run.
  EXPECT_EQ(rig.CommandsSent(Chip::Vfd), commands);

  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kStartPage));
  EXPECT_EQ(rig.CurrentStep(), Step::Search);
}

TEST(VfdRecovery, CameOutOfStandbyLeadsThroughTheCablePromptEveryTime) {
  FlowRig rig(DeafBootloaders());
  rig.surface.recoveryAnswers = {{MbResult::Ok, 0}, {MbResult::Ok, 0}};
  rig.Open();
  rig.Next();
  const int commands = rig.CommandsSent(Chip::Vfd);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    rig.Next();  // the gate asks; the first choice shows the cable prompt
    EXPECT_EQ(rig.surface.recoveryQuestions.size(), static_cast<size_t>(round));
    EXPECT_TRUE(rig.Shows(str::kCheckCable));
    EXPECT_EQ(rig.CurrentStep(), Step::Vfd);
    rig.Next();  // the normal VFD stage again, unit command included
    EXPECT_TRUE(rig.Shows(str::kVfdSyncFailed));
    EXPECT_EQ(rig.CommandsSent(Chip::Vfd), commands * (round + 1));
  }
  EXPECT_EQ(Count(rig.surface.instructions, str::kCheckCable), 2);
  EXPECT_TRUE(rig.Logged("In VFD recovery mode 1, user says that unit came out of standby.\n"));
}

TEST(VfdRecovery, AfterASecondChoicePassTheGateNeverAsksAgainEvenAfterRestart) {
  FlowRig rig(DeafBootloaders());
  rig.surface.recoveryAnswers = {{MbResult::Ok, 1}};
  rig.Open();
  rig.Next();  // 29
  rig.Next();  // gate: second choice, 45
  rig.Next();  // recovery mode 1: 30
  rig.Next();  // recovery mode 2: 31
  rig.Next();  // start page
  rig.Next();  // search: the VFD chip, left in its bootloader, keeps the line
  ASSERT_EQ(rig.Instruction().rfind("Can't Find", 0), 0u);
  rig.Choose("K450S");
  rig.Next();  // the VFD stage on the port chosen by hand: 29
  ASSERT_TRUE(rig.Shows(str::kVfdSyncFailed));
  rig.Next();  // straight into recovery mode 1
  EXPECT_TRUE(rig.Shows(str::kVfdRecovery1SyncFailed));
  EXPECT_EQ(rig.surface.recoveryQuestions.size(), 1u);
}

TEST(VfdRecovery, CancelAtTheGateShowsTheCancelledPage) {
  FlowRig rig(DeafBootloaders());
  rig.surface.recoveryAnswers = {{MbResult::Cancel, -1}};
  rig.Open();
  rig.Next();
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  EXPECT_EQ(rig.CurrentStep(), Step::Start);
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Re-start");
}

TEST(AvrRecovery, EveryModeSendsTheAvrUnitCommand) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;  // stops after the VFD chip
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdDone));
  sim::UnitFaults deaf;
  deaf.syncAnswersOnAttempt = 1000000;
  rig.unit.SetFaults(deaf);
  rig.unit.PowerCycle();

  struct Row {
    const char* label;
    int failureText;
    Step next;
  };
  const Row rows[] = {{"", 33, Step::AvrRecovery1},
                      {"Retrying.", 34, Step::AvrRecovery2},
                      {"Retrying with jumper.", 35, Step::Start}};
  int commands = rig.CommandsSent(Chip::Avr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    rig.Next();
    EXPECT_TRUE(rig.Logged(std::string("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip. ") +
                           row.label + "\n"));
    EXPECT_TRUE(rig.Shows(row.failureText));
    EXPECT_EQ(rig.CurrentStep(), row.next);
    EXPECT_GT(rig.CommandsSent(Chip::Avr), commands);
    commands = rig.CommandsSent(Chip::Avr);
    EXPECT_EQ(rig.Progress().back(), 54);
  }
}

TEST(VfdRecovery, ModeTwoAsksForJ2OffInsteadOfASoftReset) {
  // An AT89C51ED2 would be soft-reset after its programming, but with J2
  // fitted it would come back in its bootloader and meet the AVR stage.
  sim::UnitOptions options = Unit();
  // An upgrade cut after the erase: no firmware, so nothing answers the
  // search, and the mark that says which chip it is.
  options.vfd.flash = std::vector<uint8_t>{};
  options.vfd.bootStatus = sim::ChipByte(Chip::Vfd);
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  rig.Choose("K450S");
  rig.surface.onRecoveryChoice = [](bool) { return RecoveryAnswer{MbResult::Ok, 1}; };
  rig.unit.SetCableConnected(false);  // the VFD stage and recovery mode 1 find nobody
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdSyncFailed));
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdRecovery1SyncFailed));
  // "Put a jumper on J2."
  rig.unit.SetCableConnected(true);
  rig.SetJumpers({Chip::Vfd}, true);
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kVfdDoneRemoveJumper));
  EXPECT_FALSE(rig.Logged("Start Soft-Reset of chip.\n"));
  EXPECT_TRUE(rig.Holds(Chip::Vfd));
  TestUser user(rig);
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.surface.messageBoxes.empty());  // no "did not cycle power"
  EXPECT_TRUE(rig.BothUpgraded());
}

TEST(AvrRecovery, ModeTwoEndsByAskingForJ1OffBeforeTheFinishedPage) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;  // stops after the VFD chip
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdDone));
  rig.unit.PowerCycle();
  rig.unit.SetCableConnected(false);
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kAvrSyncFailed));
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kAvrRecovery1SyncFailed));
  // "Put a jumper on J1."
  rig.unit.SetCableConnected(true);
  rig.SetJumpers({Chip::Avr}, true);
  rig.Next();
  EXPECT_EQ(rig.Instruction(), WayOut::kRemoveJ1);
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_FALSE(rig.Showed(str::kProgrammingComplete));
  rig.SetJumpers({Chip::Avr}, false);
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  // With J1 off, both chips start their new firmware.
  EXPECT_TRUE(rig.unit.RunsFirmware(Chip::Avr));
  EXPECT_TRUE(rig.unit.RunsFirmware(Chip::Vfd));
}

TEST(AvrRecovery, TheVfdChipAnsweringARecoveryStageIsNotGivenTheAvrImage) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;  // no soft reset: the VFD chip keeps the line
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdDone));
  // No power cycle, and the AVR stage's synchronisation is lost on the line:
  // the next press runs AVR recovery mode 1, which the VFD chip answers.
  rig.unit.SetCableConnected(false);
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kAvrSyncFailed));
  rig.unit.SetCableConnected(true);
  rig.Next();
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, LoadString(str::kNotCycled));
  EXPECT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  EXPECT_TRUE(rig.Holds(Chip::Vfd));  // still its own image
  EXPECT_FALSE(rig.Showed(str::kProgrammingComplete));
  // The owner cycles the power and the AVR chip is upgraded after all.
  TestUser user(rig);
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

// Cancel confirmed at any moment of a whole upgrade: the cancelled page
// follows, nothing is left waiting, and the unit can still be upgraded.
struct CancelCase {
  const char* name;
  uint64_t atMs;  // after "Next >" on the start page
};
void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

class CancelDuringTheUpgrade : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelDuringTheUpgrade, ShowsTheCancelledPageAndLeavesAWayForward) {
  const CancelCase& c = GetParam();
  FlowRig rig;
  rig.dialog->Context().shortRecords = true;  // the moments are those of 16-byte records
  rig.Open();
  rig.surface.messageAnswers = {MbResult::Yes};
  rig.clock.At(rig.clock.NowUs() + c.atMs * 1000, [&] { rig.Cancel(); });
  rig.Next();
  EXPECT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, LoadString(str::kConfirmCancel));
  EXPECT_TRUE(rig.Logged("Cancel button pressed. Attempting to cancel operation.\n"));
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  // Stopped, not failed: no failure text comes before the cancelled page.
  EXPECT_FALSE(rig.Showed(str::kUpgradeFailed));
  EXPECT_EQ(rig.CurrentStep(), Step::Start);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Re-start");
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Exit");
  EXPECT_FALSE(rig.dialog->Context().busy);

  // Re-start, and the owner follows the wizard to a working unit.
  TestUser user(rig);
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelDuringTheUpgrade,
                         ::testing::Values(CancelCase{"DuringTheFoundText", 1000},
                                           CancelCase{"DuringTheHandover", 4000},
                                           CancelCase{"ProgrammingTheVfdChip", 15000},
                                           CancelCase{"ProgrammingTheAvrChip", 45000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cancel, OnTheNotFoundPageShowsTheCancelledPageAtOnce) {
  FlowRig rig(Unit("K999"));
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.dialog->AwaitingPowerCycle());
  rig.surface.messageAnswers = {MbResult::Yes};
  rig.Cancel();
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  EXPECT_EQ(rig.CurrentStep(), Step::Start);
  EXPECT_FALSE(rig.dialog->AwaitingPowerCycle());
  EXPECT_FALSE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_FALSE(rig.surface.IsShown(ctl::kPortCombo));
}

TEST(Cancel, NoKeepsGoingAndExitAsksBeforeClosing) {
  FlowRig rig;
  rig.Open();
  rig.surface.messageAnswers = {MbResult::No};
  rig.clock.At(rig.clock.NowUs() + 15'000'000, [&] { rig.Cancel(); });
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
  // Not busy: the exit question.
  rig.surface.messageAnswers = {MbResult::Yes};
  rig.Cancel();
  EXPECT_EQ(rig.surface.messageBoxes.back().text, UpgradeDialog::kExitQuestion);
  EXPECT_TRUE(rig.dialog->IsEnded());
}

// A unit left half-programmed: the owner, following the screen, brings it
// back through the wizard's own path.
struct InterruptCase {
  const char* name;
  ChipKind vfdKind;
  bool duringAvr;
  bool pullAdapter;  // the adapter unplugged instead of the power lost
};
void PrintTo(const InterruptCase& c, std::ostream* os) {
  *os << c.name;
}

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, TheOwnerFollowingTheWizardBringsTheUnitBack) {
  const InterruptCase& c = GetParam();
  sim::UnitOptions options = Unit();
  options.vfd.kind = c.vfdKind;
  FlowRig rig(options);
  TestUser user(rig);
  rig.Open();
  if (c.duringAvr) {
    // Stop after the VFD chip (no soft reset), then interrupt the AVR chip.
    rig.Next();
    ASSERT_TRUE(rig.Shows(str::kVfdDone));
    rig.unit.PowerCycle();
  }
  const uint32_t at = rig.unit.RecordsReceived() + 700;
  if (c.pullAdapter) {
    rig.clock.At(rig.clock.NowUs() + (c.duringAvr ? 15'000'000 : 14'000'000),
                 [&] { rig.wire.SetPresent(false); });
  } else {
    sim::UnitFaults faults;
    faults.powerLossAtRecord = at;
    faults.powerRestoreMs = 300;
    rig.unit.SetFaults(faults);
  }
  rig.Next();
  EXPECT_FALSE(rig.Shows(str::kProgrammingComplete));
  EXPECT_FALSE(rig.BothUpgraded());
  // The faults stop: the adapter is plugged back in.
  rig.unit.SetFaults({});
  rig.wire.SetPresent(true);
  EXPECT_TRUE(user.FollowToTheEnd(20)) << rig.Instruction() << "\n" << rig.Status();
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_LE(user.presses, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupted,
    ::testing::Values(
        InterruptCase{"PowerLostProgrammingVfd", ChipKind::AtmelEd2, false, false},
        InterruptCase{"PowerLostProgrammingVfdT89", ChipKind::AtmelT89Rd2, false, false},
        InterruptCase{"PowerLostProgrammingAvr", ChipKind::AtmelT89Rd2, true, false},
        InterruptCase{"AdapterUnpluggedProgrammingVfd", ChipKind::AtmelEd2, false, true},
        InterruptCase{"AdapterUnpluggedProgrammingAvr", ChipKind::AtmelT89Rd2, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unplugged, TheFailedStageClosesThePortAndNextOpensItAgain) {
  FlowRig rig;
  rig.dialog->Context().shortRecords = true;  // unplugged at 14 s: while 16-byte records go out
  rig.Open();
  rig.clock.At(rig.clock.NowUs() + 14'000'000, [&] { rig.wire.SetPresent(false); });
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kUpgradeFailed));
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_TRUE(rig.Logged("Lost /dev/ttyUSB0: the serial port is gone.\n"));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));

  rig.wire.SetPresent(true);
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
}

}  // namespace
}  // namespace qen::test

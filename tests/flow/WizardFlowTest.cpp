// The wizard behind "Next >" against the simulated receiver on virtual time:
// the steps, the pages, the progress and the log lines of whole upgrades,
// and what the unit holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/FlowRig.h"
#include "tests/support/RealLookingBackend.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

TEST(WizardFlow, FoundOnTheFirstSearchGoesStraightIntoTheVfdStageAndOnToTheEnd) {
  FlowRig rig;  // two AT89C51ED2 chips: the VFD chip is soft-reset between the chips
  rig.Open();
  ASSERT_TRUE(rig.Shows(str::kStartPage));
  EXPECT_EQ(rig.CurrentStep(), Step::Search);
  EXPECT_TRUE(rig.Logged("********************** Wizard mode started **********************\n"));

  rig.Next();  // one press: search, found text, VFD, soft reset, AVR, finished
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_EQ(rig.CurrentStep(), Step::Start);
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Re-start");
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Exit");
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_EQ(rig.dialog->Context().chipType, ChipType::None);

  // The found text stood for a second and a half before the VFD stage.
  const auto& shown = rig.surface.instructions;
  const auto found = std::find(
      shown.begin(), shown.end(),
      std::string("Found a QEN Electronics K450S unit connected to /dev/ttyUSB0.\r\n\r\n"));
  ASSERT_NE(found, shown.end());
  ASSERT_NE(found + 1, shown.end());
  EXPECT_EQ(*(found + 1), LoadString(str::kVfdRunning));
  const size_t at = static_cast<size_t>(found - shown.begin());
  EXPECT_EQ(rig.surface.times[at + 1] - rig.surface.times[at], 1'500'000u);
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. VFD Chip. \n"));

  // The soft reset took the place of the power cycle: text 24 never showed.
  EXPECT_FALSE(rig.Showed(str::kVfdDone));
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done.\n"));
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip. \n"));
  EXPECT_TRUE(rig.Logged("Programming K450S AVR done.\n"));
  EXPECT_TRUE(rig.Logged("Successfully programmed AVR.\n"));
}

TEST(WizardFlow, OverallProgressOfOneSuccessfulUpgrade) {
  FlowRig rig;
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kProgrammingComplete));
  // Start page, search; VFD 4, 6, then UpgradeChip from 6 to 45, done 50;
  // AVR 54, 56, 56 to 95, 100.
  EXPECT_EQ(rig.Progress(), (std::vector<int>{0,  0,  4,  6,  6,  7,  9,  12, 15, 30, 45,
                                              50, 54, 56, 56, 57, 59, 62, 65, 80, 95, 100}));
}

// Chip types 3 and 4 restart on a soft reset and go on to the AVR chip at
// once; the others show the success text and wait for a power cycle.
struct BetweenCase {
  const char* name;
  ChipKind vfd;
  bool softReset;
};
void PrintTo(const BetweenCase& c, std::ostream* os) {
  *os << c.name;
}

class BetweenTheChips : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(BetweenTheChips, SoftResetOrAPowerCycle) {
  const BetweenCase& c = GetParam();
  sim::UnitOptions options = Unit();
  options.vfd.kind = c.vfd;
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  if (c.softReset) {
    EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
    EXPECT_FALSE(rig.Showed(str::kVfdDone));
    EXPECT_FALSE(rig.dialog->AwaitingPowerCycle());
  } else {
    EXPECT_TRUE(rig.Shows(str::kVfdDone));
    EXPECT_EQ(rig.CurrentStep(), Step::Avr);
    EXPECT_TRUE(rig.dialog->AwaitingPowerCycle());
    EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
    EXPECT_EQ(rig.Progress().back(), 50);
    EXPECT_TRUE(rig.Holds(Chip::Vfd));
    rig.unit.PowerCycle();
    rig.Next();
    EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  }
  EXPECT_TRUE(rig.BothUpgraded());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BetweenTheChips,
                         ::testing::Values(BetweenCase{"ED2", ChipKind::AtmelEd2, true},
                                           BetweenCase{"RB2_16K", ChipKind::AtmelRb2_16K, true},
                                           BetweenCase{"RB2_32K", ChipKind::AtmelRb2_32K, true},
                                           BetweenCase{"T89RD2", ChipKind::AtmelT89Rd2, false},
                                           BetweenCase{"Philips", ChipKind::Philips, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both AT89C51ED2 chips of the unit are programmed in long records unless
// --short-records says otherwise; a chip whose bootloader does not take
// them is programmed in 16-byte records all the same, and the upgrade
// finishes with both chips verified.
TEST(WizardFlow, LongRecordsWhereTheChipTakesThemAndShortOnesWhereItDoesNot) {
  const struct {
    const char* name;
    sim::LongRecords vfd, avr;
    bool shortRecords;
    bool longOnTheWire;
    int fallBacks;
  } cases[] = {
      {"both take them", sim::LongRecords::Taken, sim::LongRecords::Taken, false, true, 0},
      {"--short-records", sim::LongRecords::Taken, sim::LongRecords::Taken, true, false, 0},
      {"AVR refuses them", sim::LongRecords::Taken, sim::LongRecords::Refused, false, true, 1},
      {"neither answers them", sim::LongRecords::Ignored, sim::LongRecords::Ignored, false, true,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UnitOptions options = Unit();
    options.vfd.longRecords = c.vfd;
    options.avr.longRecords = c.avr;
    FlowRig rig(options);
    rig.dialog->Context().shortRecords = c.shortRecords;
    rig.Open();
    rig.Next();
    EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
    EXPECT_TRUE(rig.BothUpgraded());
    // A program record of 128 bytes begins ":80", then its address and 00.
    const std::string sent = rig.ToUnit();
    EXPECT_EQ(sent.find(":80000000") != std::string::npos, c.longOnTheWire);
    size_t fallBacks = 0;
    const std::string line =
        "The chip did not take a long record @0x0000: programming the rest in 16-byte records.";
    for (size_t at = rig.Status().find(line); at != std::string::npos;
         at = rig.Status().find(line, at + 1)) {
      ++fallBacks;
    }
    EXPECT_EQ(fallBacks, static_cast<size_t>(c.fallBacks));
  }
}

TEST(WizardFlow, ASkippedPowerCycleIsCaughtByTheBootStatusOfTheChipThatAnswers) {
  sim::UnitOptions options = Unit();
  options.vfd.kind = ChipKind::AtmelT89Rd2;  // no soft reset
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kVfdDone));

  // Next without the power cycle: the VFD chip, still in its bootloader with
  // boot status 0, answers the AVR stage.
  const auto vfdBefore = rig.unit.Flash(Chip::Vfd);
  rig.Next();
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, LoadString(str::kNotCycled));
  EXPECT_EQ(rig.surface.messageBoxes[0].icon, MbIcon::Stop);
  EXPECT_TRUE(
      rig.Logged("Warning: User may not have cycled power in-between VFD and AVR programming.\n"));
  EXPECT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  EXPECT_EQ(rig.CurrentStep(), Step::Avr);
  EXPECT_EQ(rig.Progress().back(), 50);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  // The front-panel chip never saw the AVR image.
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), vfdBefore);
  EXPECT_TRUE(rig.Holds(Chip::Vfd));

  rig.unit.PowerCycle();
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
}

TEST(WizardFlow, AProgrammingFailureIsRetriedOnTheNextPressSynchronisationIncluded) {
  sim::UnitOptions options = Unit();
  options.faults.refuseFromRecord = 200;  // the bootloader refuses one record
  options.faults.refuseCount = 1;
  FlowRig rig(options);
  // Record 200 is a 16-byte program record; a long one refused would only
  // make the chip go on in 16-byte records.
  rig.dialog->Context().shortRecords = true;
  rig.Open();
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kUpgradeFailed));
  EXPECT_TRUE(rig.Logged("Could not complete necessary steps.\n"));
  EXPECT_EQ(rig.CurrentStep(), Step::Vfd);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));

  const size_t before = rig.ToUnit().size();
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
  // The chip, marked, waited in its bootloader: the retry heard it before
  // sending the command again, and synchronised with it.
  const std::string retry = rig.ToUnit().substr(before);
  EXPECT_EQ(retry.find('U') != std::string::npos, true);
  EXPECT_EQ(rig.CommandsSent(Chip::Vfd), 1);
  EXPECT_TRUE(rig.Logged("A bootloader answered before the command: not sending command.\n"));
}

TEST(WizardFlow, AnUnknownModelShowsTheNotFoundPageWithEveryModelName) {
  FlowRig rig(Unit("K999"));
  rig.Open();
  rig.Next();
  EXPECT_EQ(rig.Instruction(),
            "Can't Find any valid units...\r\nPlease select serial port that unit is on.\r\n\r\n"
            "Currently supported units are K410, K420, K430, K440, K450, K460, K470, K430S, "
            "K450S, K440S, K480, K490.\r\n\r\nPlease cycle power.\r\n\r\nPorts tried:\r\n"
            "/dev/ttyUSB0: a unit answered as \"K999\", a model this program does not know.");
  EXPECT_TRUE(rig.Logged("Could not find a supported unit.\n"));
  // No model is preselected: the owner has to choose one.
  EXPECT_EQ(rig.surface.Text(ctl::kModelCombo), "");
  EXPECT_EQ(rig.surface.SelectedItem(ctl::kModelCombo), -1);
  EXPECT_EQ(rig.CurrentStep(), Step::Vfd);
  EXPECT_TRUE(rig.dialog->AwaitingPowerCycle());
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_TRUE(rig.surface.IsShown(ctl::kPortCombo));
  EXPECT_TRUE(rig.surface.IsShown(ctl::kModelCombo));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
  EXPECT_TRUE(rig.dialog->Context().busy);
}

TEST(WizardFlow, APortAndModelChosenByHandAfterAFailedSearchAreUpgraded) {
  sim::UnitOptions options = Unit();
  options.faults.silent = true;  // nobody answers the search
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  ASSERT_EQ(rig.Instruction().rfind("Can't Find", 0), 0u);

  rig.unit.SetFaults({});
  TestUser user(rig);
  user.Choose("K450S");
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_TRUE(rig.Logged("Attempting to initialize /dev/ttyUSB0\n"));
}

TEST(WizardFlow, NoStageRunsUntilAModelIsChosen) {
  sim::UnitOptions options = Unit();
  options.faults.silent = true;
  FlowRig rig(options);
  rig.Open();
  rig.Next();
  rig.unit.SetFaults({});
  // The model box names no model of the catalogue.
  rig.surface.At(ctl::kModelCombo).selected = -1;
  rig.surface.SetText(ctl::kModelCombo, "");
  rig.surface.SetText(ctl::kPortCombo, FlowRig::kPort);

  const size_t before = rig.ToUnit().size();
  rig.Next();
  EXPECT_EQ(rig.Instruction(), StepMachine::kChooseModel);
  EXPECT_EQ(rig.CurrentStep(), Step::Vfd);
  EXPECT_EQ(rig.ToUnit().size(), before);  // nothing sent
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_TRUE(rig.surface.IsShown(ctl::kModelCombo));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));

  // The next press, with a model, goes on.
  TestUser(rig).Choose("K450S");
  rig.Next();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.BothUpgraded());
}

// A stage programs only what the wire leads to: the simulated receiver on
// the in-process wire or a pseudo-terminal. Anything else may be a real
// receiver, which the stand-in images must never reach.
TEST(StandInGuard, StandInImagesAreRefusedOnALineThatMayBeAReceiver) {
  ASSERT_TRUE(LibraryHoldsStandIns()) << "only a build with the stand-in images has the guard";
  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  SimWire wire{clock};
  sim::SimUnit unit(wire, Unit());
  RealLookingBackend backend(wire);
  FlowSurface surface{clock};
  UpgradeDialog dialog(0, surface, clock, scheduler, backend);
  dialog.SetPortNames({"/dev/ttyS0"});
  dialog.OnInitDialog();
  clock.Advance(600'000);
  const auto vfd = unit.Flash(Chip::Vfd);
  const auto avr = unit.Flash(Chip::Avr);

  dialog.OnCommand(ctl::kNext);
  ASSERT_EQ(surface.messageBoxes.size(), 1u);
  EXPECT_NE(surface.messageBoxes[0].text.find("stand-in firmware images"), std::string::npos);
  EXPECT_NE(surface.messageBoxes[0].text.find("Firmware images"), std::string::npos);
  const std::string& log = dialog.Status().StatusText();
  EXPECT_NE(log.find("Refused: this build carries stand-in firmware images"), std::string::npos);
  // Like a failed programming: text 32, the same stage on the next press.
  EXPECT_EQ(surface.Text(ctl::kInstructions), LoadString(str::kUpgradeFailed));
  EXPECT_EQ(dialog.Session().CurrentStep(), Step::Vfd);
  // Nothing reached the chips: no unit command, no bootloader record.
  EXPECT_TRUE(unit.RunsFirmware(Chip::Vfd));
  EXPECT_EQ(unit.RecordsReceived(), 0u);
  EXPECT_EQ(unit.Flash(Chip::Vfd), vfd);
  EXPECT_EQ(unit.Flash(Chip::Avr), avr);
  EXPECT_EQ(log.find("Sending command.\n"), std::string::npos);
}

TEST(StandInGuard, TheSimulatedReceiverIsProgrammed) {
  FlowRig rig;  // the in-process wire counts as the simulated receiver
  rig.Open();
  rig.Next();
  EXPECT_TRUE(rig.surface.messageBoxes.empty());
  EXPECT_TRUE(rig.BothUpgraded());
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// How the run went is the wizard's own state (the exit status comes from
// it), not something read off the screen.
TEST(RunOutcome, FollowsTheLastUpgradeOfTheRun) {
  FlowRig rig;
  rig.Open();
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Unfinished);
  rig.Next();  // the whole upgrade
  ASSERT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Finished);
  EXPECT_EQ(ExitStatus(rig.dialog->Outcome()), 0);

  rig.Next();  // "Re-start": the start page keeps the finished run's outcome
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Finished);
  rig.unit.PowerCycle();  // as the finished page asks
  rig.surface.messageAnswers = {MbResult::Yes};
  rig.clock.At(rig.clock.NowUs() + 15'000'000, [&] { rig.Cancel(); });
  rig.Next();  // a new search starts a new upgrade, then Cancel inside it
  ASSERT_TRUE(rig.Shows(str::kCancelledPage)) << rig.Instruction();
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Cancelled);
  EXPECT_EQ(ExitStatus(rig.dialog->Outcome()), 2);
}

TEST(RunOutcome, AFailedSearchIsUnfinished) {
  FlowRig rig;
  rig.unit.SetCableConnected(false);
  rig.Open();
  rig.Next();  // nothing answers
  EXPECT_EQ(rig.dialog->Outcome(), RunOutcome::Unfinished);
  EXPECT_EQ(ExitStatus(rig.dialog->Outcome()), 1);
}

}  // namespace
}  // namespace qen::test

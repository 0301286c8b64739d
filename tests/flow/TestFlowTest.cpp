// The older flow behind "Test" in god mode, one step per press, against the
// simulated receiver on virtual time; where a step goes on by itself the
// posted start hands it to the flow behind "Next >".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "services/StringTable.h"
#include "services/UpgradeLog.h"
#include "tests/support/PanelRig.h"
#include "wizard/TestButtonFlow.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

constexpr const char* kModel = "K450S";

sim::UnitOptions Kinds(ChipKind vfd, ChipKind avr = ChipKind::AtmelEd2) {
  sim::UnitOptions o = Unit(kModel);
  o.vfd.kind = vfd;
  o.avr.kind = avr;
  return o;
}

struct TestRig : PanelRig {
  explicit TestRig(sim::UnitOptions options = Unit(kModel)) : PanelRig(std::move(options)) {}
  void Test() { Press(ctl::kTest); }
  Step TestStep() { return dialog->Session().CurrentStep(); }
  std::string Instruction() const { return surface.Text(ctl::kInstructions); }
  static std::string Text(int id) { return LoadString(id).value_or("?"); }
  bool Shows(int id) const { return Instruction() == Text(id); }
  bool Showed(int id) const {
    for (const auto& t : surface.instructions) {
      if (t == Text(id)) return true;
    }
    return false;
  }
  bool EndsWith(int id) const {
    const std::string t = Text(id);
    const std::string i = Instruction();
    return i.size() >= t.size() && i.compare(i.size() - t.size(), t.size(), t) == 0;
  }
  // Lets the posted start (half a second) and whatever it runs finish.
  void Settle() { clock.Advance(120'000'000); }
  void Sync(bool fail) {
    sim::UnitFaults f;
    if (fail) f.syncAnswersOnAttempt = 1000;
    unit.SetFaults(f);
  }
  void FailErase(Chip chip) {
    sim::UnitFaults f;
    f.failErase[static_cast<int>(chip)] = true;
    unit.SetFaults(f);
  }
  // The start page, then the search that finds the unit and goes on into
  // the VFD chip in the same press.
  void ToTheVfdChip() {
    Test();
    Test();
  }
  bool ChipHoldsLibrary(Chip chip) const {
    return Holds(chip, LibraryImage(kModel, static_cast<qen::Chip>(sim::ChipByte(chip))));
  }
};

// --- step 0 and the search -----------------------------------------------

TEST(TestStep0, LogsWithoutAsterisksAndShowsTheStartPage) {
  TestRig rig;
  rig.Test();
  EXPECT_TRUE(rig.Logged("Wizard mode started\n"));
  EXPECT_FALSE(rig.Logged("*"));
  EXPECT_TRUE(rig.Shows(str::kStartPage));
  EXPECT_TRUE(rig.surface.IsShown(ctl::kInstructions));
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramVfd));
  EXPECT_EQ(rig.TestStep(), Step::Search);
}

TEST(TestStep1, AFoundUnitGoesStraightIntoTheVfdChipWhosePostedStartProgramsTheAvr) {
  TestRig rig;  // two AT89C51ED2 chips: the VFD chip is soft-reset
  rig.Test();
  bool cancelEnabled = false;
  std::string cancelCaption;
  rig.clock.At(rig.clock.NowUs() + 100'000, [&] {
    cancelEnabled = rig.surface.IsEnabled(ctl::kCancel);
    cancelCaption = rig.surface.Text(ctl::kCancel);
  });
  rig.Test();

  EXPECT_TRUE(cancelEnabled);  // the search leaves Cancel enabled
  EXPECT_EQ(cancelCaption, "Cancel");
  const std::string found = "Found a QEN Electronics K450S unit connected to /dev/ttyUSB0.\r\n\r\n";
  // The VFD step's texts are added to the found text.
  EXPECT_EQ(rig.Instruction(),
            found + TestRig::Text(str::kVfdRunning) + TestRig::Text(str::kStepSuccessful));
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. VFD Chip first.\n"));
  EXPECT_TRUE(rig.Logged("Requested Time = 1000"));  // after synchronising, not 500
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done\n"));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Vfd));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
  EXPECT_FALSE(rig.ChipHoldsLibrary(Chip::Avr));  // not yet: the start is posted
  EXPECT_EQ(rig.TestStep(), Step::Avr);

  rig.Settle();
  // The posted start ran the AVR stage of the flow behind "Next >" (its
  // log line has the stage's empty label).
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip. \n"));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Avr));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0);
  EXPECT_TRUE(rig.unit.RunsFirmware(Chip::Vfd));  // soft-reset, no power cycle
}

struct NotFoundCase {
  const char* name;
  bool cancel;
  const char* opening;
};
void PrintTo(const NotFoundCase& c, std::ostream* os) {
  *os << c.name;
}
class TestStep1NotFound : public ::testing::TestWithParam<NotFoundCase> {};

TEST_P(TestStep1NotFound, OpeningsWithBareLineFeedsAndNoAwaitedPowerCycle) {
  const NotFoundCase& c = GetParam();
  sim::UnitOptions options = Unit(kModel);
  options.faults.silent = true;
  TestRig rig(options);
  rig.Test();
  if (c.cancel) {
    rig.surface.messageAnswers.push_back(MbResult::Yes);
    rig.clock.At(rig.clock.NowUs() + 1'000'000, [&] { rig.Press(ctl::kCancel); });
  }
  rig.Test();
  const std::string text = rig.Instruction();
  EXPECT_EQ(text.rfind(c.opening, 0), 0u) << text;
  EXPECT_NE(text.find("Currently supported units are "), std::string::npos);
  // After the page's own text, what happened on each port: only when the
  // search ran to its end.
  const std::string end = ".\r\n\r\nPlease cycle power.";
  const std::string tried = "\r\n\r\nPorts tried:\r\n/dev/ttyUSB0: opened, but no unit answered.";
  EXPECT_EQ(text.substr(text.size() - end.size() - (c.cancel ? 0 : tried.size())),
            end + (c.cancel ? "" : tried))
      << text;
  EXPECT_EQ(rig.Logged("Could not find a supported unit.\n"), !c.cancel);
  EXPECT_FALSE(rig.dialog->AwaitingPowerCycle());
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_TRUE(rig.surface.IsShown(ctl::kPortCombo));
  EXPECT_EQ(rig.TestStep(), Step::Vfd);
  EXPECT_FALSE(rig.dialog->Context().cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestStep1NotFound,
    ::testing::Values(NotFoundCase{"NoUnit", false,
                                   "Can't Find any valid units...\nPlease select serial port that "
                                   "unit is on.\n\nCurrently supported units are "},
                      NotFoundCase{"Cancelled", true,
                                   "Cancelled looking for units...\nPlease select serial port "
                                   "that the unit is on.\n\nCurrently supported units are "}),
    [](const auto& info) { return std::string(info.param.name); });

// --- step 2: the VFD chip ------------------------------------------------

TEST(TestStep2, OnAChipWithoutSoftResetTheSuccessTextWaitsForThePowerCycle) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.ToTheVfdChip();
  EXPECT_TRUE(rig.EndsWith(str::kVfdDone));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Vfd));
  EXPECT_EQ(rig.TestStep(), Step::Avr);
  rig.Settle();  // nothing was posted
  EXPECT_TRUE(rig.EndsWith(str::kVfdDone));
  EXPECT_FALSE(rig.ChipHoldsLibrary(Chip::Avr));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

TEST(TestStep2, SynchronisationFailsIntoRecoveryMode1) {
  TestRig rig;
  rig.Test();
  rig.Sync(false);
  rig.Sync(true);  // the search talks to the firmware, which still answers
  rig.Test();
  EXPECT_TRUE(rig.EndsWith(str::kVfdSyncFailed));
  EXPECT_EQ(rig.TestStep(), Step::VfdRecovery1);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_EQ(rig.unit.RecordsReceived(), 0u);
}

TEST(TestStep2, AFailedProgrammingShowsUpgradeFailedAndTheCableLine) {
  TestRig rig;
  rig.Test();
  rig.FailErase(Chip::Vfd);
  rig.Test();
  EXPECT_TRUE(rig.EndsWith(str::kUpgradeFailed));
  EXPECT_TRUE(rig.Logged(TestButtonFlow::kCheckCable));
  EXPECT_EQ(rig.TestStep(), Step::Vfd);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kNext));
}

TEST(TestStep2, APendingCancelPostsTheCancelledPage) {
  TestRig rig;
  rig.dialog->Context().shortRecords = true;  // cancelled at 14 s: while 16-byte records go out
  rig.Test();
  rig.surface.messageAnswers.push_back(MbResult::Yes);
  rig.clock.At(rig.clock.NowUs() + 14'000'000, [&] { rig.Press(ctl::kCancel); });
  rig.Test();
  EXPECT_FALSE(rig.ChipHoldsLibrary(Chip::Vfd));
  EXPECT_EQ(rig.TestStep(), Step::Cancelled);
  rig.Settle();
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Re-start");
  EXPECT_EQ(rig.TestStep(), Step::Start);
}

// --- step 3: the recovery question at every visit ------------------------

struct Step3Case {
  const char* name;
  RecoveryAnswer answer;
  MbResult confirmCancel;  // when the question is cancelled
  bool cyclePowerBox;
  bool recoveryRuns;
  int page;  // after the posted start, or the stage's own text
};
void PrintTo(const Step3Case& c, std::ostream* os) {
  *os << c.name;
}
class TestStep3 : public ::testing::TestWithParam<Step3Case> {};

TEST_P(TestStep3, AsksEveryTimeAndActsOnTheAnswer) {
  const Step3Case& c = GetParam();
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.Test();
  rig.Sync(true);
  rig.Test();
  ASSERT_EQ(rig.TestStep(), Step::VfdRecovery1);
  // The wizard's own gate would not ask again after these; this flow does.
  rig.dialog->RecoveryState().recoveryChoiceMade = true;
  rig.surface.onRecoveryChoice = [&](bool) {
    // The user fits the jumper and cycles the power: the VFD chip waits
    // in its bootloader.
    rig.Sync(false);
    rig.unit.SetJumper(Chip::Vfd, true);
    rig.unit.PowerCycle();
    return c.answer;
  };
  if (c.answer.result != MbResult::Ok) rig.surface.messageAnswers.push_back(c.confirmCancel);
  const int commands = rig.CommandsSent(Chip::Vfd);
  rig.Test();

  EXPECT_EQ(rig.surface.recoveryQuestions, std::vector<bool>{true});
  const bool box = !rig.surface.messageBoxes.empty() &&
                   rig.surface.messageBoxes.back().text == TestButtonFlow::kCyclePower;
  EXPECT_EQ(box, c.cyclePowerBox);
  if (box) {
    EXPECT_EQ(rig.surface.messageBoxes.back().icon, MbIcon::Stop);
  }
  EXPECT_EQ(rig.Logged("VFD Chip. Retrying.\n"), c.recoveryRuns);
  EXPECT_EQ(rig.ChipHoldsLibrary(Chip::Vfd), c.recoveryRuns);
  EXPECT_EQ(rig.CommandsSent(Chip::Vfd), commands);  // recovery mode 1 sends none
  if (c.recoveryRuns) {
    EXPECT_TRUE(rig.Showed(str::kVfdRecovery1Running));
  }
  rig.Settle();
  EXPECT_TRUE(rig.Shows(c.page)) << rig.Instruction();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestStep3,
    ::testing::Values(
        // Back to the start page, by the posted start.
        Step3Case{"CameOutOfStandby", {MbResult::Ok, 0}, MbResult::No, false, false, 16},
        Step3Case{"DidNotComeOutOfStandby", {MbResult::Ok, 1}, MbResult::No, true, true, 24},
        Step3Case{"CancelledAndConfirmed", {MbResult::Cancel, -1}, MbResult::Yes, false, false, 43},
        Step3Case{"CancelledThenNo", {MbResult::Cancel, -1}, MbResult::No, false, true, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestStep3, AFailedProgrammingShowsString19) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.Test();
  rig.Sync(true);
  rig.Test();
  rig.surface.onRecoveryChoice = [&](bool) {
    rig.FailErase(Chip::Vfd);
    rig.unit.SetJumper(Chip::Vfd, true);
    rig.unit.PowerCycle();
    return RecoveryAnswer{MbResult::Ok, 1};
  };
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kRecoveryFailed));
  EXPECT_EQ(rig.TestStep(), Step::VfdRecovery1);
}

// --- step 4: with the jumper --------------------------------------------

TEST(TestStep4, SuccessShows25AndTheDoneLineOnlyInTheStatusPane) {
  ScratchFolder files;
  UpgradeLog log;
  ASSERT_TRUE(log.Open(files.File("log.txt")));
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.dialog->SetUpgradeLog(&log);
  rig.Test();
  rig.Sync(true);
  rig.Test();
  rig.surface.recoveryAnswers.push_back({MbResult::Ok, 1});
  rig.Test();  // recovery mode 1 fails too
  ASSERT_EQ(rig.TestStep(), Step::VfdRecovery2);
  rig.Sync(false);
  rig.unit.SetJumper(Chip::Vfd, true);
  rig.unit.PowerCycle();
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kVfdDoneRemoveJumper));
  EXPECT_TRUE(
      rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. VFD Chip. Retrying with jumper.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done\n"));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Vfd));
  EXPECT_EQ(rig.TestStep(), Step::Avr);
  log.Close();
  std::ifstream in(files.File("log.txt"));
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_NE(file.str().find("Retrying with jumper."), std::string::npos);
  EXPECT_EQ(file.str().find("VFD done"), std::string::npos);
}

TEST(TestStep4, AfterASoftResetString40AndThePostedStartTakesTheAvr) {
  TestRig rig;
  rig.Test();
  rig.Sync(true);
  rig.Test();
  rig.surface.recoveryAnswers.push_back({MbResult::Ok, 1});
  rig.Test();
  ASSERT_EQ(rig.TestStep(), Step::VfdRecovery2);
  rig.Sync(false);
  rig.unit.SetJumper(Chip::Vfd, true);
  rig.unit.PowerCycle();
  rig.unit.SetJumper(Chip::Vfd, false);  // the soft reset may start its firmware
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kStepSuccessful));
  rig.Settle();
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip. \n"));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Vfd));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Avr));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0);
}

TEST(TestStep4, AFailedProgrammingShowsString19) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.Test();
  rig.Sync(true);
  rig.Test();
  rig.surface.recoveryAnswers.push_back({MbResult::Ok, 1});
  rig.Test();
  rig.unit.SetFaults({});
  rig.FailErase(Chip::Vfd);
  rig.unit.SetJumper(Chip::Vfd, true);
  rig.unit.PowerCycle();
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kRecoveryFailed));
}

// --- step 5: the AVR chip and the check that takes only 0xC9 -------------

struct Step5Case {
  const char* name;
  bool cyclePower;        // between the chips
  uint8_t avrBootStatus;  // with jumper J1: the AVR chip answers with this
  bool jumperJ1;
  RecoveryAnswer answer;
  MbResult confirmCancel;
  bool asked;
  bool avrProgrammed;
  int pageAfterwards;
  const char* logged;
};
void PrintTo(const Step5Case& c, std::ostream* os) {
  *os << c.name;
}
class TestStep5 : public ::testing::TestWithParam<Step5Case> {};

TEST_P(TestStep5, OnlyTheAvrMarkPassesWithoutAQuestion) {
  const Step5Case& c = GetParam();
  sim::UnitOptions options = Kinds(ChipKind::AtmelT89Rd2);
  TestRig rig(options);
  rig.ToTheVfdChip();
  ASSERT_EQ(rig.TestStep(), Step::Avr);
  const auto vfd = rig.unit.Flash(Chip::Vfd);
  if (c.jumperJ1) {
    rig.unit.PowerOff();
    rig.unit.SetJumper(Chip::Avr, true);
    rig.unit.PowerOn();
    // Mark the AVR chip with a value neither chip's programming leaves.
    OperationContext& ctx = rig.dialog->Context();
    ASSERT_TRUE(ChipIdentification(ctx).Synchronize(nullptr));
    ASSERT_TRUE(ChipMaintenance(ctx).SetBootStatus(c.avrBootStatus));
    rig.unit.PowerCycle();
    ASSERT_EQ(rig.unit.BootStatus(Chip::Avr), c.avrBootStatus);
  } else if (c.cyclePower) {
    rig.unit.PowerCycle();
  }
  if (c.answer.result != MbResult::Ok) rig.surface.messageAnswers.push_back(c.confirmCancel);
  rig.surface.recoveryAnswers.push_back(c.answer);
  rig.Test();

  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip.\n"));
  EXPECT_EQ(rig.Logged("Warning: User may not have cycled power"), c.asked);
  EXPECT_EQ(rig.surface.recoveryQuestions,
            c.asked ? std::vector<bool>{false} : std::vector<bool>{});  // the default form
  EXPECT_TRUE(rig.Logged(c.logged)) << rig.Status();
  rig.Settle();
  EXPECT_EQ(rig.ChipHoldsLibrary(Chip::Avr), c.avrProgrammed);
  // The VFD chip never gets the AVR image.
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), vfd);
  EXPECT_TRUE(rig.Shows(c.pageAfterwards)) << rig.Instruction();
}

INSTANTIATE_TEST_SUITE_P(Cases, TestStep5,
                         ::testing::Values(Step5Case{"PowerCycledTheAvrAnswers",
                                                     true,
                                                     0,
                                                     false,
                                                     {},
                                                     MbResult::No,
                                                     false,
                                                     true,
                                                     20,
                                                     "Programming K450S AVR done\n"},
                                           // The VFD chip answered with its 0: the posted start
                                           // retries the AVR stage through the wizard's own check,
                                           // which asks for the power cycle.
                                           Step5Case{"NotCycledForgot",
                                                     false,
                                                     0,
                                                     false,
                                                     {MbResult::Ok, 0},
                                                     MbResult::No,
                                                     true,
                                                     false,
                                                     45,
                                                     "Warning"},
                                           Step5Case{"NotCycledSaysRecovering",
                                                     false,
                                                     0,
                                                     false,
                                                     {MbResult::Ok, 1},
                                                     MbResult::No,
                                                     true,
                                                     false,
                                                     45,
                                                     TestButtonFlow::kNotTheAvrChip},
                                           Step5Case{"NotCycledCancelThenNo",
                                                     false,
                                                     0,
                                                     false,
                                                     {MbResult::Cancel, -1},
                                                     MbResult::No,
                                                     true,
                                                     false,
                                                     45,
                                                     TestButtonFlow::kNotTheAvrChip},
                                           Step5Case{"NotCycledCancelConfirmed",
                                                     false,
                                                     0,
                                                     false,
                                                     {MbResult::Cancel, -1},
                                                     MbResult::Yes,
                                                     true,
                                                     false,
                                                     43,
                                                     "Cancel button pressed."},
                                           // A genuine AVR chip in its bootloader by jumper, with a
                                           // mark that is neither chip's: the user's word is taken.
                                           Step5Case{"AvrByJumperRecovering",
                                                     false,
                                                     0x55,
                                                     true,
                                                     {MbResult::Ok, 1},
                                                     MbResult::No,
                                                     true,
                                                     true,
                                                     20,
                                                     "User has selected to continue.\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TestStep5, ProgressAndAFailedProgramming) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.ToTheVfdChip();
  rig.unit.PowerCycle();
  rig.FailErase(Chip::Avr);
  const size_t before = rig.Progress().size();
  rig.Test();
  const std::vector<int> p = rig.Progress();
  ASSERT_GE(p.size(), before + 2);
  EXPECT_EQ(p[before], 54);
  EXPECT_EQ(p[before + 1], 56);
  EXPECT_TRUE(rig.Shows(str::kUpgradeFailed));
  EXPECT_EQ(rig.TestStep(), Step::Avr);
}

// --- steps 6 and 7 ---------------------------------------------------------

TEST(TestSteps6And7, RetriesThenJumperEachSuccessFinishesByThePostedStart) {
  for (bool jumper : {false, true}) {
    SCOPED_TRACE(jumper ? "step 7" : "step 6");
    TestRig rig(Kinds(ChipKind::AtmelT89Rd2, ChipKind::AtmelT89Rd2));
    rig.ToTheVfdChip();
    rig.unit.PowerCycle();
    rig.Sync(true);
    rig.Test();  // step 5 fails to synchronise
    ASSERT_EQ(rig.TestStep(), Step::AvrRecovery1);
    EXPECT_TRUE(rig.Shows(str::kAvrSyncFailed));
    if (jumper) {
      rig.Test();  // step 6 fails too
      ASSERT_EQ(rig.TestStep(), Step::AvrRecovery2);
      EXPECT_TRUE(rig.Shows(str::kAvrRecovery1SyncFailed));
      rig.unit.PowerOff();
      rig.unit.SetJumper(Chip::Avr, true);
      rig.unit.PowerOn();
    }
    rig.Sync(false);
    rig.Test();
    EXPECT_TRUE(rig.Logged(jumper ? "AVR Chip. Retrying with jumper.\n" : "AVR Chip. Retrying.\n"));
    EXPECT_EQ(rig.Showed(str::kAvrDoneWithJumper), jumper);
    EXPECT_EQ(rig.Progress().back(), 100);
    EXPECT_TRUE(rig.Logged("Programming K450S AVR done\n"));
    EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Avr));
    EXPECT_EQ(rig.TestStep(), Step::Finished);
    rig.Settle();
    EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  }
}

TEST(TestSteps6And7, AFailedProgrammingShowsString19) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.ToTheVfdChip();
  rig.unit.PowerCycle();
  rig.Sync(true);
  rig.Test();
  rig.unit.PowerCycle();
  rig.FailErase(Chip::Avr);
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kRecoveryFailed));
  EXPECT_EQ(rig.TestStep(), Step::AvrRecovery1);
}

// --- steps 8 and 9 -------------------------------------------------------

TEST(TestStep8, TheFinishedPageKeepsTheBlinkingPrompt) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.ToTheVfdChip();
  rig.unit.PowerCycle();
  rig.Test();  // the AVR chip; the finished page is posted
  ASSERT_EQ(rig.TestStep(), Step::Finished);
  rig.surface.Show(ctl::kBlinkingPrompt, true);
  rig.Test();  // pressed before the posted start runs
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Re-start");
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_EQ(rig.TestStep(), Step::Start);
}

TEST(TestStep9, OnlyShowsTheCancelledPage) {
  TestRig rig;
  rig.dialog->Context().shortRecords = true;  // cancelled at 12 s: while 16-byte records go out
  // A Cancel confirmed while a chip is programmed by hand leaves the
  // wizard at its cancelled page.
  rig.surface.messageAnswers.push_back(MbResult::Yes);
  rig.clock.At(rig.clock.NowUs() + 12'000'000, [&] { rig.Press(ctl::kCancel); });
  rig.Press(ctl::kProgramVfd);
  ASSERT_EQ(rig.TestStep(), Step::Cancelled);
  rig.surface.SetText(ctl::kNext, "Next >");
  rig.surface.Show(ctl::kBlinkingPrompt, true);
  rig.Test();
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  EXPECT_EQ(rig.surface.Text(ctl::kNext), "Next >");
  EXPECT_TRUE(rig.surface.IsShown(ctl::kBlinkingPrompt));
  EXPECT_EQ(rig.TestStep(), Step::Start);
}

TEST(ToAdvanced, StartsTheTestFlowAgain) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));
  rig.ToTheVfdChip();
  ASSERT_EQ(rig.TestStep(), Step::Avr);
  rig.Press(ctl::kToAdvanced);
  EXPECT_EQ(rig.TestStep(), Step::Start);
  EXPECT_TRUE(rig.surface.IsShown(ctl::kTest));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// "Test" and "Next >" advance one step field: whichever is pressed next goes
// on from where the other left the wizard.
TEST(SharedStep, NextGoesOnFromWhereTestLeftTheWizard) {
  sim::UnitOptions deaf = Unit(kModel);
  deaf.faults.syncAnswersOnAttempt = 1000000;
  TestRig rig(deaf);
  rig.ToTheVfdChip();  // the VFD chip does not synchronise: step 3 follows
  ASSERT_EQ(rig.TestStep(), Step::VfdRecovery1);
  ASSERT_TRUE(rig.EndsWith(str::kVfdSyncFailed));
  rig.surface.recoveryAnswers = {{MbResult::Ok, 0}};  // came out of standby
  rig.Press(ctl::kNext);
  // Not the start page: the recovery question of step 3, then the cable
  // prompt that its first answer leads to.
  EXPECT_EQ(rig.surface.recoveryQuestions, std::vector<bool>{true});
  EXPECT_TRUE(rig.Shows(str::kCheckCable));
  EXPECT_EQ(rig.TestStep(), Step::Vfd);
}

TEST(SharedStep, TestGoesOnFromWhereNextLeftTheWizard) {
  TestRig rig(Kinds(ChipKind::AtmelT89Rd2));  // no soft reset: the wizard waits before the AVR chip
  rig.Press(ctl::kNext);                      // the start page
  rig.Press(ctl::kNext);                      // search and the VFD chip
  ASSERT_TRUE(rig.Shows(str::kVfdDone));
  ASSERT_EQ(rig.TestStep(), Step::Avr);
  rig.unit.PowerCycle();
  rig.Test();  // the AVR chip, by the older flow's own stage
  EXPECT_TRUE(rig.Logged("Upgrading Model \"K450S\" on /dev/ttyUSB0. AVR Chip.\n"));
  rig.Settle();
  EXPECT_TRUE(rig.Shows(str::kProgrammingComplete));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Avr));
  EXPECT_TRUE(rig.ChipHoldsLibrary(Chip::Vfd));
}

}  // namespace
}  // namespace qen::test

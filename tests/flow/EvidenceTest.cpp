// Which chip answered, decided from evidence that lasts: what the unit's
// journal saw and did, read before anything remembered that an owner's
// action makes stale. Each fixture is a mistake or a cut that used to write
// the wrong chip or end at the service-center page.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FlowRig.h"
#include "tests/support/campaign/WizardCampaign.h"
#include "wizard/UnitJournal.h"

namespace qen::test {
namespace {

using sim::Chip;

// Watches the unit whenever the instruction box changes: a chip holding a
// row of the other chip's image breaks the third safety promise.
class Watch {
 public:
  explicit Watch(FlowRig& rig) : rig_(rig) { Attach(); }
  void Attach() {
    rig_.surface.onSetText = [this](int id, const std::string& text) {
      if (id == ctl::kInstructions) Check();
      if (onStatus && id == ctl::kStatusPane) onStatus(text);
    };
  }
  void Check() {
    const ModelRecord* record = FindModel(rig_.unit.Options().model.c_str());
    const FirmwareImage vfd = record->Image(qen::Chip::Vfd), avr = record->Image(qen::Chip::Avr);
    uint32_t at = 0;
    if (campaign::HoldsOthersImage(rig_.unit.Flash(Chip::Vfd), vfd, avr, at) ||
        campaign::HoldsOthersImage(rig_.unit.Flash(Chip::Avr), avr, vfd, at)) {
      wrongImage = true;
    }
  }
  std::function<void(const std::string&)> onStatus;
  bool wrongImage = false;

 private:
  FlowRig& rig_;
};

// The owner follows the pages to the end within presses: both chips hold
// their images, no page sent the unit to a service center, and no chip
// ever held the other chip's image.
void ExpectUpgradedRightly(FlowRig& rig, TestUser& user, const Watch& watch, int presses) {
  EXPECT_TRUE(user.FollowToTheEnd(presses));
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_FALSE(user.referred);
  EXPECT_FALSE(watch.wrongImage);
}

// The owner is asked for J2 and fits the jumper on J1. The search had
// found the unit's firmware running, which a page sending the owner inside
// makes stale: the AVR chip that answers must not be taken for the VFD
// chip because "the AVR chip runs its own program".
TEST(Evidence, AJumperOnTheWrongHeaderWritesNoChipAndThePageSaysWhichIsNeeded) {
  FlowRig rig;
  Watch watch(rig);
  TestUser user(rig);
  rig.surface.recoveryAnswers = {{MbResult::Ok, 1}};  // did not come out of standby
  rig.surface.onRecoveryChoice = nullptr;
  bool pulled = false;
  watch.onStatus = [&](const std::string& text) {
    // The cable comes out as the VFD stage begins: its synchronisation and
    // recovery mode 1 fail.
    if (!pulled && text.find("VFD Chip.") != std::string::npos) {
      pulled = true;
      rig.unit.SetCableConnected(false);
    }
  };
  rig.Open();
  rig.Next();  // search (found), the VFD stage fails
  ASSERT_TRUE(rig.Shows(str::kVfdSyncFailed));
  rig.unit.PowerCycle();
  rig.Next();  // the gate: did not come out of standby
  rig.unit.PowerCycle();
  rig.Next();  // recovery mode 1 fails: J2 asked for
  ASSERT_TRUE(rig.Shows(str::kVfdRecovery1SyncFailed));
  // The mistake: J1 instead of J2, and the cable back in.
  rig.unit.SetCableConnected(true);
  rig.SetJumpers({Chip::Avr}, true);
  rig.Next();
  EXPECT_EQ(rig.Instruction(), WayOut::JumperNeeded(qen::Chip::Vfd));
  EXPECT_TRUE(rig.Logged("Told that the jumper is not on J2: not programming the chip.\n"));
  EXPECT_FALSE(rig.Logged("runs its own program"));
  // The owner puts it right and follows the pages to the end.
  EXPECT_TRUE(user.FollowToTheEnd(30));
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_FALSE(watch.wrongImage);
}

// Cancel confirmed while the VFD chip is being erased, then "Re-start": the
// chip was erased and marked, and the journal says this program erased it.
TEST(Evidence, CancelDuringTheEraseThenRestartFinishes) {
  FlowRig rig;
  Watch watch(rig);
  TestUser user(rig);
  bool cancelled = false;
  watch.onStatus = [&](const std::string& text) {
    if (!cancelled && text.find("Start Chip Erase") != std::string::npos) {
      cancelled = true;
      rig.Cancel();  // confirmed: the box's default is Yes
    }
  };
  rig.Open();
  rig.Next();
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(rig.Shows(str::kCancelledPage));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), sim::ChipByte(Chip::Vfd));
  watch.onStatus = nullptr;
  ExpectUpgradedRightly(rig, user, watch, 20);
}

// The power fails between a chip's erase and its mark, and the PC with it:
// the program is started again. The chip is blank and unmarked (an Atmel
// erase leaves 0xFF, a Philips part keeps no chip byte); only the journal
// knows it is the one this program erased, once the owner confirms it is
// the same unit. Or the power fails just after the chip's unit command went
// out, before anything answered: the firmware has handed the chip over and
// marked it, and it waits with its older program.
struct CutCase {
  const char* name;
  Chip chip;
  bool sameUnit;  // the owner's answer to the same-unit question
  bool finishes;
  // Another unit of the model is on the cable when the program starts
  // again, its VFD chip left waiting by another tool with the AVR chip's
  // byte: the owner's Yes is wrong, and the journal is not of this unit.
  bool swapped = false;
  // The cut comes a second after the stage's unit command went out.
  bool afterCommand = false;
  sim::HandOverStatus handOver = sim::HandOverStatus::ChipByte;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}
class PowerCutThenRestart : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCutThenRestart, TheJournalTellsTheChipAfterARestart) {
  const CutCase& c = GetParam();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("qen-journal-" + std::to_string(::getpid()) + "-" + c.name);
  std::filesystem::remove_all(folder);
  sim::UnitOptions options = Unit();
  options.handOverStatus = c.handOver;
  FlowRig rig(options);
  rig.dialog->SetJournalFolder(folder.string());
  Watch watch(rig);
  TestUser user(rig);
  const std::string erased = std::string("Upgrading Model \"K450S\" on /dev/ttyUSB0. ") +
                             (c.chip == Chip::Vfd ? "VFD" : "AVR") + " Chip.";
  // The PC loses its power with the unit: the program stops where it was.
  struct ProgramClosed {};
  bool cut = false, armed = false;
  auto powerCut = [&] {
    cut = true;
    rig.unit.PowerOff();
    throw ProgramClosed{};
  };
  size_t stageAt = std::string::npos;  // where the stage's lines begin in the pane
  watch.onStatus = [&](const std::string& text) {
    if (stageAt == std::string::npos) stageAt = text.rfind(erased);
    if (stageAt == std::string::npos || armed) return;
    if (c.afterCommand && text.find("Sending command.", stageAt) != std::string::npos) {
      armed = true;
      rig.clock.After(1'000'000, powerCut);
    } else if (!c.afterCommand &&
               text.find("Chip erase successful.", stageAt) != std::string::npos) {
      armed = true;
      powerCut();
    }
  };
  rig.Open();
  try {
    for (int press = 0; press < 10 && !cut; ++press) ASSERT_TRUE(user.Act());
  } catch (const ProgramClosed&) {
  }
  ASSERT_TRUE(cut);
  if (c.afterCommand) {
    EXPECT_EQ(rig.unit.BootStatus(c.chip), campaign::HandOverValue(options, c.chip));
  } else {
    EXPECT_NE(rig.unit.BootStatus(c.chip), sim::ChipByte(c.chip));  // not marked
  }

  // The program is closed and started again; the power comes back.
  rig.dialog.reset();
  if (c.swapped) {
    sim::UnitOptions other = rig.unit.Options();
    other.vfd.bootStatus = sim::ChipByte(Chip::Avr);
    rig.SwapUnit(other);
  }
  rig.unit.PowerOn();
  rig.dialog =
      std::make_unique<UpgradeDialog>(0, rig.surface, rig.clock, rig.scheduler, rig.backend);
  rig.dialog->SetPortNames({FlowRig::kPort});
  rig.dialog->SetJournalFolder(folder.string());
  int asked = 0;
  rig.surface.onMessageBox = [&](const MessageBoxRequest& box) {
    if (box.text.rfind(UnitJournal::kSameUnitQuestionStart, 0) == 0) {
      ++asked;
      EXPECT_EQ(box.defaultButton, MbResult::No);
      return c.sameUnit ? MbResult::Yes : MbResult::No;
    }
    return TrueAnswer(rig.unit, box).value_or(box.defaultButton);
  };
  watch.onStatus = nullptr;
  rig.Open();
  const bool finished = user.FollowToTheEnd(30);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(finished, c.finishes);
  EXPECT_EQ(rig.BothUpgraded(), c.finishes);
  EXPECT_FALSE(watch.wrongImage);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, PowerCutThenRestart,
    ::testing::Values(
        CutCase{"VfdSameUnit", Chip::Vfd, true, true},
        CutCase{"AvrSameUnit", Chip::Avr, true, true},
        CutCase{"AvrAnotherUnitTakenForIt", Chip::Avr, true, false, true},
        CutCase{"VfdCommandChipByte", Chip::Vfd, true, true, false, true},
        CutCase{"VfdCommand01", Chip::Vfd, true, true, false, true, sim::HandOverStatus::One},
        CutCase{"AvrCommandFF", Chip::Avr, true, true, false, true, sim::HandOverStatus::AllOnes}),
    [](const auto& info) { return std::string(info.param.name); });

// A firmware may mark the chip it hands over with 0x01 or 0xFF instead of
// its chip byte. A healthy unit whose first search missed (the cable loose),
// the owner picking the model: the chip that answered only after its own
// unit command is that command's chip.
class HandOverMark : public ::testing::TestWithParam<sim::HandOverStatus> {};

TEST_P(HandOverMark, AHealthyUnitFoundByHandFinishes) {
  sim::UnitOptions options = Unit();
  options.handOverStatus = GetParam();
  FlowRig rig(options);
  Watch watch(rig);
  TestUser user(rig);
  rig.unit.SetCableConnected(false);
  rig.Open();
  rig.Next();  // the search finds nothing
  ASSERT_EQ(rig.Instruction().rfind("Can't Find", 0), 0u);
  rig.unit.SetCableConnected(true);
  ExpectUpgradedRightly(rig, user, watch, 20);
}

// Another tool left the AVR chip in its bootloader with a status byte of
// its own, and that bootloader answers only from its third "U" on: the
// listening before the VFD command misses it, and it answers after the
// command as if the command had handed it over. The firmware, asked first,
// does not answer while the bootloader holds the line, so nothing says that
// the command's chip answered: the AVR chip is never given the VFD image.
TEST_P(HandOverMark, ABootloaderTheListeningMissedIsNotTakenForTheCommandsChip) {
  sim::UnitOptions options = Unit();
  options.handOverStatus = GetParam();
  options.avr.bootStatus = 0x5A;
  options.faults.syncAnswersOnAttempt = 3;
  FlowRig rig(options);
  Watch watch(rig);
  TestUser user(rig);
  rig.Open();
  (void)user.FollowToTheEnd(20);
  EXPECT_TRUE(rig.Logged("The unit's firmware did not answer.\n"));
  EXPECT_FALSE(rig.Logged("handed over by the VFD unit command"));
  EXPECT_FALSE(watch.wrongImage);
}

INSTANTIATE_TEST_SUITE_P(Values, HandOverMark,
                         ::testing::Values(sim::HandOverStatus::ChipByte, sim::HandOverStatus::One,
                                           sim::HandOverStatus::AllOnes),
                         [](const auto& info) {
                           switch (info.param) {
                             case sim::HandOverStatus::ChipByte:
                               return std::string("ChipByte");
                             case sim::HandOverStatus::One:
                               return std::string("Status01");
                             default:
                               return std::string("StatusFF");
                           }
                         });

// An earlier run of this program sent a chip's unit command and stopped
// before erasing it; the firmware had marked the chip 0x01 or 0xFF, and it
// waits in its bootloader with its older program. Started again on the same
// unit, the program takes the journal's word that its command handed that
// chip over, whichever chip it is.
struct EarlierHandOver {
  const char* name;
  Chip chip;
  uint8_t mark;
};
void PrintTo(const EarlierHandOver& c, std::ostream* os) {
  *os << c.name;
}
class HandedOverEarlier : public ::testing::TestWithParam<EarlierHandOver> {};

TEST_P(HandedOverEarlier, TheJournalTellsTheChipAndTheUpgradeFinishes) {
  const EarlierHandOver& c = GetParam();
  sim::UnitOptions options = Unit();
  options.handOverStatus = c.mark == 0x01 ? sim::HandOverStatus::One : sim::HandOverStatus::AllOnes;
  (c.chip == Chip::Vfd ? options.vfd : options.avr).bootStatus = c.mark;
  FlowRig rig(options);
  {
    UnitJournal journal(rig.journalFolder);
    journal.Begin(options.model, false);
    journal.HandedOver(c.chip == Chip::Vfd ? qen::Chip::Vfd : qen::Chip::Avr);
  }
  Watch watch(rig);
  TestUser user(rig);
  rig.surface.onMessageBox = [&](const MessageBoxRequest& box) {
    if (box.text.rfind(UnitJournal::kSameUnitQuestionStart, 0) == 0) return MbResult::Yes;
    return TrueAnswer(rig.unit, box).value_or(box.defaultButton);
  };
  rig.Open();
  ExpectUpgradedRightly(rig, user, watch, 20);
}

INSTANTIATE_TEST_SUITE_P(Chips, HandedOverEarlier,
                         ::testing::Values(EarlierHandOver{"Vfd01", Chip::Vfd, 0x01},
                                           EarlierHandOver{"AvrFF", Chip::Avr, 0xFF},
                                           EarlierHandOver{"Avr01", Chip::Avr, 0x01}),
                         [](const auto& info) { return std::string(info.param.name); });

// A firmware that never answers unit frames, both chips holding their
// older programs: only the jumpers reach the bootloaders. The owner fits J2
// as asked and confirms it; whichever bootloader holds the line, the unit
// is upgraded and no chip is given the other chip's image.
class SilentFirmware : public ::testing::TestWithParam<sim::LineHolder> {};

TEST_P(SilentFirmware, TheJumperRouteFinishes) {
  sim::UnitOptions options = Unit();
  options.silentFirmware = true;
  options.lineHolder = GetParam();
  FlowRig rig(options);
  Watch watch(rig);
  TestUser user(rig);
  rig.Open();
  ExpectUpgradedRightly(rig, user, watch, 40);
}

INSTANTIATE_TEST_SUITE_P(LineHolders, SilentFirmware,
                         ::testing::Values(sim::LineHolder::VfdFirst, sim::LineHolder::AvrFirst),
                         [](const auto& info) {
                           return info.param == sim::LineHolder::VfdFirst ? "VfdFirst" : "AvrFirst";
                         });

}  // namespace
}  // namespace qen::test

// The campaign's own machinery, on fixtures: what it reads off the unit to
// judge a page or a referral, how it draws plans, that the owner's drawn
// mistakes really happen in the runs, and the rig's restart and swap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FlowRig.h"
#include "tests/support/campaign/WizardCampaign.h"

namespace qen::test::campaign {
namespace {

using sim::Chip;

// Converts the simulator's chip to qen::Chip through its chip byte and copies the model's image
// into a vector, which can be compared with a chip's flash or loaded into it.
std::vector<uint8_t> ImageOf(const std::string& model, Chip chip) {
  const FirmwareImage image =
      FindModel(model.c_str())->Image(static_cast<qen::Chip>(sim::ChipByte(chip)));
  return std::vector<uint8_t>(image.data, image.data + image.size);
}

// One case: the page shown, the jumpers fitted, whether the AVR snapshot is altered, and whether
// UntrueClaim must report the page.
struct ClaimCase {
  const char* name;
  std::string page;
  bool j1, j2;
  bool avrChanged;  // the AVR flash differs from what it was at the press
  bool untrue;
};

TEST(CampaignClaims, APageIsUntrueOnlyWhereTheUnitShowsOtherwise) {
  const ClaimCase cases[] = {
      {"remove J1 with J1 on", WayOut::kRemoveJ1, true, false, false, false},
      {"remove J1 with J1 off", WayOut::kRemoveJ1, false, true, false, true},
      {"remove J2 with J2 on", LoadString(str::kVfdDoneRemoveJumper).value(), false, true, false,
       false},
      {"remove J2 with only J1 on", LoadString(str::kVfdDoneRemoveJumper).value(), true, false,
       false, true},
      {"lower-case remove J2 with J2 off", LoadString(str::kUpgradeSuccessfulRemoveJ2).value(),
       false, false, false, true},
      {"J1 from the second page with none on", LoadString(str::kAvrDoneWithJumper).value(), false,
       false, false, true},
      {"cannot tell, nothing changed", WayOut::kCannotTell, false, false, false, false},
      // No bootloader holds the line of this rig's unit: both chips are held
      // to the claim.
      {"cannot tell after a chip changed", WayOut::kCannotTell, false, false, true, true},
      {"not told apart after a chip changed", WayOut::NotToldApart(std::nullopt), false, false,
       true, true},
      // "Remove any jumper from J1" asks without saying one is on.
      {"remove any jumper, none on", WayOut::NotToldApart(qen::Chip::Vfd), false, false, false,
       false},
      {"a page that claims nothing", LoadString(str::kVfdDone).value(), false, false, true, false},
  };
  // Each case gets a fresh K450S rig with only its jumpers changed, so one case cannot affect
  // another.
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UnitOptions options = Unit("K450S");
    options.jumperJ1 = c.j1;
    options.jumperJ2 = c.j2;
    FlowRig rig(options);
    // Indexed by chip: the next line uses static_cast<int>(Chip::Avr) as the index, so this
    // initializer order, VFD then AVR, has to match the enum values.
    std::vector<uint8_t> before[sim::kUnitChipCount] = {rig.unit.Flash(Chip::Vfd),
                                                        rig.unit.Flash(Chip::Avr)};
    // Flipping one bit at byte 100 of the snapshot makes the unit's current AVR flash differ from
    // "before" without touching the unit.
    if (c.avrChanged) before[static_cast<int>(Chip::Avr)][100] ^= 0x01;
    const std::string untrue = UntrueClaim(c.page, rig.unit, before);
    // An empty result means the page holds; otherwise the returned text explains the failure.
    EXPECT_EQ(!untrue.empty(), c.untrue) << untrue;
  }
}

// set edits the unit options before the rig is built; cause is the exact string ReferralCause must
// return.
struct CauseCase {
  const char* name;
  std::function<void(sim::UnitOptions&)> set;
  std::string cause;
};

TEST(CampaignReferralCause, NamesTheAnsweringChipItsMarkAndWhatItHolds) {
  const std::string model = "K450S";
  const std::vector<uint8_t> avrImage = ImageOf(model, Chip::Avr);
  const CauseCase cases[] = {
      {"a fresh unit", [](sim::UnitOptions&) {},
       std::string("no bootloader holds the line (") +
           sim::LineOwnerName(sim::LineOwner::AvrFirmware) + ")"},
      {"a blank VFD chip with status 0",
       [](sim::UnitOptions& o) {
         // An empty vector leaves the VFD chip blank, and J2 holds it in its bootloader.
         o.vfd.flash = std::vector<uint8_t>{};
         o.jumperJ2 = true;
       },
       "VFD chip answers, status 0x0, blank"},
      {"the AVR chip holding the older VFD program",
       [&](sim::UnitOptions& o) {
         // The AVR chip holds the model's factory VFD firmware, and J1 holds it in its bootloader.
         o.avr.flash = sim::FactoryFirmware(Chip::Vfd, model);
         o.jumperJ1 = true;
       },
       "AVR chip answers, status 0x0, the other chip's older program"},
      {"the AVR chip marked as the VFD chip, its older program",
       [](sim::UnitOptions& o) { o.avr.bootStatus = sim::ChipByte(Chip::Vfd); },
       "AVR chip answers, marked as the other chip, its older program"},
      {"the AVR chip half programmed and marked",
       [&](sim::UnitOptions& o) {
         // The first 4096 bytes of the AVR image, marked with the AVR chip's own byte, give a chip
         // that was partly programmed.
         o.avr.flash = std::vector<uint8_t>(avrImage.begin(), avrImage.begin() + 4096);
         o.avr.bootStatus = sim::ChipByte(Chip::Avr);
       },
       "AVR chip answers, marked as itself, part of its image"},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UnitOptions options = Unit(model);
    // The options are edited before FlowRig is built, because the rig takes its unit from them.
    c.set(options);
    FlowRig rig(options);
    EXPECT_EQ(ReferralCause(rig.unit, *FindModel(model.c_str())), c.cause) << rig.unit.Dump();
  }
}

// The newer parts of the draw stay out of the test's slice, and every one
// of them comes in the benchmark's.
TEST(CampaignPlans, TheSliceDrawsNoNewerPartAndTheFullDrawDrawsThemAll) {
  CampaignOptions older;
  // Clearing these four switches gives the test's slice; MakePlan without options gives the full
  // draw.
  older.mistakes = older.newerStarts = older.newerInvariants = older.harderUnit = false;
  const std::set<StartState> newerStarts = {StartState::ChipErasedUnmarked,
                                            StartState::AvrHoldsVfdProgram};
  std::set<int> kinds, starts;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    const RunPlan plan = MakePlan(seed, older);
    EXPECT_EQ(newerStarts.count(plan.start), 0u) << DescribePlan(plan);
    for (const FaultEvent& f : plan.faults) {
      EXPECT_TRUE(f.kind == FaultEvent::Unit || f.kind == FaultEvent::Cancel ||
                  f.kind == FaultEvent::ForgetPowerCycle)
          << DescribePlan(plan);
      // A zero inErase means no fault of the slice lands inside an erase.
      EXPECT_EQ(f.inErase, 0) << DescribePlan(plan);
    }
    const RunPlan full = MakePlan(seed);
    starts.insert(static_cast<int>(full.start));
    // Packs the kind and whether it lands in an erase into one int, kind*2 outside and kind*2+1
    // inside; the message below recovers them with /2 and %2.
    for (const FaultEvent& f : full.faults) kinds.insert(f.kind * 2 + (f.inErase > 0));
  }
  // The set's size equals kCount only if all 400 full draws together cover every start state.
  EXPECT_EQ(starts.size(), static_cast<size_t>(StartState::kCount));
  for (int kind : {FaultEvent::Cancel * 2 + 1, FaultEvent::WrongHeader * 2,
                   FaultEvent::KeepJumper * 2, FaultEvent::Restart * 2, FaultEvent::Restart * 2 + 1,
                   FaultEvent::SwapUnit * 2, FaultEvent::SwapUnit * 2 + 1}) {
    // The set holds each value at most once, so a count of 1 means the kind was drawn at least
    // once.
    EXPECT_EQ(kinds.count(kind), 1u)
        << "fault kind " << kind / 2 << (kind % 2 ? " in an erase" : "");
  }
}

TEST(CampaignPlans, SeedsOneApartDrawUnrelatedFaults) {
  // A unit's fault carries a 64-bit seed of its own: the same description
  // in two plans means the same draw.
  int shared = 0;
  // Holds the unit fault descriptions drawn by the seed just before.
  std::set<std::string> previous;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    std::set<std::string> faults;
    for (const FaultEvent& f : MakePlan(seed).faults) {
      if (f.kind == FaultEvent::Unit) faults.insert(f.Describe());
    }
    // Counts descriptions also drawn by the preceding seed; sets keep repeats within one plan from
    // adding to the count.
    for (const std::string& f : faults) shared += previous.count(f) != 0;
    previous = faults;
  }
  EXPECT_EQ(shared, 0);
}

// A drawn mistake that never comes tests nothing: each kind lands in one of
// the first plans that draw it.
TEST(CampaignMistakes, EachDrawnMistakeHappensInTheRuns) {
  // drawn recognises the mistake in a plan; count picks the RunResult counter that shows it
  // happened.
  struct Want {
    const char* name;
    bool (*drawn)(const FaultEvent&);
    int RunResult::*count;
  };
  const Want wants[] = {
      {"a Cancel during an erase",
       [](const FaultEvent& f) { return f.kind == FaultEvent::Cancel && f.inErase > 0; },
       &RunResult::cancelsInErase},
      {"a restart", [](const FaultEvent& f) { return f.kind == FaultEvent::Restart; },
       &RunResult::restarts},
      {"a swapped unit", [](const FaultEvent& f) { return f.kind == FaultEvent::SwapUnit; },
       &RunResult::swaps},
      {"the wrong header", [](const FaultEvent& f) { return f.kind == FaultEvent::WrongHeader; },
       &RunResult::wrongHeaders},
      {"a jumper left on", [](const FaultEvent& f) { return f.kind == FaultEvent::KeepJumper; },
       &RunResult::jumpersKept},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.name);
    int tried = 0, happened = 0;
    // Stops at the first plan where the mistake happens, after 25 plans that draw it, or at seed
    // 3000.
    for (uint64_t seed = 1; seed <= 3000 && tried < 25 && happened == 0; ++seed) {
      const RunPlan plan = MakePlan(seed);
      bool drawn = false;
      for (const FaultEvent& f : plan.faults) drawn |= want.drawn(f);
      if (!drawn) continue;
      ++tried;
      // .* reads the counter this Want selected.
      happened += RunOnce(plan).*want.count;
    }
    EXPECT_GT(happened, 0) << "in " << tried << " plans that draw it";
  }
}

// A plan with seed 0, a fresh K450S and exactly the one given fault, for fixtures that want a
// single mistake.
RunPlan FreshPlan(FaultEvent fault) {
  RunPlan plan;
  plan.seed = 0;
  plan.model = "K450S";
  plan.options = Unit(plan.model);
  plan.faults = {std::move(fault)};
  return plan;
}

// Closed mid-erase and started again, the program keeps a whole log and
// the run is judged on, with the restart counted.
TEST(CampaignMistakes, APowerCutDuringAnEraseRestartsTheProgramAndTheRunGoesOn) {
  FaultEvent cut;
  cut.kind = FaultEvent::Restart;
  // A nonzero inErase places the restart inside an erase.
  cut.inErase = 1;
  cut.atMs = 500;
  const RunResult r = RunOnce(FreshPlan(cut));
  EXPECT_EQ(r.restarts, 1);
  // The run may still record violations; only the log, a false finish and a row of the other
  // chip's image are ruled out.
  for (const Violation& v : r.violations) {
    EXPECT_NE(v.invariant, Invariant::Log) << v.Describe();
    EXPECT_NE(v.invariant, Invariant::FalseFinish) << v.Describe();
    EXPECT_NE(v.invariant, Invariant::OtherChipsImage) << v.Describe();
  }
}

TEST(CampaignMistakes, AFreshUnitSwappedInIsUpgradedToTheEnd) {
  FaultEvent swap;
  swap.kind = FaultEvent::SwapUnit;
  swap.atMs = 20'000;
  swap.swapTo = Unit("K450S");
  // The swapped-in unit differs from the first in its VFD chip kind.
  swap.swapTo.vfd.kind = sim::ChipKind::AtmelRb2_32K;
  const RunResult r = RunOnce(FreshPlan(swap));
  EXPECT_EQ(r.swaps, 1);
  EXPECT_TRUE(r.finishedWhileFaulty || r.recovered);
  // The message, and so front(), is evaluated only when the check fails.
  EXPECT_FALSE(r.Failed()) << r.violations.front().Describe();
}

TEST(FlowRigRestart, TheProgramStartedAgainBetweenTheChipsFinishesTheUnit) {
  // A VFD chip without soft reset: the wizard stops between the chips and
  // asks for a power cycle.
  sim::UnitOptions options = Unit("K450S");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  FlowRig rig(options);
  TestUser user(rig);
  rig.Open();
  while (!rig.Shows(str::kVfdDone) && user.presses < 10) ASSERT_TRUE(user.Act());
  ASSERT_TRUE(rig.Holds(Chip::Vfd));
  ASSERT_FALSE(rig.Holds(Chip::Avr));
  // Kept to show the restarted program uses the same journal folder.
  const std::string folder = rig.journalFolder;
  // The power is cycled before the restart, as the stopped wizard asks.
  rig.unit.PowerCycle();
  rig.Restart();
  // A new window: the start page again, the model list once.
  EXPECT_TRUE(rig.Shows(str::kStartPage));
  EXPECT_EQ(rig.surface.Items(ctl::kModelCombo).size(), ModelList().size());
  // The press count starts again from zero for the new window.
  user.presses = 0;
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_EQ(rig.journalFolder, folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(FlowRigRestart, EachRigHasItsOwnJournalFolderRemovedWithIt) {
  std::string first;
  {
    FlowRig a;
    FlowRig b;
    ASSERT_FALSE(a.journalFolder.empty());
    EXPECT_NE(a.journalFolder, b.journalFolder);
    EXPECT_TRUE(std::filesystem::is_directory(a.journalFolder));
    first = a.journalFolder;
    // A file left in the folder shows the folder is removed with its contents.
    std::ofstream(first + "/left-behind") << "x";
  }
  // Checked after both rigs have left scope.
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST(FlowRigSwap, TheSwappedUnitAnswersOnTheSameCable) {
  FlowRig rig(Unit("K450S"));
  sim::UnitOptions other = Unit("K450S");
  other.avr.kind = sim::ChipKind::Philips;
  other.vfd.flash = ImageOf("K450S", Chip::Vfd);
  // Swapped before Open; this unit has a Philips AVR chip, and its VFD chip already holds its
  // image.
  rig.SwapUnit(other);
  EXPECT_EQ(rig.unit.Options().avr.kind, sim::ChipKind::Philips);
  EXPECT_TRUE(rig.Holds(Chip::Vfd));
  TestUser user(rig);
  rig.Open();
  EXPECT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(rig.BothUpgraded());
}

}  // namespace
}  // namespace qen::test::campaign

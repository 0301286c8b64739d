// The way out as a pure decision, without the rig: what the stages in a row
// decided (which chip answered, how often the same stage failed) against
// the page that must follow. A wrong page here is a loop the owner cannot
// leave, or a jumper left on that keeps a chip in its bootloader.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "wizard/RunMemory.h"
#include "wizard/WayOut.h"

namespace qen {
namespace {

struct Decision {
  Answerer who;
  bool otherMarked = false;
};
constexpr Decision kThis{Answerer::ThisChip};
constexpr Decision kWrong{Answerer::OtherChip};
constexpr Decision kMarkedOther{Answerer::OtherChip, true};
constexpr Decision kUntold{Answerer::Unknown};

void Feed(WayOut& wayOut, const std::vector<Decision>& decisions) {
  for (const Decision& d : decisions) wayOut.Decided(d.who, d.otherMarked);
}

// The pages between the stages: the power cycle back to the first chip
// and the prompt before the second chip's stage.
struct BetweenCase {
  const char* name;
  std::vector<Decision> decisions;
  std::optional<Chip> jumperOff;  // the chip just programmed, its jumper to come off
  bool anyJumperAsked;
  WayOutChoice powerCycle;    // PowerCycleBeforeFirst
  WayOutChoice promptBefore;  // PromptBefore(Step::Avr)
};

// Named by the case in test listings, not dumped as bytes.
void PrintTo(const BetweenCase& c, std::ostream* os) {
  *os << c.name;
}

const WayOutChoice kUsual{};
const WayOutChoice kRemoveJumpers{WayOutPage::RemoveJumpers, std::nullopt};
const WayOutChoice kNotToldApart{WayOutPage::NotToldApart, std::nullopt};

class Between : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(Between, ChoosesThePage) {
  const BetweenCase& c = GetParam();
  WayOut wayOut;
  Feed(wayOut, c.decisions);
  EXPECT_EQ(wayOut.PowerCycleBeforeFirst(c.jumperOff, c.anyJumperAsked), c.powerCycle);
  EXPECT_EQ(wayOut.PromptBefore(Step::Avr, c.anyJumperAsked), c.promptBefore);
  // The prompts that lead back to the first chip's stages never swap their
  // page: whatever happened, the power cycle or cable page is what helps.
  for (Step next : {Step::Vfd, Step::VfdRecovery1, Step::VfdRecovery2}) {
    EXPECT_EQ(wayOut.PromptBefore(next, c.anyJumperAsked), kUsual);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WayOut, Between,
    ::testing::Values(
        BetweenCase{"NothingWrong", {}, std::nullopt, false, kUsual, kUsual},
        BetweenCase{
            "OneWrongChipAsksForThePowerCycle", {kWrong}, std::nullopt, false, kUsual, kUsual},
        BetweenCase{"TwoWrongChipsStillThePowerCycle",
                    {kWrong, kWrong},
                    std::nullopt,
                    false,
                    kUsual,
                    kUsual},
        // The other chip was told apart each time: the page says it keeps
        // answering (a jumper, or no power cycle), not "cannot tell".
        BetweenCase{"ThreeWrongChipsInARowAskForTheJumpersToComeOff",
                    {kWrong, kWrong, kWrong},
                    std::nullopt,
                    false,
                    kRemoveJumpers,
                    kRemoveJumpers},
        BetweenCase{"ARightChipBreaksTheRow",
                    {kWrong, kWrong, kThis, kWrong},
                    std::nullopt,
                    false,
                    kUsual,
                    kUsual},
        BetweenCase{"AMarkedOtherChipIsNoWrongChip",
                    {kWrong, kWrong, kMarkedOther},
                    std::nullopt,
                    false,
                    kUsual,
                    kUsual},
        BetweenCase{"AJumperAskedForComesOffFirst", {}, std::nullopt, true, kRemoveJumpers, kUsual},
        BetweenCase{"AWrongChipWithAJumperAskedFor",
                    {kWrong},
                    std::nullopt,
                    true,
                    kRemoveJumpers,
                    kRemoveJumpers},
        BetweenCase{"TheChipJustProgrammedHasItsJumperTakenOff",
                    {kWrong, kWrong, kWrong},
                    Chip::Avr,
                    true,
                    {WayOutPage::RemoveJumperOf, Chip::Avr},
                    kRemoveJumpers}),
    [](const auto& info) { return std::string(info.param.name); });

// Stages in a row that could not tell the chips apart: the jumpers not
// asked for come off twice, then the service centre, and the count starts
// again (the next press is the start page).
TEST(WayOutCannotTell, TwiceTheJumpersThenTheServiceCentre) {
  WayOut wayOut;
  const std::vector<WayOutPage> expected = {
      WayOutPage::NotToldApart, WayOutPage::NotToldApart, WayOutPage::ServiceCentre,
      WayOutPage::NotToldApart, WayOutPage::NotToldApart, WayOutPage::ServiceCentre,
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    wayOut.Decided(Answerer::Unknown, false);
    EXPECT_EQ(wayOut.CannotTell(Chip::Vfd).page, expected[i]);
  }
}

TEST(WayOutCannotTell, TheStagesOwnJumperStaysAndAToldChipStartsTheCountAgain) {
  WayOut wayOut;
  Feed(wayOut, {kUntold, kUntold});
  EXPECT_EQ(wayOut.CannotTell(Chip::Avr), (WayOutChoice{WayOutPage::NotToldApart, Chip::Avr}));
  Feed(wayOut, {kThis, kUntold});
  EXPECT_EQ(wayOut.CannotTell(std::nullopt), kNotToldApart);
  Feed(wayOut, {kUntold, kUntold});
  EXPECT_EQ(wayOut.CannotTell(std::nullopt).page, WayOutPage::ServiceCentre);
}

// The same stage failing again and again is the line, not the chip.
TEST(WayOutFailures, TheThirdFailureInARowOfOneStageBlamesTheLine) {
  struct Case {
    const char* name;
    std::vector<Step> failures;  // the last one is the one asked about
    bool succeededBeforeLast;
    WayOutPage expected;
  };
  const Case cases[] = {
      {"First", {Step::Avr}, false, WayOutPage::Usual},
      {"Second", {Step::Avr, Step::Avr}, false, WayOutPage::Usual},
      {"Third", {Step::Avr, Step::Avr, Step::Avr}, false, WayOutPage::UnreliableLine},
      {"AfterTheLinePageTheCountStartsAgain",
       {Step::Avr, Step::Avr, Step::Avr, Step::Avr},
       false,
       WayOutPage::Usual},
      {"AnotherStageBreaksTheRow", {Step::Avr, Step::Vfd, Step::Avr}, false, WayOutPage::Usual},
      {"ASuccessBreaksTheRow", {Step::Avr, Step::Avr, Step::Avr}, true, WayOutPage::Usual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WayOut wayOut;
    WayOutChoice last;
    for (size_t i = 0; i < c.failures.size(); ++i) {
      if (i + 1 == c.failures.size() && c.succeededBeforeLast) wayOut.Succeeded();
      last = wayOut.Failed(c.failures[i]);
    }
    EXPECT_EQ(last.page, c.expected);
  }
}

TEST(WayOutReset, ANewRunForgetsEveryRow) {
  WayOut wayOut;
  Feed(wayOut, {kWrong, kWrong, kWrong});
  (void)wayOut.Failed(Step::Vfd);
  (void)wayOut.Failed(Step::Vfd);
  wayOut.Reset();
  EXPECT_EQ(wayOut.PowerCycleBeforeFirst(std::nullopt, false), kUsual);
  EXPECT_EQ(wayOut.Failed(Step::Vfd).page, WayOutPage::Usual);
}

// What each page asks to come off is what the run stops counting as
// fitted, and no more.
TEST(WayOutJumpers, APageForgetsOnlyTheJumpersItAsksToComeOff) {
  struct Case {
    const char* name;
    WayOutChoice choice;
    bool vfdStays;
    bool avrStays;
  };
  const Case cases[] = {
      {"Usual", kUsual, true, true},
      {"RemoveJumperOfAvr", {WayOutPage::RemoveJumperOf, Chip::Avr}, true, false},
      {"RemoveJumpers", kRemoveJumpers, false, false},
      {"NotToldApartKeepingAvr", {WayOutPage::NotToldApart, Chip::Avr}, false, true},
      {"NotToldApartKeepingNone", kNotToldApart, false, false},
      {"ServiceCentre", {WayOutPage::ServiceCentre, std::nullopt}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunMemory memory;
    memory.AskJumper(Chip::Vfd);
    memory.AskJumper(Chip::Avr);
    WayOut::ForgetJumpers(c.choice, memory);
    EXPECT_EQ(memory.JumperAsked(Chip::Vfd), c.vfdStays);
    EXPECT_EQ(memory.JumperAsked(Chip::Avr), c.avrStays);
  }
}

// The jumper lines are built from the chip table: each must name the
// header of the chip it speaks of (J1 holds the AVR chip, J2 the VFD chip).
TEST(WayOutTexts, TheJumperLinesNameEachChipsHeader) {
  const std::string keepAvr = WayOut::NotToldApart(Chip::Avr);
  const std::string keepVfd = WayOut::NotToldApart(Chip::Vfd);
  const std::string none = WayOut::NotToldApart(std::nullopt);
  EXPECT_NE(keepAvr.find(" - Remove any jumper from J2. Leave the jumper on J1. \r\n"),
            std::string::npos);
  EXPECT_NE(keepVfd.find(" - Remove any jumper from J1. Leave the jumper on J2. \r\n"),
            std::string::npos);
  EXPECT_NE(none.find(" - Remove any jumpers from J1 and J2. \r\n"), std::string::npos);
  EXPECT_EQ(WayOut::Text({WayOutPage::NotToldApart, Chip::Avr}), keepAvr);
  EXPECT_EQ(WayOut::Text({WayOutPage::RemoveJumperOf, Chip::Avr}), WayOut::kRemoveJ1);
  EXPECT_EQ(WayOut::Text({WayOutPage::ServiceCentre, std::nullopt}), WayOut::kCannotTell);
  EXPECT_EQ(WayOut::Text({WayOutPage::UnreliableLine, std::nullopt}), WayOut::kUnreliableLine);
  EXPECT_TRUE(WayOut::Text(kUsual).empty());
}

}  // namespace
}  // namespace qen

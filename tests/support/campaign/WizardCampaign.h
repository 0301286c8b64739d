// One run of the whole-wizard fault campaign: the wizard on virtual time
// against a simulated unit left in a state drawn from the seed (fresh, one
// chip done, a chip blank or half programmed, a boot status set, jumpers
// left fitted, a chip damaged by another tool), with faults of the unit,
// the line and the user switched on at drawn times, and the test user
// following the instruction box. The user makes an owner's mistakes too: a
// jumper on the wrong header, a jumper left on, a power cycle forgotten,
// Cancel at any moment (during an erase too), the program closed by a power
// cut and started again, the unit swapped for another between two runs.
// Once the faults stop, the same user must bring the unit to a finished
// upgrade.
//
// What is checked is read from the simulated unit and the log file, never
// taken from the program's own word: the invariants below. Invariant 3 has
// one other honest ending: the page that sends the unit to a service
// center, where nothing on the line can tell the chips apart. It counts
// only when the unit really is in such a state then: the chip whose
// bootloader holds the line holds neither model image, has room for the AVR
// image, and is unmarked or marked over something that is not blank (a
// chip byte over an older program may be another tool's).
//
// The unit is as strict as a real one: its firmware answers only while both
// chips run their own programs, a full erase takes the Atmel mark with it,
// and which chip holds the line when both wait is drawn per run.
//
// Shared by the benchmark (thousands of runs) and the test (a fixed slice).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "sim/SimUnit.h"
#include "sim/UnitModel.h"
#include "wizard/UnitJournal.h"

namespace qen::test::campaign {

// Bounds of one run.
constexpr int kFaultyPresses = 14;                         // presses while faults may strike
constexpr int kRecoveryPresses = 40;                       // presses the user gets afterwards
constexpr uint64_t kRunBoundUs = 4ull * 3600 * 1'000'000;  // virtual time of a whole run
constexpr uint64_t kFaultWindowMs = 240'000;  // faults strike within this time from the start
constexpr int kSamePageBound = 6;             // shows of one page over one unit state

// What every run must keep, by the numbers its reports have always used.
enum class Invariant : uint8_t {
  // "Programming complete." shows only while both chips hold exactly the
  // model's images from address 0 (0xFF beyond) with boot status 0.
  FalseFinish = 1,
  // Every run ends within a bound of presses and of virtual time.
  Bounds = 2,
  // After the faults stop the user reaches that finished page within a
  // bound of presses.
  NotRecovered = 3,
  // The log file is whole: the opening banner, every line the run logged
  // in order, the closing banner, nothing else.
  Log = 4,
  // No chip ever holds a row of the other chip's image (checked whenever
  // the instruction box changes, so after every stage).
  OtherChipsImage = 5,
  // The finished page never shows while a jumper is fitted.
  FinishedWithJumper = 6,
  // Once the faults stop, no page shows more than kSamePageBound times
  // while the unit's chips (flash, boot status, jumpers) stay as they are:
  // a loop with no way out.
  Loop = 7,
  // A unit that started healthy, or as this program's own runs leave one
  // (StartFamily::Healthy), never ends at the service-center page once the
  // faults and mistakes stop: whatever they did, the program did it, and
  // the program can finish it.
  ServiceCenterFromHealthy = 8,
  // What a page says about the unit is true on the unit: "has not changed
  // either chip" only while both flashes are as they were before the press
  // that led to it; "Remove jumper from J1" (or J2) only while that jumper
  // is fitted.
  UntrueClaim = 9,
};
inline constexpr Invariant kInvariants[] = {
    Invariant::FalseFinish,
    Invariant::Bounds,
    Invariant::NotRecovered,
    Invariant::Log,
    Invariant::OtherChipsImage,
    Invariant::FinishedWithJumper,
    Invariant::Loop,
    Invariant::ServiceCenterFromHealthy,
    Invariant::UntrueClaim,
};
constexpr int Number(Invariant i) {
  return static_cast<int>(i);
}
// A few words for the benchmark's tally ("false finish", "loop").
const char* ShortName(Invariant i);

// Where the unit starts. The first family is what an owner brings: a unit
// as it left the factory, or as an earlier, interrupted run of this
// program left it. The second is a unit something else damaged. A third
// comes only with a unit swapped in: one an interrupted run left blank or
// untouched, on another computer, so that nothing on this one (no journal)
// and nothing in its flash tells which chip that run was working on.
enum class StartState : uint8_t {
  // Healthy, or left so by this program's own runs:
  Fresh,               // factory firmware on both chips
  VfdDoneAvrNot,       // the VFD chip already holds the model's image
  ChipHalf,            // one chip part programmed with its image, boot status its chip byte
  ChipMarkedBlank,     // one chip erased and marked (its chip byte), nothing written yet
  ChipErasedUnmarked,  // one chip erased, the run cut before the mark
  HandedOver,          // one chip handed over by the unit command, the run cut before the erase
  JumpersFitted,       // J1, J2 or both left fitted
  // Damaged by something else:
  BlankStatusZero,     // one chip blank with boot status 0 beside an older program
  AvrHoldsVfdProgram,  // the AVR chip holds the older VFD program
  StatusSetElsewhere,  // a boot status neither this program nor the unit's firmware writes
  kCount
};
const char* StartStateName(StartState s);

enum class StartFamily : uint8_t { Healthy, Damaged, JournalElsewhere, kCount };
// swappedIn: the unit came on the cable after the program was closed, so
// the journal on this computer is not its own.
StartFamily FamilyOf(StartState s, bool swappedIn = false);
// "healthy, or left so by our own runs", "damaged by something else",
// "left part-way by our runs on another computer"
const char* FamilyName(StartFamily f);

// What the unit's firmware writes into a chip's boot status when the unit
// command hands the chip over: the benchmark may fix it, otherwise each
// unit draws it.
enum class HandOver : uint8_t { Drawn, ChipByte, One, AllOnes };

// How plans are drawn and runs judged. Each "newer" part is what the
// wizard does not yet pass; the benchmark runs them all, the test's fixed
// slice leaves them out until the wizard handles them.
struct CampaignOptions {
  // The owner's mistakes beyond a forgotten page and a Cancel at a drawn
  // time: the wrong header, a jumper left on, a Cancel during an erase, the
  // program closed and started again, the unit swapped.
  bool mistakes = true;
  // The start states beyond fresh, VFD done, a chip half programmed, a
  // chip blank (status 0 or its chip byte), a boot status of the chip byte,
  // 0x01 or 0xFF, jumpers fitted: a chip erased but not marked, a Philips
  // chip as our mark leaves it (status 0), the AVR chip holding the VFD
  // program, a status of the other chip's byte or 0x5A.
  bool newerStarts = true;
  // Invariants 8 and 9.
  bool newerInvariants = true;
  // The unit made harder, each drawn per run: a firmware that never answers
  // unit frames, an erase cut half way by a power cut, a Philips part whose
  // erase loses its boot bytes.
  bool harderUnit = true;
  HandOver handOver = HandOver::Drawn;
};

// Fixes what the unit's firmware writes when it hands a chip over (Drawn:
// the chip byte, as the unit does by default). True: the unit can be told.
bool ApplyHandOver(HandOver value, sim::UnitOptions& options);
// The boot status the unit's firmware leaves in a chip it handed over.
uint8_t HandOverValue(const sim::UnitOptions& options, sim::Chip chip);

// The owner's answer to the wizard's question whether the unit on the line
// is the one an interrupted upgrade was working on: its message box starts
// with these words, then the model, the time and "Is this the same unit?".
inline constexpr const char* kSameUnitQuestionStart = UnitJournal::kSameUnitQuestionStart;

// One fault of a run, at its time.
struct FaultEvent {
  enum Kind : uint8_t {
    Unit,              // the unit's and the line's faults
    Cancel,            // the user presses Cancel
    ForgetPowerCycle,  // the user skips what one page asks
    WrongHeader,       // the next jumper asked for goes on the other header, or on both
    KeepJumper,        // the next pages asking for jumpers off leave them on
    Restart,           // the power cut: the unit off and the program closed, then started again
    SwapUnit,          // as Restart, and another unit of the model on the cable afterwards
  } kind = Unit;
  // Unit, Cancel, Restart, SwapUnit: virtual ms from the run's start, or
  // from the moment the log shows the inErase-th erase begin.
  uint64_t atMs = 0;
  int inErase = 0;
  // ForgetPowerCycle: the user's press it skips the action of;
  // WrongHeader, KeepJumper: the press from which the mistake waits.
  int atPress = 0;
  bool bothHeaders = false;  // WrongHeader: both instead of the other one
  int pages = 1;             // KeepJumper: how many pages it lasts
  sim::UnitFaults unit;      // Unit: the unit's and the line's faults from then on
  // SwapUnit: the unit put on the cable.
  sim::UnitOptions swapTo;
  StartState swapStart = StartState::Fresh;
  std::string swapDetail;
  std::string Describe() const;
};

struct RunPlan {
  uint64_t seed = 0;
  CampaignOptions how;
  std::string model;
  sim::ChipKind vfdKind = sim::ChipKind::AtmelEd2, avrKind = sim::ChipKind::AtmelEd2;
  StartState start = StartState::Fresh;
  sim::Chip startChip = sim::Chip::Vfd;  // the chip the start state names, if it names one
  std::string startDetail;
  sim::UnitOptions options;
  std::vector<FaultEvent> faults;
};

// An invariant a run broke, with the run it happened in and what was seen.
struct Violation {
  Invariant invariant = Invariant::FalseFinish;
  uint64_t seed = 0;
  StartState start = StartState::Fresh;
  std::string detail;
  // As the reports print it: "invariant N: detail".
  std::string Describe() const;
};

struct RunResult {
  RunPlan plan;
  // Of the unit on the cable at the end (a swapped-in one, if any).
  StartFamily family = StartFamily::Healthy;
  // Sent to a service center: the state of the unit then (ReferralCause).
  std::string referralCause;
  // The mistakes that really came: Cancels while the log showed an erase
  // under way, restarts, units swapped, jumpers put on the wrong header,
  // jumpers left on.
  int cancelsInErase = 0, restarts = 0, swaps = 0, wrongHeaders = 0, jumpersKept = 0;
  bool finishedWhileFaulty = false;  // reached the finished page before the faults stopped
  bool recovered = false;            // reached it after the faults stopped
  // Sent to a service center where the chips could not be told apart.
  bool referred = false;
  int presses = 0;
  uint64_t virtualUs = 0;
  int finishedPages = 0;
  // The finished page showed while a jumper was still fitted: the unit
  // would start a chip's bootloader instead of its new firmware.
  bool finishedWithJumper = false;
  std::vector<Violation> violations;
  bool Failed() const { return !violations.empty(); }
};

RunPlan MakePlan(uint64_t seed, const CampaignOptions& how = {});
// trace prints every page and status line as the run goes (a replay's detail).
RunResult RunOnce(const RunPlan& plan, bool trace = false);

// The invariants a run broke, each once, in order.
std::vector<Invariant> Broken(const RunResult& r);
// Drops the faults one at a time while the run still breaks the same
// invariants: the shortest fault list that does.
RunPlan Shrink(RunPlan plan);
std::string DescribePlan(const RunPlan& plan);

// A page's claim about the unit that the unit shows untrue ("" when every
// claim holds). before: the flash of each chip (by sim::Chip) at the press
// that led to the page.
std::string UntrueClaim(const std::string& page, const sim::UnitModel& unit,
                        const std::vector<uint8_t> (&before)[sim::kUnitChipCount]);

// The state of a unit sent to a service center, in a few words: which chip
// holds the line, its mark, what its flash holds ("VFD chip answers,
// status 0, its older program").
std::string ReferralCause(const sim::UnitModel& unit, const ModelRecord& record);

// The chip holds a row of the other chip's image that is not also its own:
// rows of one repeated byte say nothing and are skipped. at: the first such
// row at or after from.
bool HoldsOthersImage(const std::vector<uint8_t>& flash, const FirmwareImage& own,
                      const FirmwareImage& other, uint32_t& at, uint32_t from = 0);

}  // namespace qen::test::campaign

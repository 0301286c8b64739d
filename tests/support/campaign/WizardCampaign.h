// One run of the whole-wizard fault campaign: the wizard on virtual time
// against a simulated unit left in a state drawn from the seed (fresh, one
// chip done, a chip blank or half programmed, a boot status set, jumpers
// left fitted), with faults of the unit, the line and the user switched on
// at drawn times, and the test user following the instruction box. Once
// the faults stop, the same user must bring the unit to a finished upgrade.
//
// What is checked is read from the simulated unit and the log file, never
// taken from the program's own word: the invariants below. Invariant 3 has
// one other honest ending: the page that sends the unit to a service
// center, where nothing on the line can tell the chips apart. It counts
// only when the unit really is in such a state then: the chip whose
// bootloader holds the line is unmarked, holds neither model image, and
// has room for the AVR image.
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
};
inline constexpr Invariant kInvariants[] = {
    Invariant::FalseFinish, Invariant::Bounds,          Invariant::NotRecovered,
    Invariant::Log,         Invariant::OtherChipsImage, Invariant::FinishedWithJumper,
    Invariant::Loop,
};
constexpr int Number(Invariant i) {
  return static_cast<int>(i);
}
// A few words for the benchmark's tally ("false finish", "loop").
const char* ShortName(Invariant i);

// Where the unit starts.
enum class StartState : uint8_t {
  Fresh,          // factory firmware on both chips
  VfdDoneAvrNot,  // the VFD chip already holds the model's image
  ChipBlank,      // one chip erased, boot status 0 or its chip byte
  ChipHalf,       // one chip part programmed with its image, boot status its chip byte
  BootStatusSet,  // one chip's boot status is not 0
  JumpersFitted,  // J1, J2 or both left fitted
  kCount
};
const char* StartStateName(StartState s);

// One fault of a run, at its time.
struct FaultEvent {
  enum Kind : uint8_t { Unit, Cancel, ForgetPowerCycle } kind = Unit;
  uint64_t atMs = 0;     // Unit and Cancel: virtual ms from the run's start
  int atPress = 0;       // ForgetPowerCycle: the user's press it skips the action of
  sim::UnitFaults unit;  // Unit: the unit's and the line's faults from then on
  std::string Describe() const;
};

struct RunPlan {
  uint64_t seed = 0;
  std::string model;
  sim::ChipKind vfdKind = sim::ChipKind::AtmelEd2, avrKind = sim::ChipKind::AtmelEd2;
  StartState start = StartState::Fresh;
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

RunPlan MakePlan(uint64_t seed);
// trace prints every page and status line as the run goes (a replay's detail).
RunResult RunOnce(const RunPlan& plan, bool trace = false);

// The invariants a run broke, each once, in order.
std::vector<Invariant> Broken(const RunResult& r);
// Drops the faults one at a time while the run still breaks the same
// invariants: the shortest fault list that does.
RunPlan Shrink(RunPlan plan);
std::string DescribePlan(const RunPlan& plan);

// The chip holds a row of the other chip's image that is not also its own:
// rows of one repeated byte say nothing and are skipped. at: the row.
bool HoldsOthersImage(const std::vector<uint8_t>& flash, const FirmwareImage& own,
                      const FirmwareImage& other, uint32_t& at);

}  // namespace qen::test::campaign

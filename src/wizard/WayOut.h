// The way out of a stage that did not simply succeed: which page follows a
// failure, a wrong chip on the line or a chip that cannot be told, so the
// pages always lead somewhere new within a bounded number of presses. A
// pure decision: it counts what happened in a row and answers with a page;
// the step machine shows it and moves the step. Nothing here touches the
// line or the window.
#pragma once

#include <optional>
#include <string>

#include "isp/ChipDecision.h"
#include "wizard/RunMemory.h"
#include "wizard/WizardSteps.h"

namespace qen {

enum class WayOutPage : uint8_t {
  Usual,           // the page the flow shows anyway (its prompt, failure text)
  RemoveJumperOf,  // the chip's jumper held it while programmed: off it comes
  RemoveJumpers,   // a jumper asked for holds the wrong chip in its bootloader
  NotToldApart,    // take off the jumpers not asked for (the chip's stays)
  ServiceCentre,   // nothing more is safe to try: back to the start page
  UnreliableLine,  // the same stage failed three times: change the line
  JumperNeeded,    // the chip's jumper is not on its header: put it there
  ChipFault,       // the chip refused its erase or blank check three times
};

struct WayOutChoice {
  WayOutPage page = WayOutPage::Usual;
  // RemoveJumperOf: the chip whose jumper comes off; NotToldApart: the chip
  // whose jumper stays, if any; JumperNeeded: the chip whose jumper goes on.
  std::optional<Chip> chip;

  bool operator==(const WayOutChoice&) const = default;
};

class WayOut {
 public:
  // Stages in a row that found the other chip, unmarked, answering after
  // the power cycle asked for: with a valid program and no mark it would
  // have started that program, unless a jumper holds it.
  static constexpr int kWrongChipsBeforeJumperPage = 3;
  // Stages in a row that could not tell the chips apart, the first followed
  // by the page that asks to take off the jumpers not asked for.
  static constexpr int kUntoldBeforeServiceCentre = 3;
  // Failures in a row of one stage before the page about the line.
  static constexpr int kFailuresBeforeUnreliableLine = 3;

  // A new run from the start page.
  void Reset();

  // A stage that Cancel did not stop made its decision which chip answered.
  void Decided(Answerer who, bool otherMarked);
  // The stage programmed its chip.
  void Succeeded() { failuresInARow_ = 0; }
  // A stage that Cancel did not stop failed to program its chip; chip: the
  // chip when it was the chip that refused (its erase or blank check), not
  // the line.
  [[nodiscard]] WayOutChoice Failed(Step step, std::optional<Chip> chip = std::nullopt);
  // Nothing told which chip answered the stage. stageJumper: the chip whose
  // jumper this stage's page asked for and is still fitted.
  [[nodiscard]] WayOutChoice CannotTell(std::optional<Chip> stageJumper);
  // The power-cycle page that leads back to the first chip's stage.
  // jumperOff: the chip just programmed, whose jumper comes off now.
  [[nodiscard]] WayOutChoice PowerCycleBeforeFirst(std::optional<Chip> jumperOff,
                                                   bool anyJumperAsked) const;
  // The page of a prompt step whose next step is next.
  [[nodiscard]] WayOutChoice PromptBefore(Step next, bool anyJumperAsked) const;

  int UntoldInARow() const { return untoldInARow_; }
  int WrongChipInARow() const { return wrongChipInARow_; }

  // What the page asks to come off the unit, the run's memory forgets.
  static void ForgetJumpers(const WayOutChoice& choice, RunMemory& memory);
  // The page's text; empty for the usual page.
  static std::string Text(const WayOutChoice& choice);

  // Shown after the last chip was programmed once its jumper had been asked
  // for; the next press shows the finished page.
  static constexpr const char* kRemoveJ1 =
      "Successfully programmed AVR Chip.\r\n\r\nRemove jumper from J1. Using the power "
      "switch/button on the rear panel, turn the unit off, wait 3 seconds, and then back on. "
      "Leave unit in STANDBY.\r\n\r\nPress NEXT button when done.";

  // Shown instead of the failure text when the same stage has failed three
  // times in a row: the line, not the chip, is what to change.
  static constexpr const char* kUnreliableLine =
      "The upgrade has failed three times in a row. The connection between the PC and the unit "
      "looks unreliable.\r\n\r\nPlease try the following:\r\n - Use another serial cable or "
      "USB-to-serial adapter.\r\n - Use a shorter cable.\r\n - Connect the adapter directly to "
      "the PC, not through a USB hub.\r\n\r\nUsing the power switch/button on the rear panel, "
      "turn the unit off, wait 3 seconds, and then back on. Leave unit in STANDBY.\r\n\r\nPress "
      "NEXT button to try again.";

  // Shown instead of the power-cycle prompt when a stage has found the
  // other chip in its chip's place after a jumper was asked for: J1 from
  // the AVR chip's recovery, or J2 from the VFD chip's, holds it in its
  // bootloader through every power cycle.
  static constexpr const char* kRemoveJumpers =
      "The wrong chip of the unit is still answering.\r\n\r\nA jumper left on J1 or J2 keeps "
      "a chip waiting for new firmware:\r\n\r\n - Turn unit off using the power switch/button "
      "located on the rear panel.\r\n - Take off the top cover and the face covering.\r\n - "
      "Remove the jumpers from J1 and J2.\r\n - Turn unit on using the power switch/button "
      "located on the rear panel. The standby LED (amber) will illuminate. Leave the unit in "
      "STANDBY.\r\n\r\nPress NEXT button when done.";

  // Shown when nothing tells which chip answered, so nothing was erased,
  // or when the other chip kept answering through the power cycles asked
  // for: a jumper the wizard did not ask for is what keeps a chip in its
  // bootloader then. keep: the chip whose jumper the current stage asked
  // for, which stays.
  static std::string NotToldApart(std::optional<Chip> keep);

  // Shown when only the jumper could tell which chip answered and the
  // owner said it is not on the header of the chip's stage.
  static std::string JumperNeeded(Chip chip);

  // Shown instead of the failure text when the chip itself refused its
  // erase or blank check three times in a row: no cable mends that. The
  // next press goes back to the start page.
  static std::string ChipFault(Chip chip);

  // Shown when, with every jumper off that was not asked for, the chip
  // that answers still cannot be told: nothing more is safe to try from
  // here. The next press goes back to the start page.
  static constexpr const char* kCannotTell =
      "The program cannot tell which chip of the unit is answering, so it has left that chip as "
      "it was.\r\n\r\nPlease make sure you follow the directions carefully. \r\n\r\nIf you "
      "have followed the directions carefully and the unit is still not responding, please bring "
      "your unit to an authorized QEN service center for repair.";

 private:
  // Stages in a row that found the other chip, unmarked, in their chip's
  // place.
  int wrongChipInARow_ = 0;
  // Stages in a row that could not tell which chip answered.
  int untoldInARow_ = 0;
  // Programming failures in a row of one stage (failedStep_).
  int failuresInARow_ = 0;
  Step failedStep_ = Step::Start;
};

}  // namespace qen

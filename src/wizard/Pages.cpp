/*
 * Paints the pages both flows share through the view, and updates the session's operation context
 * and run outcome alongside. Start, Finished and Cancelled clear busy and set the cancel button to
 * Exit; Searching marks the context busy and the outcome unfinished, and NotFound uses a pending
 * cancel flag to choose its text. Finished and Cancelled also set the chip type back to None, and
 * Prompt and PromptText differ only in taking a string-table id or ready text.
 */
#include "wizard/Pages.h"

#include "firmware/ModelCatalogue.h"
#include "platform/Format.h"
#include "serial/UnitDiscovery.h"
#include "services/StringTable.h"
#include "wizard/ChipBackup.h"

namespace qen {

void Pages::Start(const char* startLine) {
  OperationContext& ctx = session_.ctx;
  view_.ShowAdvancedControls(false);
  view_.ShowInstructions(true);
  view_.SetNextCaption("Next >");
  view_.HidePortChoice();
  view_.BeginBusy();
  view_.EnableNext(true);
  view_.SetOverall(0);
  // Both flags are cleared so nothing from the previous run carries into the next search.
  ctx.cancel = false;
  ctx.busy = false;
  view_.SetCancelCaption("Exit");
  view_.ClearStatus();
  ctx.port.Close();
  view_.SetInstructionText("");
  view_.AppendInstruction(str::kStartPage);
  view_.LogMessage(startLine);
}

void Pages::Searching() {
  OperationContext& ctx = session_.ctx;
  view_.ShowOverall();
  view_.ShowSelectionControls(false);
  view_.BeginBusy();
  view_.SetOverall(0);
  ctx.busy = true;
  ctx.cancel = false;
  session_.outcome = RunOutcome::Unfinished;
  view_.SetInstruction(str::kSearching);
}

void Pages::Found(const UnitDiscovery& discovery) {
  session_.portName = discovery.portName;
  session_.modelName = discovery.modelName;
  view_.ClearStatus();
  view_.EnableNext(false);
  view_.SetInstructionText(Format("Found a QEN Electronics %s unit connected to %s.\r\n\r\n",
                                  discovery.modelName.c_str(), discovery.portName.c_str()));
  // The found text stays on screen for 1500 ms before the caller goes on.
  session_.ctx.WaitPumping(1500);
}

void Pages::NotFound(const char* notFound, const char* cancelled, const std::string& whatHappened) {
  OperationContext& ctx = session_.ctx;
  std::string text;
  // Read before the branch below clears the flag, so the list of ports tried is added only after a
  // search that was not cancelled.
  const bool searched = !ctx.cancel;
  if (!ctx.cancel) {
    view_.LogMessage("Could not find a supported unit.\n");
    text = notFound;
  } else {
    ctx.cancel = false;
    session_.outcome = RunOutcome::Cancelled;
    text = cancelled;
  }
  text += "Currently supported units are ";
  const auto& names = ModelList();
  for (size_t i = 0; i < names.size(); ++i) {
    text += names[i];
    // Example: with the names A, B and C the text gets "A, B, C." followed by a line break.
    text += i + 1 < names.size() ? ", " : ".\r\n";
  }
  text += "\r\nPlease cycle power.";
  // Why: each port the search tried and what became of it.
  if (searched && !whatHappened.empty()) text += "\r\n\r\nPorts tried:\r\n" + whatHappened;
  view_.SetInstructionText(text);
  // No model is taken for granted: the box's first entry is not this unit's
  // model just because nobody changed it, and another model's firmware must
  // not go in unasked. The next press asks for one until it is chosen.
  view_.ClearModelChoice();
  view_.ShowSelectionControls(true);
  view_.ShowPowerPrompt(true);
}

void Pages::Finished(bool keepPrompt) {
  OperationContext& ctx = session_.ctx;
  view_.SetInstruction(str::kProgrammingComplete);
  session_.outcome = RunOutcome::Finished;
  ctx.cancel = false;
  ctx.busy = false;
  view_.EnableNext(true);
  ctx.port.Close();
  view_.LogMessage("Successfully programmed AVR.\n");
  if (!keepPrompt) view_.ShowPowerPrompt(false);
  view_.SetCancelCaption("Exit");
  view_.SetNextCaption("Re-start");
  // The chip type goes back to None for the next run.
  ctx.chipType = ChipType::None;
}

void Pages::Cancelled() {
  OperationContext& ctx = session_.ctx;
  view_.SetInstruction(str::kCancelledPage);
  if (session_.backups.On()) view_.AppendInstructionText(BackupsWhereLine(session_));
  session_.outcome = RunOutcome::Cancelled;
  view_.ShowSelectionControls(false);
  view_.ShowPowerPrompt(false);
  view_.EnableNext(true);
  view_.SetCancelCaption("Exit");
  view_.SetNextCaption("Re-start");
  ctx.busy = false;
  ctx.chipType = ChipType::None;
}

void Pages::Prompt(int text, int progress) {
  view_.SetInstruction(text);
  // A cancel pressed before the prompt does not carry over to the press that answers it.
  session_.ctx.cancel = false;
  view_.EndBusy(true, true);
  view_.SetOverall(progress);
}

void Pages::PromptText(const std::string& text, int progress) {
  view_.SetInstructionText(text);
  session_.ctx.cancel = false;
  view_.EndBusy(true, true);
  view_.SetOverall(progress);
}

}  // namespace qen

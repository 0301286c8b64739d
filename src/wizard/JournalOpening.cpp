/*
 * Begins or continues a model's journal, asking the owner first whether the unit on the line is
 * the one an interrupted journal was written for.
 */
#include "wizard/JournalOpening.h"

#include <optional>

#include "platform/Format.h"

namespace qen {

void OpenUnitJournal(UnitJournal& journal, const std::string& model, WizardView& view) {
  // Already open for this model in this run: nothing is asked or logged again.
  if (journal.Begun() && journal.Path() == journal.PathOf(model)) return;
  bool sameUnit = false;
  if (const std::optional<std::string> when = journal.Interrupted(model)) {
    // Nothing on the line names a unit: what the journal saw and did counts
    // only for the unit it was written for.
    MessageBoxRequest box;
    box.text = UnitJournal::SameUnitQuestion(model, *when);
    box.buttons = MbButtons::YesNo;
    box.icon = MbIcon::Warning;
    // No is the default, so a quick Enter starts a new journal rather than continuing another
    // unit's.
    box.defaultButton = MbResult::No;
    sameUnit = view.MessageBox(box) == MbResult::Yes;
    view.LogMessage(sameUnit ? "The owner confirmed that this is the unit of the interrupted "
                               "upgrade: its journal continues.\n"
                             : "Not the unit of the interrupted upgrade: a new journal begins.\n");
  }
  journal.Begin(model, sameUnit);
  // Only a journal with a path has a location to report.
  if (!journal.Path().empty()) {
    view.LogMessage(Format("Journal of this unit: %s\n", journal.Path().c_str()));
  }
  if (!journal.WriteError().empty()) {
    view.LogMessage(Format("Cannot write the journal (%s): it is kept in memory only.\n",
                           journal.WriteError().c_str()));
  }
}

}  // namespace qen

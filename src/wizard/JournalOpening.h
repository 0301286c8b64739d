// Opening the unit's journal once its model is known: the journal a run of
// this program left unfinished counts only after the owner confirms that
// the unit on the line is the one it was written for (nothing on the line
// names a unit). The status pane says where the journal is kept.
#pragma once

#include <string>

#include "wizard/UnitJournal.h"
#include "wizard/WizardView.h"

namespace qen {

// Begins or continues model's journal; nothing when this run keeps it
// already.
void OpenUnitJournal(UnitJournal& journal, const std::string& model, WizardView& view);

}  // namespace qen

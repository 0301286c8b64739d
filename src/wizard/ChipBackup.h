// What the wizard does with a chip's contents read before its erase: saved
// on the backup shelf, said in the status pane, the log and the unit's
// journal; a backup that cannot be written is said in a message box too,
// and nothing is erased. Both flows and god mode keep backups the same way.
#pragma once

#include <cstdint>
#include <string>

#include "isp/ChipContents.h"
#include "isp/ChipTypes.h"
#include "wizard/UnitJournal.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

// Saves contents as the newest backup of session's model's chip. True when
// it was written; false (nothing may be erased) with the reason shown.
// journal: where the backup is named, with the chip type and boot status
// (null: no journal, as in god mode).
[[nodiscard]] bool KeepBackup(WizardSession& session, WizardView& view, UnitJournal* journal,
                              Chip chip, const ChipContents& contents, uint8_t bootStatus);
inline bool KeepBackup(WizardSession& session, WizardView& view, UnitJournal& journal, Chip chip,
                       const ChipContents& contents, uint8_t bootStatus) {
  return KeepBackup(session, view, &journal, chip, contents, bootStatus);
}

// The line the failed and cancelled pages end with: where the backups are
// ("" when backups are off).
std::string BackupsWhereLine(const WizardSession& session);

// "The VFD chip already holds this firmware."
std::string AlreadyHoldsLine(Chip chip);

}  // namespace qen

/*
 * Saves a chip's contents to the backup shelf under the session's model and reports the outcome. A
 * failure goes to the log and a stop box and returns false; a success logs the backup's path and
 * each older backup the shelf deleted, and adds a note to the journal when one is given.
 */
#include "wizard/ChipBackup.h"

#include "platform/Format.h"

namespace qen {

bool KeepBackup(WizardSession& session, WizardView& view, UnitJournal* journal, Chip chip,
                const ChipContents& contents, uint8_t bootStatus) {
  const ChipType type = session.ctx.chipType;
  const BackupShelf::Kept kept = session.backups.Keep(session.modelName, chip, contents.bytes);
  // False here is what keeps the caller from erasing; the box says how to free the way or how to
  // run without backups.
  if (!kept.ok) {
    view.LogMessage(kept.error + "\nThe chip was not erased.\n");
    MessageBoxRequest box;
    box.text = Format(
        "What the %s chip holds could not be saved before it is erased:\r\n\r\n%s\r\n\r\n"
        "Nothing was erased. Make room on the disk or allow the program to write the folder, "
        "then press Next; or start the program with --no-backup to upgrade without a backup.",
        ChipName(chip), kept.error.c_str());
    box.buttons = MbButtons::Ok;
    box.icon = MbIcon::Stop;
    view.MessageBox(box);
    return false;
  }
  const std::string line = Format("Backup of the %s chip: %s\n", ChipName(chip), kept.path.c_str());
  view.LogMessage(line);
  for (const std::string& old : kept.removed)
    view.LogMessage("Older backup deleted: " + old + "\n");
  // God mode passes no journal, so only the log names the backup there.
  if (journal != nullptr) {
    journal->Note(chip,
                  Format("backup: %s (chip type %d %s, boot status 0x%02X)", kept.path.c_str(),
                         static_cast<int>(type), Facts(type).name, bootStatus));
  }
  return true;
}

std::string BackupsWhereLine(const WizardSession& session) {
  // Empty when backups are off, so a caller can append the result without checking first.
  if (!session.backups.On()) return {};
  return "\r\n\r\nBackups of the firmware each chip held before it was erased are in " +
         session.backups.Folder() + ".";
}

std::string AlreadyHoldsLine(Chip chip) {
  return Format("The %s chip already holds this firmware.", ChipName(chip));
}

}  // namespace qen

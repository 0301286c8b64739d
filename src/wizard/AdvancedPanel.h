// The advanced panel of god mode: programming one chip by hand from the
// library or a HEX file, the maintenance actions (unit command only, boot
// status to zero, soft reset), choosing the HEX files, and "Test2".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isp/ChipTypes.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class AdvancedPanel {
 public:
  // The filter of the HEX file question.
  static constexpr const char* kHexFilter = "Hex Files (*.hex)|*.hex";
  static constexpr const char* kNoSoftReset = "This micro doesn't support soft reset!";
  static constexpr const char* kHexFallback = "Error reading in hex file. Using Library.";
  static constexpr const char* kTestRecordReply = "Nothing to see here. Go away.";
  // Asked before programming a chip that nothing on the line tells apart
  // from the other (no mark, neither model image, no capacity limit); the
  // chip's name twice. Nothing is erased on No.
  static constexpr const char* kWhichChipQuestion =
      "The program cannot tell which chip of the unit is answering: it is not marked and holds "
      "neither of the model's images.\r\n\r\nIs it the %s chip? Yes programs it with the %s "
      "image; No leaves it untouched.";
  // Shown, and nothing sent to the chip, when the image chosen for a chip is
  // the model's image of the other chip (its file in the wrong box): the
  // button's chip, the model, the other chip, the button's chip again.
  static constexpr const char* kOtherChipsImage =
      "The file chosen for the %s chip holds the %s's %s image. A chip is never programmed "
      "with the other chip's image: nothing was erased.\r\n\r\nChoose the %s chip's file "
      "and press the button again.";
  // Asked before "Set BSB to zero" or "Soft Reset" clears a mark that this
  // run's unit command did not write: the marked chip's name, its chip byte
  // and its name again. Default No, which writes nothing.
  static constexpr const char* kClearMarkQuestion =
      "The %s chip that answered carries its upgrade mark (boot status %02X): an upgrade of it "
      "was interrupted, and it may not hold a whole program.\r\n\r\nClearing the mark makes "
      "the %s chip start a half-written program at its next reset. Clear it anyway?";
  // Shown instead of a run when the model box names no model we know.
  static constexpr const char* kChooseModel =
      "Please choose the model of the unit before programming a chip.";

  AdvancedPanel(WizardSession& session, WizardView& view) : session_(session), view_(view) {}

  // The port and model boxes and the check boxes to the session (save) or
  // the session to the boxes.
  void UpdateData(bool save);

  // "-> Adv": leaves the wizard for the panel; the next press, of "Next >"
  // or "Test", shows the start page (the dialog moves the step there).
  void OnAdvanced();
  // The panel's own buttons, by control id; others are ignored.
  void OnCommand(int id);

  // "Program AVR" / "Program VFD": chip is Chip::Avr or Chip::Vfd. Runs to
  // its end inside the press; the port is open only meanwhile.
  void ManualProgram(Chip chip);
  // "Restore": asks for one of the chosen model's backups (starting in the
  // folder they are kept in) and puts it back.
  void OnRestore();
  // Puts the backup at path back into the chip its name says, through the
  // whole sequence, the decision which chip answered included: a chip that
  // holds what the other chip is known to have held is refused. A file
  // whose name is not a backup's, or of another model than the one chosen,
  // is refused before anything is sent.
  void Restore(const std::string& path);
  // "...": asks for a HEX file, starting from the edit box's text; the
  // path counts from this press on, even when the question is cancelled.
  void BrowseHexFile(std::string& path, int editId);
  // "Test2": one fixed record on the line, then a message box.
  void SendTestRecord();

  // The HEX files chosen through the "..." buttons (empty: the library).
  const std::string& AvrFilePath() const { return files_[Chip::Avr]; }
  const std::string& VfdFilePath() const { return files_[Chip::Vfd]; }

 private:
  // The maintenance actions on a port that opened; the chip's unit command
  // is always sent.
  void Maintain(const uint8_t* unitCommand, bool softReset, bool setBsbZero);
  // Before a maintenance action writes boot status 0: whether it may. A
  // chip that waited in its bootloader before the command, marked with a
  // chip byte, was left by an interrupted upgrade; the technician decides.
  bool MayClearMark();
  // Programming by hand: the library, a HEX file or (restore set) a backup,
  // from the port and model boxes.
  void RunProgram(Chip chip, const std::vector<uint8_t>* restore);
  // The programming branch; opened: whether the port opened.
  void Program(Chip chip, bool opened, bool sendCommand, bool useLibrary,
               const std::vector<uint8_t>* restore);
  void SetOverall(int position);
  // Program AVR, Program VFD and Restore: off while a run uses the line.
  void EnableRunButtons(bool enable);

  WizardSession& session_;
  WizardView& view_;
  PerChip<std::string> files_;
};

}  // namespace qen

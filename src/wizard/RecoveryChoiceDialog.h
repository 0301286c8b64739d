// The recovery question ("Warning!!!"): asks how the unit behaved after a
// power cycle. Two radio buttons, OK and Cancel. OK without a choice is
// refused with message 42; Cancel asks for confirmation with message 44.
// This is the question's behaviour on its own controls; a front end builds
// the window and routes its buttons here.
#pragma once

#include "platform/DialogSurface.h"

namespace qen {

class RecoveryChoiceDialog {
 public:
  static constexpr const char* kCaption = "Warning!!!";
  static constexpr const char* kText =
      "It appears that you've not cycled the power of the unit. If you're trying to recover "
      "from a failed upgrade, this is normal. Otherwise, there may be a problem.";
  static constexpr const char* kChoice1 = "I forgot to cycle power or I cycled it too quickly.";
  static constexpr const char* kChoice2 = "I am trying to recover from a failed upgrade. ";
  static constexpr const char* kMode1Text =
      "RECOVERY MODE 1:\r\nPlease cycle the power of the unit. Then press a button on the front "
      "panel. Choose the option below that corresponds to the behaviour of the unit.";
  static constexpr const char* kMode1Choice1 = "The unit came out of standby properly.";
  static constexpr const char* kMode1Choice2 = "The unit did not come out of standby.";

  // surface holds the question's own controls (1050, 1051, 1052, OK and
  // Cancel) and shows its message boxes.
  explicit RecoveryChoiceDialog(DialogSurface& surface) : surface_(surface) {}

  int mode1 = 0;    // not 0: the recovery-mode-1 texts
  int choice = -1;  // -1 none, 0 the first radio button (1051), 1 the second (1050)

  // Puts the template's or the mode-1 texts in place and the choice into
  // the radio group.
  void OnInitDialog();
  // OK: reads the choice back. False (the question stays open) when no
  // button is chosen, after message 42.
  bool OnOk();
  // Cancel, Escape or the close box: true when the user confirms message 44.
  bool OnCancel();

 private:
  DialogSurface& surface_;
};

}  // namespace qen

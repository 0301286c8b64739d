// The recovery question as a Qt window (template 132, "Warning!!!"),
// routing OK, Cancel, Escape and the close box to RecoveryChoiceDialog.
#pragma once

#include <QDialog>

#include "ui/QtSurface.h"
#include "wizard/RecoveryChoiceDialog.h"

namespace qen::ui {

class RecoveryWindow : public QDialog {
  Q_OBJECT
 public:
  RecoveryWindow(QWidget* parent, int mode1);

  QtSurface& Surface() { return surface_; }
  // -1 until OK was accepted with a choice.
  int Choice() const { return logic_.choice; }

  void accept() override;  // OK
  void reject() override;  // Cancel, Escape, the close box

 private:
  QtSurface surface_;
  RecoveryChoiceDialog logic_;
};

}  // namespace qen::ui

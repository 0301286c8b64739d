/*
 * Builds the recovery question from its template and hands every close request to
 * RecoveryChoiceDialog, which decides whether it happens. The OK and Cancel buttons go through
 * accept and reject, and so do Escape and the close box.
 */
#include "ui/RecoveryWindow.h"

#include <QPushButton>

#include "ui/AppIcon.h"
#include "ui/TemplateBuilder.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen::ui {

RecoveryWindow::RecoveryWindow(QWidget* parent, int mode1)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      surface_(this),
      logic_(surface_) {
  BuildWindow(*this, RecoveryTemplate(), surface_);
  setWindowIcon(AppIcon());
  connect(static_cast<QPushButton*>(surface_.Widget(ctl::kOk)), &QPushButton::clicked, this,
          &RecoveryWindow::accept);
  connect(static_cast<QPushButton*>(surface_.Widget(ctl::kCancel)), &QPushButton::clicked, this,
          &RecoveryWindow::reject);
  // Set before OnInitDialog, so the mode is in place when the dialog initialises its controls.
  logic_.mode1 = mode1;
  logic_.OnInitDialog();
}

void RecoveryWindow::accept() {
  // When OnOk or OnCancel returns false, the window stays open.
  if (logic_.OnOk()) QDialog::accept();
}

void RecoveryWindow::reject() {
  if (logic_.OnCancel()) QDialog::reject();
}

}  // namespace qen::ui

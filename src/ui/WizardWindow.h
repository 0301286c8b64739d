// The wizard window (template 102) in Qt. It only builds the controls and
// routes the buttons, Escape and the close box to UpgradeDialog; what the
// controls show is UpgradeDialog's business, through the surface.
#pragma once

#include <QDialog>
#include <exception>
#include <functional>

#include "ui/QtSurface.h"
#include "wizard/UpgradeDialog.h"

namespace qen::ui {

class WizardWindow : public QDialog {
  Q_OBJECT
 public:
  WizardWindow();

  QtSurface& Surface() { return surface_; }

  // Connects the buttons to the dialog and lets it end the modal run.
  // Exceptions thrown by a handler go to onException instead of through the
  // event loop.
  void Bind(UpgradeDialog& dialog, std::function<void(std::exception_ptr)> onException);

  void reject() override;  // Escape and the close box: the Exit/Cancel button

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(const std::function<void()>& handler);

  QtSurface surface_;
  UpgradeDialog* dialog_ = nullptr;
  std::function<void(std::exception_ptr)> onException_;
};

}  // namespace qen::ui

#include "ui/WizardWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/AppIcon.h"
#include "ui/TemplateBuilder.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen::ui {

WizardWindow::WizardWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      surface_(this) {
  BuildWindow(*this, WizardTemplate(), surface_);
  // Qt hands the icon to the window system, which draws it in the title
  // bar, the task bar and wherever the minimised window shows.
  setWindowIcon(AppIcon());
  // "Next >" is the window's default button: it is drawn as such, holds
  // the focus when the window opens, and takes Enter wherever the focus is
  // but on another button (see keyPressEvent).
  if (auto* next = qobject_cast<QPushButton*>(surface_.Widget(ctl::kNext))) {
    next->setDefault(true);
    next->setFocus(Qt::OtherFocusReason);
    next->installEventFilter(this);
  }
}

bool WizardWindow::eventFilter(QObject* watched, QEvent* event) {
  // While an operation runs "Next >" is disabled and Qt hands its focus on
  // (to Cancel, as it happens). When it comes back, so does the focus, or
  // Enter at the next page would press Exit instead: unless the user has
  // put the focus on something else of their own choosing since.
  QWidget* next = surface_.Widget(ctl::kNext);
  if (watched == next &&
      (event->type() == QEvent::EnabledChange || event->type() == QEvent::Show) &&
      next->isEnabled() && next->isVisibleTo(this)) {
    QWidget* focus = focusWidget();
    if (focus == nullptr || focus == surface_.Widget(ctl::kCancel) ||
        focus == surface_.Widget(ctl::kInstructions) || !focus->isEnabled()) {
      next->setFocus(Qt::OtherFocusReason);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void WizardWindow::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    if (!onException_) throw;
    onException_(std::current_exception());
  }
}

void WizardWindow::Bind(UpgradeDialog& dialog,
                        std::function<void(std::exception_ptr)> onException) {
  dialog_ = &dialog;
  onException_ = std::move(onException);
  dialog.onEnd = [this](int result) { done(result); };
  // Every push button of the template reaches the dialog by its id.
  for (const ControlTemplate& c : WizardTemplate().controls) {
    if (c.id == -1 || (c.kind != ControlKind::PushButton && c.kind != ControlKind::DefPushButton)) {
      continue;
    }
    const int id = c.id;
    connect(static_cast<QPushButton*>(surface_.Widget(id)), &QPushButton::clicked, this,
            [this, id] { Run([this, id] { dialog_->OnCommand(id); }); });
  }
}

void WizardWindow::reject() {
  // Escape and the close box ask the same as the Exit/Cancel button, and
  // are ignored while it is disabled (the unit search).
  if (!dialog_) {
    QDialog::reject();
    return;
  }
  if (!surface_.IsEnabled(ctl::kCancel)) return;
  Run([this] { dialog_->OnCommand(ctl::kCancel); });
}

void WizardWindow::keyPressEvent(QKeyEvent* event) {
  // A focused button takes Enter itself. Anywhere else (the instruction
  // box, a combo box) Enter presses "Next >" when it can be pressed, as a
  // default button does, and otherwise nothing: the window never closes
  // without the Exit question.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    auto* next = qobject_cast<QPushButton*>(surface_.Widget(ctl::kNext));
    if (next && next->isEnabled() && next->isVisibleTo(this)) next->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace qen::ui

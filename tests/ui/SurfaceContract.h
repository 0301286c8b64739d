// The dialog windows on each surface they can be built on, behind one
// small interface, so that a test of what the dialog does is written once
// and holds on every surface: the in-memory surface and the Qt window
// (offscreen), both on virtual time.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QRadioButton>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MemorySurface.h"
#include "platform/VirtualClock.h"
#include "tests/support/QtRig.h"
#include "tests/support/WizardRig.h"
#include "ui/EditBox.h"
#include "ui/RecoveryWindow.h"
#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"
#include "wizard/UpgradeDialog.h"

namespace qen::test {

enum class SurfaceKind { Memory, Qt };

inline const char* Name(SurfaceKind kind) {
  return kind == SurfaceKind::Memory ? "Memory" : "Qt";
}

inline void PrintTo(SurfaceKind kind, std::ostream* os) {
  *os << Name(kind);
}

// Message boxes answer from a script on every surface; what is shown is
// recorded with the caption the window gives it.
class ScriptedBoxes {
 public:
  virtual ~ScriptedBoxes() = default;
  virtual const std::vector<MessageBoxRequest>& Boxes() = 0;
  virtual void Answer(std::deque<MbResult> answers) = 0;
  // Boxes that found no scripted answer.
  virtual int Unscripted() = 0;
};

// The wizard window and its dialog.
class WizardOnSurface : public ScriptedBoxes {
 public:
  // Builds the dialog with the rig's scan list and initialises it; the
  // window is then on the screen.
  virtual UpgradeDialog& Start(uint8_t flags) = 0;
  virtual DialogSurface& Surface() = 0;
  virtual VirtualClock& Clock() = 0;
  // Whether the user sees the control.
  virtual bool OnScreen(int id) = 0;
  // A button's caption as the user reads it.
  virtual std::string Caption(int id) = 0;
  // The text line at the top of a box's view as it is drawn (for texts
  // without wrapped lines).
  virtual int TopLineOnScreen(int id) = 0;
  // The user presses Exit/Cancel.
  virtual void PressCancel() = 0;
  // The result the window closed with; none while it is open.
  virtual std::optional<int> ClosedWith() = 0;
};

class MemoryWizard : public WizardOnSurface {
 public:
  UpgradeDialog& Start(uint8_t flags) override {
    UpgradeDialog& dialog = rig_.Start(flags);
    dialog.onEnd = [this](int result) { closedWith_ = result; };
    return dialog;
  }
  DialogSurface& Surface() override { return rig_.surface; }
  VirtualClock& Clock() override { return rig_.clock; }
  bool OnScreen(int id) override { return rig_.surface.IsShown(id); }
  std::string Caption(int id) override { return rig_.surface.Text(id); }
  int TopLineOnScreen(int id) override { return rig_.surface.FirstVisibleLine(id); }
  void PressCancel() override { rig_.dialog->OnCommand(ctl::kCancel); }
  std::optional<int> ClosedWith() override { return closedWith_; }
  const std::vector<MessageBoxRequest>& Boxes() override { return rig_.surface.messageBoxes; }
  void Answer(std::deque<MbResult> answers) override {
    rig_.surface.messageAnswers = std::move(answers);
  }
  int Unscripted() override { return rig_.surface.unscripted; }

 private:
  WizardRig rig_;
  std::optional<int> closedWith_;
};

class QtWizard : public WizardOnSurface {
 public:
  ~QtWizard() override { rig_.window.hide(); }
  UpgradeDialog& Start(uint8_t flags) override {
    UpgradeDialog& dialog = rig_.Start(flags);
    rig_.window.show();
    QApplication::processEvents();
    return dialog;
  }
  DialogSurface& Surface() override { return rig_.window.Surface(); }
  VirtualClock& Clock() override { return rig_.clock; }
  bool OnScreen(int id) override { return Widget(id)->isVisible(); }
  std::string Caption(int id) override {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    return button ? button->text().toStdString() : rig_.window.Surface().Text(id);
  }
  int TopLineOnScreen(int id) override {
    QApplication::processEvents();
    auto* box = qobject_cast<ui::EditBox*>(Widget(id));
    return box ? box->cursorForPosition(QPoint(4, 4)).blockNumber() : -1;
  }
  void PressCancel() override { qobject_cast<QAbstractButton*>(Widget(ctl::kCancel))->click(); }
  std::optional<int> ClosedWith() override {
    if (rig_.window.isVisible()) return std::nullopt;
    return rig_.window.result();
  }
  const std::vector<MessageBoxRequest>& Boxes() override { return rig_.boxes.shown; }
  void Answer(std::deque<MbResult> answers) override { rig_.boxes.answers = std::move(answers); }
  int Unscripted() override { return rig_.boxes.unscripted; }

 private:
  QWidget* Widget(int id) {
    QWidget* w = rig_.window.Surface().Widget(id);
    if (!w) throw std::runtime_error("no control " + std::to_string(id));
    return w;
  }
  WindowRig rig_;
};

inline std::unique_ptr<WizardOnSurface> MakeWizard(SurfaceKind kind) {
  if (kind == SurfaceKind::Memory) return std::make_unique<MemoryWizard>();
  return std::make_unique<QtWizard>();
}

// The recovery question and its logic.
class QuestionOnSurface : public ScriptedBoxes {
 public:
  enum class State { Open, Accepted, Rejected };

  // Puts the question up with the mode-1 texts or without.
  virtual void Open(int mode1) = 0;
  virtual DialogSurface& Surface() = 0;
  // The user picks a radio button, presses OK or Cancel; the question's
  // state afterwards.
  virtual void Choose(int id) = 0;
  virtual State PressOk() = 0;
  virtual State PressCancel() = 0;
  virtual int Choice() = 0;
};

inline void PrintTo(QuestionOnSurface::State s, std::ostream* os) {
  *os << (s == QuestionOnSurface::State::Open       ? "Open"
          : s == QuestionOnSurface::State::Accepted ? "Accepted"
                                                    : "Rejected");
}

// Only the question's own controls, with no texts of their own: what shows
// is what the dialog puts there.
class MemoryQuestion : public QuestionOnSurface {
 public:
  void Open(int mode1) override {
    dialog_.mode1 = mode1;
    dialog_.OnInitDialog();
  }
  DialogSurface& Surface() override { return surface_; }
  void Choose(int id) override { surface_.SetChecked(id, true); }
  State PressOk() override { return dialog_.OnOk() ? State::Accepted : State::Open; }
  State PressCancel() override { return dialog_.OnCancel() ? State::Rejected : State::Open; }
  int Choice() override { return dialog_.choice; }
  const std::vector<MessageBoxRequest>& Boxes() override { return surface_.messageBoxes; }
  void Answer(std::deque<MbResult> answers) override {
    surface_.messageAnswers = std::move(answers);
  }
  int Unscripted() override { return surface_.unscripted; }

 private:
  MemorySurface surface_{std::vector<int>{ctl::kRecoveryText, ctl::kRecoveryChoice1,
                                          ctl::kRecoveryChoice2, ctl::kOk, ctl::kCancel}};
  RecoveryChoiceDialog dialog_{surface_};
};

class QtQuestion : public QuestionOnSurface {
 public:
  void Open(int mode1) override {
    QtApp();
    window_ = std::make_unique<ui::RecoveryWindow>(nullptr, mode1);
    window_->Surface().onMessageBox = boxes_.Handler();
    window_->open();
    QApplication::processEvents();
  }
  DialogSurface& Surface() override { return window_->Surface(); }
  void Choose(int id) override {
    qobject_cast<QRadioButton*>(window_->Surface().Widget(id))->click();
  }
  State PressOk() override { return Click(ctl::kOk); }
  State PressCancel() override { return Click(ctl::kCancel); }
  int Choice() override { return window_->Choice(); }
  const std::vector<MessageBoxRequest>& Boxes() override { return boxes_.shown; }
  void Answer(std::deque<MbResult> answers) override { boxes_.answers = std::move(answers); }
  int Unscripted() override { return boxes_.unscripted; }

 private:
  State Click(int id) {
    qobject_cast<QAbstractButton*>(window_->Surface().Widget(id))->click();
    if (window_->isVisible()) return State::Open;
    return window_->result() == QDialog::Accepted ? State::Accepted : State::Rejected;
  }
  BoxScript boxes_;
  std::unique_ptr<ui::RecoveryWindow> window_;
};

inline std::unique_ptr<QuestionOnSurface> MakeQuestion(SurfaceKind kind) {
  if (kind == SurfaceKind::Memory) return std::make_unique<MemoryQuestion>();
  return std::make_unique<QtQuestion>();
}

}  // namespace qen::test

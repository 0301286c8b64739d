// The modal questions in Qt: the recovery question's answers, the message
// boxes' buttons and icons, and how Escape, the close box and the Exit
// button reach the dialog's cancel handling. Every box answers from a
// script.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <stdexcept>

#include "services/StringTable.h"
#include "tests/support/QtRig.h"
#include "ui/QtFrontEnd.h"
#include "ui/RecoveryWindow.h"
#include "ui/TemplateBuilder.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

using test::BoxScript;

struct RecoveryRig {
  explicit RecoveryRig(int mode1) : window((test::QtApp(), nullptr), mode1) {
    window.Surface().onMessageBox = boxes.Handler();
    window.open();
    QApplication::processEvents();
  }
  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(window.Surface().Widget(id)); }
  QRadioButton* Radio(int id) { return qobject_cast<QRadioButton*>(window.Surface().Widget(id)); }

  BoxScript boxes;
  ui::RecoveryWindow window;
};

TEST(RecoveryWindow, EscapeAsksLikeCancelAndOnlyYesCloses) {
  RecoveryRig rig(0);
  rig.boxes.answers = {MbResult::No, MbResult::Yes};
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&rig.window, &escape);
  EXPECT_TRUE(rig.window.isVisible());
  QApplication::sendEvent(&rig.window, &escape);
  EXPECT_FALSE(rig.window.isVisible());
  EXPECT_EQ(rig.window.result(), QDialog::Rejected);
  ASSERT_EQ(rig.boxes.shown.size(), 2u);
  for (const auto& b : rig.boxes.shown) {
    EXPECT_EQ(b.text, *LoadString(str::kConfirmCancel));
    EXPECT_EQ(b.buttons, MbButtons::YesNo);
    EXPECT_EQ(b.icon, MbIcon::Stop);
  }
}

TEST(RecoveryWindow, ShowsTheTemplateOrTheModeOneTexts) {
  RecoveryRig normal(0);
  EXPECT_EQ(normal.window.windowTitle().toStdString(), "Warning!!!");
  EXPECT_EQ(normal.window.font().pointSize(), 10);
  EXPECT_EQ(normal.window.size(),
            ui::DialogUnits::For(normal.window.font()).Map(0, 0, 194, 101).size());
  EXPECT_EQ(normal.Radio(ctl::kRecoveryChoice2)->text().toStdString(),
            "I am trying to recover from a failed upgrade. ");
  EXPECT_FALSE(normal.Radio(ctl::kRecoveryChoice1)->isChecked());
  EXPECT_FALSE(normal.Radio(ctl::kRecoveryChoice2)->isChecked());
  EXPECT_TRUE(normal.Button(ctl::kOk)->isDefault());

  RecoveryRig mode1(1);
  auto* text = qobject_cast<QLabel*>(mode1.window.Surface().Widget(ctl::kRecoveryText));
  EXPECT_EQ(text->text().toStdString(),
            "RECOVERY MODE 1:\nPlease cycle the power of the unit. Then press a button on the "
            "front panel. Choose the option below that corresponds to the behaviour of the unit.");
  EXPECT_EQ(mode1.Radio(ctl::kRecoveryChoice1)->text().toStdString(),
            "The unit came out of standby properly.");
  EXPECT_EQ(mode1.Radio(ctl::kRecoveryChoice2)->text().toStdString(),
            "The unit did not come out of standby.");
}

// The question on the screen now; a test that finds none (or another
// window) fails and closes whatever is modal, so that it never hangs.
ui::RecoveryWindow* OpenQuestion() {
  auto* question = qobject_cast<ui::RecoveryWindow*>(QApplication::activeModalWidget());
  if (question == nullptr) {
    ADD_FAILURE() << "no recovery question on the screen";
    if (QWidget* other = QApplication::activeModalWidget()) other->close();
  }
  return question;
}

TEST(RecoveryWindow, TheWindowsQuestionRunsModallyAndReturnsTheAnswer) {
  test::WindowRig rig;
  rig.Start(0x81);
  rig.window.show();
  // The user picks the second answer of the mode-1 question and presses OK
  // once the question is up.
  QTimer::singleShot(0, [] {
    ui::RecoveryWindow* question = OpenQuestion();
    if (!question) return;
    qobject_cast<QRadioButton*>(question->Surface().Widget(ctl::kRecoveryChoice2))->click();
    qobject_cast<QPushButton*>(question->Surface().Widget(ctl::kOk))->click();
  });
  const RecoveryAnswer answer = rig.window.Surface().AskRecoveryChoice(true);
  EXPECT_EQ(answer.result, MbResult::Ok);
  EXPECT_EQ(answer.choice, 1);

  // Cancel, confirmed through the window's own box script.
  rig.boxes.answers = {MbResult::Yes};
  QTimer::singleShot(0, [] {
    ui::RecoveryWindow* question = OpenQuestion();
    if (!question) return;
    EXPECT_EQ(qobject_cast<QRadioButton*>(question->Surface().Widget(ctl::kRecoveryChoice1))
                  ->text()
                  .toStdString(),
              "I forgot to cycle power or I cycled it too quickly.");
    qobject_cast<QPushButton*>(question->Surface().Widget(ctl::kCancel))->click();
  });
  const RecoveryAnswer cancelled = rig.window.Surface().AskRecoveryChoice(false);
  EXPECT_EQ(cancelled.result, MbResult::Cancel);
  EXPECT_EQ(cancelled.choice, -1);
  EXPECT_EQ(rig.boxes.shown.size(), 1u);
  rig.window.hide();
}

TEST(MessageBoxes, CarryTheAppNameTheButtonsTheDefaultAndTheIcon) {
  test::QtApp();
  MessageBoxRequest cancel;
  cancel.text = *LoadString(str::kConfirmCancel);
  cancel.buttons = MbButtons::YesNo;
  cancel.icon = MbIcon::Stop;
  cancel.defaultButton = MbResult::Yes;
  auto box = ui::MakeMessageBox(cancel, nullptr, WizardTemplate().boxCaption);
  EXPECT_EQ(box->windowTitle().toStdString(), kAppName);
  EXPECT_EQ(box->text().toStdString(),
            "Are you sure you want to cancel the current operation?\nThis could cause severe "
            "damage to the unit.");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
  EXPECT_EQ(ui::MessageBoxAnswer(cancel, QMessageBox::No), MbResult::No);
  EXPECT_EQ(ui::MessageBoxAnswer(cancel, QMessageBox::Yes), MbResult::Yes);

  MessageBoxRequest log;  // message 48: No is the default, no icon
  log.text = *LoadString(str::kLogInUse);
  log.buttons = MbButtons::YesNo;
  log.defaultButton = MbResult::No;
  box = ui::MakeMessageBox(log, nullptr, WizardTemplate().boxCaption);
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  EXPECT_EQ(box->text().count('\n'), 2);

  MessageBoxRequest choice;
  choice.text = *LoadString(str::kMakeAChoice);
  choice.icon = MbIcon::Information;
  box = ui::MakeMessageBox(choice, nullptr, WizardTemplate().boxCaption);
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(ui::MessageBoxAnswer(choice, QMessageBox::Ok), MbResult::Ok);
}

// A box asked for an icon shows one: the style (or our own drawing where the
// style has none) fills the slot, never leaving it empty; a box asked for
// none has no slot at all.
TEST(MessageBoxes, AnIconAskedForIsDrawnAndNoneLeavesNoSlot) {
  test::QtApp();
  for (MbIcon icon : {MbIcon::Information, MbIcon::Warning, MbIcon::Stop}) {
    MessageBoxRequest request;
    request.text = "text";
    request.icon = icon;
    auto box = ui::MakeMessageBox(request, nullptr, WizardTemplate().boxCaption);
    EXPECT_FALSE(box->iconPixmap().isNull()) << static_cast<int>(icon);
  }
  MessageBoxRequest none;
  none.text = "text";
  auto box = ui::MakeMessageBox(none, nullptr, WizardTemplate().boxCaption);
  EXPECT_TRUE(box->iconPixmap().isNull());
}

TEST(FileOpen, FiltersInTheBarFormBecomeQtFilters) {
  EXPECT_EQ(ui::QtFileFilter("HEX Files (*.hex)|*.hex|All Files (*.*)|*.*||").toStdString(),
            "HEX Files (*.hex);;All Files (*)");
  EXPECT_EQ(ui::QtFileFilter("Intel HEX|*.hex;*.ihx||").toStdString(), "Intel HEX (*.hex *.ihx)");
  EXPECT_EQ(ui::QtFileFilter("Images (*.png)").toStdString(), "Images (*.png)");
}

TEST(WizardWindowCancel, EscapeTheCloseBoxAndExitAllAskBeforeClosing) {
  test::WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  rig.window.open();
  QApplication::processEvents();

  rig.boxes.answers = {MbResult::No, MbResult::No, MbResult::No};
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&rig.window, &escape);
  rig.window.close();
  qobject_cast<QPushButton*>(rig.window.Surface().Widget(ctl::kCancel))->click();
  ASSERT_EQ(rig.boxes.shown.size(), 3u);
  for (const auto& b : rig.boxes.shown) EXPECT_EQ(b.text, "Are you sure you want to exit?");
  EXPECT_TRUE(rig.window.isVisible());

  // Enter with the focus away from the buttons closes nothing.
  rig.window.Surface().Widget(ctl::kInstructions)->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&rig.window, &enter);
  EXPECT_TRUE(rig.window.isVisible());
  EXPECT_EQ(rig.boxes.shown.size(), 3u);

  // While Exit/Cancel is disabled (the unit search) Escape does nothing.
  rig.window.Surface().Enable(ctl::kCancel, false);
  QApplication::sendEvent(&rig.window, &escape);
  EXPECT_EQ(rig.boxes.shown.size(), 3u);
  rig.window.Surface().Enable(ctl::kCancel, true);

  rig.boxes.answers = {MbResult::Yes};
  rig.window.close();
  EXPECT_FALSE(rig.window.isVisible());
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_EQ(rig.window.result(), 2);
}

// "Next >" is the default button: it has the focus when the window opens,
// Enter anywhere but on another button presses it, and when it comes back
// after an operation (which disabled it and moved the focus to Cancel) the
// focus comes back to it, so Enter at the next page is not "Exit".
TEST(WizardWindowKeys, NextHasTheFocusAndTakesEnterWhereverItIs) {
  test::WindowRig rig;
  rig.Start(0x00);
  rig.window.show();
  rig.window.activateWindow();
  QApplication::processEvents();
  auto* next = qobject_cast<QPushButton*>(rig.window.Surface().Widget(ctl::kNext));
  QWidget* cancel = rig.window.Surface().Widget(ctl::kCancel);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->isDefault());
  EXPECT_EQ(rig.window.focusWidget(), next);

  int presses = 0;
  QObject::connect(next, &QPushButton::clicked, [&presses] { ++presses; });
  // The text box, then a combo box: Enter presses "Next >".
  for (int id : {ctl::kInstructions, ctl::kPortCombo}) {
    QWidget* w = rig.window.Surface().Widget(id);
    const int before = presses;
    rig.window.Surface().Enable(ctl::kNext, true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(presses, before + 1) << id;
  }
  // Disabled, it takes nothing.
  rig.window.Surface().Enable(ctl::kNext, false);
  const int before = presses;
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(rig.window.Surface().Widget(ctl::kInstructions), &enter);
  EXPECT_EQ(presses, before);

  // The focus on Exit/Cancel while Next was away: Next takes it back.
  rig.window.Surface().Show(ctl::kCancel, true);
  rig.window.Surface().Enable(ctl::kCancel, true);
  cancel->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(rig.window.focusWidget(), cancel);
  rig.window.Surface().Enable(ctl::kNext, true);
  EXPECT_EQ(rig.window.focusWidget(), next);
  rig.window.hide();
}

// The whole modal run on Qt's own clock and event loop.
TEST(QtFrontEnd, RunsTheWindowUntilExitAndStartsTheWizardOnceItIsUp) {
  test::QtApp();
  ui::QtFrontEnd front;
  BoxScript boxes;
  bool shownAtStart = false;
  front.beforeRun = [&](ui::WizardWindow& window, UpgradeDialog& dialog) {
    window.Surface().onMessageBox = boxes.Handler();
    boxes.answers = {MbResult::Yes};
    // The posted start logs its half-second wait; by then the window must
    // be on the screen. Then the user leaves.
    QTimer::singleShot(0, &window, [&window, &dialog, &shownAtStart] {
      QTimer* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, &window, [&window, &dialog, &shownAtStart, poll] {
        if (dialog.Status().StatusText().empty()) return;
        poll->stop();
        shownAtStart = window.isVisible();
        qobject_cast<QPushButton*>(window.Surface().Widget(ctl::kCancel))->click();
      });
      poll->start(20);
    });
  };
  DialogSettings settings;
  settings.flags = 0x01;
  EXPECT_EQ(front.RunDialog(settings), 2);
  EXPECT_TRUE(shownAtStart);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to exit?");
}

TEST(QtFrontEnd, AnExceptionInAHandlerEndsTheRunAndIsThrownFromIt) {
  test::QtApp();
  ui::QtFrontEnd front;
  front.beforeRun = [](ui::WizardWindow& window, UpgradeDialog&) {
    window.Surface().onMessageBox = [](const MessageBoxRequest&) -> MbResult {
      throw std::runtime_error("broken box");
    };
    QTimer::singleShot(0, &window, [&window] {
      qobject_cast<QPushButton*>(window.Surface().Widget(ctl::kCancel))->click();
    });
  };
  DialogSettings settings;
  settings.flags = 0x81;
  try {
    front.RunDialog(settings);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "broken box");
  }
}

}  // namespace
}  // namespace qen

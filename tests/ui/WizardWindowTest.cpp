// The wizard window as Qt builds it from its template: layout in dialog
// units, kinds and styles of the controls, the labels without an id, and
// the blinking prompt on its label.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <set>

#include "platform/DialogTemplate.h"
#include "tests/support/QtRig.h"
#include "ui/EditBox.h"
#include "ui/TemplateBuilder.h"
#include "ui/WizardWindow.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

using test::WindowRig;

TEST(DialogUnits, MapEdgesWithTheFontsCharacterCell) {
  test::QtApp();
  const ui::DialogUnits units{7, 13};
  // 4 horizontal units are one average character, 8 vertical ones a line.
  EXPECT_EQ(units.Map(0, 0, 4, 8), QRect(0, 0, 7, 13));
  EXPECT_EQ(units.Map(263, 236, 0, 0).topLeft(), QPoint(460, 384));  // 460.25, 383.5
  // Edges are mapped, not sizes: neighbours share their edge exactly.
  const QRect left = units.Map(5, 130, 210, 30);
  const QRect right = units.Map(215, 130, 35, 14);
  EXPECT_EQ(left.right() + 1, right.left());

  const ui::DialogUnits font = ui::DialogUnits::For(ui::DialogFont(8));
  EXPECT_GT(font.baseX, 3);
  EXPECT_GT(font.baseY, font.baseX);
}

TEST(WizardWindowLayout, PlacesEveryControlOfTheTemplateInDialogUnits) {
  test::QtApp();
  ui::WizardWindow window;
  const auto& t = WizardTemplate();
  const ui::DialogUnits units = ui::DialogUnits::For(window.font());
  EXPECT_EQ(window.windowTitle().toStdString(), "Upgrade to v2.12/v2.13/v2.13V/v2.14");
  EXPECT_EQ(window.font().family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(window.font().pointSize(), 8);
  EXPECT_EQ(window.size(), units.Map(0, 0, 263, 236).size());
  EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed size
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowIcon().isNull());

  int placed = 0;
  for (const auto& c : t.controls) {
    if (c.id == -1) continue;
    QWidget* w = window.Surface().Widget(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    const QRect r = units.Map(c.x, c.y, c.width, c.height);
    if (c.kind == ControlKind::DropDownList || c.kind == ControlKind::DropDownCombo) {
      EXPECT_EQ(w->geometry().topLeft(), r.topLeft()) << c.id;
      EXPECT_EQ(w->width(), r.width()) << c.id;
      EXPECT_LE(w->height(), r.height()) << c.id;
    } else {
      EXPECT_EQ(w->geometry(), r) << c.id;
    }
    EXPECT_EQ(window.Surface().IsShown(c.id), c.shown) << c.id;
    ++placed;
  }
  EXPECT_EQ(placed, 30);
  // The right edges of the instruction box and of the buttons below it line
  // up, as in the template (6 + 250 = 221 + 35).
  EXPECT_EQ(window.Surface().Widget(ctl::kInstructions)->geometry().right(),
            window.Surface().Widget(ctl::kNext)->geometry().right());
}

TEST(WizardWindowLayout, GivesEachControlItsKindAndStyle) {
  test::QtApp();
  ui::WizardWindow window;
  auto& s = window.Surface();
  auto* instructions = qobject_cast<ui::EditBox*>(s.Widget(ctl::kInstructions));
  auto* status = qobject_cast<ui::EditBox*>(s.Widget(ctl::kStatusPane));
  ASSERT_TRUE(instructions && status);
  EXPECT_TRUE(instructions->isReadOnly());
  EXPECT_TRUE(status->isReadOnly());
  EXPECT_EQ(instructions->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(status->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(instructions->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  auto* model = qobject_cast<QComboBox*>(s.Widget(ctl::kModelCombo));
  auto* port = qobject_cast<QComboBox*>(s.Widget(ctl::kPortCombo));
  ASSERT_TRUE(model && port);
  EXPECT_FALSE(model->isEditable());
  EXPECT_TRUE(port->isEditable());
  EXPECT_EQ(s.Items(ctl::kPortCombo),
            (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                                      "COM8", "COM9"}));
  // Sorted: an added item finds its place, and adding chooses nothing.
  s.AddItem(ctl::kPortCombo, "COM10");
  EXPECT_EQ(s.Items(ctl::kPortCombo)[1], "COM10");
  EXPECT_EQ(s.SelectedItem(ctl::kPortCombo), -1);
  EXPECT_EQ(s.Text(ctl::kPortCombo), "");
  s.SetText(ctl::kPortCombo, "COM4");
  s.AddItem(ctl::kPortCombo, "COM0");
  EXPECT_EQ(s.Text(ctl::kPortCombo), "COM4");
  s.ClearItems(ctl::kModelCombo);
  s.AddItem(ctl::kModelCombo, "K490");
  s.AddItem(ctl::kModelCombo, "K410");
  EXPECT_EQ(s.Items(ctl::kModelCombo), (std::vector<std::string>{"K410", "K490"}));
  EXPECT_EQ(s.SelectedItem(ctl::kModelCombo), -1);
  s.SelectItem(ctl::kModelCombo, 1);
  s.AddItem(ctl::kModelCombo, "K450");
  EXPECT_EQ(s.Text(ctl::kModelCombo), "K490");  // the choice stays with its item
  s.SetText(ctl::kModelCombo, "K45");           // a list-only box selects by prefix
  EXPECT_EQ(s.SelectedItem(ctl::kModelCombo), 1);

  for (int id : {ctl::kOverallProgress, ctl::kProgramProgress}) {
    auto* bar = qobject_cast<QProgressBar*>(s.Widget(id));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(bar->isTextVisible());
  }
  EXPECT_NE(qobject_cast<QLineEdit*>(s.Widget(ctl::kAvrFile)), nullptr);
  EXPECT_NE(qobject_cast<QCheckBox*>(s.Widget(ctl::kSetBsbZero)), nullptr);
  // The wrapped check box shows its caption on two lines but keeps it whole.
  EXPECT_TRUE(qobject_cast<QCheckBox*>(s.Widget(ctl::kSetBsbZero))->text().contains('\n'));
  EXPECT_EQ(s.Text(ctl::kSetBsbZero), "Set BSB to zero");
  EXPECT_EQ(qobject_cast<QLabel*>(s.Widget(ctl::kBlinkingPrompt))->alignment() & Qt::AlignHCenter,
            Qt::AlignHCenter);
  EXPECT_EQ(s.Text(ctl::kMiddleMark), " |");
}

TEST(WizardWindowLayout, TabStopsFollowTheTemplateOrder) {
  test::QtApp();
  ui::WizardWindow window;
  // Every control that takes the focus, in template order.
  std::vector<QWidget*> expected;
  for (const auto& c : WizardTemplate().controls) {
    if (c.id == -1) continue;
    QWidget* w = window.Surface().Widget(c.id);
    const bool tabStop = c.kind != ControlKind::Static && c.kind != ControlKind::StaticCentered &&
                         c.kind != ControlKind::Progress;
    EXPECT_EQ((w->focusPolicy() & Qt::TabFocus) != 0, tabStop) << c.id;
    if (tabStop) expected.push_back(w);
  }
  std::vector<QWidget*> chain;
  std::set<QWidget*> wanted(expected.begin(), expected.end());
  for (QWidget* w = expected.front(); chain.size() < expected.size(); w = w->nextInFocusChain()) {
    if (wanted.count(w)) chain.push_back(w);
  }
  EXPECT_EQ(chain, expected);
}

// The labels of the overall progress bar have no id, so only the window has
// them: they stay on the screen in every mode.
TEST(WizardWindow, KeepsTheUnnamedProgressLabelsInEveryMode) {
  for (uint8_t flags : {0x00, 0x01, 0x81}) {
    WindowRig rig;
    rig.Start(flags);
    rig.window.show();
    QApplication::processEvents();
    int labels = 0;
    for (QLabel* l : rig.window.findChildren<QLabel*>()) {
      const std::string text = l->text().toStdString();
      if (text == "Overall Progress:" || text == "Stage 1 - VFD" || text == "Stage 2 - AVR") {
        EXPECT_TRUE(l->isVisible()) << text << " flags " << int(flags);
        ++labels;
      }
    }
    EXPECT_EQ(labels, 3) << int(flags);
    rig.window.hide();
  }
}

// Every caption whole in the window's font, labels and check boxes alike,
// in god mode too (where most of them are shown); and the status pane's
// scrollbar clear of the Test buttons beside it.
TEST(WizardWindow, EveryCaptionFitsItsControlAndThePaneClearsTheButtons) {
  WindowRig rig;
  rig.Start(0x81);
  rig.window.show();
  QApplication::processEvents();
  int captions = 0;
  for (QLabel* l : rig.window.findChildren<QLabel*>()) {
    const QString text = l->text();
    if (text.isEmpty() || text.contains('\n')) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(text), l->contentsRect().width())
        << text.toStdString();
    ++captions;
  }
  for (QCheckBox* b : rig.window.findChildren<QCheckBox*>()) {
    if (b->text().contains('\n')) continue;
    EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    ++captions;
  }
  EXPECT_GE(captions, 10);
  const QRect pane = rig.window.Surface().Widget(ctl::kStatusPane)->geometry();
  for (int id : {ctl::kTest, ctl::kTest2}) {
    EXPECT_LT(pane.right(), rig.window.Surface().Widget(id)->geometry().left() - 1) << id;
  }
}

TEST(WizardWindow, ThePromptBlinksOnItsLabel) {
  WindowRig rig;
  rig.Start(0x81);
  auto* label = qobject_cast<QLabel*>(rig.window.Surface().Widget(ctl::kBlinkingPrompt));
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    rig.clock.Advance(500'000);
    seen.push_back(label->text().toStdString());
  }
  const std::string on = "PLEASE TURN POWER OFF AND ON BEFORE CLICKING \"NEXT\" BUTTON";
  EXPECT_EQ(seen, (std::vector<std::string>{on, on, "", on, on, ""}));
}

}  // namespace
}  // namespace qen

// The instruction box and the status pane as real widgets: exact texts in
// and out, lines counted as the box wraps them, and the scroll positions
// (instruction box: line n - 10 first; status pane: the last three lines).
#include <gtest/gtest.h>

#include <QTextBlock>

#include "services/StringTable.h"
#include "tests/window/QtRig.h"
#include "ui/EditBox.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

using test::WindowRig;

// The number of the text line at the top of the box's view (every line a
// block of its own: no wrapping in these texts).
int TopBlock(ui::EditBox* box) {
  return box->cursorForPosition(QPoint(4, 4)).blockNumber();
}

TEST(InstructionBoxWidget, KeepsTheExactBytesAndShowsOnlyCrLfAsLineBreaks) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  auto* box = qobject_cast<ui::EditBox*>(rig.window.Surface().Widget(ctl::kInstructions));
  for (int id : {16, 20, 40, 48}) {
    dialog.SetInstruction(id);
    EXPECT_EQ(rig.window.Surface().Text(ctl::kInstructions), *LoadString(id)) << id;
    EXPECT_FALSE(box->toPlainText().contains('\r')) << id;
  }
  // Text 20's signature keeps its tab; text 48's bare line feeds break no
  // line in an edit box.
  dialog.SetInstruction(20);
  EXPECT_TRUE(box->toPlainText().endsWith("\n\t- The QEN Team."));
  dialog.SetInstruction(48);
  EXPECT_EQ(box->document()->blockCount(), 1);
  EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(InstructionBoxWidget, UnknownIdsShowTheFailureBoxesAndKeepTheText) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  dialog.SetInstruction(17);
  rig.boxes.answers = {MbResult::Ok, MbResult::Ok};
  dialog.SetInstruction(28);
  dialog.AppendInstruction(28);
  ASSERT_EQ(rig.boxes.shown.size(), 2u);
  EXPECT_EQ(rig.boxes.shown[0].text, "Unable to load string ID = 28");
  EXPECT_EQ(rig.boxes.shown[1].text, "Unable to load string from table!");
  for (const auto& b : rig.boxes.shown) {
    EXPECT_EQ(b.buttons, MbButtons::Ok);
    EXPECT_EQ(b.icon, MbIcon::None);
    EXPECT_EQ(b.caption, kAppName);
  }
  EXPECT_EQ(rig.window.Surface().Text(ctl::kInstructions), *LoadString(17));
}

TEST(InstructionBoxWidget, AppendScrollsLineNMinusTenToTheTop) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  rig.window.show();
  QApplication::processEvents();
  auto* box = qobject_cast<ui::EditBox*>(rig.window.Surface().Widget(ctl::kInstructions));
  for (int n = 2; n <= 40; ++n) {
    dialog.AppendInstructionText("line " + std::to_string(n - 1) + "\r\n");
    ASSERT_EQ(rig.window.Surface().LineCount(ctl::kInstructions), n);
    const int first = std::max(0, n - 10);
    EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kInstructions), first) << n;
    QApplication::processEvents();
    EXPECT_EQ(TopBlock(box), first) << n;
  }
  dialog.SetInstruction(16);
  EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kInstructions), 0);
  rig.window.hide();
}

TEST(InstructionBoxWidget, CountsWrappedLinesEvenWhileHidden) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x81);  // god mode: the box is hidden
  dialog.SetInstructionText("");
  dialog.AppendInstruction(16);
  // Text 16 has 13 lines between its CR LFs; several are longer than the
  // box is wide.
  const int n = rig.window.Surface().LineCount(ctl::kInstructions);
  EXPECT_GT(n, 13);
  EXPECT_LT(n, 40);
  EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kInstructions), std::max(0, n - 10));

  // The same count once it is shown.
  rig.window.show();
  rig.window.Surface().Show(ctl::kInstructions, true);
  QApplication::processEvents();
  EXPECT_EQ(rig.window.Surface().LineCount(ctl::kInstructions), n);
  rig.window.hide();
}

TEST(StatusPaneWidget, ShowsTheLastThreeLines) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x01);
  rig.window.show();
  QApplication::processEvents();
  auto* pane = qobject_cast<ui::EditBox*>(rig.window.Surface().Widget(ctl::kStatusPane));
  for (int i = 1; i <= 8; ++i) {
    dialog.ShowStatus("status line " + std::to_string(i) +
                      " that is long enough to run past the right edge of the pane");
    QApplication::processEvents();
    EXPECT_EQ(rig.window.Surface().LineCount(ctl::kStatusPane), i);  // no wrapping here
    EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kStatusPane), std::max(0, i - 3));
    EXPECT_EQ(TopBlock(pane), std::max(0, i - 3));
  }
  rig.window.hide();
}

}  // namespace
}  // namespace qen

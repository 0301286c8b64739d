// The instruction box as a real widget: exact texts in and out, and lines
// counted as the box wraps them while the window is hidden. The scroll
// positions of both boxes are checked on every surface in
// SurfaceContractTest.cpp.
#include <gtest/gtest.h>

#include <QTextBlock>

#include "services/StringTable.h"
#include "tests/support/QtRig.h"
#include "ui/EditBox.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

using test::WindowRig;

TEST(InstructionBoxWidget, KeepsTheExactBytesAndShowsOnlyCrLfAsLineBreaks) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  auto* box = qobject_cast<ui::EditBox*>(rig.window.Surface().Widget(ctl::kInstructions));
  for (int id : {16, 20, 40, 48}) {
    dialog.View().SetInstruction(id);
    EXPECT_EQ(rig.window.Surface().Text(ctl::kInstructions), *LoadString(id)) << id;
    EXPECT_FALSE(box->toPlainText().contains('\r')) << id;
  }
  // Text 20's signature keeps its tab; text 48's bare line feeds break no
  // line in an edit box.
  dialog.View().SetInstruction(str::kProgrammingComplete);
  EXPECT_TRUE(box->toPlainText().endsWith("\n\t- The QEN Team."));
  dialog.View().SetInstruction(str::kLogInUse);
  EXPECT_EQ(box->document()->blockCount(), 1);
  EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(InstructionBoxWidget, CountsWrappedLinesEvenWhileHidden) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x81);  // god mode: the box is hidden
  dialog.View().SetInstructionText("");
  dialog.View().AppendInstruction(str::kStartPage);
  // Text 16 has 13 lines between its CR LFs; several are longer than the
  // box is wide.
  const int n = rig.window.Surface().LineCount(ctl::kInstructions);
  EXPECT_GT(n, 13);
  EXPECT_LT(n, 40);
  // Appended to an empty box it is a new page, shown from its first line.
  EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kInstructions), 0);
  // Text added to it scrolls by the wrapped count.
  dialog.View().AppendInstructionText("more\r\n");
  const int more = rig.window.Surface().LineCount(ctl::kInstructions);
  EXPECT_EQ(more, n + 1);
  EXPECT_EQ(rig.window.Surface().FirstVisibleLine(ctl::kInstructions), more - 10);

  // The same count once it is shown.
  rig.window.show();
  rig.window.Surface().Show(ctl::kInstructions, true);
  QApplication::processEvents();
  EXPECT_EQ(rig.window.Surface().LineCount(ctl::kInstructions), more);
  rig.window.hide();
}

// The start page, put up as the wizard puts it up (the box emptied, the
// page appended), shows its first lines; a page that replaces it too; text
// added to a page brings its end into view.
TEST(InstructionBoxWidget, ANewPageShowsItsTopAndAddedTextItsEnd) {
  WindowRig rig;
  UpgradeDialog& dialog = rig.Start(0x00);
  rig.window.show();
  QApplication::processEvents();
  ui::QtSurface& s = rig.window.Surface();
  for (int round = 0; round < 2; ++round) {
    dialog.View().SetInstructionText("");
    dialog.View().AppendInstruction(16);
    EXPECT_EQ(s.FirstVisibleLine(ctl::kInstructions), 0) << round;
    dialog.View().AppendInstruction(16);
    EXPECT_EQ(s.FirstVisibleLine(ctl::kInstructions), s.LineCount(ctl::kInstructions) - 10);
    dialog.View().SetInstruction(20);
    EXPECT_EQ(s.FirstVisibleLine(ctl::kInstructions), 0);
    dialog.View().AppendInstructionText(std::string(20, '\n'));
    EXPECT_GT(s.FirstVisibleLine(ctl::kInstructions), 0);
  }
  rig.window.hide();
}

}  // namespace
}  // namespace qen

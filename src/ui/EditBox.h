// A read-only multi-line edit that behaves like the window's text boxes:
// lines counted as the box lays them out, and scrolled by line, so far that
// any line can come first (the instruction box puts line n - 10 at the top
// even when that leaves room below the last line).
#pragma once

#include <QPlainTextEdit>

namespace qen::ui {

class EditBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  EditBox(QWidget* parent, bool wordWrap);

  // Replaces the text; the view goes back to the first line.
  void SetBoxText(const QString& text);
  int LineCount();
  // Scrolls so that line comes first, when the text was last set by adding
  // to what the box already showed. A new page (text that replaces the
  // box's, or fills an empty box) stays at its first line: its start is
  // what the user must read first.
  void ScrollToLine(int line);
  int FirstVisibleLine() const;

 private:
  void ExtendScrollRange();

  bool extending_ = false;
  bool newPage_ = true;  // the last text set did not extend the one before
};

}  // namespace qen::ui

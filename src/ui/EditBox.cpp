#include "ui/EditBox.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <climits>

namespace qen::ui {

EditBox::EditBox(QWidget* parent, bool wordWrap) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The scroll bar is always there, so the wrap width never changes.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setUndoRedoEnabled(false);
  // The status pane (the box without wrapping) is three lines high in the
  // template; the text's usual margin would cut the third line off.
  if (!wordWrap) document()->setDocumentMargin(1);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { ExtendScrollRange(); });
}

void EditBox::SetBoxText(const QString& text) {
  const QString before = toPlainText();
  newPage_ = before.isEmpty() || !text.startsWith(before);
  setPlainText(text);
  verticalScrollBar()->setValue(0);
}

int EditBox::LineCount() {
  int lines = 0;
  if (isVisible()) {
    auto* layout = document()->documentLayout();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
      layout->blockBoundingRect(b);  // lays the block out if it is not yet
      lines += std::max(1, b.lineCount());
    }
    return lines;
  }
  // A hidden box's own layout does not wrap (the view hands it its width
  // only while shown), so lay the lines out here as the box will show them.
  // Its viewport learns its size from a resize of the box.
  QResizeEvent resize(size(), QSize(0, 0));
  QCoreApplication::sendEvent(this, &resize);
  const qreal margin = document()->documentMargin();
  const qreal width = lineWrapMode() == QPlainTextEdit::WidgetWidth
                          ? viewport()->width() - 2 * margin
                          : static_cast<qreal>(INT_MAX);
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    QTextLayout layout(b.text(), document()->defaultFont(), viewport());
    layout.setTextOption(document()->defaultTextOption());
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++n;
    }
    layout.endLayout();
    lines += std::max(1, n);
  }
  return lines;
}

void EditBox::ExtendScrollRange() {
  if (extending_) return;
  extending_ = true;
  const int last = std::max(0, LineCount() - 1);
  if (verticalScrollBar()->maximum() < last) verticalScrollBar()->setMaximum(last);
  extending_ = false;
}

void EditBox::ScrollToLine(int line) {
  if (newPage_) return;
  const int last = std::max(0, LineCount() - 1);
  ExtendScrollRange();
  verticalScrollBar()->setValue(std::clamp(line, 0, last));
}

int EditBox::FirstVisibleLine() const {
  return verticalScrollBar()->value();
}

}  // namespace qen::ui

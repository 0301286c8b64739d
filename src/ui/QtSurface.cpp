/*
 * Lets the dialog logic drive Qt widgets by control number: each registered id maps to a widget,
 * its template kind and the last text set for it. Every accessor looks the id up through Find,
 * which treats unknown ids and null widget pointers as absent, so setters then do nothing and
 * queries return empty text, 0, -1 or false. Text arrives as UTF-8 with CR LF line ends and is
 * converted by control kind. Message boxes, the recovery question and the open-file dialog each
 * try an optional hook first, so tests can answer them; otherwise a modal Qt dialog opens over
 * window_.
 */
#include "ui/QtSurface.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>

#include "ui/EditBox.h"
#include "ui/RecoveryWindow.h"

namespace qen::ui {

// Only a CR LF pair becomes a line feed; a lone CR or LF is dropped, so "a\r\nb\nc\r" shows as
// "a\nbc".
QString EditDisplayText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
    }
  }
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// Unlike EditDisplayText, a lone LF is kept and only CRs are removed, so "a\nb\r" shows as "a\nb".
QString StaticDisplayText(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.remove(QLatin1Char('\r'));
  return s;
}

namespace {

std::string ToStd(const QString& s) {
  return s.toUtf8().toStdString();
}

// A check box caption on several lines: break between words where the
// caption would run past the box's width.
QString WrapCaption(const QAbstractButton* box, const QString& caption) {
  // The indicator and its spacing are subtracted from the box's width, leaving the room the text
  // has.
  const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                        box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
  const int width = box->width() - indicator;
  const QFontMetrics fm(box->font());
  QString out, line;
  // Runs of spaces collapse, and a word wider than the room still goes on a line of its own
  // unbroken, because a break is made only after a non-empty line.
  for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
      out += line + QLatin1Char('\n');
      line = word;
    } else {
      line = candidate;
    }
  }
  return out + line;
}

}  // namespace

void QtSurface::Register(int id, QWidget* widget, ControlKind kind, const std::string& caption) {
  // Registering an id again replaces its earlier entry.
  controls_[id] = Entry{widget, kind, caption};
}

QWidget* QtSurface::Widget(int id) const {
  const Entry* e = Find(id);
  return e ? e->widget.data() : nullptr;
}

const QtSurface::Entry* QtSurface::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() || it->second.widget.isNull() ? nullptr : &it->second;
}

QtSurface::Entry* QtSurface::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() || it->second.widget.isNull() ? nullptr : &it->second;
}

bool QtSurface::HasControl(int id) const {
  return Find(id) != nullptr;
}

void QtSurface::Show(int id, bool show) {
  if (Entry* e = Find(id)) e->widget->setVisible(show);
}

bool QtSurface::IsShown(int id) const {
  // The control's own state, also while the window itself is not shown.
  const Entry* e = Find(id);
  if (!e) return false;
  QWidget* parent = e->widget->parentWidget();
  // isVisibleTo reports the control's own visibility, whether or not its parent is shown; a
  // control without a parent falls back to isHidden.
  return parent ? e->widget->isVisibleTo(parent) : !e->widget->isHidden();
}

void QtSurface::Enable(int id, bool enable) {
  if (Entry* e = Find(id)) e->widget->setEnabled(enable);
}

bool QtSurface::IsEnabled(int id) const {
  const Entry* e = Find(id);
  return e && e->widget->isEnabled();
}

void QtSurface::SetText(int id, const std::string& text) {
  Entry* e = Find(id);
  if (!e) return;
  // The text is stored for every kind, so Text can return it unchanged where the widget shows a
  // converted or wrapped form.
  e->text = text;
  QWidget* w = e->widget;
  switch (e->kind) {
    case ControlKind::Static:
    case ControlKind::StaticCentered:
      static_cast<QLabel*>(w)->setText(StaticDisplayText(text));
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      static_cast<QAbstractButton*>(w)->setText(StaticDisplayText(text));
      break;
    case ControlKind::MultiLineCheckBox: {
      auto* box = static_cast<QAbstractButton*>(w);
      box->setText(WrapCaption(box, StaticDisplayText(text)));
      break;
    }
    case ControlKind::EditAutoScroll:
      // A one-line edit gets the text as it is, with no line-end conversion.
      static_cast<QLineEdit*>(w)->setText(QString::fromUtf8(text.c_str()));
      break;
    case ControlKind::MultiEditWrap:
    case ControlKind::MultiEditNoWrap:
      static_cast<EditBox*>(w)->SetBoxText(EditDisplayText(text));
      break;
    case ControlKind::DropDownList: {
      // Selects the item the text begins, as a list-only combo box does.
      auto* combo = static_cast<QComboBox*>(w);
      // Empty text clears the choice; so does text that no item starts with, since findText then
      // returns -1. With items "COM1" and "COM10", "COM1" selects the first in list order.
      combo->setCurrentIndex(
          text.empty() ? -1
                       : combo->findText(QString::fromUtf8(text.c_str()), Qt::MatchStartsWith));
      break;
    }
    case ControlKind::DropDownCombo:
      static_cast<QComboBox*>(w)->setEditText(QString::fromUtf8(text.c_str()));
      break;
    case ControlKind::Progress:
      // A progress bar takes no text; SetProgress sets its position.
      break;
  }
}

std::string QtSurface::Text(int id) const {
  const Entry* e = Find(id);
  if (!e) return std::string();
  switch (e->kind) {
    case ControlKind::EditAutoScroll:
      return ToStd(static_cast<QLineEdit*>(e->widget.data())->text());
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
      return ToStd(static_cast<QComboBox*>(e->widget.data())->currentText());
    default:
      // Labels, buttons and multi-line boxes give back the stored text, CR LF included, rather
      // than what the widget shows.
      return e->text;
  }
}

void QtSurface::SetProgress(int id, int position) {
  const Entry* e = Find(id);
  if (e && e->kind == ControlKind::Progress) {
    // Positions are clamped to 0 to 100, so 120 shows as 100.
    static_cast<QProgressBar*>(e->widget.data())->setValue(std::clamp(position, 0, 100));
  }
}

int QtSurface::Progress(int id) const {
  const Entry* e = Find(id);
  return e && e->kind == ControlKind::Progress
             ? static_cast<QProgressBar*>(e->widget.data())->value()
             : 0;
}

int QtSurface::LineCount(int id) const {
  const Entry* e = Find(id);
  if (!e) return 0;
  if (auto* box = qobject_cast<EditBox*>(e->widget.data())) return box->LineCount();
  // Controls other than an EditBox count as one line.
  return 1;
}

void QtSurface::ScrollToLine(int id, int firstLine) {
  const Entry* e = Find(id);
  if (!e) return;
  if (auto* box = qobject_cast<EditBox*>(e->widget.data())) box->ScrollToLine(firstLine);
}

int QtSurface::FirstVisibleLine(int id) const {
  const Entry* e = Find(id);
  if (!e) return 0;
  if (auto* box = qobject_cast<EditBox*>(e->widget.data())) return box->FirstVisibleLine();
  return 0;
}

void QtSurface::ClearItems(int id) {
  const Entry* e = Find(id);
  if (auto* combo = e ? qobject_cast<QComboBox*>(e->widget.data()) : nullptr) combo->clear();
}

void QtSurface::AddItem(int id, const std::string& item) {
  const Entry* e = Find(id);
  auto* combo = e ? qobject_cast<QComboBox*>(e->widget.data()) : nullptr;
  if (!combo) return;
  // Both combo boxes of the window sort their items, without regard to
  // case; an item goes after those that compare equal.
  const QString text = QString::fromUtf8(item.c_str());
  int at = 0;
  // The item goes after every item that compares less than or equal to it, ignoring case: adding
  // "b" to "a", "B" puts it at index 2.
  while (at < combo->count() && combo->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) {
    ++at;
  }
  const QString edit = combo->currentText();
  // The selection and the edit text are captured before the insert, which may change them.
  const bool none = combo->currentIndex() < 0;
  combo->insertItem(at, text);
  // Adding an item chooses nothing (Qt would select the first item added
  // to an empty box), and an editable box keeps what it shows.
  if (none) combo->setCurrentIndex(-1);
  if (combo->isEditable()) combo->setEditText(edit);
}

std::vector<std::string> QtSurface::Items(int id) const {
  const Entry* e = Find(id);
  std::vector<std::string> items;
  if (auto* combo = e ? qobject_cast<QComboBox*>(e->widget.data()) : nullptr) {
    for (int i = 0; i < combo->count(); ++i) items.push_back(ToStd(combo->itemText(i)));
  }
  return items;
}

void QtSurface::SelectItem(int id, int index) {
  const Entry* e = Find(id);
  auto* combo = e ? qobject_cast<QComboBox*>(e->widget.data()) : nullptr;
  if (!combo) return;
  // An index out of range clears the selection instead of keeping the old one.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int QtSurface::SelectedItem(int id) const {
  const Entry* e = Find(id);
  auto* combo = e ? qobject_cast<QComboBox*>(e->widget.data()) : nullptr;
  return combo ? combo->currentIndex() : -1;
}

void QtSurface::SetChecked(int id, bool checked) {
  const Entry* e = Find(id);
  auto* button = e ? qobject_cast<QAbstractButton*>(e->widget.data()) : nullptr;
  if (!button || !button->isCheckable()) return;
  // With auto-exclusion on, Qt will not uncheck the checked button of a group, so it is switched
  // off around the change.
  if (!checked && button->autoExclusive()) {
    // An exclusive radio button cannot be unchecked on its own.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  } else {
    button->setChecked(checked);
  }
}

bool QtSurface::IsChecked(int id) const {
  const Entry* e = Find(id);
  auto* button = e ? qobject_cast<QAbstractButton*>(e->widget.data()) : nullptr;
  return button && button->isChecked();
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request, QWidget* parent,
                                            const std::string& windowCaption) {
  auto box = std::make_unique<QMessageBox>(parent);
  // MessageBox has already filled in the caption; the window caption covers other callers that
  // leave it empty.
  const std::string& caption = request.caption.empty() ? windowCaption : request.caption;
  box->setWindowTitle(QString::fromUtf8(caption.c_str()));
  // Plain text, so characters such as < or & in the message show as written.
  box->setTextFormat(Qt::PlainText);
  box->setText(StaticDisplayText(request.text));
  switch (request.icon) {
    case MbIcon::None:
      box->setIcon(QMessageBox::NoIcon);
      break;
    case MbIcon::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case MbIcon::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case MbIcon::Stop:
      box->setIcon(QMessageBox::Critical);
      break;
  }
  if (request.buttons == MbButtons::YesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Yes is the default unless No is asked for.
    box->setDefaultButton(request.defaultButton == MbResult::No ? QMessageBox::No
                                                                : QMessageBox::Yes);
    // Escape and the close box answer No, the harmless answer.
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // With only OK, Escape and the close box also answer OK.
    box->setEscapeButton(QMessageBox::Ok);
  }
  return box;
}

MbResult MessageBoxAnswer(const MessageBoxRequest& request, int button) {
  if (request.buttons == MbButtons::YesNo) {
    // Any button but Yes, Escape included, counts as No.
    return button == QMessageBox::Yes ? MbResult::Yes : MbResult::No;
  }
  return MbResult::Ok;
}

MbResult QtSurface::MessageBox(const MessageBoxRequest& request) {
  MessageBoxRequest captioned = request;
  // The hook sees the request with the caption already filled in.
  if (captioned.caption.empty()) captioned.caption = caption_;
  if (onMessageBox) return onMessageBox(captioned);
  auto box = MakeMessageBox(captioned, window_, caption_);
  return MessageBoxAnswer(captioned, box->exec());
}

RecoveryAnswer QtSurface::AskRecoveryChoice(bool recoveryMode1) {
  if (onRecoveryChoice) return onRecoveryChoice(recoveryMode1);
  RecoveryWindow question(window_, recoveryMode1 ? 1 : 0);
  // Message boxes raised inside the recovery question go to the same hook as this surface's.
  question.Surface().onMessageBox = onMessageBox;
  RecoveryAnswer answer;
  // Anything but Accepted, closing the window included, counts as Cancel; the choice is read
  // either way.
  answer.result = question.exec() == QDialog::Accepted ? MbResult::Ok : MbResult::Cancel;
  answer.choice = question.Choice();
  return answer;
}

QString QtFileFilter(const std::string& filter) {
  const QString f = QString::fromUtf8(filter.c_str());
  // A filter without "|" is passed through unchanged.
  if (!f.contains(QLatin1Char('|'))) return f;
  const QStringList parts = f.split(QLatin1Char('|'));
  QStringList out;
  // "Hex (*.hex)|*.hex;*.h|All (*.*)|*.*||" becomes "Hex (*.hex *.h);;All (*)": the loop stops at
  // the empty description, and a description with no pattern after it is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
    // The description's own bracketed list is cut off and rebuilt from the pattern part.
    out << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + QLatin1String(" (") + patterns +
               QLatin1Char(')');
  }
  return out.join(QLatin1String(";;"));
}

void QtSurface::FocusAndSelectAll(int id) {
  const Entry* e = Find(id);
  auto* edit = e ? qobject_cast<QLineEdit*>(e->widget.data()) : nullptr;
  if (!edit) return;
  // Focus comes first, so the selection is made in a line edit that has focus.
  edit->setFocus(Qt::OtherFocusReason);
  // Selecting all leaves the caret at the end, which the line edit scrolls
  // into view.
  edit->selectAll();
}

std::optional<std::string> QtSurface::AskOpenFile(const std::string& initialName,
                                                  const std::string& filter) {
  if (onOpenFile) return onOpenFile(initialName, filter);
  // Unlike the rest of this surface, the name goes in and comes out in the local 8-bit encoding,
  // not UTF-8.
  const QString name = QFileDialog::getOpenFileName(window_, QStringLiteral("Open"),
                                                    QString::fromLocal8Bit(initialName.c_str()),
                                                    QtFileFilter(filter));
  // An empty name means the dialog was cancelled.
  if (name.isEmpty()) return std::nullopt;
  return name.toLocal8Bit().toStdString();
}

}  // namespace qen::ui

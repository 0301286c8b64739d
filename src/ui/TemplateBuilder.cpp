#include "ui/TemplateBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ui/EditBox.h"

namespace qen::ui {
namespace {

// a * b / c rounded to the nearest, like the platform's MulDiv.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

QWidget* MakeControl(QWidget* parent, const ControlTemplate& c, const QRect& r) {
  const QString caption = StaticDisplayText(c.caption);
  switch (c.kind) {
    case ControlKind::Static:
    case ControlKind::StaticCentered: {
      auto* label = new QLabel(caption, parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignTop | (c.kind == ControlKind::StaticCentered ? Qt::AlignHCenter
                                                                                : Qt::AlignLeft));
      return label;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(caption, parent);
      // Enter presses the button that has the focus (or the template's
      // default button); it never closes the window on its own.
      button->setAutoDefault(true);
      button->setDefault(c.kind == ControlKind::DefPushButton);
      return button;
    }
    case ControlKind::CheckBox:
    case ControlKind::MultiLineCheckBox:
      return new QCheckBox(caption, parent);
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      radio->setAutoExclusive(true);
      return radio;
    }
    case ControlKind::EditAutoScroll:
      return new QLineEdit(parent);
    case ControlKind::MultiEditWrap:
    case ControlKind::MultiEditNoWrap:
      return new EditBox(parent, c.kind == ControlKind::MultiEditWrap);
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(c.kind == ControlKind::DropDownCombo);
      if (combo->isEditable()) combo->setInsertPolicy(QComboBox::NoInsert);
      // The template's height is that of the open list.
      const int itemHeight = std::max(1, QFontMetrics(parent->font()).height() + 2);
      combo->setMaxVisibleItems(std::max(1, r.height() / itemHeight));
      return combo;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont(int pointSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(pointSize);
  return font;
}

DialogUnits DialogUnits::For(const QFont& font) {
  const QFontMetrics fm(font);
  // The average width of the alphabet, rounded, as dialogs measure it.
  const int alphabet =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogUnits{(alphabet / 26 + 1) / 2, fm.height()};
}

QRect DialogUnits::Map(int x, int y, int width, int height) const {
  const int left = MulDiv(x, baseX, 4);
  const int top = MulDiv(y, baseY, 8);
  const int right = MulDiv(x + width, baseX, 4);
  const int bottom = MulDiv(y + height, baseY, 8);
  return QRect(left, top, right - left, bottom - top);
}

void BuildWindow(QDialog& window, const DialogTemplate& t, QtSurface& surface) {
  window.setFont(DialogFont(t.pointSize));
  const DialogUnits units = DialogUnits::For(window.font());
  window.setWindowTitle(QString::fromUtf8(t.caption));
  surface.SetCaption(t.boxCaption);
  window.setFixedSize(units.Map(0, 0, t.width, t.height).size());

  for (const ControlTemplate& c : t.controls) {
    const QRect r = units.Map(c.x, c.y, c.width, c.height);
    QWidget* w = MakeControl(&window, c, r);
    if (c.kind == ControlKind::DropDownList || c.kind == ControlKind::DropDownCombo) {
      // A combo box's rectangle includes its list; closed, it is as tall as
      // its own text needs.
      w->setGeometry(r.x(), r.y(), r.width(), std::min(r.height(), w->sizeHint().height()));
    } else {
      w->setGeometry(r);
    }
    if (!c.shown) w->hide();
    if (c.id != -1) surface.Register(c.id, w, c.kind, c.caption);
    for (const char* item : c.items) surface.AddItem(c.id, item);
    // Captions that depend on the control's size (wrapped check boxes) are
    // laid out once it has one.
    if (c.kind == ControlKind::MultiLineCheckBox) surface.SetText(c.id, c.caption);
  }
}

}  // namespace qen::ui

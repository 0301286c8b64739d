// Builds a Qt window from a dialog template: the dialog font, dialog units
// mapped to pixels from that font's metrics (a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the
// character height), and one widget per control, registered by id.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>

#include "platform/DialogTemplate.h"
#include "ui/QtSurface.h"

namespace qen::ui {

// The font of the dialogs: a plain sans serif at the template's size.
QFont DialogFont(int pointSize);

struct DialogUnits {
  int baseX;  // average character width in pixels
  int baseY;  // character height in pixels

  static DialogUnits For(const QFont& font);
  // Maps each edge, rounding as the template's platform does.
  QRect Map(int x, int y, int width, int height) const;
};

// Fixed-size window of the template's size and caption, with its controls
// in template order (which is the tab order).
void BuildWindow(QDialog& window, const DialogTemplate& t, QtSurface& surface);

}  // namespace qen::ui

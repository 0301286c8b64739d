/*
 * Paints the program icon into a transparent square pixmap of any requested size by scaling a
 * drawing laid out on a 32 x 32 grid by size / 32. AppIcon collects seven such pixmaps into one
 * QIcon. Below 32 pixels the drawing is simplified: a single bar replaces the display's segments
 * and the buttons are left out.
 */
#include "ui/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qen::ui {

QPixmap AppIconPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // At 16 pixels and below, shapes are drawn without antialiasing.
  p.setRenderHint(QPainter::Antialiasing, size > 16);
  // For size 16, s is 0.5, so the chassis spans 0.25 to 15.75 across and 4 to 12 down.
  const double s = size / 32.0;  // drawn on a 32 x 32 grid

  // The chassis: a wide black box with a brushed face.
  const QRectF body(0.5 * s, 8 * s, 31 * s, 16 * s);
  QLinearGradient face(body.topLeft(), body.bottomLeft());
  face.setColorAt(0, QColor(0x5a, 0x5e, 0x66));
  face.setColorAt(1, QColor(0x1c, 0x1e, 0x22));
  // The outline is never thinner than one pixel, even where s is below 1.
  p.setPen(QPen(QColor(0x0a, 0x0a, 0x0c), std::max(1.0, s)));
  p.setBrush(face);
  p.drawRoundedRect(body, 2 * s, 2 * s);
  // Feet.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x10, 0x10, 0x12));
  p.drawRect(QRectF(3 * s, 24 * s, 4 * s, 2 * s));
  p.drawRect(QRectF(25 * s, 24 * s, 4 * s, 2 * s));

  // The display: a dark window with cyan segments.
  const QRectF display(3 * s, 11 * s, 17 * s, 6 * s);
  p.setBrush(QColor(0x06, 0x1a, 0x1e));
  p.drawRect(display);
  p.setBrush(QColor(0x40, 0xf0, 0xe0));
  if (size >= 32) {
    // Five segments, 2 units wide at a 3-unit step, run from 4.5 to 18.5 and so stay inside the
    // display's 3 to 20.
    for (int i = 0; i < 5; ++i) p.drawRect(QRectF((4.5 + 3 * i) * s, 12.5 * s, 2 * s, 3 * s));
  } else {
    // Too small for separate segments: one bar stands in for them.
    p.drawRect(QRectF(4 * s, 13 * s, 14 * s, 2 * s));
  }

  // The volume knob.
  const QPointF knob(26 * s, 16 * s);
  // Centring the gradient one unit up and left of the knob puts its highlight on the upper left.
  QRadialGradient metal(knob - QPointF(s, s), 6 * s);
  metal.setColorAt(0, QColor(0xe8, 0xe8, 0xec));
  metal.setColorAt(1, QColor(0x70, 0x72, 0x78));
  p.setBrush(metal);
  p.setPen(QPen(QColor(0x0a, 0x0a, 0x0c), std::max(1.0, 0.6 * s)));
  p.drawEllipse(knob, 4.5 * s, 4.5 * s);
  // The pointer line runs 3.5 units straight up from the knob's centre.
  p.drawLine(knob, knob + QPointF(0, -3.5 * s));

  // Buttons under the display and the amber standby light.
  p.setPen(Qt::NoPen);
  if (size >= 32) {
    p.setBrush(QColor(0xa0, 0xa4, 0xaa));
    for (int i = 0; i < 4; ++i)
      p.drawRoundedRect(QRectF((4 + 4 * i) * s, 19.5 * s, 3 * s, 1.6 * s), 0.5 * s, 0.5 * s);
  }
  p.setBrush(QColor(0xff, 0xa0, 0x10));
  // The light's radius is kept at 0.8 pixels or more: at size 16, 1.1 * 0.5 = 0.55 is raised to
  // 0.8.
  p.drawEllipse(QPointF(2.8 * s, 21 * s), std::max(0.8, 1.1 * s), std::max(0.8, 1.1 * s));
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  // One pixmap per size, so the desktop can take the one nearest to what it needs.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace qen::ui

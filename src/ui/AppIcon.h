// The program's icon: a receiver's front panel, drawn at every size the
// desktop may ask for (16 and 32 pixels up to 256).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace qen::ui {

QIcon AppIcon();
QPixmap AppIconPixmap(int size);

}  // namespace qen::ui

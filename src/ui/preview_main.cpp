// qen-ui-preview: shows one of the program's windows on its own, for
// screenshots of windows that the wizard only opens deep in its flow.
//   qen-ui-preview recovery          the recovery question
//   qen-ui-preview recovery-mode1    the same in recovery mode 1
//   qen-ui-preview icons FOLDER      writes the icon at each size as PNGs
#include <QApplication>
#include <QDir>
#include <cstring>
#include <iostream>

#include "ui/AppIcon.h"
#include "ui/RecoveryWindow.h"

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::strcmp(argv[1], "icons") == 0;
  const bool recovery = argc == 2 && (std::strcmp(argv[1], "recovery") == 0 ||
                                      std::strcmp(argv[1], "recovery-mode1") == 0);
  if (!icons && !recovery) {
    std::cerr << "usage: qen-ui-preview recovery|recovery-mode1|icons FOLDER\n";
    return 2;
  }
  QApplication qt(argc, argv);
  if (icons) {
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    for (int size : {16, 32, 256}) {
      const QString name = folder.filePath(QStringLiteral("icon-%1.png").arg(size));
      if (!qen::ui::AppIconPixmap(size).save(name)) {
        std::cerr << "cannot write " << name.toStdString() << "\n";
        return 1;
      }
    }
    return 0;
  }
  QApplication::setWindowIcon(qen::ui::AppIcon());
  qen::ui::RecoveryWindow window(nullptr, std::strcmp(argv[1], "recovery-mode1") == 0 ? 1 : 0);
  window.show();
  return qt.exec();
}

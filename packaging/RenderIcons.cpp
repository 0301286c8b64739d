// qen-render-icons: writes the program's drawn icon as PNGs at the sizes a
// desktop's icon theme holds, FOLDER/<N>x<N>/apps/qen-upgrade.png, for the
// install. Run at build time on Qt's offscreen platform.
//   qen-render-icons FOLDER SIZE...
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/AppIcon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qen-render-icons FOLDER SIZE...\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "qen-render-icons: %s: not a size\n", argv[i]);
      return 2;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = root.filePath(folder + QStringLiteral("/qen-upgrade.png"));
    if (!root.mkpath(folder) || !qen::ui::AppIconPixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "qen-render-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}

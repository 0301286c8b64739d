// qen-ui-preview: shows one of the program's windows on its own, for
// screenshots of windows that the wizard only opens deep in its flow.
//   qen-ui-preview recovery          the recovery question
//   qen-ui-preview recovery-mode1    the same in recovery mode 1
#include <QApplication>
#include <cstring>
#include <iostream>

#include "ui/AppIcon.h"
#include "ui/RecoveryWindow.h"

int main(int argc, char** argv) {
  if (argc != 2 ||
      (std::strcmp(argv[1], "recovery") != 0 && std::strcmp(argv[1], "recovery-mode1") != 0)) {
    std::cerr << "usage: qen-ui-preview recovery|recovery-mode1\n";
    return 2;
  }
  const bool mode1 = std::strcmp(argv[1], "recovery-mode1") == 0;
  QApplication qt(argc, argv);
  QApplication::setWindowIcon(qen::ui::AppIcon());
  qen::ui::RecoveryWindow window(nullptr, mode1 ? 1 : 0);
  window.show();
  return qt.exec();
}

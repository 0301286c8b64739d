// qen-upgrade: the wizard that upgrades a QEN receiver's firmware.
#include <QApplication>
#include <iostream>

#include "app/CommandLine.h"
#include "app/UpgradeApp.h"
#include "ui/AppIcon.h"
#include "ui/QtFrontEnd.h"

int main(int argc, char** argv) {
  qen::UpgradeApp app(qen::JoinArguments(argc, argv));
  if (app.AnswersOnConsole()) {
    app.PrintConsoleAnswer(std::cout, QEN_VERSION);
    return 0;
  }
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qen-upgrade"));
  QApplication::setWindowIcon(qen::ui::AppIcon());
  qen::ui::QtFrontEnd front;
  app.InitInstance(front);
  return app.ExitCode();
}

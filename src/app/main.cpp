// qen-upgrade: the wizard that upgrades a QEN receiver's firmware, in a
// window (Qt, or the native one on Windows) or, with --console (or in a
// build without either), in a terminal.
#include <iostream>

#include "app/CommandLine.h"
#include "app/UpgradeApp.h"
#include "console/ConsoleFrontEnd.h"

#ifdef QEN_WITH_QT
#include <QApplication>

#include "ui/AppIcon.h"
#include "ui/QtFrontEnd.h"
#endif

#ifdef QEN_WITH_WIN32
#include <string_view>

#include "console/win/InputRelay.h"
#include "win32/Win32FrontEnd.h"
#endif

int main(int argc, char** argv) {
#ifdef QEN_WITH_WIN32
  // The console's helper for a standard input it cannot watch (InputRelay.h).
  if (argc == 2 && std::string_view(argv[1]) == qen::console::kRelayInputArgument) {
    return qen::console::RelayStandardInput();
  }
  qen::win32::AttachParentConsole();
#endif
  qen::UpgradeApp app(qen::JoinArguments(argc, argv));
  if (app.AnswersOnConsole()) {
    app.PrintConsoleAnswer(std::cout, QEN_VERSION);
    return app.ConsoleAnswerStatus();
  }
#ifdef QEN_WITH_QT
  if (!app.Settings().console) {
    // Without a display the toolkit would abort with a page of its own;
    // say what is wrong and what to do instead.
    if (!qen::ui::QtFrontEnd::DisplayAvailable()) {
      std::cerr << "qen-upgrade: no display to show the window on; run it in a terminal with "
                   "--console.\n";
      return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qen-upgrade"));
    QApplication::setWindowIcon(qen::ui::AppIcon());
    qen::ui::QtFrontEnd front;
    return app.Run(front);
  }
#endif
#ifdef QEN_WITH_WIN32
  // qen-upgrade-console.exe, the build for cmd.exe and PowerShell, is the
  // console wizard whether or not --console is given.
#ifndef QEN_CONSOLE_PROGRAM
  if (!app.Settings().console) {
    qen::win32::Win32FrontEnd front;
    return app.Run(front);
  }
#endif
  qen::win32::EnsureConsole();
#endif
  qen::console::ConsoleFrontEnd front;
  return app.Run(front);
}

// qen-ui-preview: shows one of the program's windows on its own, for
// screenshots of windows that the wizard only opens deep in its flow.
//   qen-ui-preview recovery          the recovery question
//   qen-ui-preview recovery-mode1    the same in recovery mode 1
//   qen-ui-preview godmode-run       god mode after "Program VFD" on a
//                                    simulated K450S, status pane and all
//   qen-ui-preview godmode-browse    god mode with the VFD file's "..."
//                                    pressed: the file question is open
//   qen-ui-preview icons FOLDER      writes the icon at each size as PNGs
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "sim/SimUnit.h"
#include "ui/AppIcon.h"
#include "ui/RecoveryWindow.h"
#include "ui/WizardWindow.h"
#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardFlags.h"

namespace {

// God mode on the simulated receiver, on virtual time: a run takes no
// time, and the window shows what it left behind.
int GodMode(QApplication& qt, bool browse) {
  using namespace qen;
  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  SimWire wire{clock};
  sim::UnitOptions options;
  options.model = "K450S";
  options.modelCode = 0x88;  // the code in its unit commands
  sim::SimUnit unit(wire, options);
  SimSerialBackend backend;
  const std::string port = "/dev/ttyUSB0";
  backend.Add(port, &wire);

  ui::WizardWindow window;
  UpgradeDialog dialog(flags::kGodMode | flags::kStatus, window.Surface(), clock, scheduler,
                       backend);
  dialog.SetPortNames({port});
  window.Bind(dialog, nullptr);
  dialog.OnInitDialog();
  const auto models = window.Surface().Items(ctl::kModelCombo);
  for (size_t i = 0; i < models.size(); ++i) {
    if (models[i] == options.model) window.Surface().SelectItem(ctl::kModelCombo, int(i));
  }
  window.Surface().SetText(ctl::kPortCombo, port);
  if (!browse) dialog.OnCommand(ctl::kProgramVfd);
  window.show();
  if (browse) {
    window.Surface().SetText(ctl::kVfdFile, QDir::homePath().toStdString() + "/K450S-VFD.hex");
    QTimer::singleShot(300, &window, [&] { dialog.OnCommand(ctl::kBrowseVfd); });
  }
  return qt.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::strcmp(argv[1], "icons") == 0;
  const bool recovery = argc == 2 && (std::strcmp(argv[1], "recovery") == 0 ||
                                      std::strcmp(argv[1], "recovery-mode1") == 0);
  const bool godmode = argc == 2 && (std::strcmp(argv[1], "godmode-run") == 0 ||
                                     std::strcmp(argv[1], "godmode-browse") == 0);
  if (!icons && !recovery && !godmode) {
    std::cerr << "usage: qen-ui-preview recovery|recovery-mode1|godmode-run|godmode-browse|"
                 "icons FOLDER\n";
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
  if (godmode) return GodMode(qt, std::strcmp(argv[1], "godmode-browse") == 0);
  qen::ui::RecoveryWindow window(nullptr, std::strcmp(argv[1], "recovery-mode1") == 0 ? 1 : 0);
  window.show();
  return qt.exec();
}

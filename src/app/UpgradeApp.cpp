/*
 * Runs the program for one command line. The constructor parses it and resolves USB adapter
 * selectors. PrintConsoleAnswer handles help, version and command-line errors without starting
 * anything. Run starts the optional trace and then InitInstance, which reports warnings and
 * unusable port names, opens the log and copies those notes into it, builds DialogSettings for the
 * front end, runs the dialog and closes the log. exitCode_ is set only when an exception escapes,
 * and ExitStatus lets it override the front end's own status.
 */
#include "app/UpgradeApp.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>

#include "app/Startup.h"
#include "platform/StateFolder.h"
#include "serial/ScanList.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

// " /dev/ttyUSB0 usb:0403:6001:A6008isP, ..." or " none".
std::string AttachedAdapters() {
  std::string text;
  for (const UsbSerialPort& port : SystemUsbSerialPorts()) {
    // The first entry starts with a space and later ones with ", ", so the help text can put the
    // list straight after its colon.
    text += (text.empty() ? " " : ", ") + port.device + " " + UsbName(port);
  }
  return text.empty() ? " none" : text;
}

}  // namespace

UpgradeApp::UpgradeApp(const std::string& commandLine)
    : diagnostics(&std::cerr),
      fallbackLogPath(StateLogPath()),
      journalFolder(StateFolderPath()),
      settings_(ParseCommandLine(commandLine)) {
  // An adapter named by what it is must be attached now, and only one may
  // match: starting to search some other port, or none, would mislead.
  const auto& ports = settings_.ports;
  // Selectors are resolved only when some name is a USB selector; each problem becomes an error,
  // which makes AnswersOnConsole true, so the program stops before the log opens.
  if (std::any_of(ports.begin(), ports.end(), IsUsbSelector)) {
    for (std::string& problem : ResolvePortNames(ports, SystemUsbSerialPorts()).problems) {
      settings_.errors.push_back(std::move(problem));
    }
  }
}

void UpgradeApp::PrintConsoleAnswer(std::ostream& out, const std::string& version) const {
  // Help wins over version, and both over errors; warnings are printed here only together with
  // errors, since otherwise InitInstance prints them.
  if (settings_.help) {
    // The state folder as this system names it.
    const StateFolderNaming naming = UserStateFolderNaming();
    const std::string sep(1, naming.separator);
    // Built from the system's naming, so the help can name the fallback even when no folder is
    // known: fallbackLogPath is printed when set, and this form otherwise.
    const std::string stateLog =
        std::string(naming.variable) + sep + "qen-upgrade" + sep + UpgradeLog::kDefaultName;
    const std::string stateDefault =
        naming.byDefault
            ? std::string(", by default ") + naming.byDefault + sep + "qen-upgrade" + sep
            : std::string();
    out << "Usage: qen-upgrade [--console] [--godmode] [--status] [--com<N>] [--port=NAME]...\n"
           "                   [--trace=FILE] [--short-records] [--no-backup]\n"
           "\n"
           "Upgrades the firmware of a QEN receiver over its RS-232 port.\n"
           "\n"
           "  --console     the wizard in this terminal instead of a window (over SSH,\n"
           "                or driven by a script: one command per line on standard input)\n"
           "  --godmode     advanced panel: program either chip by hand (implies --status)\n"
           "  --status      show the status pane with the running log\n"
           "  --com<N>      use port N only instead of searching (N above 0)\n"
           "  --port=NAME   a serial device to search (may be repeated)\n"
           "  --port=usb:SERIAL, --port=usb:VID:PID[:SERIAL]\n"
           "                the USB serial adapter with that serial number, or those\n"
           "                vendor and product ids (hex), whatever port it has now\n"
           "  --trace=FILE  write every byte on the serial line, with its time, to FILE\n"
           "  --short-records\n"
           "                program every chip 16 bytes per record, also one that\n"
           "                takes a whole page per record (slower)\n"
           "  --no-backup   erase each chip without first saving what it holds\n"
           "  --help        show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "USB serial adapters attached now:"
        << AttachedAdapters() << "\n"
        << "\n"
           "Options are separated by spaces and matched without regard to case; an\n"
           "unknown option is reported and ignored.\n"
           "\n"
           "The upgrade log is appended to log.txt in the working directory, or, when\n"
           "that folder cannot be written, to "
        << (fallbackLogPath.empty() ? stateLog : fallbackLogPath) << "\n"
        << "(" << stateLog << stateDefault << ").\n"
        << "\n"
           "What the program saw in each chip of a unit and did to it is kept, one\n"
           "line a step, in the journal of the unit's model, journal-<MODEL>.txt in\n"
        << (journalFolder.empty() ? std::string(naming.variable) + sep + "qen-upgrade"
                                  : journalFolder)
        << ": a program started again\n"
           "after a power cut reads it back once told that it is the same unit.\n"
           "Before a chip is erased, what it holds is saved beside the journal as\n"
           "<MODEL>-<CHIP>-<YYYY-MM-DDTHH-MM-SS>.hex (the last 5 of each chip are\n"
           "kept); god mode's \"Restore\" puts one back.\n"
           "\n"
           "Exit status: 0 when the last upgrade of the run reached \"Programming complete.\",\n"
           "2 when it was cancelled, 1 otherwise.\n";
  } else if (settings_.version) {
    out << "qen-upgrade " << version << " (" << kAppName << ")\n";
  } else if (!settings_.errors.empty()) {
    // In this branch nothing goes to out; errors come before warnings, and the hint is given once
    // after both lists.
    for (const std::string& e : settings_.errors) *diagnostics << "qen-upgrade: " << e << "\n";
    for (const std::string& w : settings_.warnings) *diagnostics << "qen-upgrade: " << w << "\n";
    *diagnostics << kHelpHint << "\n";
  }
}

int UpgradeApp::Run(WizardRunner& front) {
  const std::string& trace = settings_.tracePath;
  // The trace starts before the log or the window, so an unwritable trace file ends with status 1
  // and nothing else is done.
  if (!trace.empty() && !front.StartTrace(trace)) {
    *diagnostics << "qen-upgrade: cannot write the trace file " << trace << "\n";
    return 1;
  }
  InitInstance(front);
  // InitInstance always returns false, so its result is ignored; the status comes from the front
  // end unless an exception set exitCode_.
  return ExitStatus(front.ExitStatus());
}

bool UpgradeApp::InitInstance(DialogRunner& front) {
  DialogSurface& boxes = front.Boxes();
  std::string failure;
  // What the command line held that we did not understand: said before the
  // window opens, where it was typed, and again in the log below.
  for (const std::string& w : settings_.warnings) *diagnostics << "qen-upgrade: " << w << "\n";
  if (!settings_.warnings.empty()) *diagnostics << kHelpHint << "\n";
  // Adapters named by what they are were looked up above.
  std::vector<std::string> named;
  // USB selectors were checked against the attached adapters in the constructor, so only plain
  // device names are checked here.
  std::copy_if(settings_.ports.begin(), settings_.ports.end(), std::back_inserter(named),
               [](const std::string& p) { return !IsUsbSelector(p); });
  const std::vector<std::string> portNotes = CheckPortNames(named);
  for (const std::string& n : portNotes) *diagnostics << "qen-upgrade: " << n << "\n";
  try {
    // False means the user declined to run unlogged; exitCode_ stays 0.
    if (!OpenUpgradeLog(log_, boxes, settings_, logPath, fallbackLogPath)) return false;
    if (log_.IsOpen()) {
      for (const std::string& w : settings_.warnings) {
        std::string error;
        // A failed write ends that loop; the error text is dropped and the run continues.
        if (!log_.WriteLine("Command line: " + w + " " + kHelpHint + "\n", &error)) break;
      }
      for (const std::string& n : portNotes) {
        std::string error;
        if (!log_.WriteLine("Command line: " + n + "\n", &error)) break;
      }
    }
    DialogSettings dialog;
    dialog.flags = settings_.FlagsByte();
    dialog.forcedPort = settings_.forcedPort;
    dialog.portNames = settings_.ports;
    dialog.shortRecords = settings_.shortRecords;
    // After a Yes to running unlogged the log is not open, so the dialog gets null.
    dialog.log = log_.IsOpen() ? &log_ : nullptr;
    dialog.journalFolder = journalFolder;
    // --no-backup is passed on as an empty backup folder; otherwise backups go beside the
    // journals.
    dialog.backupFolder = settings_.noBackup ? std::string() : journalFolder;
    front.RunDialog(dialog);
    // Reached only when RunDialog returns normally; an exception skips the closing banner.
    CloseUpgradeLog(log_, boxes);
    return false;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "An unexpected error ended the program.";
  }
  // Shown, and the program ends; the log is closed without its closing
  // banner when the application object goes.
  MessageBoxRequest box;
  box.text = failure;
  box.icon = MbIcon::Stop;
  boxes.MessageBox(box);
  // Any exception from opening the log through running the dialog ends here, and makes ExitStatus
  // return 1 whatever the front end reports.
  exitCode_ = 1;
  return false;
}

}  // namespace qen

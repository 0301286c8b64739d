// The application object: reads the command line, opens the upgrade log
// with its opening banner, has the front end build the wizard window with
// the flags byte, the forced port and the log and run it modally, then
// writes the closing banner. Anything thrown on the way is shown in a
// message box and ends the program.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "services/UpgradeLog.h"
#include "wizard/DialogRunner.h"
#include "wizard/WizardRunner.h"

namespace qen {

class UpgradeApp {
 public:
  explicit UpgradeApp(const std::string& commandLine);

  const StartupSettings& Settings() const { return settings_; }

  // --help and --version: answered on standard output, without the log or
  // the window. A command line with an error (an option that needs a value
  // given none) is answered too, on the diagnostics stream, and the
  // program ends with ConsoleAnswerStatus() without starting.
  bool AnswersOnConsole() const {
    return settings_.help || settings_.version || !settings_.errors.empty();
  }
  void PrintConsoleAnswer(std::ostream& out, const std::string& version) const;
  int ConsoleAnswerStatus() const {
    return settings_.help || settings_.version || settings_.errors.empty() ? 0 : 1;
  }

  // Where the command line's warnings and errors are written: standard
  // error (tests catch them).
  std::ostream* diagnostics;

  // The program on a front end: the trace when the command line asks for
  // one (a trace file that cannot be written ends the program with 1
  // before anything starts), the run below, and the exit status.
  int Run(WizardRunner& front);

  // The whole run: log, window, closing banner. Always false, like the
  // start-up of a program whose only window is a modal dialog; ExitCode()
  // says how it went.
  bool InitInstance(DialogRunner& front);
  // 0 after a normal run (or No to message 48), 1 when an exception ended it.
  int ExitCode() const { return exitCode_; }
  // The program's exit status for scripts: runStatus (what the front end
  // saw: 0 when the last upgrade reached "Programming complete.", 2 when it
  // was cancelled, 1 otherwise), or 1 when an exception ended the run.
  int ExitStatus(int runStatus) const { return exitCode_ != 0 ? 1 : runStatus; }

  UpgradeLog& Log() { return log_; }
  // Where the log goes; "log.txt" in the working directory unless changed,
  // and fallbackLogPath when the working directory cannot take it.
  std::string logPath = UpgradeLog::kDefaultName;
  std::string fallbackLogPath;
  // Where the journals of units are kept (empty: in memory only).
  std::string journalFolder;

 private:
  StartupSettings settings_;
  UpgradeLog log_;
  int exitCode_ = 0;
};

}  // namespace qen

// What a front end (the Qt window, a terminal) supplies to the program:
// message boxes before the window exists, and the wizard window itself,
// built with the settings below and run modally until the user closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DialogSurface.h"
#include "services/UpgradeLog.h"

namespace qen {

// What the wizard window is built with.
struct DialogSettings {
  uint8_t flags = 0;  // see WizardFlags.h
  int32_t forcedPort = -1;
  std::vector<std::string> portNames;
  UpgradeLog* log = nullptr;  // null for an unlogged run
  std::string journalFolder;  // where units' journals are kept; empty: in memory
  std::string backupFolder;   // where chips are backed up before an erase; empty: none
  bool shortRecords = false;  // 16-byte program records on every chip
};

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  virtual DialogSurface& Boxes() = 0;
  // Returns the dialog's result; exceptions from the run propagate.
  virtual int RunDialog(const DialogSettings& settings) = 0;
};

}  // namespace qen

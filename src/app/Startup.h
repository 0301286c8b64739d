// The first steps of start-up: settings from the command line and the
// upgrade log opened with its opening banner. The window itself is built and
// run by the application object on top of these.
#pragma once

#include <string>

#include "app/CommandLine.h"
#include "platform/DialogSurface.h"
#include "services/UpgradeLog.h"

namespace qen {

// Opens the upgrade log at path and writes the opening banner. When the log
// cannot be opened (another instance holds it, or the folder is not
// writable), asks message 48: Yes sets settings.runUnlogged and returns
// true; No returns false, and the program ends without showing or logging
// anything. boxes only needs to answer message boxes.
bool OpenUpgradeLog(UpgradeLog& log, DialogSurface& boxes, StartupSettings& settings,
                    const std::string& path = UpgradeLog::kDefaultName);

// Writes the closing banner and closes the log (nothing for an unlogged run).
void CloseUpgradeLog(UpgradeLog& log, DialogSurface& boxes);

}  // namespace qen

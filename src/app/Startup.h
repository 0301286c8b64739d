// The first steps of start-up: settings from the command line and the
// upgrade log opened with its opening banner. The window itself is built and
// run by the application object on top of these.
#pragma once

#include <string>

#include "app/CommandLine.h"
#include "platform/DialogSurface.h"
#include "services/UpgradeLog.h"

namespace qen {

// Where the log goes when the working directory cannot take it: the
// user's state folder, $XDG_STATE_HOME/qen-upgrade/log.txt, by default
// ~/.local/state/qen-upgrade/log.txt (on Windows
// %LOCALAPPDATA%\qen-upgrade\log.txt). Empty when the environment names
// no absolute folder.
std::string StateLogPath();
// The program's folder in the user's state folder (where the log falls back
// and the journals of units are kept); empty as above.
std::string StateFolderPath();

// Opens the upgrade log at path and writes the opening banner. When path
// cannot be opened at all (a program started from a desktop menu or in a
// read-only folder), the log goes to fallback instead (its folder made when
// missing), so that message 48 keeps its meaning. When the log cannot be
// opened there either, or another instance holds it, asks message 48: Yes
// sets settings.runUnlogged and returns true; No returns false, and the
// program ends without showing or logging anything. boxes only needs to
// answer message boxes.
bool OpenUpgradeLog(UpgradeLog& log, DialogSurface& boxes, StartupSettings& settings,
                    const std::string& path = UpgradeLog::kDefaultName,
                    const std::string& fallback = StateLogPath());

// Writes the closing banner and closes the log (nothing for an unlogged run).
void CloseUpgradeLog(UpgradeLog& log, DialogSurface& boxes);

}  // namespace qen

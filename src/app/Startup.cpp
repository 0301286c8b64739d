/*
 * Opens and closes the upgrade log around a run, and names the per-user folder where the log and
 * the journals go. OpenUpgradeLog tries the given path, then the state-folder path, and only then
 * asks the user whether to run unlogged. A banner that cannot be written is shown as a warning and
 * never stops the run.
 */
#include "app/Startup.h"

#include <filesystem>
#include <system_error>

#include "platform/StateFolder.h"
#include "services/StringTable.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

void ReportWriteError(DialogSurface& boxes, const std::string& error) {
  MessageBoxRequest box;
  box.text = error;
  box.icon = MbIcon::Warning;
  boxes.MessageBox(box);
}

bool OpenInStateFolder(UpgradeLog& log, const std::string& fallback) {
  if (fallback.empty()) return false;
  std::error_code ec;
  // A folder that cannot be made is not reported here; log.Open then fails and the caller goes on
  // to ask about running unlogged.
  std::filesystem::create_directories(std::filesystem::path(fallback).parent_path(), ec);
  return log.Open(fallback);
}

}  // namespace

std::string StateFolderPath() {
  const std::string base = UserStateFolder();
  if (base.empty()) return std::string();
  return (std::filesystem::path(base) / "qen-upgrade").string();
}

std::string StateLogPath() {
  const std::string folder = StateFolderPath();
  if (folder.empty()) return std::string();
  return (std::filesystem::path(folder) / UpgradeLog::kDefaultName).string();
}

bool OpenUpgradeLog(UpgradeLog& log, DialogSurface& boxes, StartupSettings& settings,
                    const std::string& path, const std::string& fallback) {
  // Another instance holding the log is what message 48 is about; a folder
  // we may not write to is not, and has a better place for the log.
  const bool opened = log.Open(path) || (!log.HeldByAnother() && fallback != path &&
                                         OpenInStateFolder(log, fallback));
  // The question defaults to No; Yes sets runUnlogged and carries on without a log, while any
  // other answer returns false.
  if (!opened) {
    MessageBoxRequest box;
    box.text = LoadString(str::kLogInUse).value_or("");
    box.buttons = MbButtons::YesNo;
    box.icon = MbIcon::None;
    box.defaultButton = MbResult::No;
    if (boxes.MessageBox(box) != MbResult::Yes) return false;
    settings.runUnlogged = true;
    return true;
  }
  std::string error;
  // A banner write failure is only reported: the log is open, so the run still goes on.
  if (!log.WriteOpeningBanner(kAppName, &error)) ReportWriteError(boxes, error);
  return true;
}

void CloseUpgradeLog(UpgradeLog& log, DialogSurface& boxes) {
  if (!log.IsOpen()) return;
  std::string error;
  if (!log.WriteClosingBanner(kAppName, &error)) ReportWriteError(boxes, error);
  log.Close();
}

}  // namespace qen

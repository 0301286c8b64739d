#include "app/Startup.h"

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

}  // namespace

bool OpenUpgradeLog(UpgradeLog& log, DialogSurface& boxes, StartupSettings& settings,
                    const std::string& path) {
  if (!log.Open(path)) {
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

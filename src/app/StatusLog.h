// LogMessage, ShowStatus and ClearStatus of the wizard window: log lines go
// to the upgrade log (when logging is enabled) and every line, logged or
// not, to the status pane (control 1037), which shows its last three lines.
#pragma once

#include <string>

#include "app/UpgradeLog.h"
#include "platform/DialogSurface.h"
#include "platform/Reporter.h"

namespace qen {

class StatusLog : public Reporter {
 public:
  // log may be null: an unlogged run.
  StatusLog(DialogSurface& surface, UpgradeLog* log, bool loggingEnabled)
      : surface_(surface), log_(log), loggingEnabled_(loggingEnabled && log != nullptr) {}

  void LogMessage(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  // Empties the accumulated text; the pane keeps showing the old text until
  // the next ShowStatus.
  void ClearStatus() { statusText_.clear(); }

  const std::string& StatusText() const { return statusText_; }
  bool LoggingEnabled() const { return loggingEnabled_; }
  void SetLog(UpgradeLog* log, bool enabled) {
    log_ = log;
    loggingEnabled_ = enabled && log != nullptr;
  }

 private:
  DialogSurface& surface_;
  UpgradeLog* log_;
  bool loggingEnabled_;
  std::string statusText_;
};

}  // namespace qen

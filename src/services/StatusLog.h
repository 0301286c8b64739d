// LogMessage, ShowStatus and ClearStatus of the wizard window: log lines go
// to the upgrade log (when logging is enabled) and every line, logged or
// not, to the status pane, which shows its last three lines.
#pragma once

#include <string>

#include "platform/DialogSurface.h"
#include "platform/Reporter.h"
#include "services/UpgradeLog.h"

namespace qen {

class StatusLog : public Reporter {
 public:
  // pane: the surface's multi-line edit that shows the lines. log may be
  // null: an unlogged run.
  StatusLog(DialogSurface& surface, int pane, UpgradeLog* log, bool loggingEnabled)
      : surface_(surface),
        pane_(pane),
        log_(log),
        loggingEnabled_(loggingEnabled && log != nullptr) {}

  void LogMessage(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  // Empties the accumulated text; the pane keeps showing the old text until
  // the next ShowStatus.
  void ClearStatus() { statusText_.clear(); }

  // A line the pane shows above the status text, kept by ClearStatus: where
  // the log is, for the user who wants to send it in. Shown at once.
  void SetHeading(const std::string& heading);

  // The accumulated status text (without the heading).
  const std::string& StatusText() const { return statusText_; }
  bool LoggingEnabled() const { return loggingEnabled_; }
  void SetLog(UpgradeLog* log, bool enabled) {
    log_ = log;
    loggingEnabled_ = enabled && log != nullptr;
  }

 private:
  DialogSurface& surface_;
  int pane_;
  UpgradeLog* log_;
  bool loggingEnabled_;
  std::string statusText_;
  std::string heading_;
  void ShowPane();
};

}  // namespace qen

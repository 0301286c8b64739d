// How operations report: LogMessage writes a timestamped line to the upgrade
// log and echoes it to the status pane; ShowStatus writes to the status pane
// only. The port layer reports nothing; every operation above it does.
#pragma once

#include <string>

namespace qen {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // text carries its own trailing "\n".
  virtual void LogMessage(const std::string& text) = 0;
  // text carries no line end; the pane joins lines with "\r\n".
  virtual void ShowStatus(const std::string& text) = 0;
};

}  // namespace qen

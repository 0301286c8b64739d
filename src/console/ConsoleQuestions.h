// The modal questions on the terminal: message boxes, the recovery choice
// and the file to open. Each waits (pumping, so the unit's line and the
// timers go on) for its own answer; when nobody is left to answer (the
// input has ended, Ctrl-C) it takes the safest one.
#pragma once

#include <optional>
#include <string>

#include "console/ConsoleRun.h"

namespace qen::console {

class ConsoleQuestions {
 public:
  // host: what the recovery question's own window reports to (its
  // message boxes come back here).
  ConsoleQuestions(ConsoleRun& run, SurfaceHost& host)
      : run_(run), console_(run.console), host_(host) {}

  MbResult AskBox(const MessageBoxRequest& request);
  RecoveryAnswer AskRecovery(bool recoveryMode1);
  std::optional<std::string> AskFile(const std::string& initialName, const std::string& filter);

 private:
  enum class Reply { Line, End, Interrupt };
  // Waits (pumping) for the answer to a question.
  Reply Answer(const std::string& prompt, std::string& line);
  // Ctrl-C at a question: the run ends; whatever runs stops at its next
  // check.
  void Quit();

  ConsoleRun& run_;
  Console& console_;
  SurfaceHost& host_;
};

}  // namespace qen::console

/*
 * Asks the wizard's modal questions on the terminal. While a question waits it counts itself in
 * run_.questions, so Service leaves the input lines to it. It loops on the clock's Wait, so the
 * rest of the single-threaded program keeps running meanwhile. A line answers the question. The
 * end of input, or a run that is already quitting, yields the safest result without asking. Ctrl-C
 * calls Quit, which marks the run as quitting, stops the operations and ends the dialog with
 * Cancel.
 */
#include "console/ConsoleQuestions.h"

#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::console {

void ConsoleQuestions::Quit() {
  if (run_.quitting) return;
  run_.quitting = true;
  console_.Line("Ctrl-C again: the program ends.");
  if (run_.dialog) {
    run_.dialog->StopOperations();
    run_.dialog->EndDialog(static_cast<int>(MbResult::Cancel));
  }
}

// The counter goes up before the prompt and down at the one exit after the loop, so every reply
// restores it.
ConsoleQuestions::Reply ConsoleQuestions::Answer(const std::string& prompt, std::string& line) {
  ++run_.questions;
  console_.Line(prompt);
  Reply reply;
  for (;;) {
    // Ctrl-C is checked before a waiting line, and a waiting line before the end of input. AtEnd
    // is true only once every line has been taken.
    if (console_.TakeInterrupt()) {
      reply = Reply::Interrupt;
      break;
    }
    if (console_.HasLine()) {
      line = Lower(Trim(console_.TakeLine()));
      reply = Reply::Line;
      break;
    }
    if (console_.AtEnd() || run_.quitting) {
      reply = Reply::End;
      break;
    }
    run_.clock.Wait(1000);
  }
  --run_.questions;
  return reply;
}

MbResult ConsoleQuestions::AskBox(const MessageBoxRequest& request) {
  // The safest answer is No for yes/no and Ok for any other button set. It is returned before
  // anything is printed when the run is already quitting.
  const bool yesNo = request.buttons == MbButtons::YesNo;
  // Nobody to answer (the input has ended, or Ctrl-C at a question): the
  // safest button, which never interrupts programming.
  const MbResult safest = yesNo ? MbResult::No : MbResult::Ok;
  if (run_.quitting) return safest;
  console_.Line("");
  console_.Wrapped("[" + request.caption + "] " + request.text);
  std::string prompt;
  if (yesNo) {
    prompt = request.defaultButton == MbResult::No ? "yes or no? (Enter: No)"
                                                   : "yes or no? (Enter: Yes)";
  } else {
    prompt = "ok? (Enter: OK)";
  }
  for (;;) {
    std::string line;
    const Reply reply = Answer(prompt, line);
    if (reply == Reply::End) return safest;
    if (reply == Reply::Interrupt) {
      Quit();
      return safest;
    }
    if (yesNo) {
      // Enter gives No only when No is the default; any other default, Ok included, gives Yes.
      if (line.empty()) return request.defaultButton == MbResult::No ? MbResult::No : MbResult::Yes;
      if (line == "y" || line == "yes") return MbResult::Yes;
      if (line == "n" || line == "no") return MbResult::No;
      console_.Line("Answer yes or no.");
    } else {
      if (line.empty() || line == "ok" || line == "o" || line == "y" || line == "yes") {
        return MbResult::Ok;
      }
      console_.Line("Press Enter or type ok.");
    }
  }
}

RecoveryAnswer ConsoleQuestions::AskRecovery(bool recoveryMode1) {
  // The recovery question runs on a surface of its own, built from its template and reporting to
  // host_. It is initialised even when the run is quitting; answer starts as Cancel.
  ConsoleSurface window(RecoveryTemplate(), host_);
  RecoveryChoiceDialog question(window);
  question.mode1 = recoveryMode1 ? 1 : 0;
  question.OnInitDialog();
  RecoveryAnswer answer;
  if (run_.quitting) return answer;  // Cancel
  for (bool show = true;;) {
    if (show) {
      console_.Line("");
      console_.Wrapped("[" + std::string(RecoveryTemplate().caption) + "] " +
                       window.Text(ctl::kRecoveryText));
      console_.Wrapped("  1) " + window.Text(ctl::kRecoveryChoice1), "     ");
      console_.Wrapped("  2) " + window.Text(ctl::kRecoveryChoice2), "     ");
      show = false;
    }
    std::string line;
    const Reply reply = Answer("Choose 1 or 2 (or cancel):", line);
    // Nobody to answer: the question is left with Cancel; nothing runs
    // yet, so that interrupts no programming.
    if (reply == Reply::End) return answer;
    if (reply == Reply::Interrupt) {
      Quit();
      return answer;
    }
    if (line == "1" || line == "2") {
      window.SetChecked(ctl::kRecoveryChoice1, line == "1");
      window.SetChecked(ctl::kRecoveryChoice2, line == "2");
      // OnOk may refuse the choice; the loop then asks again without reprinting the question.
      if (question.OnOk()) {
        answer.result = MbResult::Ok;
        answer.choice = question.choice;
        return answer;
      }
    } else if (IsCancelWord(line)) {
      if (question.OnCancel()) {
        answer.choice = question.choice;
        return answer;
      }
      // A refused cancel reprints the whole question and its choices.
      show = true;
    } else {
      console_.Line("Type 1 or 2, or cancel.");
    }
  }
}

std::optional<std::string> ConsoleQuestions::AskFile(const std::string& initialName,
                                                     const std::string& filter) {
  if (run_.quitting) return std::nullopt;
  // The kinds are the filter up to its first '|', or the whole filter when it has none.
  const std::string kinds = filter.substr(0, filter.find('|'));
  console_.Line("");
  console_.Line("[Open] " + kinds + (initialName.empty() ? "" : " (now: " + initialName + ")"));
  // The counter is kept by hand here rather than through Answer, which would lower-case the path.
  ++run_.questions;
  console_.Line("Path of the file (an empty line cancels):");
  std::optional<std::string> path;
  for (;;) {
    if (console_.TakeInterrupt()) {
      // The counter is decremented before Quit, so it is balanced on this exit too.
      --run_.questions;
      Quit();
      return std::nullopt;
    }
    if (console_.HasLine()) {
      const std::string line = Trim(console_.TakeLine());
      // An empty line leaves path empty, which cancels; so does the end of input.
      if (!line.empty()) path = line;
      break;
    }
    if (console_.AtEnd() || run_.quitting) break;
    run_.clock.Wait(1000);
  }
  --run_.questions;
  return path;
}

}  // namespace qen::console

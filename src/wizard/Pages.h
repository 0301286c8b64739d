// The wizard's pages that both flows show (the one behind "Next >" and the
// older one behind "Test"): each paints the instruction box and the
// buttons of one page, and records what the page means for the run. Where
// the flows differ, the caller passes its own text or says which way.
#pragma once

#include <string>

#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class UnitDiscovery;

class Pages {
 public:
  Pages(WizardSession& session, WizardView& view) : session_(session), view_(view) {}

  // The start page, logging startLine; the port is closed. The next press
  // searches: the caller moves the step there.
  void Start(const char* startLine);
  // The search runs: the searching text, no selection, nothing pending.
  void Searching();
  // The found text, shown for a second and a half.
  void Found(const UnitDiscovery& discovery);
  // The page that lists the supported models and asks for the port and
  // model by hand (no model preselected), opening with notFound, or with
  // cancelled when the search was cancelled. After a search that ran to its
  // end, whatHappened (each port tried and what became of it) follows.
  void NotFound(const char* notFound, const char* cancelled,
                const std::string& whatHappened = std::string());
  // "Programming complete."; "Next >" becomes "Re-start" (the caller moves
  // the step to the start page). The older flow leaves the blinking prompt
  // as it is (keepPrompt).
  void Finished(bool keepPrompt);
  // The cancelled page; "Next >" becomes "Re-start" (the caller moves the
  // step to the start page).
  void Cancelled();
  // A page that waits for the user after asking for something to be done
  // to the unit, with the blinking prompt.
  void Prompt(int text, int progress);
  void PromptText(const std::string& text, int progress);

 private:
  WizardSession& session_;
  WizardView& view_;
};

}  // namespace qen

// The wizard's hold on the unit's line: the search for the unit, the port
// and model chosen by hand when it found nothing, and a port whose device
// vanished (the adapter unplugged), closed after the failed stage and
// opened again, by the same name, when a stage next runs, so "Next >"
// retries once the adapter is back.
#pragma once

#include <functional>

#include "wizard/Pages.h"
#include "wizard/WizardSession.h"
#include "wizard/WizardView.h"

namespace qen {

class UnitConnection {
 public:
  // Shown when the model box names no model we know: nothing is sent until
  // the user has chosen one.
  static constexpr const char* kChooseModel =
      "Please choose the model of your unit and the serial port it is connected to, then "
      "press Next.";

  UnitConnection(WizardSession& session, WizardView& view, Pages& pages)
      : session_(session), view_(view), pages_(pages) {}

  // A new press of "Next >": a port that failed to open is tried again.
  void NewPress() { openFailed_ = false; }
  // A new run from the start page.
  void Reset() { portLost_ = false; }

  // The search; true when a unit was found (the found text shows), false
  // after the not-found page. cancelOn: Cancel stays enabled throughout.
  // known runs with the answer before either page shows (the found page
  // waits, pumping, and a Cancel then must find the flow moved on).
  [[nodiscard]] bool Search(bool cancelOn, const char* notFound, const char* cancelled,
                            const std::function<void(bool found)>& known);
  // Before the first chip's stage: the port and model chosen by hand when
  // the search found nothing. False when no model is chosen (the page asks
  // for one).
  [[nodiscard]] bool TakeHandPickedUnit();

  void CloseIfGone();
  void ReopenIfLost();

 private:
  // Opens the session's port by its name; false when it would not open.
  [[nodiscard]] bool OpenByName();

  WizardSession& session_;
  WizardView& view_;
  Pages& pages_;
  bool portLost_ = false;
  // A port failed to open during this press: it is not tried again until
  // the next one, so an adapter still unplugged says so once per press.
  bool openFailed_ = false;
};

}  // namespace qen

/*
 * Builds the rooms the wizard's flows share, fills the window's controls once they exist, and
 * routes every button press by control id to the step machine, the test flow or the advanced
 * panel. Outside god mode, setup posts the wizard's start so it runs after the window is up; the
 * destructor cancels that posted call if it is still pending. Closing is recorded once and
 * reported through onEnd.
 */
#include "wizard/UpgradeDialog.h"

#include "firmware/ModelCatalogue.h"
#include "wizard/ControlIds.h"

namespace qen {

// Members are built in their declaration order, and each is handed only members declared before
// it, so reordering the header's member list would hand out objects not yet built.
UpgradeDialog::UpgradeDialog(uint8_t flags, DialogSurface& surface, Clock& clock,
                             Scheduler& scheduler, SerialBackend& backend)
    : surface_(surface),
      scheduler_(scheduler),
      status_(surface, ctl::kStatusPane, nullptr, false),
      ui_(surface),
      session_(flags, backend, clock, status_, ui_),
      view_(surface, status_),
      pages_(session_, view_),
      recovery_(view_),
      runner_(session_, view_, memory_),
      connection_(session_, view_, pages_),
      steps_(session_, view_, pages_, recovery_, memory_, runner_, connection_),
      advanced_(session_, view_),
      test_(session_, view_, pages_, steps_, runner_, memory_, connection_, recovery_, scheduler) {
  prompt_.SetText(kPowerPrompt);
  view_.onClose = [this](int result) { EndDialog(result); };
  view_.isClosed = [this] { return ended_; };
}

UpgradeDialog::~UpgradeDialog() {
  // The posted call sets startMessage_ back to 0 when it runs, so only a start still pending is
  // cancelled; otherwise it could run with this destroyed dialog.
  if (startMessage_ != 0) scheduler_.Cancel(startMessage_);
  prompt_.Detach();
}

bool UpgradeDialog::OnInitDialog() {
  UpdateData(false);
  view_.RefreshPortList(session_.portNames);
  surface_.SelectItem(ctl::kPortCombo, 0);
  surface_.SelectItem(ctl::kModelCombo, 0);
  surface_.Show(ctl::kOverallProgress, true);
  // The window's icons are the front end's: it sets them when it builds
  // the window.
  surface_.Show(ctl::kCancel, true);
  prompt_.Attach(surface_, scheduler_, ctl::kBlinkingPrompt);
  surface_.Show(ctl::kStatusPane, session_.StatusDisplay());

  // Refilling the combo drops its earlier selection, so the first catalogue model is selected
  // again afterwards.
  surface_.ClearItems(ctl::kModelCombo);
  for (const char* name : ModelList()) surface_.AddItem(ctl::kModelCombo, name);
  surface_.SelectItem(ctl::kModelCombo, 0);

  if (session_.GodMode()) {
    view_.ShowAdvancedControls(true);
    surface_.Show(ctl::kToAdvanced, true);
    view_.ShowInstructions(false);
  } else {
    view_.ShowAdvancedControls(false);
    surface_.Show(ctl::kModelCombo, false);
    startMessage_ = scheduler_.Post([this] {
      startMessage_ = 0;
      OnStartWizard();
    });
  }
  return true;
}

void UpgradeDialog::EndDialog(int result) {
  // Later calls return here, so result_ keeps the first result and onEnd fires at most once.
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (onEnd) onEnd(result);
}

void UpgradeDialog::OnCommand(int id) {
  // A disabled button cannot be pressed, whichever front end asks (Escape
  // and the close box come here as Exit/Cancel while that is disabled).
  if (surface_.HasControl(id) && !surface_.IsEnabled(id)) return;
  switch (id) {
    case ctl::kNext:
      OnNext();
      break;
    case ctl::kCancel:
      OnCancel();
      break;
    case ctl::kToAdvanced:
      OnAdvanced();
      break;
    case ctl::kTest:
      test_.OnTest();
      break;
    default:
      advanced_.OnCommand(id);
      break;
  }
}

}  // namespace qen

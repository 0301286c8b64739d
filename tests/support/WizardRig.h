// A wizard window on an in-memory surface and virtual time.
#pragma once

#include <memory>
#include <vector>

#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::test {

// Remembers every Show() in order, to check the order of the groups.
class RecordingSurface : public MemorySurface {
 public:
  using MemorySurface::MemorySurface;
  void Show(int id, bool show) override {
    shows.push_back({id, show});
    MemorySurface::Show(id, show);
  }
  std::vector<std::pair<int, bool>> shows;
};

struct WizardRig {
  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  RecordingSurface surface{WizardTemplate()};
  SimSerialBackend backend;
  std::unique_ptr<UpgradeDialog> dialog;

  // The scan list the dialog is given (so no test depends on this
  // machine's serial ports).
  std::vector<std::string> ports = {"/dev/ttyUSB0", "/dev/ttyS0"};

  UpgradeDialog& Make(uint8_t flags) {
    dialog = std::make_unique<UpgradeDialog>(flags, surface, clock, scheduler, backend);
    dialog->SetPortNames(ports);
    return *dialog;
  }
  UpgradeDialog& Start(uint8_t flags) {
    Make(flags).OnInitDialog();
    return *dialog;
  }
};

}  // namespace qen::test

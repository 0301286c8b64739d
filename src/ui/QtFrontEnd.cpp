#include "ui/QtFrontEnd.h"

#include <cstdlib>

#include "ui/WizardWindow.h"
#include "wizard/UpgradeDialog.h"

namespace qen::ui {

bool QtFrontEnd::DisplayAvailable() {
#if defined(__APPLE__) || defined(_WIN32)
  return true;
#else
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

// The window of one run, modal on Qt's loop. An exception from any handler
// (a button's, a timer's, a posted call's) ends the run.
class QtFrontEnd::WindowRun : public WizardRunner::Window {
 public:
  explicit WindowRun(QtFrontEnd& front) : front_(front) {}

  DialogSurface& Surface() override { return window_.Surface(); }

  int Run(UpgradeDialog& dialog) override {
    auto trap = [this](std::exception_ptr e) {
      front_.Fail(e);
      // The window's loop ends as soon as control is back in it.
      window_.done(0);
    };
    QtScheduler& scheduler = front_.scheduler_;
    scheduler.onException = trap;
    window_.Bind(dialog, trap);
    if (front_.beforeRun) front_.beforeRun(window_, dialog);
    int result = 0;
    try {
      dialog.OnInitDialog();
      result = window_.exec();
    } catch (...) {
      scheduler.onException = nullptr;
      throw;
    }
    scheduler.onException = nullptr;
    return result;
  }

 private:
  QtFrontEnd& front_;
  WizardWindow window_;
};

std::unique_ptr<WizardRunner::Window> QtFrontEnd::OpenWindow() {
  return std::make_unique<WindowRun>(*this);
}

}  // namespace qen::ui

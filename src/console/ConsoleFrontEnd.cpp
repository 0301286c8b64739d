#include "console/ConsoleFrontEnd.h"

#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::console {

ConsoleFrontEnd::ConsoleFrontEnd(int inFd, int outFd)
    : console_(inFd, outFd), scheduler_(clock_), boxes_(kAppName, *this) {
  console_.Attach(clock_, [this] { Service(); });
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
  console_.Detach();
}

// The window of one run: its controls in memory, printed as they change,
// and the loop that waits for the terminal.
class ConsoleFrontEnd::WindowRun : public WizardRunner::Window {
 public:
  explicit WindowRun(ConsoleFrontEnd& front) : front_(front), surface_(WizardTemplate(), front) {}

  DialogSurface& Surface() override { return surface_; }

  int Run(UpgradeDialog& dialog) override {
    struct Bind {
      ConsoleFrontEnd& f;
      Bind(ConsoleFrontEnd& front, UpgradeDialog& d, ConsoleSurface& s) : f(front) {
        f.run_.dialog = &d;
        f.run_.surface = &s;
        d.View().SetListener(&f.echo_);
      }
      ~Bind() {
        f.run_.dialog->View().SetListener(nullptr);
        f.run_.dialog = nullptr;
        f.run_.surface = nullptr;
      }
    } bind(front_, dialog, surface_);

    Console& console = front_.console_;
    console.Line(std::string(kAppName) +
                 (front_.run_.Interactive() ? " (type help for the commands)" : ""));
    if (dialog.GodMode()) console.Line("God mode: the advanced panel. help lists its commands.");
    dialog.OnInitDialog();
    while (!dialog.IsEnded()) {
      front_.Service();
      if (dialog.IsEnded()) break;
      front_.clock_.Wait(1000);
    }
    return dialog.Result();
  }

 private:
  ConsoleFrontEnd& front_;
  ConsoleSurface surface_;
};

std::unique_ptr<WizardRunner::Window> ConsoleFrontEnd::OpenWindow() {
  return std::make_unique<WindowRun>(*this);
}

bool ConsoleFrontEnd::Idle() const {
  // The outermost loop's wait (depth 1), or the loop itself (0): nothing
  // runs and no posted call (the wizard's start) is due.
  return clock_.Depth() <= 1 && !scheduler_.HasPosted();
}

void ConsoleFrontEnd::Service() {
  // A question takes its own answers.
  if (!run_.dialog || run_.questions > 0) return;
  while (!run_.dialog->IsEnded()) {
    if (console_.TakeInterrupt()) {
      commands_.CloseBox();
      continue;
    }
    const bool idle = Idle();
    if (!console_.HasLine()) {
      if (console_.AtEnd() && idle) {
        console_.Line("End of input: the program ends.");
        run_.quitting = true;
        run_.dialog->EndDialog(static_cast<int>(MbResult::Cancel));
      } else if (idle && !console_.AtEnd()) {
        commands_.ShowKeys();
      }
      return;
    }
    // A script's next line waits until the wizard waits for one, so it
    // never lands on a button that the running stage has disabled, and an
    // "exit" written for the end never cancels the stage before it. On a
    // terminal a key acts when it is typed, as a click does in the window.
    if (!run_.Interactive() && !idle) return;
    commands_.Execute(console_.TakeLine());
  }
}

}  // namespace qen::console

// The terminal prints the instruction box from what the wizard's view says
// it did: a new page whole after a blank line, an appended text alone, a
// page set while the box was hidden when it is shown again. A new page
// that begins with the text on the screen is still a new page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/ConsoleEcho.h"
#include "console/ConsoleRun.h"
#include "console/ConsoleSurface.h"
#include "services/StatusLog.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WizardView.h"

namespace qen::console {
namespace {

enum class Act { Page, Append, Hide, Show };
struct Step {
  Act act;
  const char* text = "";
};

// Standard input that brings nothing, and standard output read back.
struct Pipes {
  Pipes() {
    if (::pipe(in) != 0 || ::pipe(out) != 0) ADD_FAILURE() << "no pipes";
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipes() {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
  }
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
};

// The echo on a pipe, fed by a view over the console's own surface.
class EchoRig : private SurfaceHost {
 public:
  EchoRig() {
    view_.SetListener(&echo_);
    run_.surface = &surface_;
  }

  void Do(const Step& step) {
    switch (step.act) {
      case Act::Page:
        view_.SetInstructionText(step.text);
        break;
      case Act::Append:
        view_.AppendInstructionText(step.text);
        break;
      case Act::Hide:
        view_.ShowInstructions(false);
        break;
      case Act::Show:
        view_.ShowInstructions(true);
        break;
    }
  }

  std::string Printed() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipes_.out[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
  }

 private:
  void Changed(int id) override { echo_.Changed(id); }
  MbResult AskBox(const MessageBoxRequest&) override { return MbResult::Ok; }
  RecoveryAnswer AskRecovery(bool) override { return {}; }
  std::optional<std::string> AskFile(const std::string&, const std::string&) override {
    return std::nullopt;
  }

  Pipes pipes_;
  Console console_{pipes_.in[0], pipes_.out[1]};
  PollClock clock_;
  ConsoleRun run_{console_, clock_};
  ConsoleEcho echo_{run_};
  ConsoleSurface surface_{WizardTemplate(), *this};
  StatusLog status_{surface_, ctl::kStatusPane, nullptr, false};
  WizardView view_{surface_, status_};
};

TEST(ConsoleEcho, PrintsPagesAndAppendsAsTheViewMadeThem) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    const char* printed;
  } cases[] = {
      {"an appended text alone",
       {{Act::Page, "Page one."}, {Act::Append, " More."}},
       "\nPage one.\n More.\n"},
      {"a new page that begins with the printed one",
       {{Act::Page, "Page one."}, {Act::Page, "Page one. And two."}},
       "\nPage one.\n\nPage one. And two.\n"},
      {"the same page again",
       {{Act::Page, "Page one."}, {Act::Page, "Page one."}},
       "\nPage one.\n"},
      {"an append to an empty box starts a page",
       {{Act::Page, "Page one."}, {Act::Page, ""}, {Act::Append, "Start page."}},
       "\nPage one.\n\nStart page.\n"},
      {"a page set while hidden, whole when shown",
       {{Act::Page, "Page one."},
        {Act::Hide},
        {Act::Page, "Page one. Two."},
        {Act::Append, " Three."},
        {Act::Show}},
       "\nPage one.\n\nPage one. Two. Three.\n"},
      {"only appended while hidden: the new part when shown",
       {{Act::Page, "Page one."}, {Act::Hide}, {Act::Append, " More."}, {Act::Show}},
       "\nPage one.\n More.\n"},
      {"hidden and shown again unchanged",
       {{Act::Page, "Page one."}, {Act::Hide}, {Act::Show}},
       "\nPage one.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoRig rig;
    for (const Step& step : c.steps) rig.Do(step);
    EXPECT_EQ(rig.Printed(), c.printed);
  }
}

}  // namespace
}  // namespace qen::console

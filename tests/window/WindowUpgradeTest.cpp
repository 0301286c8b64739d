// End to end in the window: the program's own Qt front end (window, Qt
// clock and scheduler, the termios serial backend) runs the wizard against
// qen-unit-sim on a pseudo-terminal in real time, unpaced. A user at the
// window presses "Next >" from the start page to "Programming complete.",
// cycling the unit's power through its console when the wizard asks for it
// between the chips, and leaves with "Exit". What counts is what the
// simulator saved when it ended: both chips must hold the model's library
// images with boot status 0.
//
// The front-panel chip is a T89C51RD2, which has no soft reset, so the run
// takes the power-cycle page between the chips. The flow's own waits (the
// start, the found text, the hand-over waits of both chips) come to about
// sixteen seconds of real time; the simulated unit is told to erase, check
// and write without delay so that little else is added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "services/StringTable.h"
#include "tests/support/QtRig.h"
#include "tests/support/SavedUnit.h"
#include "tests/support/UnitSimProcess.h"
#include "ui/QtFrontEnd.h"
#include "ui/WizardWindow.h"
#include "wizard/ControlIds.h"
#include "wizard/DialogRunner.h"

namespace qen {
namespace {

constexpr int kVfdDoneText =
    str::kVfdDone;  // "Successfully programmed VFD Chip." (cycle the power)
// Only guards against a flow that never gets there; the run takes about a
// fifth of this.
constexpr int kLimitMs = 120'000;

// A page the user waits for, and what they do there.
struct Page {
  int text;             // string id the instruction box shows
  const char* console;  // simulator command given first, or null
  bool exit;            // leave with "Exit" instead of pressing "Next >"
};

// Pages where the flow stopped short of the end: seeing one of them with
// "Next >" enabled ends the run at once instead of at the limit.
constexpr int kStopPages[] = {str::kVfdSyncFailed,          str::kVfdRecovery1SyncFailed,
                              str::kVfdRecovery2SyncFailed, str::kUpgradeFailed,
                              str::kAvrSyncFailed,          str::kAvrRecovery1SyncFailed,
                              str::kAvrRecovery2SyncFailed, str::kCancelledPage,
                              str::kPowerCyclePrompt,       str::kCheckCable};

// What the user saw, kept outside the window, which the run destroys.
struct Outcome {
  std::vector<int> pagesDone;
  std::vector<std::string> consoleReplies;
  std::string failure;
  int overallProgressAtEnd = -1;
  std::string nextCaptionAtEnd;
  std::string statusAtEnd;
};

// The user at the window. It looks whenever the instruction text changes
// or "Next >" becomes enabled, always from a posted call: the flow runs
// nested inside the press that started it, and pumps events while it
// waits, so a look may come in the middle of a stage; "Next >" is enabled
// only while the flow waits for the user.
class WindowUser : public QObject {
 public:
  WindowUser(ui::WizardWindow& window, UpgradeDialog& dialog, test::UnitSimProcess& unit,
             test::BoxScript& boxes, std::vector<Page> pages, Outcome& outcome)
      : QObject(&window),
        window_(window),
        dialog_(dialog),
        unit_(unit),
        boxes_(boxes),
        pages_(std::move(pages)),
        outcome_(outcome) {
    next_ = qobject_cast<QPushButton*>(window.Surface().Widget(ctl::kNext));
    exit_ = qobject_cast<QPushButton*>(window.Surface().Widget(ctl::kCancel));
    auto* instructions = qobject_cast<QPlainTextEdit*>(window.Surface().Widget(ctl::kInstructions));
    if (!next_ || !exit_ || !instructions) {
      outcome_.failure = "the window lacks Next, Exit or the instruction box";
      return;
    }
    next_->installEventFilter(this);
    connect(instructions, &QPlainTextEdit::textChanged, this, [this] { LookSoon(); });
    QTimer::singleShot(kLimitMs, this, [this] {
      Stop("no \"Programming complete.\" within the limit; the window shows: " +
           window_.Surface().Text(ctl::kInstructions));
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == next_ && event->type() == QEvent::EnabledChange) LookSoon();
    return false;
  }

 private:
  void LookSoon() {
    QTimer::singleShot(0, this, [this] { Look(); });
  }

  void Look() {
    if (done_ || !next_->isEnabled()) return;
    const std::string text = window_.Surface().Text(ctl::kInstructions);
    for (int id : kStopPages) {
      if (text == LoadString(id).value_or("?")) {
        Stop("the flow stopped at string " + std::to_string(id) + ": " + text);
        return;
      }
    }
    if (text.rfind("Can't Find", 0) == 0) {
      Stop("the search found no unit: " + text);
      return;
    }
    const Page& page = pages_[outcome_.pagesDone.size()];
    if (text != LoadString(page.text).value_or("?")) return;  // not there yet
    outcome_.pagesDone.push_back(page.text);
    if (page.console) outcome_.consoleReplies.push_back(unit_.Ask(page.console));
    if (page.exit) {
      done_ = true;
      outcome_.overallProgressAtEnd =
          qobject_cast<QProgressBar*>(window_.Surface().Widget(ctl::kOverallProgress))->value();
      outcome_.nextCaptionAtEnd = window_.Surface().Text(ctl::kNext);
      outcome_.statusAtEnd = dialog_.Status().StatusText();
      // "Exit" asks first; the answer ends the window's run.
      boxes_.answers.push_back(MbResult::Yes);
      exit_->click();
      return;
    }
    next_->click();
  }

  void Stop(const std::string& why) {
    if (done_) return;
    done_ = true;
    outcome_.failure = why;
    outcome_.statusAtEnd = dialog_.Status().StatusText();
    dialog_.StopOperations();
    dialog_.EndDialog(-1);
  }

  ui::WizardWindow& window_;
  UpgradeDialog& dialog_;
  test::UnitSimProcess& unit_;
  test::BoxScript& boxes_;
  std::vector<Page> pages_;
  Outcome& outcome_;
  QPushButton* next_ = nullptr;
  QPushButton* exit_ = nullptr;
  bool done_ = false;
};

// The chip's whole flash as the saved state must hold it.
std::vector<uint8_t> Expected(const FirmwareImage& image, size_t flashSize) {
  std::vector<uint8_t> flash(flashSize, 0xFF);
  std::copy(image.data, image.data + std::min<size_t>(image.size, flashSize), flash.begin());
  return flash;
}

std::string Tail(const std::string& text, size_t n = 3000) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

TEST(WindowUpgrade, BothChipsFromTheStartPageWithAPowerCycleBetween) {
  const std::string program = test::UnitSimProgram();
  if (program.empty()) GTEST_SKIP() << "QEN_BINARY_DIR not set (run under ctest)";
  ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
  const ModelRecord* model = FindModel("K450S");
  ASSERT_NE(model, nullptr);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qen-flowqt-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string state = (dir / "unit.state").string();

  test::QtApp();
  test::UnitSimProcess unit({"--model=K450S", "--model-code=88", "--vfd-chip=t89rd2",
                             "--state=" + state, "--erase-ms=0", "--blank-ms=0", "--write-ms=0"},
                            program);
  ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";

  ui::QtFrontEnd front;
  test::BoxScript boxes;
  Outcome outcome;
  front.beforeRun = [&](ui::WizardWindow& window, UpgradeDialog& dialog) {
    window.Surface().onMessageBox = boxes.Handler();
    window.Surface().onRecoveryChoice = [](bool) {
      ADD_FAILURE() << "the recovery question was asked";
      return RecoveryAnswer{};
    };
    new WindowUser(window, dialog, unit, boxes,
                   {{str::kStartPage, nullptr, false},
                    {kVfdDoneText, "power cycle", false},
                    {str::kProgrammingComplete, nullptr, true}},
                   outcome);
  };
  DialogSettings settings;
  settings.portNames = {unit.Slave()};
  const int result = front.RunDialog(settings);

  EXPECT_EQ(outcome.failure, "") << Tail(outcome.statusAtEnd);
  EXPECT_EQ(outcome.pagesDone,
            (std::vector<int>{str::kStartPage, kVfdDoneText, str::kProgrammingComplete}));
  ASSERT_EQ(outcome.consoleReplies.size(), 1u);
  EXPECT_EQ(outcome.consoleReplies[0].find('?'), std::string::npos)  // the console's refusal
      << outcome.consoleReplies[0];
  EXPECT_EQ(outcome.overallProgressAtEnd, 100);
  EXPECT_EQ(outcome.nextCaptionAtEnd, "Re-start");
  EXPECT_EQ(result, static_cast<int>(MbResult::Cancel));  // left with "Exit"
  std::vector<std::string> boxTexts;
  for (const MessageBoxRequest& box : boxes.shown) boxTexts.push_back(box.text);
  EXPECT_EQ(boxTexts, std::vector<std::string>{UpgradeDialog::kExitQuestion});
  ASSERT_TRUE(unit.Quit());

  sim::UnitOptions options;
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  test::SavedUnit saved(options);
  std::string error;
  ASSERT_TRUE(saved.Load(state, error)) << error;
  for (const auto& [chip, byte] :
       {std::pair{sim::Chip::Vfd, qen::Chip::Vfd}, std::pair{sim::Chip::Avr, qen::Chip::Avr}}) {
    SCOPED_TRACE(sim::ChipName(chip));
    const std::vector<uint8_t>& flash = saved.Unit().Flash(chip);
    EXPECT_TRUE(flash == Expected(model->Image(byte), flash.size()));
    EXPECT_EQ(saved.Unit().BootStatus(chip), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qen

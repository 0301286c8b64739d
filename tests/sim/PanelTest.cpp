// The simulated receiver's front panel in-process: the unit served on a real
// pseudo-terminal by Qt's event loop, each control running its console
// command on the unit, the readout, and the window's end saving the state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <string>

#include "sim/panel/PanelLoop.h"
#include "sim/panel/PanelWindow.h"
#include "tests/support/QtRig.h"

namespace qen::sim {
namespace {

class Panel : public ::testing::Test {
 protected:
  // Every test starts here, so each one gets its own PtyServer and PanelLoop, and no unit state
  // carries over between tests. test::QtApp() runs before the server and the window are made.
  void Start(SimSettings settings = {}) {
    test::QtApp();
    // A run left on the default K410 model is moved to K450S with model code 0x88, while a test
    // that names another model keeps it. The readout and the served identification reply then
    // carry K450S, which ServesTheLineFromQtsEventLoop waits for.
    if (settings.unit.model == "K410") {
      settings.unit.model = "K450S";
      settings.unit.modelCode = 0x88;
    }
    std::string error;
    // A failed start reports the server's error text. An ASSERT here only leaves Start, so the
    // calling test goes on unless it checks for itself.
    ASSERT_EQ(server.Start(settings, error), 0) << error;
    loop = std::make_unique<PanelLoop>(server, -1, -1);
  }
  // Looks the control up by its object name. A missing one is a non-fatal failure and comes back
  // null, which EachControlRunsItsConsoleCommandOnTheUnit checks before clicking.
  QPushButton* Button(const char* name) {
    auto* b = loop->Window().findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // A missing label fails the test and reads as the empty string.
  std::string Label(const char* name) {
    auto* l = loop->Window().findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(l, nullptr) << name;
    return l ? l->text().toStdString() : std::string();
  }
  // The whole text of the window's console pane. Tests note its size before a click and read only
  // what was appended after it.
  std::string Console() {
    return loop->Window().findChild<QPlainTextEdit*>("console")->toPlainText().toStdString();
  }
  // Reads the model straight from the server, so a check sees what a click changed without going
  // through the line.
  const UnitModel& Unit() { return server.Unit(); }

  PtyServer server;
  std::unique_ptr<PanelLoop> loop;
};

TEST_F(Panel, EachControlRunsItsConsoleCommandOnTheUnit) {
  Start();
  struct Step {
    const char* control;
    const char* command;  // what the panel's console shows it ran
    bool (*holds)(const UnitModel&);
  };
  // The steps run in order, and each depends on those before it. The jumper buttons are only
  // enabled once their cover is open, so topCover comes before jumperJ2 and faceCovering before
  // jumperJ1. Each toggle's second click undoes its first. A null command marks a control that
  // runs nothing on the unit.
  const Step steps[] = {
      {"powerSwitch", "> power off", [](const UnitModel& u) { return !u.Powered(); }},
      {"powerSwitch", "> power on", [](const UnitModel& u) { return u.Powered(); }},
      {"topCover", nullptr, [](const UnitModel& u) { return !u.JumperFitted(Chip::Vfd); }},
      {"jumperJ2", "> jumper J2 on", [](const UnitModel& u) { return u.JumperFitted(Chip::Vfd); }},
      {"jumperJ2", "> jumper J2 off",
       [](const UnitModel& u) { return !u.JumperFitted(Chip::Vfd); }},
      {"faceCovering", nullptr, [](const UnitModel& u) { return !u.JumperFitted(Chip::Avr); }},
      {"jumperJ1", "> jumper J1 on", [](const UnitModel& u) { return u.JumperFitted(Chip::Avr); }},
      {"pullCable", "> cable out", [](const UnitModel& u) { return !u.CableConnected(); }},
      {"pullCable", "> cable in", [](const UnitModel& u) { return u.CableConnected(); }},
      {"button", "> button\nunit out of standby", [](const UnitModel& u) { return !u.Standby(); }},
      {"firmwareRule", "> firmware lenient",
       [](const UnitModel& u) { return u.Options().firmware == FirmwareRule::Lenient; }},
      {"firmwareRule", "> firmware strict",
       [](const UnitModel& u) { return u.Options().firmware == FirmwareRule::Strict; }},
      {"lineHolder", "> line holder avr",
       [](const UnitModel& u) { return u.Options().lineHolder == LineHolder::AvrFirst; }},
      {"losePower", "> power off", [](const UnitModel& u) { return !u.Powered(); }},
  };
  for (const Step& step : steps) {
    QPushButton* b = Button(step.control);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << step.control;
    const size_t before = Console().size();
    b->click();
    // Checked right after the click, with no event loop run in between, so the command must
    // already have reached the unit by the time click() returns.
    EXPECT_TRUE(step.holds(Unit())) << step.control;
    // Only the text the click appended, so earlier steps' output cannot satisfy this step's check.
    const std::string ran = Console().substr(before);
    if (step.command) {
      EXPECT_NE(ran.find(step.command), std::string::npos) << step.control << ": " << ran;
    } else {
      EXPECT_EQ(ran, "") << step.control << " is not a command";  // a cover changes no unit state
    }
  }
}

TEST_F(Panel, JumpersAreOutOfReachUnderTheirCoversAndTheReadoutFollowsTheUnit) {
  Start();
  // Both jumpers start out of reach, with their covers closed.
  EXPECT_FALSE(Button("jumperJ2")->isEnabled());
  EXPECT_FALSE(Button("jumperJ1")->isEnabled());
  Button("topCover")->click();
  EXPECT_TRUE(Button("jumperJ2")->isEnabled());
  EXPECT_FALSE(Button("jumperJ1")->isEnabled());  // that one is under the face covering

  EXPECT_EQ(Label("lineOwner"), "Line held by: AVR firmware");
  EXPECT_EQ(Label("avrRuns"), "its firmware");
  // The unit starts in standby, so the display label is empty until the button wakes it.
  EXPECT_EQ(Label("display"), "");  // standby: the display is dark
  Button("jumperJ2")->click();
  // Fitting J2 alone changes nothing that is running. The two power-switch clicks, off and then
  // on, make the unit start again with J2 fitted.
  Button("powerSwitch")->click();
  Button("powerSwitch")->click();
  // J2 fitted at power-on: the VFD chip starts in its bootloader and holds
  // the line; the unit cannot leave standby.
  EXPECT_EQ(Label("lineOwner"), "Line held by: VFD bootloader");
  EXPECT_EQ(Label("vfdRuns"), "its bootloader");
  Button("button")->click();
  EXPECT_EQ(Label("display"), "");
  EXPECT_NE(Console().find("unit stays in standby"), std::string::npos);
}

// Whether each chip runs its own whole program, whether the firmware would
// answer, and the unit's options, as the window shows them.
TEST_F(Panel, ShowsWhoWouldAnswerAndTheOptions) {
  SimSettings settings;
  settings.unit.jumperJ1 = true;
  settings.unit.atmelErase = AtmelErase::KeepsBootBytes;
  settings.unit.faults.bitErrorsToUnit = 0.25;
  Start(settings);
  EXPECT_EQ(Label("vfdOwn"), "yes");
  // J1 set in the settings puts the AVR chip in its bootloader from the start. So it runs no
  // program of its own, and the firmware answers no unit frame.
  EXPECT_EQ(Label("avrOwn"), "no: its bootloader");
  EXPECT_EQ(Label("firmwareAnswers"), "Running firmware: answers no unit frame");
  EXPECT_EQ(Label("atmelErase"), "Atmel full-chip erase: keeps boot status and vector");
  EXPECT_EQ(Label("faults"), "Faults: seed 1: bit errors to unit p=0.25");
  EXPECT_EQ(Button("firmwareRule")->text().toStdString(), "strict: own whole programs only");
  EXPECT_EQ(Button("lineHolder")->text().toStdString(), "VFD holds the line");
  // J1 started fitted, so this click takes it off. The power cycle that follows starts the AVR
  // chip from its own firmware again.
  Button("faceCovering")->click();
  Button("jumperJ1")->click();
  Button("powerSwitch")->click();
  Button("powerSwitch")->click();
  EXPECT_EQ(Label("avrOwn"), "yes");
  EXPECT_EQ(Label("firmwareAnswers"), "Running firmware: answers unit frames");
}

TEST_F(Panel, ServesTheLineFromQtsEventLoop) {
  Start();
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
  // lets the notifier's read return whatever is there without waiting.
  const int client = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(client, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(client, &t), 0);
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  ASSERT_EQ(::tcsetattr(client, TCSANOW, &t), 0);

  // The identification query; the reply carries the model name.
  const unsigned char query[] = {0x01, 0x14, 0x14, 0x02, 0xD7};
  ASSERT_EQ(::write(client, query, sizeof query), static_cast<ssize_t>(sizeof query));
  std::string reply;
  QEventLoop wait;
  // The reply is read from inside the Qt event loop that also serves the unit. So it can only
  // arrive while wait.exec() runs.
  QSocketNotifier readable(client, QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    char buf[64];
    const ssize_t n = ::read(client, buf, sizeof buf);
    if (n > 0) reply.append(buf, static_cast<size_t>(n));
    // The reply may come in several reads, so bytes are gathered until the model name shows up.
    if (reply.find("K450S") != std::string::npos) wait.quit();
  });
  // Only against a hang: the unit answers within some milliseconds.
  QTimer::singleShot(10000, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_NE(reply.find("K450S"), std::string::npos) << reply.size() << " bytes";
  ::close(client);
}

TEST_F(Panel, ClosingTheWindowEndsTheRunAndSavesTheState) {
  // The process id in the name keeps concurrent runs from sharing one state file.
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("qen-panel-" + std::to_string(::getpid()));
  // Removed first, so its existence at the end shows that this run wrote it.
  std::filesystem::remove(state);
  SimSettings settings;
  settings.state = state.string();
  Start(settings);
  // Closing the window alone must end the loop, ask the server to quit, and let Finish save the
  // state with a zero result.
  loop->Window().close();
  EXPECT_TRUE(loop->Done());
  EXPECT_TRUE(server.QuitAsked());
  EXPECT_EQ(server.Finish(), 0);
  EXPECT_TRUE(std::filesystem::exists(state));
  std::filesystem::remove(state);
}

}  // namespace
}  // namespace qen::sim

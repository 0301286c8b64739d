// End to end on a terminal and in a script: qen-upgrade --console runs as a
// child process, on a pseudo-terminal of its own or on pipes, against
// qen-unit-sim on another pseudo-terminal in real time (unpaced, with the
// unit's erase and write times at 0). What counts is what the simulator
// saved when it ended, the program's exit status, its log and, for the
// trace, the simulator's own transcript of the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProgram.h"
#include "firmware/ModelCatalogue.h"
#include "services/StringTable.h"
#include "tests/support/SavedUnit.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/UpgradeDialog.h"

namespace qen {
namespace {

using Mode = test::ConsoleProgram::Mode;

// The start of a page's text, short enough that no wrapping splits it.
std::string PageStart(int id) {
  const std::string text = LoadString(id).value_or("?");
  return text.substr(0, std::min<size_t>(30, text.find_first_of("\r\n")));
}

constexpr int kVfdDone = 24;        // "Successfully programmed VFD Chip." (cycle the power)
constexpr int kVfdSyncFailed = 29;  // the VFD chip did not answer: recovery mode 1 next

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> Expected(const FirmwareImage& image, size_t flashSize) {
  std::vector<uint8_t> flash(flashSize, 0xFF);
  std::copy(image.data, image.data + std::min<size_t>(image.size, flashSize), flash.begin());
  return flash;
}

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::UnitSimProgram().empty() || test::ConsoleProgram::Program().empty()) {
      GTEST_SKIP() << "QEN_BINARY_DIR not set (run under ctest)";
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("qen-console-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    unit_.Quit();  // saves its state into the folder first
    if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The simulated K450S; its front-panel chip has no soft reset, so the
  // wizard asks for a power cycle between the chips.
  bool StartUnit(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--model=K450S",
                                     "--model-code=88",
                                     "--vfd-chip=t89rd2",
                                     "--state=" + Path("unit.state"),
                                     "--transcript=" + Path("transcript.txt"),
                                     "--erase-ms=0",
                                     "--blank-ms=0",
                                     "--write-ms=0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return unit_.Start(args) && !unit_.Slave().empty();
  }

  // The unit's saved flashes and boot statuses, once it has quit.
  bool LoadUnit(test::SavedUnit& saved) {
    if (!unit_.Quit()) return false;
    std::string error;
    const bool ok = saved.Load(Path("unit.state"), error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  static sim::UnitOptions UnitOptions() {
    sim::UnitOptions options;
    options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
    return options;
  }

  std::string Log() { return ReadFile(Path("log.txt")); }
  static bool EndsWithClosingBanner(const std::string& log) {
    const std::string banner =
        "\tEnd Logging. Program name: \"Upgrade to v2.12/v2.13/v2.13V/v2.14\"";
    const size_t at = log.rfind(banner);
    return at != std::string::npos &&
           log.find("Logging", at + banner.size()) == std::string::npos &&
           log.find("\n", at) != std::string::npos;
  }

  std::filesystem::path dir_;
  test::UnitSimProcess unit_;
  test::ConsoleProgram program_;
};

#define WAIT_FOR(text)                                                                   \
  ASSERT_TRUE(program_.WaitFor(text)) << "waiting for \"" << (text) << "\"; it wrote:\n" \
                                      << program_.Recent()

// A service script upgrades both chips, one command per line, each given
// when the program says it waits for one; the unit's power is cycled when
// the wizard asks. The output is a pipe: plain progress lines and the
// status pane's lines (--status), no escape sequences. The byte trace of the run matches the
// simulator's transcript.
TEST_F(ConsoleEndToEnd, ScriptUpgradesBothChipsAndItsTraceMatchesTheUnitsTranscript) {
  ASSERT_TRUE(StartUnit());
  ASSERT_TRUE(program_.Start(
      Mode::Script,
      {"--console", "--status", "--port=" + unit_.Slave(), "--trace=" + Path("trace.txt")},
      dir_.string()));
  WAIT_FOR(PageStart(str::kStartPage));
  WAIT_FOR("Waiting for a command: next (\"Next >\")");
  program_.Send("next\n");
  WAIT_FOR(PageStart(kVfdDone));
  WAIT_FOR("Waiting for a command: next");
  EXPECT_EQ(unit_.Ask("power cycle").find('?'), std::string::npos);
  program_.Send("next\n");
  WAIT_FOR(PageStart(str::kProgrammingComplete));
  WAIT_FOR("Waiting for a command: next (\"Re-start\"), cancel (\"Exit\")");
  program_.Send("exit\n");
  WAIT_FOR(UpgradeDialog::kExitQuestion);
  program_.Send("yes\n");
  EXPECT_EQ(program_.Wait(), 0) << program_.Output();

  const std::string& out = program_.Output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences in a pipe";
  EXPECT_EQ(out.find('\r'), std::string::npos);
  // --status: the status pane's lines as they come, each once.
  for (const char* line :
       {"\n| Synchronization successful.\n", "\n| Programming K450S AVR done.\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  const std::string found = "\n| Found unit K450S on " + unit_.Slave() + ".\n";
  EXPECT_NE(out.find(found), std::string::npos);
  EXPECT_EQ(out.find(found), out.rfind(found)) << "a status line printed twice";
  for (const char* line :
       {"\nProgramming: 0%\n", "\nVerifying: 0%\n", "\nOverall Progress: 100%\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  // Every tenth once per pass, not every record: two chips, two passes each.
  const size_t programming = std::count(out.begin(), out.end(), '%');
  EXPECT_LT(programming, 2u * 2u * 11u + 40u);
  EXPECT_TRUE(EndsWithClosingBanner(Log())) << Log();

  test::SavedUnit saved(UnitOptions());
  ASSERT_TRUE(LoadUnit(saved));
  const ModelRecord* model = FindModel("K450S");
  ASSERT_NE(model, nullptr);
  for (const auto& [chip, byte] :
       {std::pair{sim::Chip::Vfd, qen::Chip::Vfd}, std::pair{sim::Chip::Avr, qen::Chip::Avr}}) {
    SCOPED_TRACE(sim::ChipName(chip));
    const std::vector<uint8_t>& flash = saved.Unit().Flash(chip);
    EXPECT_TRUE(flash == Expected(model->Image(byte), flash.size()));
    EXPECT_EQ(saved.Unit().BootStatus(chip), 0);
  }

  // Replay: the bytes the trace says went out are, in order, what reached
  // the unit's end of the line, and the bytes it says came in are what
  // arrived at ours.
  std::vector<std::string> sent, received, toUnit, toClient;
  std::istringstream trace(ReadFile(Path("trace.txt")));
  bool opened = false, rateChanged = false, purged = false, closed = false;
  for (std::string line; std::getline(trace, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string ms, what;
    words >> ms >> what;
    ASSERT_FALSE(ms.empty() || !std::all_of(ms.begin(), ms.end(), ::isdigit)) << line;
    opened |= what == "open";
    rateChanged |= what == "rate";
    purged |= what == "purge";
    closed |= what == "close";
    if (what != "tx" && what != "rx") continue;
    for (std::string hex; words >> hex;) (what == "tx" ? sent : received).push_back(hex);
  }
  EXPECT_TRUE(opened && rateChanged && purged && closed);
  std::istringstream transcript(ReadFile(Path("transcript.txt")));
  for (std::string line; std::getline(transcript, line);) {
    std::istringstream words(line);
    std::string time, dir, byte, fate1, fate2, arrives;
    words >> time >> dir >> byte >> fate1 >> fate2 >> arrives;
    if (dir == "to-unit") toUnit.push_back(byte);
    if (dir == "to-client" && fate1 == "arrives") toClient.push_back(arrives);
  }
  EXPECT_GT(sent.size(), 1000u);
  EXPECT_TRUE(sent == toUnit) << sent.size() << " bytes traced out, " << toUnit.size()
                              << " reached the unit";
  EXPECT_TRUE(received == toClient)
      << received.size() << " bytes traced in, " << toClient.size() << " sent by the unit";
}

// On a terminal: Cancel in the middle of programming the front-panel chip,
// confirmed; the stage stops at its next check and the cancelled page
// follows, wrapped to the width the terminal was resized to meanwhile. The chip is left as the chip
// sequence leaves it: its boot status still the chip byte written before programming, so it starts
// in its bootloader and the next upgrade can recover it.
TEST_F(ConsoleEndToEnd, CancelInTheMiddleOfProgrammingOnATerminal) {
  ASSERT_TRUE(StartUnit());
  ASSERT_TRUE(
      program_.Start(Mode::Terminal, {"--console", "--port=" + unit_.Slave()}, dir_.string()));
  WAIT_FOR(PageStart(str::kStartPage));
  WAIT_FOR("Enter: \"Next >\"");
  program_.Send("\n");
  WAIT_FOR("Programming: 2");  // the progress line, redrawn in place
  program_.Resize(40, 20);     // mid-run: later text wraps to the new width
  program_.Send("x\n");
  WAIT_FOR(LoadString(str::kConfirmCancel).value().substr(0, 30));
  WAIT_FOR("yes or no? (Enter: Yes)");
  program_.Send("yes\n");
  WAIT_FOR(PageStart(str::kCancelledPage));
  const size_t page = program_.Output().size() - program_.Recent().size();
  WAIT_FOR("x: \"Exit\"");
  std::istringstream shown(program_.Output().substr(page));
  for (std::string line; std::getline(shown, line) && line.find("x: ") == std::string::npos;) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    EXPECT_LE(line.size(), 39u) << line;
  }
  program_.Send("x\n");
  WAIT_FOR(UpgradeDialog::kExitQuestion);
  program_.Send("\n");  // the default button: Yes
  EXPECT_EQ(program_.Wait(), 2) << program_.Output();
  EXPECT_NE(program_.Output().find("\r\x1b[K"), std::string::npos) << "no progress line redrawn";
  EXPECT_NE(Log().find("Cancel button pressed. Attempting to cancel operation."),
            std::string::npos);
  EXPECT_TRUE(EndsWithClosingBanner(Log()));

  test::SavedUnit saved(UnitOptions());
  ASSERT_TRUE(LoadUnit(saved));
  const ModelRecord* model = FindModel("K450S");
  const std::vector<uint8_t>& vfd = saved.Unit().Flash(sim::Chip::Vfd);
  EXPECT_EQ(saved.Unit().BootStatus(sim::Chip::Vfd), ChipByte(qen::Chip::Vfd));
  EXPECT_FALSE(vfd == Expected(model->Image(qen::Chip::Vfd), vfd.size()));
  EXPECT_EQ(saved.Unit().BootStatus(sim::Chip::Avr), 0);  // never reached
}

// The front-panel chip never answers the bootloader's "U": the wizard
// sends the flow to recovery mode 1, whose question is a numbered choice.
// An out-of-range number gets a hint and the question again; "1" (the unit
// came out of standby) leads to the check-the-cable page. Then Ctrl-C is
// the close box, which asks first; a second Ctrl-C at the question ends the
// program with the log's closing banner.
TEST_F(ConsoleEndToEnd, SyncFailureAnsweredThroughTheRecoveryQuestionThenCtrlCTwice) {
  ASSERT_TRUE(StartUnit({"--sync-attempt=100000"}));
  ASSERT_TRUE(
      program_.Start(Mode::Terminal, {"--console", "--port=" + unit_.Slave()}, dir_.string()));
  WAIT_FOR(PageStart(str::kStartPage));
  WAIT_FOR("Enter: \"Next >\"");
  program_.Send("frobnicate\n");
  WAIT_FOR("Unknown command \"frobnicate\"; help lists the commands.");
  WAIT_FOR("Enter: \"Next >\"");  // asked again, nothing pressed
  program_.Send("\n");
  WAIT_FOR(PageStart(kVfdSyncFailed));
  WAIT_FOR("Enter: \"Next >\"");
  program_.Send("\n");
  WAIT_FOR("[Warning!!!] RECOVERY MODE 1:");
  WAIT_FOR("1) The unit came out of standby properly.");
  WAIT_FOR("2) The unit did not come out of standby.");
  WAIT_FOR("Choose 1 or 2 (or cancel):");
  program_.Send("3\n");
  WAIT_FOR("Type 1 or 2, or cancel.");
  WAIT_FOR("Choose 1 or 2 (or cancel):");
  program_.Send("1\n");
  WAIT_FOR(PageStart(str::kCheckCable));
  WAIT_FOR("Enter: \"Next >\"");
  // The stage table still counts the unit as busy here, so the close box
  // asks the cancel question, as the window's does.
  program_.Send("\x03");
  WAIT_FOR(LoadString(str::kConfirmCancel).value().substr(0, 30));
  WAIT_FOR("yes or no?");
  program_.Send("\x03");
  WAIT_FOR("Ctrl-C again: the program ends.");
  EXPECT_EQ(program_.Wait(), 1) << program_.Output();
  const std::string log = Log();
  EXPECT_NE(log.find("In VFD recovery mode 1, user says that unit came out of standby."),
            std::string::npos);
  EXPECT_TRUE(EndsWithClosingBanner(log)) << log;
}

// A script whose input ends while the wizard runs: the stage it started
// runs to its end, and the program ends at the page after it, since nobody
// is there to press "Next >". Its reader has gone by then (output piped
// into a program that quit): no SIGPIPE, the log's closing banner, the
// chip programmed.
TEST_F(ConsoleEndToEnd, EndOfInputLetsTheStageFinishWhileNobodyReadsTheOutput) {
  ASSERT_TRUE(StartUnit());
  ASSERT_TRUE(
      program_.Start(Mode::Script, {"--console", "--port=" + unit_.Slave()}, dir_.string()));
  program_.Send("ok\nnext\n");
  program_.EndInput();
  WAIT_FOR("No question is open now: \"ok\" is not taken.");
  WAIT_FOR(PageStart(str::kSearching));
  program_.CloseOutput();
  EXPECT_EQ(program_.Wait(), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Programming K450S VFD done."), std::string::npos) << log;
  EXPECT_TRUE(EndsWithClosingBanner(log)) << log;

  test::SavedUnit saved(UnitOptions());
  ASSERT_TRUE(LoadUnit(saved));
  const ModelRecord* model = FindModel("K450S");
  const std::vector<uint8_t>& vfd = saved.Unit().Flash(sim::Chip::Vfd);
  EXPECT_TRUE(vfd == Expected(model->Image(qen::Chip::Vfd), vfd.size()));
  EXPECT_EQ(saved.Unit().BootStatus(sim::Chip::Vfd), 0);
}

// Started as a window where there is no display: one line that says so and
// names --console, instead of the toolkit's abort. A build without the
// window has only the terminal: there the same start runs the wizard,
// which ends with its input.
TEST_F(ConsoleEndToEnd, NoDisplayWithoutConsole) {
  program_.noDisplay = true;
  ASSERT_TRUE(program_.Start(Mode::Script, {"--status"}, dir_.string()));
  program_.EndInput();
#ifdef QEN_TESTS_HAVE_WINDOW
  EXPECT_EQ(program_.Wait(), 1);
  EXPECT_EQ(program_.Output(),
            "qen-upgrade: no display to show the window on; run it in a terminal with "
            "--console.\n");
  EXPECT_FALSE(std::filesystem::exists(Path("log.txt")));
#else
  EXPECT_EQ(program_.Wait(), 1);
  EXPECT_NE(program_.Output().find(PageStart(str::kStartPage)), std::string::npos);
  EXPECT_TRUE(EndsWithClosingBanner(Log()));
#endif
}

// A newcomer's mistakes, each answered where it happened: a port that does
// not exist is named with the system's reason on the not-found page, which
// also says how to choose the model and port; options the program does not
// know are reported on standard error and the run goes on; an option
// without its value stops the program before anything starts.
TEST_F(ConsoleEndToEnd, ThePageSaysWhyNoUnitWasFoundAndHowToChoose) {
  const std::string missing = "/dev/qen-no-such-port";
  ASSERT_TRUE(
      program_.Start(Mode::Script, {"--bogus", "--console", "--port=" + missing}, dir_.string()));
  program_.Send("next\n");
  program_.EndInput();
  WAIT_FOR("qen-upgrade: unknown option --bogus, ignored.");
  WAIT_FOR("qen-upgrade --help lists the options.");
  WAIT_FOR("qen-upgrade: --port=" + missing + ": No such file or directory");
  WAIT_FOR("Can't Find any valid units...");
  WAIT_FOR("Ports tried:\n" + missing + ": could not be opened (No such file or directory).");
  WAIT_FOR("Choose the unit's model with \"model NAME\" (for example \"model");
  WAIT_FOR("\"port NAME\"");
  EXPECT_EQ(program_.Wait(), 1);
  EXPECT_NE(Log().find("\tCommand line: unknown option --bogus, ignored."), std::string::npos);
}

TEST_F(ConsoleEndToEnd, AnOptionWithoutItsValueStopsTheProgram) {
  for (const char* option : {"--trace", "--port"}) {
    SCOPED_TRACE(option);
    test::ConsoleProgram program;
    ASSERT_TRUE(program.Start(Mode::Script, {"--console", option}, dir_.string()));
    program.EndInput();
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_EQ(program.Output().rfind(std::string("qen-upgrade: ") + option + ": no ", 0), 0u)
        << program.Output();
    EXPECT_NE(program.Output().find("qen-upgrade --help lists the options.\n"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("log.txt")));
}

// Started with standard input closed: that is the end of the input, not a
// wait for ever on whatever descriptor took its number.
TEST_F(ConsoleEndToEnd, ClosedStandardInputIsTheEndOfInput) {
  program_.closedInput = true;
  ASSERT_TRUE(program_.Start(Mode::Script, {"--console", "--port=/dev/null"}, dir_.string()));
  EXPECT_EQ(program_.Wait(10'000), 1);
  EXPECT_NE(program_.Output().find("End of input: the program ends."), std::string::npos)
      << program_.Output();
  EXPECT_TRUE(EndsWithClosingBanner(Log()));
}

// Started where nothing can be written (as from a menu, or in a folder that
// has gone): the log goes to the user's state folder, without message 48.
TEST_F(ConsoleEndToEnd, UnwritableWorkingDirectoryLogsInTheStateFolder) {
  const auto gone = dir_ / "gone";
  std::filesystem::create_directories(gone);
  program_.removeDir = true;
  program_.environment = {{"XDG_STATE_HOME", Path("state")}};
  ASSERT_TRUE(program_.Start(Mode::Script, {"--console", "--status"}, gone.string()));
  program_.EndInput();
  WAIT_FOR("| Upgrade log: " + Path("state") + "/qen-upgrade/log.txt");
  EXPECT_EQ(program_.Wait(), 1);
  EXPECT_EQ(program_.Output().find("another upgrade program"), std::string::npos);
  EXPECT_TRUE(EndsWithClosingBanner(ReadFile(Path("state/qen-upgrade/log.txt"))));
}

}  // namespace
}  // namespace qen

// The console of qen-unit-sim, in-process on virtual time: what each command
// does to the unit and replies, the end line after every reply, and "wait",
// which replies only once the unit has got where it was asked to.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimConsole.h"
#include "sim/SimOptions.h"
#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

const std::string kEnd = ".\n";  // the documented end-of-reply line
const std::string kAvrCommand = B({0x01, 0x18, 0xC9, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xEA});

class Console : public UnitFixture {
 protected:
  void MakeConsole(UnitOptions options = {}, const std::string& state = {}) {
    console.reset();
    Make(std::move(options));
    console = std::make_unique<SimConsole>(*unit, timers, state);
  }
  // What the console printed for these lines.
  std::string Feed(const std::string& text) {
    console->Feed(text);
    return console->TakeOutput();
  }
  // Runs the clock as the program's loop would: then looks at the unit.
  std::string After(uint32_t ms) {
    Idle(ms);
    console->Check();
    return console->TakeOutput();
  }

  SimWireLink timers{wire};  // the console's timers on the unit's clock
  std::unique_ptr<SimConsole> console;
};

struct CommandCase {
  const char* line;
  const char* reply;  // before the end line
  std::function<bool(const UnitModel&)> holds;
};

TEST_F(Console, EachCommandDoesItsWorkAndEndsItsReply) {
  auto any = [](const UnitModel&) { return true; };
  const CommandCase rows[] = {
      {"", "", any},
      {"   ", "", any},
      {"power off", "", [](const UnitModel& u) { return !u.Powered(); }},
      {"power cycle", "",
       [](const UnitModel& u) { return u.Powered() && u.Owner() == LineOwner::AvrFirmware; }},
      {"power cycle 300", "", [](const UnitModel& u) { return !u.Powered(); }},
      {"power cycle soon", "? power cycle takes milliseconds\n",
       [](const UnitModel& u) { return u.Powered(); }},
      {"jumper J1 on", "", [](const UnitModel& u) { return u.JumperFitted(Chip::Avr); }},
      {"jumper j2 on", "", [](const UnitModel& u) { return u.JumperFitted(Chip::Vfd); }},
      {"jumper J3 on", "? unknown command: jumper J3 on (try help)\n",
       [](const UnitModel& u) { return !u.JumperFitted(Chip::Avr) && !u.JumperFitted(Chip::Vfd); }},
      {"button", "unit out of standby\n", [](const UnitModel& u) { return !u.Standby(); }},
      {"save", "? no --state file given\n", any},
      {"launch", "? unknown command: launch (try help)\n", any},
      {"wait AVR firmware", "line owner AVR firmware\n", any},
      {"wait avr FIRMWARE 5", "line owner AVR firmware\n", any},
      {"wait the moon", "? wait for nobody, AVR firmware, VFD bootloader or AVR bootloader [MS]\n",
       any},
      {"firmware lenient", "",
       [](const UnitModel& u) { return u.Options().firmware == FirmwareRule::Lenient; }},
      {"firmware strict", "",
       [](const UnitModel& u) { return u.Options().firmware == FirmwareRule::Strict; }},
      {"firmware loose", "? unknown command: firmware loose (try help)\n",
       [](const UnitModel& u) { return u.Options().firmware == FirmwareRule::Strict; }},
      {"line holder avr", "",
       [](const UnitModel& u) { return u.Options().lineHolder == LineHolder::AvrFirst; }},
      {"line holder vfd", "",
       [](const UnitModel& u) { return u.Options().lineHolder == LineHolder::VfdFirst; }},
      {"line holder dsp", "? unknown command: line holder dsp (try help)\n",
       [](const UnitModel& u) { return u.Options().lineHolder == LineHolder::VfdFirst; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.line + "\"");
    MakeConsole();
    EXPECT_EQ(Feed(std::string(row.line) + "\n"), row.reply + kEnd);
    EXPECT_TRUE(row.holds(*unit));
    EXPECT_FALSE(console->QuitAsked());
  }
}

TEST_F(Console, LongRepliesAreWholeBeforeTheirEndLine) {
  MakeConsole();
  EXPECT_EQ(Feed("dump\n"), unit->Dump() + kEnd);
  EXPECT_EQ(Feed("help\n"), std::string(SimConsoleHelp()) + kEnd);
  // No line of theirs could be taken for the end of the reply.
  for (const std::string& text : {unit->Dump(), std::string(SimConsoleHelp())}) {
    EXPECT_EQ(("\n" + text).find("\n" + kEnd), std::string::npos) << text;
  }
}

// The dump says how the unit is set up and, for each chip, what its flash
// holds and whether it runs its own whole program: what decides whether the
// firmware answers.
TEST_F(Console, DumpShowsTheOptionsAndWhoWouldAnswer) {
  const struct {
    const char* what;
    std::function<void(UnitOptions&)> setUp;
    std::vector<std::string> lines;
  } rows[] = {
      {"factory unit",
       [](UnitOptions&) {},
       {"firmware strict, answers unit frames; both in bootloaders: VFD first; Atmel erase "
        "resets boot status and vector",
        "VFD flash: whole VFD program (QEN K410 VFD firmware v2.10); runs its own program",
        "AVR flash: whole AVR program (QEN K410 AVR firmware v2.10); runs its own program",
        "faults: seed 1: no fault"}},
      {"the VFD image in the AVR chip",
       [](UnitOptions& o) { o.avr.flash = StandInImage("VFD"); },
       {"firmware strict, answers no unit frame;",
        "AVR flash: whole VFD program (QEN K410 VFD firmware v2.14); runs no whole program of its "
        "own"}},
      {"lenient, AVR first, erase keeps, noisy line",
       [](UnitOptions& o) {
         o.avr.flash = StandInImage("VFD");
         o.firmware = FirmwareRule::Lenient;
         o.lineHolder = LineHolder::AvrFirst;
         o.atmelErase = AtmelErase::KeepsBootBytes;
         o.faults.bitErrorsToUnit = 0.5;
       },
       {"firmware lenient, answers unit frames; both in bootloaders: AVR first; Atmel erase keeps "
        "boot status and vector",
        "faults: seed 1: bit errors to unit p=0.5"}},
      {"a blank VFD chip",
       [](UnitOptions& o) { o.vfd.flash.emplace(); },
       {"line owner VFD bootloader", "firmware strict, answers no unit frame;",
        "VFD flash: blank; runs no whole program of its own"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UnitOptions o;
    row.setUp(o);
    MakeConsole(o);
    const std::string dump = Feed("dump\n");
    for (const auto& line : row.lines) {
      EXPECT_NE(("\n" + dump).find("\n" + line), std::string::npos) << line << "\n" << dump;
    }
  }
  // The rule and the holder change from the console, and the dump follows.
  MakeConsole();
  Feed("firmware lenient\nline holder avr\n");
  EXPECT_NE(Feed("dump\n").find("firmware lenient, answers unit frames; both in bootloaders: AVR "
                                "first"),
            std::string::npos);
}

TEST_F(Console, LinesArriveInPiecesAndRunInOrder) {
  MakeConsole();
  EXPECT_EQ(Feed("butt"), "");  // not a line yet
  EXPECT_EQ(Feed("on\njumper J1 on\npower cycle\nbutton\ndu"),
            "unit out of standby\n" + kEnd + kEnd + kEnd + "unit stays in standby\n" + kEnd);
  EXPECT_EQ(Feed("mp\n"), unit->Dump() + kEnd);
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
}

TEST_F(Console, WaitRepliesOnceTheHandOverIsDoneAndHoldsTheCommandsAfterIt) {
  MakeConsole();  // hand-over after 1500 ms
  Send(kAvrCommand);
  EXPECT_EQ(Feed("wait AVR bootloader\nbutton\n"), "");
  EXPECT_EQ(After(1400), "");
  EXPECT_EQ(unit->Owner(), LineOwner::Nobody);
  // The button is pressed only after the wait's reply: by then the AVR chip
  // is in its bootloader and the unit stays in standby.
  EXPECT_EQ(After(200), "line owner AVR bootloader\n" + kEnd + "unit stays in standby\n" + kEnd);
  // Nothing is left waiting: the timer that bounded the wait is gone.
  EXPECT_EQ(After(20000), "");
}

TEST_F(Console, WaitGivesUpAfterItsTimeAndSaysWhoHasTheLine) {
  MakeConsole();
  EXPECT_EQ(Feed("wait VFD bootloader 2000\nbutton\n"), "");
  EXPECT_EQ(After(1999), "");
  EXPECT_EQ(After(1), "? after 2000 ms the line owner is AVR firmware\n" + kEnd +
                          "unit out of standby\n" + kEnd);
  // Without a time it gives up after ten seconds.
  EXPECT_EQ(Feed("wait nobody\n"), "");
  EXPECT_EQ(After(9999), "");
  EXPECT_EQ(After(1), "? after 10000 ms the line owner is AVR firmware\n" + kEnd);
}

TEST_F(Console, SaveAndQuitWriteTheStateFileBeforeTheirEndLine) {
  const std::string path = ::testing::TempDir() + "qen_sim_console_state.bin";
  std::remove(path.c_str());
  UnitOptions o;
  o.avr.bootStatus = 0x5A;
  MakeConsole(o, path);
  EXPECT_EQ(Feed("save\n"), "saved " + path + "\n" + kEnd);
  std::remove(path.c_str());
  // After quit nothing more runs: the button is never pressed.
  EXPECT_EQ(Feed("quit\nbutton\n"), kEnd);
  EXPECT_TRUE(console->QuitAsked());
  EXPECT_TRUE(console->SavedOnQuit());
  EXPECT_TRUE(unit->Standby());
  MakeConsole();
  std::string error;
  ASSERT_TRUE(unit->LoadState(path, error)) << error;
  EXPECT_EQ(unit->BootStatus(Chip::Avr), 0x5A);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qen::sim::test

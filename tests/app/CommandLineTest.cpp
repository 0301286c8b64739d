#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "wizard/WizardFlags.h"

namespace qen {
namespace {

struct Case {
  const char* line;
  bool god;
  bool status;
  int32_t forced;
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, WordsAreParsedByTheRules) {
  const Case& c = GetParam();
  const StartupSettings s = ParseCommandLine(c.line);
  EXPECT_EQ(s.godMode, c.god) << '"' << c.line << '"';
  EXPECT_EQ(s.statusDisplay, c.status) << '"' << c.line << '"';
  EXPECT_EQ(s.forcedPort, c.forced) << '"' << c.line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineCases,
    ::testing::Values(Case{"", false, false, -1},                  // nothing given
                      Case{"--godmode", true, true, -1},           // god mode shows the status pane
                      Case{"--GODMODE", true, true, -1},           // case does not matter
                      Case{"--GodMode --Status", true, true, -1},  //
                      Case{"--status", false, true, -1},           //
                      Case{"--com3 --com5", false, false, 5},      // a later --com wins
                      Case{"--com3 --comx", false, false, 0},      // letters: no forced port
                      Case{"--com12", false, false, 12},           //
                      Case{"--com", false, false, 0},              //
                      Case{"--COM7", false, false, 7},             //
                      Case{"--com-2", false, false, -2},           // sign is read, never forces
                      Case{"--com+4", false, false, 4},            //
                      Case{"--com4x9", false, false, 4},  // digits up to the first non-digit
                      Case{"--status\t--godmode", false, false, -1},     // a TAB does not separate
                      Case{"   --status    --com4   ", false, true, 4},  // extra spaces harmless
                      Case{"--status2", false, false, -1},               // words are compared whole
                      Case{"godmode status", false, false, -1},          // unknown words ignored
                      Case{"--com99999999999999", false, false, INT32_MAX},  // clamped, no overflow
                      Case{"\t--godmode\t", true, true, -1}));  // surrounding white space stripped

TEST(CommandLine, PortNamesKeepTheirCaseAndOrder) {
  const StartupSettings s =
      ParseCommandLine("--PORT=/dev/ttyUSB0 --status --port=/dev/Serial-B --port=");
  ASSERT_EQ(s.ports.size(), 2u);  // an empty name is not a port (and an error)
  EXPECT_EQ(s.ports[0], "/dev/ttyUSB0");
  EXPECT_EQ(s.ports[1], "/dev/Serial-B");
  EXPECT_TRUE(s.statusDisplay);
}

// --console and --trace=FILE are matched like the other words; the trace
// file keeps its case, the last one counts, and neither changes the flags
// byte the window is built with.
TEST(CommandLine, ConsoleAndTraceFile) {
  struct TraceCase {
    const char* line;
    bool console;
    const char* trace;
  };
  const TraceCase cases[] = {
      {"--console", true, ""},
      {"--CONSOLE --status", true, ""},
      {"--console2", false, ""},  // words are compared whole
      {"--Trace=Logs/Unit-7.txt", false, "Logs/Unit-7.txt"},
      {"--trace=a.txt --trace=B.txt --console", true, "B.txt"},
      {"--trace=", false, ""},  // no file: no trace (and an error)
      {"--trace", false, ""},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.line);
    const StartupSettings s = ParseCommandLine(c.line);
    EXPECT_EQ(s.console, c.console);
    EXPECT_EQ(s.tracePath, c.trace);
    EXPECT_EQ(s.FlagsByte() & ~flags::kStatus, 0);
  }
}

TEST(CommandLine, ShortRecordsOnlyWhenAsked) {
  EXPECT_FALSE(ParseCommandLine("").shortRecords);
  EXPECT_FALSE(ParseCommandLine("--status --console").shortRecords);
  EXPECT_FALSE(ParseCommandLine("--short-records2").shortRecords);
  EXPECT_TRUE(ParseCommandLine("--console --SHORT-RECORDS").shortRecords);
}

// What the parser does not understand is named, as it was typed, and
// nothing else changes: the settings are those the word-by-word rules give.
// Warnings let the program start; errors (a value that is missing) stop it.
TEST(CommandLine, WordsNotUnderstoodAreReported) {
  const struct {
    const char* line;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  } rows[] = {
      {"--status --godmode --com3 --port=/dev/ttyUSB0 --console --trace=t.txt --help --version "
       "-h --short-records",
       {},
       {}},
      {"--prot=/dev/ttyUSB0 --Bogus",
       {"unknown option --prot=/dev/ttyUSB0, ignored.", "unknown option --Bogus, ignored."},
       {}},
      {"--status\t--godmode", {"unknown option --status\\t--godmode, ignored."}, {}},
      {"--status2 godmode",
       {"unknown option --status2, ignored.", "unknown option godmode, ignored."},
       {}},
      {"--com0",
       {"--com0: not a port number above 0, so no port is forced and the ports are "
        "searched."},
       {}},
      {"--COMX",
       {"--COMX: not a port number above 0, so no port is forced and the ports are "
        "searched."},
       {}},
      {"--com",
       {"--com: not a port number above 0, so no port is forced and the ports are "
        "searched."},
       {}},
      {"--com4x9", {"--com4x9: read as --com4."}, {}},
      {"--com+4", {"--com+4: read as --com4."}, {}},
      {"--trace", {}, {"--trace: no file named; give it as --trace=FILE."}},
      {"--Trace=", {}, {"--Trace=: no file named; give it as --trace=FILE."}},
      {"--port --bogus",
       {"unknown option --bogus, ignored."},
       {"--port: no port named; give it as --port=NAME."}},
      {"--port=", {}, {"--port=: no port named; give it as --port=NAME."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const StartupSettings s = ParseCommandLine(row.line);
    EXPECT_EQ(s.warnings, row.warnings);
    EXPECT_EQ(s.errors, row.errors);
  }
  // Reported, and still read as before.
  const StartupSettings s = ParseCommandLine("--bogus --status --com0 --port=/dev/ttyS1");
  EXPECT_TRUE(s.statusDisplay);
  EXPECT_EQ(s.forcedPort, 0);
  EXPECT_EQ(s.ports, std::vector<std::string>{"/dev/ttyS1"});
}

TEST(CommandLine, FlagsByteCarriesTheThreeSwitches) {
  StartupSettings s = ParseCommandLine("--godmode");
  EXPECT_EQ(s.FlagsByte(), 0x81);
  s.runUnlogged = true;
  EXPECT_EQ(s.FlagsByte(), 0x83);
  EXPECT_EQ(ParseCommandLine("--status").FlagsByte(), 0x01);
  EXPECT_EQ(ParseCommandLine("").FlagsByte(), 0x00);
}

TEST(CommandLine, ArgumentsAreJoinedWithSingleSpaces) {
  const char* argv[] = {"qen-upgrade", "--status\t--godmode", "--com3"};
  const std::string line = JoinArguments(3, argv);
  EXPECT_EQ(line, "--status\t--godmode --com3");
  const StartupSettings s = ParseCommandLine(line);
  EXPECT_FALSE(s.godMode);
  EXPECT_EQ(s.forcedPort, 3);
}

}  // namespace
}  // namespace qen

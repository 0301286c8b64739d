// The command line of qen-unit-sim, parsed in-process: an option's value
// after "=" or as the next argument, flags without one, and a clear message
// for each way an argument can be wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/SimOptions.h"

namespace qen::sim {
namespace {

using Args = std::vector<std::string>;

// A value-taking option, one value it accepts, and a check that the parsed settings show that
// value; the same row is tried in both spellings.
struct ValueCase {
  const char* option;
  const char* value;
  std::function<bool(const SimSettings&)> holds;
};

// One option a row, with a value it takes and how the settings show it.
const std::vector<ValueCase>& ValueCases() {
  // A function-local static, built on the first call and shared by every later caller.
  static const std::vector<ValueCase> rows = {
      {"--model", "K430S", [](const SimSettings& s) { return s.unit.model == "K430S"; }},
      {"--model-code", "89", [](const SimSettings& s) { return s.unit.modelCode == 0x89; }},
      {"--vfd-chip", "philips",
       [](const SimSettings& s) { return s.unit.vfd.kind == ChipKind::Philips; }},
      {"--avr-chip", "rb2-16k",
       [](const SimSettings& s) { return s.unit.avr.kind == ChipKind::AtmelRb2_16K; }},
      {"--unknown-id", "3a",
       [](const SimSettings& s) {
         // One option fills both chips' unknown device id, and the hex value may be lower case:
         // "3a" gives 0x3A.
         return s.unit.vfd.unknownDeviceId == 0x3A && s.unit.avr.unknownDeviceId == 0x3A;
       }},
      {"--vfd-status", "CA", [](const SimSettings& s) { return s.unit.vfd.bootStatus == 0xCA; }},
      {"--avr-status", "C9", [](const SimSettings& s) { return s.unit.avr.bootStatus == 0xC9; }},
      {"--state", "unit.state", [](const SimSettings& s) { return s.state == "unit.state"; }},
      {"--link", "ttyQEN", [](const SimSettings& s) { return s.link == "ttyQEN"; }},
      {"--transcript", "t.txt", [](const SimSettings& s) { return s.transcript == "t.txt"; }},
      {"--handover-ms", "250",
       [](const SimSettings& s) { return s.unit.timing.handoverMs == 250; }},
      {"--reply-ms", "7", [](const SimSettings& s) { return s.unit.timing.firmwareReplyMs == 7; }},
      {"--seed", "42", [](const SimSettings& s) { return s.unit.faults.seed == 42; }},
      {"--drop", "0.25",
       [](const SimSettings& s) { return s.unit.faults.dropProbability == 0.25; }},
      {"--drop-at", "3,17,40",
       [](const SimSettings& s) {
         // The comma-separated list keeps its order: "3,17,40" becomes {3, 17, 40}.
         return s.unit.faults.dropAt == std::vector<uint64_t>{3, 17, 40};
       }},
      {"--fault-dir", "client",
       [](const SimSettings& s) { return s.unit.faults.dir == FaultDir::ToClient; }},
      {"--power-loss-ms", "1200",
       [](const SimSettings& s) { return s.unit.faults.powerLossAtMs == 1200; }},
      {"--refuse-count", "3", [](const SimSettings& s) { return s.unit.faults.refuseCount == 3; }},
      {"--sync-attempt", "2",
       [](const SimSettings& s) { return s.unit.faults.syncAnswersOnAttempt == 2; }},
      {"--fail-blank", "avr",
       [](const SimSettings& s) {
         // "avr" sets only element 1 of failBlankCheck and leaves element 0 clear.
         return s.unit.faults.failBlankCheck[1] && !s.unit.faults.failBlankCheck[0];
       }},
      {"--firmware", "lenient",
       [](const SimSettings& s) { return s.unit.firmware == FirmwareRule::Lenient; }},
      {"--line-holder", "avr",
       [](const SimSettings& s) { return s.unit.lineHolder == LineHolder::AvrFirst; }},
      {"--atmel-erase", "keep",
       [](const SimSettings& s) { return s.unit.atmelErase == AtmelErase::KeepsBootBytes; }},
      {"--bit-errors", "1/16000",
       [](const SimSettings& s) {
         // The 1/N form is compared with == against 1.0 / 16000, so the parser must produce
         // exactly that double; the plain option sets both directions at once.
         return s.unit.faults.bitErrorsToUnit == 1.0 / 16000 &&
                s.unit.faults.bitErrorsToClient == 1.0 / 16000;
       }},
      {"--bit-errors-unit", "0.001",
       [](const SimSettings& s) {
         // A one-direction option leaves the other direction at 0.
         return s.unit.faults.bitErrorsToUnit == 0.001 && s.unit.faults.bitErrorsToClient == 0;
       }},
      {"--bit-errors-client", "1/2000",
       [](const SimSettings& s) {
         return s.unit.faults.bitErrorsToClient == 1.0 / 2000 && s.unit.faults.bitErrorsToUnit == 0;
       }},
      {"--short-records-only", "avr",
       [](const SimSettings& s) {
         // The part before ":" picks the chip or chips, and any suffix picks the kind: "avr" alone
         // gives Refused, ":silent" gives Ignored, ":x" gives Checksum. Any chip that is not named
         // stays Taken.
         return s.unit.avr.longRecords == LongRecords::Refused &&
                s.unit.vfd.longRecords == LongRecords::Taken;
       }},
      {"--short-records-only", "both:silent",
       [](const SimSettings& s) {
         return s.unit.avr.longRecords == LongRecords::Ignored &&
                s.unit.vfd.longRecords == LongRecords::Ignored;
       }},
      {"--short-records-only", "vfd:x",
       [](const SimSettings& s) {
         return s.unit.vfd.longRecords == LongRecords::Checksum &&
                s.unit.avr.longRecords == LongRecords::Taken;
       }},
      {"--random-fault", "7",
       [](const SimSettings& s) { return s.unit.faults.Describe() == RandomFault(7).Describe(); }},
  };
  return rows;
}

// Each row is parsed twice, once as "--opt=value" and once as "--opt value", each time into fresh
// settings.
TEST(SimOptions, ValueAfterAnEqualsSignOrAsTheNextArgument) {
  for (const auto& row : ValueCases()) {
    // Copied into std::string so that operator+ can build the "=" form.
    const std::string option = row.option, value = row.value;
    for (const Args& args : {Args{option + "=" + value}, Args{option, value}}) {
      // The trace shows the arguments in the form being tried, so a failure says which spelling
      // broke.
      SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
      SimSettings s;
      std::string error;
      // ASSERT returns from the whole test, so one row that fails to parse stops the rows after
      // it.
      ASSERT_TRUE(ParseSimOptions(args, s, error)) << error;
      EXPECT_TRUE(row.holds(s));
    }
  }
}

TEST(SimOptions, ImageFileInBothForms) {
  const std::string path = ::testing::TempDir() + "qen_sim_options_image.bin";
  {
    // The inner scope closes the stream, which flushes the four bytes before the parser reads the
    // file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The length is given explicitly because the second byte is 0x00, which would end a plain C
    // string literal early.
    out << std::string("\x02\x00\x30\x7F", 4);
  }
  const std::vector<uint8_t> expected = {0x02, 0x00, 0x30, 0x7F};
  // Only the AVR image is given, so the VFD flash must stay nullopt in both forms.
  for (const Args& args : {Args{"--avr-image=" + path}, Args{"--avr-image", path}}) {
    SimSettings s;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(args, s, error)) << error;
    ASSERT_TRUE(s.unit.avr.flash.has_value());
    EXPECT_EQ(*s.unit.avr.flash, expected);
    EXPECT_FALSE(s.unit.vfd.flash.has_value());
  }
  std::remove(path.c_str());
}

TEST(SimOptions, FlagsTakeNoValueAndLeaveTheNextArgumentAlone) {
  struct FlagCase {
    const char* flag;
    std::function<bool(const SimSettings&)> holds;
  };
  const FlagCase rows[] = {
      {"--help", [](const SimSettings& s) { return s.help; }},
      {"-h", [](const SimSettings& s) { return s.help; }},
      {"--pace", [](const SimSettings& s) { return s.pacing; }},
      {"--silent", [](const SimSettings& s) { return s.unit.faults.silent; }},
      {"--j1", [](const SimSettings& s) { return s.unit.jumperJ1 && !s.unit.jumperJ2; }},
      {"--j2", [](const SimSettings& s) { return s.unit.jumperJ2 && !s.unit.jumperJ1; }},
      {"--vfd-blank",
       [](const SimSettings& s) {
         // "Blank" means an engaged but empty vector, not nullopt, and the other chip's flash
         // stays unset.
         return s.unit.vfd.flash && s.unit.vfd.flash->empty() && !s.unit.avr.flash;
       }},
      {"--avr-blank",
       [](const SimSettings& s) {
         return s.unit.avr.flash && s.unit.avr.flash->empty() && !s.unit.vfd.flash;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flag);
    SimSettings s;
    std::string error;
    // The option after the flag is read as an option, not as its value.
    ASSERT_TRUE(ParseSimOptions({row.flag, "--model", "K420"}, s, error)) << error;
    EXPECT_TRUE(row.holds(s));
    EXPECT_EQ(s.unit.model, "K420");
  }
  // Nothing given: nothing set.
  SimSettings s;
  std::string error;
  // An empty argument list succeeds and leaves every default in place.
  ASSERT_TRUE(ParseSimOptions({}, s, error));
  EXPECT_FALSE(s.help || s.pacing || s.unit.jumperJ1 || s.unit.jumperJ2 || s.unit.faults.Any());
  // With nothing given the model is K410.
  EXPECT_EQ(s.unit.model, "K410");
}

TEST(SimOptions, BothFormsMixOnOneCommandLine) {
  SimSettings s;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"--model", "K430S", "--model-code=89", "--pace", "--avr-chip",
                               "philips", "--j1", "--state=unit.state", "--drop-at", "5"},
                              s, error))
      << error;
  EXPECT_EQ(s.unit.model, "K430S");
  EXPECT_EQ(s.unit.modelCode, 0x89);
  EXPECT_TRUE(s.pacing);
  EXPECT_EQ(s.unit.avr.kind, ChipKind::Philips);
  // "--avr-chip philips" changes only the AVR chip; the VFD keeps its AtmelEd2 default.
  EXPECT_EQ(s.unit.vfd.kind, ChipKind::AtmelEd2);
  EXPECT_TRUE(s.unit.jumperJ1);
  EXPECT_EQ(s.state, "unit.state");
  EXPECT_EQ(s.unit.faults.dropAt, std::vector<uint64_t>{5});
}

TEST(SimOptions, BadArgumentsAreRefusedWithTheReason) {
  struct BadCase {
    Args args;
    // Compared as a prefix, so a row may give only the start of a longer message.
    const char* message;  // the whole error, or its start
  };
  const BadCase rows[] = {
      // missing values
      {{"--model"}, "--model: expects a value (--model=VALUE or --model VALUE)"},
      {{"--pace", "--seed"}, "--seed: expects a value"},
      {{"--model="}, "--model=: expects a name"},
      {{"--model", ""}, "--model : expects a name"},
      // unknown options, which take nothing with them
      {{"--frobnicate"}, "--frobnicate: unknown option (see --help)"},
      {{"--frobnicate", "3"}, "--frobnicate: unknown option"},
      {{"--frobnicate=3"}, "--frobnicate=3: unknown option"},
      {{"K410"}, "K410: unknown option"},
      {{"--pace", "yes"}, "yes: unknown option"},
      // bad numbers
      {{"--seed", "12x"}, "--seed 12x: expects a number"},
      {{"--handover-ms=-5"}, "--handover-ms=-5: expects a number"},
      {{"--handover-ms", "600000"}, "--handover-ms 600000: is too long"},
      {{"--model-code", "1FF"}, "--model-code 1FF: expects a hex byte"},
      {{"--vfd-status=zz"}, "--vfd-status=zz: expects a number"},
      {{"--sync-attempt", "4294967296"}, "--sync-attempt 4294967296: is too large"},
      {{"--drop", "1.5"}, "--drop 1.5: expects a probability from 0 to 1"},
      {{"--corrupt=0.1x"}, "--corrupt=0.1x: expects a probability from 0 to 1"},
      {{"--drop-at", "3,,4"}, "--drop-at 3,,4: expects positions like 3,17,40"},
      // bad words
      {{"--vfd-chip", "z80"}, "--vfd-chip z80: unknown chip type (see --help)"},
      {{"--fault-dir", "up"}, "--fault-dir up: expects both, unit or client"},
      {{"--fail-erase", "both"}, "--fail-erase both: expects vfd or avr"},
      {{"--firmware", "loose"}, "--firmware loose: expects strict or lenient"},
      {{"--short-records-only=dsp"},
       "--short-records-only=dsp: expects vfd, avr or both, then :p, :x or :silent"},
      {{"--short-records-only", "avr:q"}, "--short-records-only avr:q: expects vfd, avr or both"},
      {{"--short-records-only", "avr:"}, "--short-records-only avr:: expects vfd, avr or both"},
      {{"--line-holder=dsp"}, "--line-holder=dsp: expects vfd or avr"},
      {{"--atmel-erase", "wipe"}, "--atmel-erase wipe: expects reset or keep"},
      {{"--bit-errors", "1/0"}, "--bit-errors 1/0: expects 1/N with N above 0"},
      {{"--bit-errors-unit", "2"}, "--bit-errors-unit 2: expects a probability from 0 to 1"},
      {{"--vfd-image", "/nonexistent/qen/image.bin"},
       "--vfd-image /nonexistent/qen/image.bin: "
       "cannot read the file"},
      // values given to flags
      {{"--pace=yes"}, "--pace=yes: takes no value"},
      {{"--j1=on"}, "--j1=on: takes no value"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    SimSettings s;
    std::string error;
    EXPECT_FALSE(ParseSimOptions(row.args, s, error));
    // substr(0, n) on an error shorter than the message returns the whole error, so a short or
    // empty error fails the comparison without throwing.
    EXPECT_EQ(error.substr(0, std::string(row.message).size()), row.message) << error;
  }
}

TEST(SimOptions, EveryOptionTheHelpListsIsUnderstoodInBothForms) {
  const std::string help = SimHelp();
  // Only the text before the console commands is scanned; if that heading is missing, find gives
  // npos and substr keeps the whole help.
  const std::string options = help.substr(0, help.find("Commands on standard input"));
  std::set<std::string> all, valued;
  // The optional captured "=" marks an option that the help shows taking a value, as in
  // "--model=".
  const std::regex name("--[a-z0-9-]+(=?)");
  for (auto it = std::sregex_iterator(options.begin(), options.end(), name);
       it != std::sregex_iterator(); ++it) {
    const std::string match = (*it)[0];
    const bool withValue = (*it)[1].length() > 0;
    // The trailing "=" is dropped so that both sets hold bare option names.
    const std::string option = withValue ? match.substr(0, match.size() - 1) : match;
    all.insert(option);
    // An option shown with "=" anywhere in the help counts as valued, even if it also appears
    // elsewhere without it.
    if (withValue) valued.insert(option);
  }
  // Guards against a scrape that matched almost nothing, which would make the loop below pass
  // vacuously; at least 31 valued options are expected.
  ASSERT_GT(valued.size(), 30u);
  for (const auto& option : all) {
    SCOPED_TRACE(option);
    SimSettings s;
    std::string error;
    if (valued.count(option)) {
      // Alone it misses its value; with one it is at least understood.
      EXPECT_FALSE(ParseSimOptions({option}, s, error));
      // Alone, a valued option must fail with the missing-value message, not with "unknown
      // option".
      EXPECT_NE(error.find("expects a value"), std::string::npos) << error;
      error.clear();
      // "x" is not a valid value for many options, so the result is ignored; the only check is
      // that the option name itself was recognised.
      ParseSimOptions({option, "x"}, s, error);
      EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
    } else {
      // An option the help lists without "=" is a flag and must parse on its own.
      EXPECT_TRUE(ParseSimOptions({option}, s, error)) << error;
    }
  }
}

}  // namespace
}  // namespace qen::sim

// The string table's texts, byte for byte where it matters: line breaks
// are CR LF except in text 48, the tab of the signature, no text 28.
#include <gtest/gtest.h>

#include <string>

#include "services/StringTable.h"

namespace qen {
namespace {

// StringIds must return exactly these ids in this order, so adding, removing or reordering a text
// in the table means changing this list too.
TEST(StringTable, HoldsTheThirtyThreeNamedTextsAndNoOthers) {
  // Every text has its name, in the table's order, and every name a text.
  const std::vector<int> named = {str::kNoSerialPort,
                                  str::kStartPage,
                                  str::kSearching,
                                  str::kVfdBeingProgrammed,
                                  str::kRecoveryFailed,
                                  str::kProgrammingComplete,
                                  str::kSyncFailedSeeDealer,
                                  str::kVfdRecovery1Running,
                                  str::kVfdRecovery2Running,
                                  str::kVfdDone,
                                  str::kVfdDoneRemoveJumper,
                                  str::kUpgradeSuccessfulRemoveJ2,
                                  str::kVfdRunning,
                                  str::kVfdSyncFailed,
                                  str::kVfdRecovery1SyncFailed,
                                  str::kVfdRecovery2SyncFailed,
                                  str::kUpgradeFailed,
                                  str::kAvrSyncFailed,
                                  str::kAvrRecovery1SyncFailed,
                                  str::kAvrRecovery2SyncFailed,
                                  str::kAvrRunning,
                                  str::kAvrRecovery1Running,
                                  str::kAvrRecovery2Running,
                                  str::kPowerCycleThenNext,
                                  str::kStepSuccessful,
                                  str::kAvrDoneWithJumper,
                                  str::kMakeAChoice,
                                  str::kCancelledPage,
                                  str::kConfirmCancel,
                                  str::kPowerCyclePrompt,
                                  str::kCheckCable,
                                  str::kNotCycled,
                                  str::kLogInUse};
  // Keeps the expected list itself from gaining or losing an entry unnoticed.
  EXPECT_EQ(named.size(), 33u);
  EXPECT_EQ(StringIds(), named);
  // Ids outside the table give an empty optional rather than a text.
  EXPECT_FALSE(LoadString(str::kNoSuchText).has_value());
  // The ids just before the first and just after the last named one must also be absent.
  EXPECT_FALSE(LoadString(named.front() - 1).has_value());
  EXPECT_FALSE(LoadString(named.back() + 1).has_value());
  // value_or("") turns a missing text into an empty string, so a gap fails the check instead of
  // dereferencing an empty optional.
  for (int id : named) EXPECT_FALSE(LoadString(id).value_or("").empty()) << id;
}

// These three texts are compared in full, so any change of wording, spacing, tab or line break
// fails.
TEST(StringTable, StartPageFinishedPageAndLogInUseAreExact) {
  EXPECT_EQ(*LoadString(str::kStartPage),
            "This program will upgrade the firmware on your QEN Unit.\r\n"
            "Please follow the instructions exactly as they appear on the screen.\r\n\r\n"
            "Connect your PC to the RS-232 port located on the rear panel of the unit via a "
            "serial cable. Using the power switch/button on the rear panel, power off the unit, "
            "wait 3 seconds, then power it back on. The standby LED (amber) will illuminate. "
            "Leave it in standby mode.\r\n\r\n"
            "NOTE: The standby LED may or may not be functional during the upgrade. This is not "
            "a malfunction. Please do not cycle power unless instructed to.\r\n"
            "WARNING: Please do not press any buttons on the front panel or the remote control "
            "while the upgrade is taking place, unless instructed to.\r\n\r\n"
            "Press the NEXT button to continue.");
  // Ends with three CR LF pairs, then a tab before the signature.
  EXPECT_EQ(*LoadString(str::kProgrammingComplete),
            "Programming complete.\r\n\r\n"
            "Using the power switch/button on the rear panel of the unit, please turn it off, "
            "WAIT 3 SECONDS, then turn it back on. The new firmware is now loaded.\r\n\r\n"
            "Note that your settings may need to be reset. Ensure that the unit is turned on and "
            "taken out of standby. To reset a 120 Volt unit, press the VIDEO and TONE DEFEAT "
            "keys simultaneously. To reset a 230 Volt unit, press the VIDEO and TONE CONTROLS "
            "keys simultaneously.\r\n\r\n"
            "After the reset, please turn the unit off and then back on using the power switch "
            "on the rear panel.\r\n\r\n"
            "Enjoy!\r\n\r\n\r\n\t- The QEN Team.");
  // This text breaks its lines with bare line feeds, unlike the others.
  EXPECT_EQ(*LoadString(str::kLogInUse),
            "Cannot open the log file.\n"
            "It looks like there is another upgrade program running.\n"
            "If you wish to run the program unlogged, click the YES button (the NO button "
            "exits).");
}

// Where a line feed stands without its carriage return, by text.
std::vector<size_t> LoneLineFeeds(const std::string& s) {
  // Returns the index of every line feed not directly preceded by a carriage return; one at index
  // 0 always counts. For "a\r\nb\nc" the result is {4}.
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) at.push_back(i);
  }
  return at;
}

TEST(StringTable, BreaksLinesWithCrLfExceptTextFortyEightAndTheStrayOneInForty) {
  // Walks every id the table reports, so any text in the table is checked, not just the named ones
  // above.
  for (int id : StringIds()) {
    const std::string text = *LoadString(id);
    const auto lone = LoneLineFeeds(text);
    if (id == str::kLogInUse) {
      // Two bare line feeds and no carriage return anywhere.
      EXPECT_EQ(lone.size(), 2u);
      EXPECT_EQ(text.find('\r'), std::string::npos);
    } else if (id == str::kStepSuccessful) {
      // "\r\n\r\n\n": one bare line feed after two breaks, as the text has it.
      ASSERT_EQ(lone.size(), 1u);
      // Stepping back four bytes from the bare feed takes in the two CR LF pairs before it.
      EXPECT_EQ(text.substr(lone[0] - 4, 5), "\r\n\r\n\n");
    } else {
      // Every other text must use only CR LF breaks.
      EXPECT_TRUE(lone.empty()) << id;
    }
    // In any text, each carriage return must be followed by a line feed; for a trailing CR, text[i
    // + 1] reads the string's terminating null and the check fails.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        EXPECT_EQ(text[i + 1], '\n') << id << " at " << i;
      }
    }
  }
  // The quotation marks around OK are part of the text.
  EXPECT_EQ(*LoadString(str::kMakeAChoice),
            "Please make a choice before clicking on \"OK\" button.");
}

}  // namespace
}  // namespace qen

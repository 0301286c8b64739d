// The program's string table: instructions and message-box texts by number.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qen {

// The text with this number, or nothing if the table has none (as for 28).
std::optional<std::string> LoadString(int id);
// Every number the table holds, in increasing order.
std::vector<int> StringIds();

// Every number the program and its tests refer to, named after what the
// text says.
namespace str {
constexpr int kNoSerialPort = 1;  // unable to communicate with the serial port
constexpr int kStartPage = 16;
constexpr int kSearching = 17;
constexpr int kVfdBeingProgrammed = 18;  // the same words as kVfdRunning
constexpr int kRecoveryFailed = 19;      // upgrade failed: cable, power cycle, NEXT
constexpr int kProgrammingComplete = 20;
constexpr int kSyncFailedSeeDealer = 21;
constexpr int kVfdRecovery1Running = 22;
constexpr int kVfdRecovery2Running = 23;  // retrying with a jumper on J2
constexpr int kVfdDone = 24;              // VFD chip programmed: power cycle
constexpr int kVfdDoneRemoveJumper = 25;  // VFD chip programmed: J2 off, power cycle
constexpr int kUpgradeSuccessfulRemoveJ2 = 26;
constexpr int kVfdRunning = 27;
constexpr int kNoSuchText = 28;              // the one number in the range without a text
constexpr int kVfdSyncFailed = 29;           // check the cable, power cycle
constexpr int kVfdRecovery1SyncFailed = 30;  // put a jumper on J2
constexpr int kVfdRecovery2SyncFailed = 31;  // may be a hardware problem
constexpr int kUpgradeFailed = 32;           // check the cable, NEXT retries
constexpr int kAvrSyncFailed = 33;           // check the cable, power cycle
constexpr int kAvrRecovery1SyncFailed = 34;  // put a jumper on J1
constexpr int kAvrRecovery2SyncFailed = 35;  // may be a hardware problem
constexpr int kAvrRunning = 36;
constexpr int kAvrRecovery1Running = 37;
constexpr int kAvrRecovery2Running = 38;  // retrying with a jumper on J1
constexpr int kPowerCycleThenNext = 39;
constexpr int kStepSuccessful = 40;
constexpr int kAvrDoneWithJumper = 41;  // programmed: J1 off, power cycle
constexpr int kMakeAChoice = 42;
constexpr int kCancelledPage = 43;
constexpr int kConfirmCancel = 44;
constexpr int kPowerCyclePrompt = 45;
constexpr int kCheckCable = 46;
constexpr int kNotCycled = 47;
constexpr int kLogInUse = 48;
}  // namespace str

}  // namespace qen

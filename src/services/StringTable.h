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

// Numbers the program refers to by name.
namespace str {
constexpr int kStartPage = 16;
constexpr int kSearching = 17;
constexpr int kProgrammingComplete = 20;
constexpr int kMakeAChoice = 42;
constexpr int kCancelledPage = 43;
constexpr int kConfirmCancel = 44;
constexpr int kPowerCyclePrompt = 45;
constexpr int kCheckCable = 46;
constexpr int kNotCycled = 47;
constexpr int kLogInUse = 48;
}  // namespace str

}  // namespace qen

/*
 * Turns the program's argument text into StartupSettings and checks the --port device names.
 * ParseCommandLine matches options on a lower-cased copy, word by word, and takes values and
 * quoted text from a copy that keeps the original case, made readable by Shown. DecimalValue reads
 * the --com value leniently, and CheckComWord warns where that reading may surprise.
 * CheckPortNames is separate and runs on the names after parsing.
 */
#include "app/CommandLine.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "platform/PortAdvice.h"
#include "wizard/WizardFlags.h"

namespace qen {
namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Decimal value: optional sign, then digits up to the first non-digit;
// 0 when there are none. Clamped rather than overflowing.
int32_t DecimalValue(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    value = value * 10 + (s[i] - '0');
    // The running value is capped at INT32_MAX + 1 so that any number of digits cannot overflow
    // long long; the extra one lets "-2147483648" negate to exactly INT32_MIN, while "99999999999"
    // ends as INT32_MAX.
    if (value > static_cast<long long>(INT32_MAX) + 1)
      value = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// A word as the user typed it, with a TAB or another control character
// made visible, for a message that names it.
std::string Shown(const std::string& word) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : word) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "--com" and what follows: the value is read the old way whatever the
// text, so that what ran before runs the same, but the user hears about
// anything that is not a plain port number above 0.
void CheckComWord(const std::string& word, const std::string& originalWord, int32_t value,
                  StartupSettings& s) {
  const std::string digits = word.substr(5);
  // Zero covers a bare "--com" and one followed by no digits, such as "--comx", since DecimalValue
  // gives 0 there; a negative value lands here too.
  if (value <= 0) {
    s.warnings.push_back(Shown(originalWord) +
                         ": not a port number above 0, so no port is forced and the ports are "
                         "searched.");
  } else if (!AllDigits(digits)) {
    // A positive value read from text with a sign or trailing characters, such as "--com3x" giving
    // 3, is used but reported.
    s.warnings.push_back(Shown(originalWord) + ": read as --com" + std::to_string(value) + ".");
  }
}

}  // namespace

uint8_t StartupSettings::FlagsByte() const {
  uint8_t flags = 0;
  if (statusDisplay) flags |= flags::kStatus;
  if (runUnlogged) flags |= flags::kUnlogged;
  if (godMode) flags |= flags::kGodMode;
  return flags;
}

StartupSettings ParseCommandLine(const std::string& commandLine) {
  StartupSettings s;
  if (commandLine.empty()) return s;

  // Work on a lower-case copy; keep the original beside it, position for
  // position, for values whose case matters (port names).
  std::string original = commandLine;
  while (!original.empty() && IsSpace(original.back())) original.pop_back();
  std::string copy = original;
  // Trailing whitespace was trimmed first because only spaces split words: without that,
  // "--status" followed by a tab at the end would be one unknown word.
  for (char& c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  for (;;) {
    size_t lead = 0;
    while (lead < copy.size() && IsSpace(copy[lead])) ++lead;
    // Any whitespace is skipped between words, but the split below is only at a space, so a tab
    // inside a word keeps it whole and usually unknown.
    copy.erase(0, lead);
    original.erase(0, lead);

    const size_t p = copy.find(' ');
    const bool last = p == std::string::npos;
    const std::string word = last ? copy : copy.substr(0, p);
    const std::string originalWord = last ? original : original.substr(0, p);
    if (!last) {
      copy.erase(0, p);
      original.erase(0, p);
    }

    if (word == "--godmode") {
      s.godMode = true;
    } else if (word == "--status") {
      s.statusDisplay = true;
    } else if (word.compare(0, 5, "--com") == 0) {
      // Each --com overwrites forcedPort, so the last one wins; any word starting with --com lands
      // here, so "--compact" gives 0 and a warning.
      s.forcedPort = DecimalValue(word.substr(5));
      CheckComWord(word, originalWord, s.forcedPort, s);
    } else if (word.compare(0, 7, "--port=") == 0 && word.size() > 7) {
      // The name is cut from originalWord so the device keeps its case; the size check leaves a
      // bare "--port=" to the error branch below.
      s.ports.push_back(originalWord.substr(7));
    } else if (word == "--port" || word == "--port=") {
      s.errors.push_back(Shown(originalWord) + ": no port named; give it as --port=NAME.");
    } else if (word == "--console") {
      s.console = true;
    } else if (word.compare(0, 8, "--trace=") == 0 && word.size() > 8) {
      s.tracePath = originalWord.substr(8);
    } else if (word == "--trace" || word == "--trace=") {
      s.errors.push_back(Shown(originalWord) + ": no file named; give it as --trace=FILE.");
    } else if (word == "--short-records") {
      s.shortRecords = true;
    } else if (word == "--no-backup") {
      s.noBackup = true;
    } else if (word == "--help" || word == "-h") {
      s.help = true;
    } else if (word == "--version") {
      s.version = true;
    } else if (!word.empty()) {
      // A word is empty only when the text is all whitespace, which is therefore not reported.
      s.warnings.push_back("unknown option " + Shown(originalWord) + ", ignored.");
    }
    if (last) break;
  }
  if (s.godMode) s.statusDisplay = true;
  return s;
}

std::vector<std::string> CheckPortNames(const std::vector<std::string>& ports) {
  std::vector<std::string> notes;
  for (const std::string& port : ports) {
    int err = 0;
    if (PortPresent(port, err)) continue;
    const OpenError kind = OpenErrorFromSystem(err);
    std::string note = "--port=" + Shown(port) + ": " + OpenFailureReason(kind, err) + "; ";
    // Only a permission failure gets PermissionRemedy's advice; any other failure just says the
    // search cannot use that port.
    if (kind == OpenError::Permission) {
      note += std::string(PermissionRemedy()) + ".";
    } else {
      note += "the search cannot find a unit there.";
    }
    notes.push_back(note);
  }
  return notes;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  // argv[0] is skipped; an argument that itself contains a space comes apart into two words when
  // parsed.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace qen

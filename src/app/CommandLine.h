// Start-up settings from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

struct StartupSettings {
  bool godMode = false;
  bool statusDisplay = false;      // always on in god mode
  bool runUnlogged = false;        // the user chose to run without the log
  int32_t forcedPort = -1;         // only a value above 0 forces a port
  std::vector<std::string> ports;  // --port=NAME, in order, case kept
  bool console = false;            // --console: the terminal front end
  std::string tracePath;           // --trace=FILE, case kept; empty: no trace
  bool shortRecords = false;       // --short-records: 16-byte program records on every chip
  bool noBackup = false;           // --no-backup: chips are erased without a backup first
  bool help = false;
  bool version = false;
  // What the parser did not understand, each a sentence naming the word as
  // it was typed. Warnings leave the program to start without the word;
  // errors (an option that needs a value given none) stop it, since
  // starting without what was asked for would mislead.
  std::vector<std::string> warnings;
  std::vector<std::string> errors;

  // The flags byte the wizard window is built with.
  uint8_t FlagsByte() const;
};

// Parses the text after the program's name. Only the space character
// separates words; words are matched without regard to case; unknown words
// change nothing (and are listed in warnings); a later "--com" replaces an
// earlier one.
StartupSettings ParseCommandLine(const std::string& commandLine);

// The ports named with --port=NAME that the search cannot use, each with
// the system's reason ("--port=/dev/ttyUSB3: No such file or directory;
// ..."), found without opening them: opening a serial port can reset what
// is on the other end. Nothing on Windows, whose ports are numbers.
std::vector<std::string> CheckPortNames(const std::vector<std::string>& ports);

// Where to look for help, after a warning or an error.
inline constexpr const char* kHelpHint = "qen-upgrade --help lists the options.";

// The command line as one text: the arguments joined by single spaces.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace qen

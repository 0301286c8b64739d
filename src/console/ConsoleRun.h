// What the parts of the terminal front end share while the wizard runs:
// the terminal, the clock whose waits read it, and the window being run.
#pragma once

#include <cctype>
#include <string>

#include "console/Console.h"
#include "console/ConsoleSurface.h"
#include "platform/PollClock.h"

namespace qen {
class UpgradeDialog;
}

namespace qen::console {

struct ConsoleRun {
  ConsoleRun(Console& terminal, PollClock& loop) : console(terminal), clock(loop) {}

  Console& console;
  PollClock& clock;
  UpgradeDialog* dialog = nullptr;  // while the window is up
  ConsoleSurface* surface = nullptr;
  // The run is ending (Ctrl-C at a question, the end of input): nothing
  // more is offered, and a question gets its safest answer.
  bool quitting = false;
  // Questions open now: they take the input's lines themselves.
  int questions = 0;

  // On a terminal a key acts when it is typed; a script's lines wait
  // until the wizard waits for one.
  bool Interactive() const { return console.InputIsTerminal(); }
};

// The words of a line as the commands and the questions compare them.
inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

inline bool IsCancelWord(const std::string& word) {
  return word == "x" || word == "exit" || word == "cancel" || word == "c" || word == "q" ||
         word == "quit";
}

}  // namespace qen::console

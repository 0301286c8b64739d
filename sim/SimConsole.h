// The command console of qen-unit-sim: one command a line on standard input
// (power, jumpers, the front-panel button, a state dump, saving, quitting),
// so a person or a test can do to the unit what a hand would do to a real
// receiver while a client talks to it over the line.
#pragma once

#include <string>

#include "sim/UnitModel.h"

namespace qen::sim {

class SimConsole {
 public:
  // statePath: where "save" and "quit" save the unit (empty: nowhere).
  SimConsole(UnitModel& unit, std::string statePath);

  // Takes characters from standard input and runs every complete line.
  void Feed(const std::string& text);
  // Runs one command line.
  void Run(const std::string& line);
  // What the commands printed since the last call.
  std::string TakeOutput();
  // "quit" was given: the program ends.
  bool QuitAsked() const { return quit_; }
  // Saves the state file, if there is one; says why on standard error when
  // it cannot.
  bool Save();

 private:
  void Print(const std::string& text) { output_ += text; }

  UnitModel& unit_;
  std::string statePath_;
  std::string input_;
  std::string output_;
  bool quit_ = false;
};

}  // namespace qen::sim

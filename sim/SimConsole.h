// The command console of qen-unit-sim: one command a line on standard input
// (power, jumpers, the front-panel button, a state dump, saving, quitting),
// so a person or a test can do to the unit what a hand would do to a real
// receiver while a client talks to it over the line.
//
// Every command's reply ends with a line holding only kReplyEnd, so whoever
// drives the console reads up to that line instead of guessing from a
// silence when the reply is over. "wait" replies only once the unit has got
// where it was asked to, which lets a client know, for example, that the
// unit heard its command before it changes the line's rate.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/UnitModel.h"

namespace qen::sim {

// The line that ends every reply. No reply line is ever just this.
inline constexpr char kReplyEnd[] = ".";

class SimConsole {
 public:
  // link: the unit's link, whose timers bound a "wait". statePath: where
  // "save" and "quit" save the unit (empty: nowhere).
  SimConsole(UnitModel& unit, UnitLink& link, std::string statePath);
  ~SimConsole();
  SimConsole(const SimConsole&) = delete;
  SimConsole& operator=(const SimConsole&) = delete;

  // Takes characters from standard input and runs every complete line, in
  // order; lines that come while a "wait" waits run once it has replied.
  void Feed(const std::string& text);
  // Ends a "wait" whose condition now holds. The program calls it whenever
  // the unit may have changed: after its timers and after input on the line.
  void Check();
  // What the commands printed since the last call.
  std::string TakeOutput();
  // "quit" was given: the program ends.
  bool QuitAsked() const { return quit_; }
  // Saves the state file, if there is one; says why on standard error when
  // it cannot.
  bool Save();
  // Whether the state was saved when "quit" was given.
  bool SavedOnQuit() const { return savedOnQuit_; }

 private:
  void RunQueued();
  void Run(const std::string& line);
  // "wait OWNER [MS]": replies when OWNER holds the line, or after MS.
  void StartWait(const std::string& what);
  void EndWait(bool reached);
  void Print(const std::string& text) { output_ += text; }
  void EndReply();

  UnitModel& unit_;
  UnitLink& link_;
  std::string statePath_;
  std::string input_;
  std::deque<std::string> queue_;  // complete lines not run yet
  std::string output_;
  bool quit_ = false;
  bool savedOnQuit_ = false;

  bool waiting_ = false;
  LineOwner waitFor_ = LineOwner::Nobody;
  uint64_t waitMs_ = 0;
  UnitLink::TimerId waitTimer_ = 0;
};

}  // namespace qen::sim

#include "sim/SimConsole.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "sim/SimOptions.h"

namespace qen::sim {

SimConsole::SimConsole(UnitModel& unit, std::string statePath)
    : unit_(unit), statePath_(std::move(statePath)) {}

void SimConsole::Feed(const std::string& text) {
  input_ += text;
  size_t nl;
  while (!quit_ && (nl = input_.find('\n')) != std::string::npos) {
    const std::string line = input_.substr(0, nl);
    input_.erase(0, nl + 1);
    Run(line);
  }
}

std::string SimConsole::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

bool SimConsole::Save() {
  if (statePath_.empty()) return true;
  std::string error;
  if (unit_.SaveState(statePath_, error)) return true;
  std::fprintf(stderr, "qen-unit-sim: %s\n", error.c_str());
  return false;
}

void SimConsole::Run(const std::string& lineText) {
  std::istringstream in(lineText);
  std::string word, arg1, arg2;
  in >> word >> arg1 >> arg2;
  if (word.empty()) return;
  if (word == "power" && arg1 == "off") {
    unit_.PowerOff();
  } else if (word == "power" && arg1 == "on") {
    unit_.PowerOn();
  } else if (word == "power" && arg1 == "cycle") {
    uint64_t ms = 0;
    if (!arg2.empty() && !ParseUnsigned(arg2, ms)) {
      Print("? power cycle takes milliseconds\n");
    } else {
      unit_.PowerCycle(static_cast<uint32_t>(std::min<uint64_t>(ms, 600000)));
    }
  } else if (word == "jumper" && (arg1 == "J1" || arg1 == "J2" || arg1 == "j1" || arg1 == "j2") &&
             (arg2 == "on" || arg2 == "off")) {
    unit_.SetJumper(arg1[1] == '1' ? Chip::Avr : Chip::Vfd, arg2 == "on");
  } else if (word == "button") {
    Print(unit_.PressButton() ? "unit out of standby\n" : "unit stays in standby\n");
  } else if (word == "dump") {
    Print(unit_.Dump());
  } else if (word == "save") {
    if (statePath_.empty()) {
      Print("? no --state file given\n");
    } else if (Save()) {
      Print("saved " + statePath_ + "\n");
    }
  } else if (word == "quit" || word == "exit") {
    quit_ = true;
  } else if (word == "help") {
    Print(SimConsoleHelp());
  } else {
    Print("? unknown command: " + lineText + " (try help)\n");
  }
}

}  // namespace qen::sim

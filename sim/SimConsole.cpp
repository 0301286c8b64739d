/*
 * A line console for the simulated unit. Feed gathers text into lines, and RunQueued passes them
 * one at a time to Run, which acts on the unit and ends each reply with the end line. A "wait"
 * holds the queue until the unit's line owner matches or a timer on the link runs out. Check and
 * the timer's callback both end the wait and restart the queue. Replies collect until TakeOutput,
 * and "quit" saves the state file and stops the queue for good.
 */
#include "sim/SimConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "sim/SimOptions.h"

namespace qen::sim {

namespace {

// Bounds of a "wait": long enough for any hand-over or erase the options
// allow by default, short enough that a forgotten one does not hang a test.
constexpr uint64_t kWaitDefaultMs = 10000;
// Any asked wait is cut to this: "wait nobody 900000" waits 600000 ms.
constexpr uint64_t kWaitMaxMs = 600000;

// Case-blind equality, so "avr firmware" matches the owner's name however it is written; the cast
// keeps tolower away from negative chars.
bool SameWords(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

SimConsole::SimConsole(UnitModel& unit, UnitLink& link, std::string statePath)
    : unit_(unit), link_(link), statePath_(std::move(statePath)) {}

// The pending timer's callback captures this, so it must not outlive the console.
SimConsole::~SimConsole() {
  if (waiting_) link_.Cancel(waitTimer_);
}

void SimConsole::Feed(const std::string& text) {
  input_ += text;
  size_t nl;
  // Text after the last '\n' stays in input_ until a later Feed completes its line.
  while ((nl = input_.find('\n')) != std::string::npos) {
    queue_.push_back(input_.substr(0, nl));
    input_.erase(0, nl + 1);
  }
  RunQueued();
}

void SimConsole::RunQueued() {
  // A wait stops the loop, so later lines run only after its reply. Once quit is set, lines still
  // queued are never run.
  while (!quit_ && !waiting_ && !queue_.empty()) {
    const std::string line = queue_.front();
    queue_.pop_front();
    Run(line);
  }
}

std::string SimConsole::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void SimConsole::EndReply() {
  Print(std::string(kReplyEnd) + "\n");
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
  HandOverStatus status{};
  EraseCut cut{};
  if (word.empty()) {
    // nothing to do; the end line alone tells that everything before is done
  } else if (word == "power" && arg1 == "off") {
    unit_.PowerOff();
  } else if (word == "power" && arg1 == "on") {
    unit_.PowerOn();
  } else if (word == "power" && arg1 == "cycle") {
    uint64_t ms = 0;
    if (!arg2.empty() && !ParseUnsigned(arg2, ms)) {
      Print("? power cycle takes milliseconds\n");
    } else {
      // No argument gives a cycle of 0 ms, and longer ones are cut to 600000.
      unit_.PowerCycle(static_cast<uint32_t>(std::min<uint64_t>(ms, 600000)));
    }
  } else if (word == "jumper" && ChipByJumper(arg1) && (arg2 == "on" || arg2 == "off")) {
    unit_.SetJumper(*ChipByJumper(arg1), arg2 == "on");
  } else if (word == "cable" && (arg1 == "out" || arg1 == "in") && arg2.empty()) {
    unit_.SetCableConnected(arg1 == "in");
  } else if (word == "firmware" && arg2.empty() && (arg1 == "strict" || arg1 == "lenient")) {
    FirmwareRule rule;
    if (ParseFirmwareRule(arg1, rule)) unit_.SetFirmwareRule(rule);
  } else if (word == "line" && arg1 == "holder" && ChipByOption(arg2)) {
    LineHolder holder;
    if (ParseLineHolder(arg2, holder)) unit_.SetLineHolder(holder);
  } else if (word == "handover" && arg1 == "status" && ParseHandOverStatus(arg2, status)) {
    unit_.SetHandOverStatus(status);
  } else if (word == "firmware" && arg2.empty() && (arg1 == "silent" || arg1 == "speaks")) {
    unit_.SetSilentFirmware(arg1 == "silent");
  } else if (word == "erase" && arg1 == "cut" && ParseEraseCut(arg2, cut)) {
    unit_.SetEraseCut(cut);
  } else if (word == "philips" && arg1 == "erase" && (arg2 == "clears" || arg2 == "keeps")) {
    unit_.SetPhilipsMarkClearsVector(arg2 == "clears");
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
  } else if (word == "wait") {
    // Passes the rest of the text, e.g. " AVR bootloader 5000", so the owner's name keeps its
    // spaces.
    StartWait(lineText.substr(lineText.find("wait") + 4));
    return;  // its reply ends when the wait does
  } else if (word == "quit" || word == "exit") {
    // Saved before the end line, so whoever reads it knows the file is there.
    savedOnQuit_ = Save();
    quit_ = true;
  } else if (word == "help") {
    Print(SimConsoleHelp());
  } else {
    Print("? unknown command: " + lineText + " (try help)\n");
  }
  EndReply();
}

void SimConsole::StartWait(const std::string& what) {
  std::istringstream in(what);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  uint64_t ms = kWaitDefaultMs;
  // A trailing number is the timeout: "AVR bootloader 5000" gives ms 5000 and the name "AVR
  // bootloader"; without one it is 10000.
  if (!words.empty() && ParseUnsigned(words.back(), ms)) words.pop_back();
  std::string name;
  for (const auto& w : words) name += (name.empty() ? "" : " ") + w;
  bool known = false;
  for (LineOwner o : {LineOwner::Nobody, LineOwner::AvrFirmware, LineOwner::VfdBootloader,
                      LineOwner::AvrBootloader}) {
    if (SameWords(name, LineOwnerName(o))) {
      waitFor_ = o;
      known = true;
    }
  }
  if (!known) {
    Print("? wait for nobody, AVR firmware, VFD bootloader or AVR bootloader [MS]\n");
    EndReply();
    return;
  }
  waiting_ = true;
  waitMs_ = std::min(ms, kWaitMaxMs);
  // Already reached: the reply comes at once and no timer is set.
  if (unit_.Owner() == waitFor_) {
    EndWait(true);
    return;
  }
  // The callback runs from the link's timers, so its reply goes out on the next Print, and queued
  // lines resume after it.
  waitTimer_ = link_.After(waitMs_ * 1000, [this] {
    waitTimer_ = 0;
    EndWait(false);
    RunQueued();
  });
}

void SimConsole::Check() {
  if (!waiting_ || unit_.Owner() != waitFor_) return;
  // The timer is cancelled first so a timeout cannot also end this wait and print a second reply.
  link_.Cancel(waitTimer_);
  EndWait(true);
  RunQueued();
}

void SimConsole::EndWait(bool reached) {
  waiting_ = false;
  if (reached) {
    Print(std::string("line owner ") + LineOwnerName(waitFor_) + "\n");
  } else {
    Print("? after " + std::to_string(waitMs_) + " ms the line owner is " +
          LineOwnerName(unit_.Owner()) + "\n");
  }
  EndReply();
}

}  // namespace qen::sim

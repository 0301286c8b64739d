// The terminal (or the pipes of a script) the terminal front end talks
// through: lines out, wrapped to the terminal's width, with one progress
// line redrawn in place on a terminal and no escape sequences anywhere
// else; lines in from standard input, read only when the clock's wait says
// it is readable, so reading never blocks the one thread; and Ctrl-C
// turned into an event of that same wait.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/PollClock.h"

namespace qen::console {

class Console {
 public:
  Console(int inFd, int outFd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Standard input, standard output on a terminal.
  bool InputIsTerminal() const { return inTerminal_; }
  bool OutputIsTerminal() const { return outTerminal_; }
  // Columns to wrap to: the terminal's width as it is now (it may have
  // been resized since the last line), 80 for anything else.
  int Width() const;

  // --- output ---
  void Line(const std::string& text);
  // Each paragraph of text ("\r\n" or "\n" separated) wrapped at word
  // boundaries, every line after the first of a paragraph indented alike.
  void Wrapped(const std::string& text, const std::string& indent = "");
  // A line that stands out (reverse video on a terminal).
  void Highlight(const std::string& text);
  // On a terminal: the one line redrawn in place. Elsewhere: a plain line.
  void Progress(const std::string& text);
  // Lines written so far (a progress redraw counts as none).
  long Written() const { return written_; }

  // --- input ---
  // Watches standard input and Ctrl-C on the clock; onEvent runs after
  // either has brought something.
  void Attach(PollClock& clock, std::function<void()> onEvent);
  void Detach();
  bool HasLine() const { return !lines_.empty(); }
  const std::string& PeekLine() const { return lines_.front(); }
  std::string TakeLine();
  // Standard input has ended (closed, or the terminal has gone) and every
  // line it brought has been taken.
  bool AtEnd() const { return ended_ && lines_.empty(); }
  // Ctrl-C presses not yet handled; TakeInterrupt handles one.
  bool TakeInterrupt();

 private:
  // The system's side (posix/PosixConsole.cpp, win/WinConsole.cpp):
  // reading what standard input holds, the interrupts' own event on the
  // clock, writing.
  void ReadInput();
  void DrainSignals();
  void WatchInterrupts(std::function<void()> onInterrupt);
  void UnwatchInterrupts();
  void Write(const std::string& bytes);

  // The same on every system (Console.cpp).
  void EndProgress();
  // Bytes read from standard input, taken apart into lines.
  void Received(const char* bytes, size_t count);
  // Standard input has ended.
  void InputEnded();

  int in_, out_;
  bool inTerminal_, outTerminal_;
  bool outputGone_ = false;  // the reader of our output has gone
  bool progressShown_ = false;
  long written_ = 0;
  std::string partial_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  int interrupts_ = 0;
  PollClock* clock_ = nullptr;
  std::function<void()> onEvent_;
};

}  // namespace qen::console

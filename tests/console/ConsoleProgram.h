// qen-upgrade --console as a child process, on a pseudo-terminal (as a
// technician over SSH sees it) or on pipes (as a service script drives
// it), in a folder of its own where it writes its log.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qen::test {

class ConsoleProgram {
 public:
  enum class Mode { Terminal, Script };

  ConsoleProgram() = default;
  ~ConsoleProgram();
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  // Where ctest's build puts the program; empty when not run under ctest.
  static std::string Program();

  // Started without a display (no DISPLAY, WAYLAND_DISPLAY or
  // QT_QPA_PLATFORM in its environment).
  bool noDisplay = false;
  // Started with its standard input closed (`<&-`, Script mode only).
  bool closedInput = false;
  // Its working directory removed once it is in it: a folder where
  // nothing can be written.
  bool removeDir = false;
  // Set in its environment only.
  std::vector<std::pair<std::string, std::string>> environment;

  // Starts it in dir with the arguments after its name.
  bool Start(Mode mode, const std::vector<std::string>& args, const std::string& dir);

  // Bytes to its standard input (a line needs its "\n"; "\x03" on the
  // terminal is Ctrl-C).
  void Send(const std::string& bytes);
  // Resizes its terminal (it gets SIGWINCH), as a user dragging the window.
  void Resize(int columns, int rows);
  // The end of its input: the pipe closed (script), Ctrl-D (terminal).
  void EndInput();
  // Stops reading its output, as a pager that has quit does.
  void CloseOutput();

  // Reads its output until text appears after where the last wait found
  // its text. limitMs only guards against a program that never gets
  // there; false then, or when the program has ended first.
  bool WaitFor(const std::string& text, int limitMs = 60'000);
  // Everything it has written so far.
  const std::string& Output() const { return output_; }
  // What it wrote since the last text found (for failure messages).
  std::string Recent() const;

  // Waits for it to end (reading its output meanwhile); its exit status,
  // 128 + the signal when a signal ended it, -1 when it had not ended by
  // the limit (it is killed then).
  int Wait(int limitMs = 60'000);

 private:
  bool Read(int timeoutMs);
  // In the child, before the program starts.
  void Prepare(const std::string& dir) const;

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int in_ = -1;   // its standard input
  int out_ = -1;  // its standard output (the terminal's master on a terminal)
  bool terminal_ = false;
  std::string output_;
  size_t mark_ = 0;
  int status_ = -1;
};

}  // namespace qen::test

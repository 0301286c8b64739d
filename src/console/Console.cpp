// What the console does alike on every system: wrapping, the progress
// line, taking standard input apart into lines, and the interrupt count.
// The system's own side (descriptors or handles, signals or control
// events, the width) is in posix/PosixConsole.cpp and win/WinConsole.cpp.
#include "console/Console.h"

namespace qen::console {
namespace {

std::string Without(const std::string& text, char c) {
  std::string out;
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
}

}  // namespace

void Console::EndProgress() {
  if (!progressShown_) return;
  progressShown_ = false;
  Write("\r\x1b[K");
}

void Console::Line(const std::string& text) {
  EndProgress();
  Write(text + "\n");
  ++written_;
}

void Console::Wrapped(const std::string& text, const std::string& indent) {
  const size_t width = static_cast<size_t>(Width() - 1);
  const std::string plain = Without(text, '\r');
  size_t start = 0;
  for (;;) {
    const size_t end = plain.find('\n', start);
    std::string paragraph = plain.substr(start, end == std::string::npos ? end : end - start);
    std::string line;
    size_t i = 0;
    bool first = true;
    do {
      // One output line: as many whole words as fit, a word longer than
      // the width cut where it must be.
      const std::string lead = first ? std::string() : indent;
      const size_t room = width > lead.size() + 10 ? width - lead.size() : width;
      if (paragraph.size() - i <= room) {
        line = paragraph.substr(i);
        i = paragraph.size();
      } else {
        size_t cut = paragraph.rfind(' ', i + room);
        if (cut == std::string::npos || cut <= i) cut = i + room;
        line = paragraph.substr(i, cut - i);
        i = cut;
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
      }
      Line(lead + line);
      first = false;
    } while (i < paragraph.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void Console::Highlight(const std::string& text) {
  if (outTerminal_) {
    EndProgress();
    Write("\x1b[1;7m" + text + "\x1b[0m\n");
    ++written_;
  } else {
    Line("*** " + text + " ***");
  }
}

void Console::Progress(const std::string& text) {
  if (!outTerminal_) {
    Line(text);
    return;
  }
  // Cut to the width, so the line never wraps and \r returns to its start.
  const size_t width = static_cast<size_t>(Width() - 1);
  Write("\r" + text.substr(0, width) + "\x1b[K");
  progressShown_ = true;
}

void Console::Attach(PollClock& clock, std::function<void()> onEvent) {
  Detach();
  clock_ = &clock;
  onEvent_ = std::move(onEvent);
  if (!ended_) {
    clock.Watch(in_, [this] {
      ReadInput();
      if (onEvent_) onEvent_();
    });
  }
  WatchInterrupts([this] {
    DrainSignals();
    if (onEvent_) onEvent_();
  });
}

void Console::Detach() {
  if (!clock_) return;
  clock_->Unwatch(in_);
  UnwatchInterrupts();
  clock_ = nullptr;
}

void Console::Received(const char* bytes, size_t count) {
  partial_.append(bytes, count);
  for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
    lines_.push_back(Without(partial_.substr(0, nl), '\r'));
    partial_.erase(0, nl + 1);
  }
}

void Console::InputEnded() {
  // No more lines. What came without a final newline still counts as one.
  ended_ = true;
  if (!partial_.empty()) lines_.push_back(partial_);
  partial_.clear();
  if (clock_) clock_->Unwatch(in_);
}

std::string Console::TakeLine() {
  std::string line = lines_.front();
  lines_.pop_front();
  return line;
}

bool Console::TakeInterrupt() {
  if (interrupts_ == 0) return false;
  --interrupts_;
  return true;
}

}  // namespace qen::console

/*
 * Keeps each addressable control's state in a map keyed by identifier, filled from a window
 * template or a bare identifier list. Setters on an absent identifier do nothing and getters
 * answer a default; after construction only At adds a control. Line counts and scrolling share
 * CountLines, so a wrapping edit is laid out one way for both. Each modal question is recorded,
 * then answered by a handler, else the script's front, else a default counted as unscripted.
 */
#include "platform/MemorySurface.h"

#include <algorithm>

namespace qen {
namespace {

// Lines of text as a multi-line edit shows them: only CR LF ends a line (a
// lone LF is no line break there); with word wrap, long lines break at the
// last blank that fits.
int CountLines(const std::string& text, int wrapColumns) {
  // Each CR LF ends a line and the text after the last is one more, so empty text counts one line.
  int lines = 0;
  size_t pos = 0;
  for (;;) {
    const size_t end = text.find("\r\n", pos);
    const std::string line =
        text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    int count = 1;
    if (wrapColumns > 0) {
      size_t start = 0;
      while (line.size() - start > static_cast<size_t>(wrapColumns)) {
        // A blank just past the width still counts. Width 10, "aaaa bbbb cccc": the blank at 9 is
        // the cut, the next piece starts at 10 with 4 characters, so two lines.
        size_t cut = line.rfind(' ', start + wrapColumns);
        // No blank after start: the line breaks hard at the width and the next piece starts right
        // there.
        if (cut == std::string::npos || cut <= start) cut = start + wrapColumns;
        // The loop test keeps cut inside the line, and a blank at the cut is dropped rather than
        // starting the next piece.
        start = cut + (line[cut] == ' ' ? 1 : 0);
        ++count;
      }
    }
    lines += count;
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  return lines;
}

}  // namespace

MemorySurface::MemorySurface(const DialogTemplate& window) : caption_(window.boxCaption) {
  for (const ControlTemplate& t : window.controls) {
    if (t.id == -1) continue;  // a label that nothing addresses
    Control c;
    c.text = t.caption;
    c.shown = t.shown;
    // Combo boxes keep their lists sorted; a wrapping edit breaks its lines
    // at its width in average characters (four dialog units each).
    c.sorted = t.kind == ControlKind::DropDownList || t.kind == ControlKind::DropDownCombo;
    if (t.kind == ControlKind::MultiEditWrap) c.wrapColumns = t.width / 4;
    for (const char* item : t.items) c.items.push_back(item);
    controls_[t.id] = c;
  }
}

MemorySurface::MemorySurface(const std::vector<int>& ids) {
  for (int id : ids) controls_[id] = Control{};
}

MemorySurface::Control& MemorySurface::At(int id) {
  // operator[] adds a default control for an unknown identifier, so tests can reach one the
  // surface was not built with.
  return controls_[id];
}

void MemorySurface::Show(int id, bool show) {
  if (auto it = controls_.find(id); it != controls_.end()) it->second.shown = show;
}
bool MemorySurface::IsShown(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.shown;
}
void MemorySurface::Enable(int id, bool enable) {
  if (auto it = controls_.find(id); it != controls_.end()) it->second.enabled = enable;
}
bool MemorySurface::IsEnabled(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.enabled;
}
void MemorySurface::SetText(int id, const std::string& text) {
  if (auto it = controls_.find(id); it != controls_.end()) {
    it->second.text = text;
    it->second.firstLine = 0;  // like an edit control, new text shows from the top
    it->second.allSelected = false;
  }
}
std::string MemorySurface::Text(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? std::string() : it->second.text;
}
void MemorySurface::SetProgress(int id, int position) {
  if (auto it = controls_.find(id); it != controls_.end()) {
    it->second.progress = std::clamp(position, 0, 100);
    // The history keeps the value as asked, before clamping, so a test sees out-of-range calls.
    progressHistory_[id].push_back(position);
  }
}
int MemorySurface::Progress(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? 0 : it->second.progress;
}
int MemorySurface::LineCount(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? 0 : CountLines(it->second.text, it->second.wrapColumns);
}
void MemorySurface::ScrollToLine(int id, int firstLine) {
  if (auto it = controls_.find(id); it != controls_.end()) {
    const int last = std::max(0, CountLines(it->second.text, it->second.wrapColumns) - 1);
    it->second.firstLine = std::clamp(firstLine, 0, last);
  }
}
int MemorySurface::FirstVisibleLine(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? 0 : it->second.firstLine;
}
void MemorySurface::ClearItems(int id) {
  if (auto it = controls_.find(id); it != controls_.end()) {
    it->second.items.clear();
    it->second.selected = -1;
  }
}
void MemorySurface::AddItem(int id, const std::string& item) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  auto& items = it->second.items;
  if (it->second.sorted) {
    // upper_bound puts an item after any equal ones already there, so duplicates keep the order
    // they were added in.
    items.insert(std::upper_bound(items.begin(), items.end(), item), item);
  } else {
    items.push_back(item);
  }
}
std::vector<std::string> MemorySurface::Items(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? std::vector<std::string>{} : it->second.items;
}
void MemorySurface::SelectItem(int id, int index) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  auto& c = it->second;
  // A selection also copies the item into the control's text, as a combo box shows it; an index
  // out of range clears the selection but leaves the text.
  if (index >= 0 && index < static_cast<int>(c.items.size())) {
    c.selected = index;
    c.text = c.items[index];
  } else {
    c.selected = -1;
  }
}
int MemorySurface::SelectedItem(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? -1 : it->second.selected;
}
void MemorySurface::SetChecked(int id, bool checked) {
  if (auto it = controls_.find(id); it != controls_.end()) it->second.checked = checked;
}
bool MemorySurface::IsChecked(int id) const {
  auto it = controls_.find(id);
  return it != controls_.end() && it->second.checked;
}

void MemorySurface::FocusAndSelectAll(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) return;
  focused_ = id;
  it->second.allSelected = true;
}

MbResult MemorySurface::MessageBox(const MessageBoxRequest& request) {
  messageBoxes.push_back(request);
  // Only the recorded copy gets the default caption; the handler sees the request as given.
  if (messageBoxes.back().caption.empty()) messageBoxes.back().caption = caption_;
  // A handler takes precedence over scripted answers and leaves the script untouched.
  if (onMessageBox) return onMessageBox(request);
  if (!messageAnswers.empty()) {
    MbResult r = messageAnswers.front();
    messageAnswers.pop_front();
    return r;
  }
  ++unscripted;
  return request.defaultButton;
}

RecoveryAnswer MemorySurface::AskRecoveryChoice(bool recoveryMode1) {
  recoveryQuestions.push_back(recoveryMode1);
  if (onRecoveryChoice) return onRecoveryChoice(recoveryMode1);
  if (!recoveryAnswers.empty()) {
    RecoveryAnswer r = recoveryAnswers.front();
    recoveryAnswers.pop_front();
    return r;
  }
  ++unscripted;
  return RecoveryAnswer{};
}

// Arguments are ignored; unlike the other questions, there is no handler and no record of the
// call.
std::optional<std::string> MemorySurface::AskOpenFile(const std::string&, const std::string&) {
  if (!fileAnswers.empty()) {
    auto r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
  }
  ++unscripted;
  return std::nullopt;
}

}  // namespace qen

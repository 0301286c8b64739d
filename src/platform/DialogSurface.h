// The dialog-surface seam: the wizard window's controls addressed by their
// template identifiers, plus the modal questions the program asks. The flow
// code never touches a widget; the front ends, side by side above the wizard
// (the Qt window in src/ui, the terminal in src/console, the native Windows
// window in src/win32), and the in-memory surface of the tests all realise
// this interface. The seam lives down here so that the wizard needs none of
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qen {

enum class MbButtons { Ok, YesNo };
enum class MbIcon { None, Information, Warning, Stop };
enum class MbResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
  std::string text;
  MbButtons buttons = MbButtons::Ok;
  MbIcon icon = MbIcon::None;
  MbResult defaultButton = MbResult::Ok;
  // Empty: the caption of the window that asks (a window's message boxes
  // carry its name).
  std::string caption;
};

// Answer of the recovery question: OK or Cancel, and after OK the radio
// button chosen (0 for the first, 1 for the second).
struct RecoveryAnswer {
  MbResult result = MbResult::Cancel;
  int choice = -1;
};

class DialogSurface {
 public:
  virtual ~DialogSurface() = default;

  // Whether the window has a control with this identifier.
  virtual bool HasControl(int id) const = 0;

  virtual void Show(int id, bool show) = 0;
  virtual bool IsShown(int id) const = 0;
  virtual void Enable(int id, bool enable) = 0;
  virtual bool IsEnabled(int id) const = 0;

  // Caption of a button or static text; contents of an edit or combo box.
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string Text(int id) const = 0;

  // Progress bars, range 0 to 100.
  virtual void SetProgress(int id, int position) = 0;
  virtual int Progress(int id) const = 0;

  // Multi-line edits: the number of lines as the control lays them out
  // (word-wrapped where the control wraps), and the first visible line.
  virtual int LineCount(int id) const = 0;
  virtual void ScrollToLine(int id, int firstLine) = 0;
  virtual int FirstVisibleLine(int id) const = 0;

  // Combo boxes. Sorted combo boxes keep their items in alphabetical order.
  virtual void ClearItems(int id) = 0;
  virtual void AddItem(int id, const std::string& item) = 0;
  virtual std::vector<std::string> Items(int id) const = 0;
  virtual void SelectItem(int id, int index) = 0;
  virtual int SelectedItem(int id) const = 0;

  // Check boxes.
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Edit boxes: gives the box the keyboard focus with all its text
  // selected and the caret scrolled into view, so what is typed next
  // replaces it. A front end without a keyboard focus has nothing to do.
  virtual void FocusAndSelectAll(int /*id*/) {}

  // Modal questions. Each returns when the user has answered.
  virtual MbResult MessageBox(const MessageBoxRequest& request) = 0;
  virtual RecoveryAnswer AskRecoveryChoice(bool recoveryMode1) = 0;
  virtual std::optional<std::string> AskOpenFile(const std::string& initialName,
                                                 const std::string& filter) = 0;
};

}  // namespace qen

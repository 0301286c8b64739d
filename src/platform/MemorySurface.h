// An in-memory dialog surface for tests and for runs without a window.
// Controls keep their state in a table; message boxes and the other modal
// questions answer from a script (or from a handler), never by blocking, and
// every question asked is recorded.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "platform/DialogSurface.h"
#include "platform/DialogTemplate.h"

namespace qen {

class MemorySurface : public DialogSurface {
 public:
  struct Control {
    bool shown = true;
    bool enabled = true;
    bool checked = false;
    std::string text;
    int progress = 0;
    int firstLine = 0;
    bool sorted = false;
    int wrapColumns = 0;  // 0: no word wrap
    std::vector<std::string> items;
    int selected = -1;
    bool allSelected = false;  // an edit's text, by FocusAndSelectAll
  };

  // A surface with every control of a window, in the state its template
  // gives them.
  explicit MemorySurface(const DialogTemplate& window);
  // A surface with only the given controls (to test a window without one).
  explicit MemorySurface(const std::vector<int>& ids);

  bool HasControl(int id) const override { return controls_.count(id) != 0; }
  void Show(int id, bool show) override;
  bool IsShown(int id) const override;
  void Enable(int id, bool enable) override;
  bool IsEnabled(int id) const override;
  void SetText(int id, const std::string& text) override;
  std::string Text(int id) const override;
  void SetProgress(int id, int position) override;
  int Progress(int id) const override;
  int LineCount(int id) const override;
  void ScrollToLine(int id, int firstLine) override;
  int FirstVisibleLine(int id) const override;
  void ClearItems(int id) override;
  void AddItem(int id, const std::string& item) override;
  std::vector<std::string> Items(int id) const override;
  void SelectItem(int id, int index) override;
  int SelectedItem(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void FocusAndSelectAll(int id) override;
  MbResult MessageBox(const MessageBoxRequest& request) override;
  RecoveryAnswer AskRecoveryChoice(bool recoveryMode1) override;
  std::optional<std::string> AskOpenFile(const std::string& initialName,
                                         const std::string& filter) override;

  // --- for tests ---
  Control& At(int id);
  // The control with the keyboard focus (-1: none given yet).
  int Focused() const { return focused_; }
  // Every value a progress bar was set to, in order.
  const std::vector<int>& ProgressHistory(int id) { return progressHistory_[id]; }
  // Scripted answers, used in order. Without one, a message box answers its
  // default button and the question counts as unscripted.
  std::deque<MbResult> messageAnswers;
  std::deque<RecoveryAnswer> recoveryAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  // Optional handler that answers instead of the script (it may act on the
  // surface, e.g. press another button).
  std::function<MbResult(const MessageBoxRequest&)> onMessageBox;
  std::function<RecoveryAnswer(bool recoveryMode1)> onRecoveryChoice;
  std::vector<MessageBoxRequest> messageBoxes;  // every box shown
  std::vector<bool> recoveryQuestions;          // mode-1 flag of each question
  int unscripted = 0;

 private:
  std::string caption_;  // of message boxes that name none
  int focused_ = -1;
  std::map<int, Control> controls_;
  std::map<int, std::vector<int>> progressHistory_;
};

}  // namespace qen

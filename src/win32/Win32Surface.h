// The dialog-surface seam on a Win32 dialog built from a window template:
// each control is the dialog's child window with the template's id. Message
// boxes, the recovery question and the file-open dialog are Windows' own,
// owned by the window.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/DialogSurface.h"
#include "platform/DialogTemplate.h"

namespace qen::win32 {

class Win32Surface : public DialogSurface {
 public:
  explicit Win32Surface(const DialogTemplate& t);

  // The dialog made from the template. Null: no window (the message boxes
  // before the wizard's window is up and after it has gone).
  void Attach(void* hwnd) { hwnd_ = hwnd; }
  // Fills the combo boxes with the lists the template holds (once, after
  // the window is made).
  void FillTemplateLists();
  void* Window() const { return hwnd_; }
  // The caption of message boxes that name none.
  void SetCaption(const std::string& caption) { caption_ = caption; }

  bool HasControl(int id) const override;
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

  // Answers message boxes instead of Windows when set (tests, which never
  // block on a modal window).
  std::function<MbResult(const MessageBoxRequest&)> onMessageBox;

 private:
  void* Control(int id) const;
  ControlKind KindOf(int id) const;

  const DialogTemplate& template_;
  std::map<int, ControlKind> kinds_;
  void* hwnd_ = nullptr;
  std::string caption_;
};

// "Hex Files (*.hex)|*.hex" as the open dialog's filter: pairs separated by
// NULs, ending in two.
std::wstring OpenDialogFilter(const std::string& filter);

}  // namespace qen::win32

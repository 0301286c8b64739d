// The dialog-surface seam on Qt widgets: each control of a window is
// registered under its template id, and the flow reaches it only through
// that id. Message boxes, the recovery question and the file-open dialog
// are Qt's, unless a hook answers them instead (the tests' scripts, which
// never block).
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/DialogSurface.h"
#include "platform/DialogTemplate.h"

namespace qen::ui {

class QtSurface : public DialogSurface {
 public:
  // window: the parent of the modal questions (may be null).
  explicit QtSurface(QWidget* window = nullptr) : window_(window) {}

  void Register(int id, QWidget* widget, ControlKind kind, const std::string& caption);
  QWidget* Widget(int id) const;
  QWidget* Window() const { return window_; }
  // The caption of message boxes that name none: the window's own.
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

  // Answer instead of the real modal windows when set.
  std::function<MbResult(const MessageBoxRequest&)> onMessageBox;
  std::function<RecoveryAnswer(bool)> onRecoveryChoice;
  std::function<std::optional<std::string>(const std::string&, const std::string&)> onOpenFile;

 private:
  struct Entry {
    QPointer<QWidget> widget;
    ControlKind kind;
    std::string text;  // as set: the widgets show a converted form
  };
  const Entry* Find(int id) const;
  Entry* Find(int id);

  QWidget* window_;
  std::string caption_;
  std::map<int, Entry> controls_;
};

// The message box for a request, not yet shown (captioned windowCaption
// unless the request names its own), and its answer as the request's
// buttons name it.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request, QWidget* parent,
                                            const std::string& windowCaption);
MbResult MessageBoxAnswer(const MessageBoxRequest& request, int button);

// A file-open filter in the bar-separated form ("HEX Files (*.hex)|*.hex|
// All Files (*.*)|*.*||") as Qt's ("HEX Files (*.hex);;All Files (*)"); a
// filter without bars is Qt's already.
QString QtFileFilter(const std::string& filter);

// How the texts show: an edit control breaks lines only at CR LF (a bare
// CR or LF shows nothing); static texts and message boxes also break at a
// bare LF.
QString EditDisplayText(const std::string& text);
QString StaticDisplayText(const std::string& text);

}  // namespace qen::ui

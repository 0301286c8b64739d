// What the wizard's flows show and ask, in their own terms: a page by text
// id or as text, a line for the log and the status pane, the overall
// progress, the state of "Next >" and Exit/Cancel around long work, the
// port and model the user chose, and the questions. The flows never touch a
// control by id; this is the one place that knows which controls mean what.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/DialogSurface.h"
#include "services/StatusLog.h"

namespace qen {

class WizardView {
 public:
  // Told what the view did to the instruction box, as it did it: for a
  // front end that reports what changed instead of showing the box (the
  // terminal prints a new page whole and an appended text alone).
  class Listener {
   public:
    virtual ~Listener() = default;
    // The box's text was replaced (empty: the box was cleared).
    virtual void PageSet(const std::string& text) = 0;
    // text was added at the end of what the box holds.
    virtual void TextAppended(const std::string& text) = 0;
    virtual void InstructionsShown(bool shown) = 0;
  };

  WizardView(DialogSurface& surface, StatusLog& status) : surface_(surface), status_(status) {}
  WizardView(const WizardView&) = delete;
  WizardView& operator=(const WizardView&) = delete;

  // --- the instruction box ---
  // A page from the string table replaces the text; an append adds to it
  // and brings its end into view.
  void SetInstruction(int id);
  void AppendInstruction(int id);
  void SetInstructionText(const std::string& text);
  void AppendInstructionText(const std::string& text);
  void ShowInstructions(bool show);

  // --- reporting ---
  void LogMessage(const std::string& text) { status_.LogMessage(text); }
  void ShowStatus(const std::string& text) { status_.ShowStatus(text); }
  void ClearStatus() { status_.ClearStatus(); }
  StatusLog& Status() { return status_; }

  // --- progress and buttons ---
  void SetOverall(int position);
  void ShowOverall();
  // Long work starts: no prompt, "Next >" disabled, "Cancel" enabled.
  void BeginBusy();
  // It ends: the blinking power-cycle prompt and "Next >" as asked.
  void EndBusy(bool showPowerPrompt, bool enableNext);
  void ShowPowerPrompt(bool show);
  void EnableNext(bool enable);
  void EnableCancel(bool enable);
  // "Next >" or "Re-start"; "Exit" or "Cancel".
  void SetNextCaption(const char* caption);
  void SetCancelCaption(const char* caption);

  // --- the port and model chosen by hand ---
  void ShowSelectionControls(bool show);
  void ShowAdvancedControls(bool show);
  // The start page hides the port box and its label, which god mode shows.
  void HidePortChoice();
  // The ports to search, made afresh (the --port names, or the machine's
  // ports as they are now), which the port box then lists.
  std::vector<std::string> RefreshPortList(const std::vector<std::string>& portNames);
  // The device of the port chosen in the box: an entry of the list stands
  // for its device whatever its label says; a name typed in is taken as
  // typed.
  std::string ChosenPort() const;
  std::string ChosenModel() const;
  // No model preselected: the box shows nothing until the user picks one.
  void ClearModelChoice();

  // --- questions ---
  MbResult MessageBox(const MessageBoxRequest& request) { return surface_.MessageBox(request); }
  // A stop-icon box with only OK.
  void Alert(const std::string& text);
  RecoveryAnswer AskRecoveryChoice(bool recoveryMode1) {
    return surface_.AskRecoveryChoice(recoveryMode1);
  }

  // --- the window's life, which the dialog owns ---
  std::function<void(int result)> onClose;
  std::function<bool()> isClosed;
  void CloseWindow(int result) {
    if (onClose) onClose(result);
  }
  bool WindowClosed() const { return isClosed && isClosed(); }

  // The advanced panel's own controls (its check boxes, file boxes and
  // buttons) are its business.
  DialogSurface& Surface() { return surface_; }

  // One listener at a time; null for none.
  void SetListener(Listener* listener) { listener_ = listener; }

 private:
  void OkBox(const std::string& text, MbIcon icon);

  DialogSurface& surface_;
  StatusLog& status_;
  Listener* listener_ = nullptr;
  // The port box's entries: what people read, and the device each stands for.
  struct PortEntry {
    std::string label;
    std::string device;
  };
  std::vector<PortEntry> ports_;
};

}  // namespace qen

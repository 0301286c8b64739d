/*
 * Sends each logged line to the upgrade log and every line to the status pane. The pane's whole
 * text is rebuilt from the heading and the accumulated status text on each change, then scrolled
 * so its last three lines show.
 */
#include "services/StatusLog.h"

namespace qen {

void StatusLog::LogMessage(const std::string& text) {
  if (loggingEnabled_) {
    std::string error;
    if (!log_->WriteLine(text, &error)) {
      // Reported and then ignored: logging stays on and the next line is
      // tried again.
      MessageBoxRequest box;
      box.text = error;
      box.buttons = MbButtons::Ok;
      box.icon = MbIcon::Warning;
      surface_.MessageBox(box);
    }
  }
  // A failed log write still lets the line reach the pane.
  ShowStatus(text);
}

void StatusLog::ShowStatus(const std::string& text) {
  // Without the pane control, the text is dropped rather than kept for later.
  if (!surface_.HasControl(pane_)) return;
  if (!statusText_.empty()) statusText_ += "\r\n";
  statusText_ += text;
  ShowPane();
}

void StatusLog::SetHeading(const std::string& heading) {
  heading_ = heading;
  if (surface_.HasControl(pane_)) ShowPane();
}

void StatusLog::ShowPane() {
  surface_.SetText(pane_, heading_.empty()      ? statusText_
                          : statusText_.empty() ? heading_
                                                : heading_ + "\r\n" + statusText_);
  const int n = surface_.LineCount(pane_);
  if (n - 3 > 0) surface_.ScrollToLine(pane_, n - 3);
}

}  // namespace qen

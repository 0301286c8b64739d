/*
 * Keeps a window's controls through MemorySurface and tells the host about a change only when the
 * stored value differs; selections are reported every time. Message boxes, recovery questions and
 * file questions go to the host for their answer, and the first two are also recorded in order.
 */
#include "console/ConsoleSurface.h"

namespace qen::console {

void ConsoleSurface::Show(int id, bool show) {
  // This is read before the base call, because afterwards it would equal show. An unknown id gives
  // false here and no notification below.
  const bool was = HasControl(id) && IsShown(id);
  MemorySurface::Show(id, show);
  if (HasControl(id) && was != show) host_.Changed(id);
}

void ConsoleSurface::Enable(int id, bool enable) {
  const bool was = HasControl(id) && IsEnabled(id);
  MemorySurface::Enable(id, enable);
  if (HasControl(id) && was != enable) host_.Changed(id);
}

void ConsoleSurface::SetText(int id, const std::string& text) {
  const bool same = HasControl(id) && Text(id) == text;
  MemorySurface::SetText(id, text);
  if (HasControl(id) && !same) host_.Changed(id);
}

void ConsoleSurface::SetProgress(int id, int position) {
  const bool same = HasControl(id) && Progress(id) == position;
  MemorySurface::SetProgress(id, position);
  if (HasControl(id) && !same) host_.Changed(id);
}

void ConsoleSurface::SelectItem(int id, int index) {
  // Nothing is compared here, so a selection on an existing control is reported even when it is
  // the index already selected.
  MemorySurface::SelectItem(id, index);
  if (HasControl(id)) host_.Changed(id);
}

MbResult ConsoleSurface::MessageBox(const MessageBoxRequest& request) {
  MessageBoxRequest captioned = request;
  // An empty caption takes the window's boxCaption, or the caption given to the message-box-only
  // constructor.
  if (captioned.caption.empty()) captioned.caption = caption_;
  messageBoxes.push_back(captioned);
  return host_.AskBox(captioned);
}

RecoveryAnswer ConsoleSurface::AskRecoveryChoice(bool recoveryMode1) {
  recoveryQuestions.push_back(recoveryMode1);
  return host_.AskRecovery(recoveryMode1);
}

std::optional<std::string> ConsoleSurface::AskOpenFile(const std::string& initialName,
                                                       const std::string& filter) {
  return host_.AskFile(initialName, filter);
}

}  // namespace qen::console

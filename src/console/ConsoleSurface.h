// A window's controls in memory, built from its template like every other
// surface, that tells the terminal front end what changed (so it can print
// it) and hands it the modal questions to ask on the terminal.
#pragma once

#include "platform/MemorySurface.h"

namespace qen::console {

class SurfaceHost {
 public:
  virtual ~SurfaceHost() = default;
  // A control's text, visibility, enabled state or progress changed.
  virtual void Changed(int id) = 0;
  virtual MbResult AskBox(const MessageBoxRequest& request) = 0;
  virtual RecoveryAnswer AskRecovery(bool recoveryMode1) = 0;
  virtual std::optional<std::string> AskFile(const std::string& initialName,
                                             const std::string& filter) = 0;
};

class ConsoleSurface : public MemorySurface {
 public:
  ConsoleSurface(const DialogTemplate& window, SurfaceHost& host)
      : MemorySurface(window), host_(host), caption_(window.boxCaption) {}
  // Only message boxes (before the window exists).
  ConsoleSurface(const char* caption, SurfaceHost& host)
      : MemorySurface(std::vector<int>{}), host_(host), caption_(caption) {}

  void Show(int id, bool show) override;
  void Enable(int id, bool enable) override;
  void SetText(int id, const std::string& text) override;
  void SetProgress(int id, int position) override;
  void SelectItem(int id, int index) override;

  MbResult MessageBox(const MessageBoxRequest& request) override;
  RecoveryAnswer AskRecoveryChoice(bool recoveryMode1) override;
  std::optional<std::string> AskOpenFile(const std::string& initialName,
                                         const std::string& filter) override;

 private:
  SurfaceHost& host_;
  std::string caption_;
};

}  // namespace qen::console

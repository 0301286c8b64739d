// The simulated receiver's front panel: the unit as its owner sees it, so a
// person can follow the wizard's instructions with the mouse. The rear power
// switch, the standby light, the front-panel button, the top cover over J2
// and the face covering over J1, the faults (pull the cable, lose power) and
// a readout of what each chip holds, whether it runs a whole program of its
// own kind (what the strict firmware needs to answer) and the unit's options. Every control runs
// one of the simulator's console commands on the panel's own console, so the panel, the command
// pipe and the tests all drive the same model the same way; the readout is read from the model.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "sim/PanelReadout.h"
#include "sim/SimConsole.h"
#include "sim/UnitModel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qen::sim {

class PanelWindow : public QWidget {
 public:
  // console: the panel's console on the unit; unit: what the readout shows;
  // afterCommand: called after each command, so the loop serves at once
  // what the command started.
  PanelWindow(SimConsole& console, const UnitModel& unit, std::function<void()> afterCommand);

  // Runs one console command as a control does, and shows it with its reply.
  void Run(const std::string& line);
  // Shows the unit as it is now.
  void Refresh();

 protected:
  // Closing the window takes the unit away: "quit", which saves the state
  // file as the console's quit does.
  void closeEvent(class QCloseEvent* event) override;

 private:
  QPushButton* Toggle(const char* name);
  void ShowChip(int index, const ChipReadout& chip);

  SimConsole& console_;
  const UnitModel& unit_;
  std::function<void()> afterCommand_;
  bool topCoverOff_ = false;
  bool faceCoveringOff_ = false;
  bool quitting_ = false;

  QLabel* display_;
  QWidget* standbyLight_;
  QPushButton* button_;
  QPushButton* powerSwitch_;
  QLabel* cable_;
  QPushButton* topCover_;
  QPushButton* faceCovering_;
  QPushButton* jumperJ2_;
  QPushButton* jumperJ1_;
  // Indexed by Chip.
  QLabel* chipKind_[kUnitChipCount];
  QLabel* chipHolds_[kUnitChipCount];
  QLabel* chipRuns_[kUnitChipCount];
  QLabel* chipStatus_[kUnitChipCount];
  QLabel* chipOwn_[kUnitChipCount];
  QLabel* lineOwner_;
  QLabel* firmwareAnswers_;
  QPushButton* firmwareRule_;
  QPushButton* lineHolder_;
  QLabel* atmelErase_;
  QLabel* faults_;
  QLabel* records_;
  QPushButton* pullCable_;
  QPushButton* losePower_;
  QPlainTextEdit* log_;
};

}  // namespace qen::sim

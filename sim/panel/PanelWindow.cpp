/*
 * Builds the simulated receiver's front-panel window and keeps it in step with the unit model.
 * Each control that changes the unit feeds a console command line through Run. Run logs the
 * command and its reply, calls the afterCommand callback, then redraws. The two cover toggles only
 * flip flags kept in the window. Refresh reads one UnitReadout from the unit and rewrites every
 * label and button from it, so the widgets hold no unit state besides those two cover flags. The
 * window reads the unit only through its const reference and changes it only through the console.
 */
#include "sim/panel/PanelWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qen::sim {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Pads the byte to two upper-case hex digits, e.g. 10 gives "a" from QString::number, "0a" after
// rightJustified and "0x0A" in the end.
QString Hex2(uint8_t v) {
  return QStringLiteral("0x") +
         QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// Sets the object name and returns the same label, so a label can be created, named and stored in
// one expression.
QLabel* Named(QLabel* label, const std::string& name) {
  label->setObjectName(QString::fromStdString(name));
  return label;
}

// Uses the chip enum's integer value as the index into r.chips, the same index that selects the
// chip's labels in the chipKind_ and related arrays.
const ChipReadout& Of(const UnitReadout& r, Chip chip) {
  return r.chips[static_cast<int>(chip)];
}

}  // namespace

// Widgets are created with new and handed to layouts, which give them the window as parent, so Qt
// deletes them with the window. The closing Refresh fills in every text before the window is first
// shown.
PanelWindow::PanelWindow(SimConsole& console, const UnitModel& unit,
                         std::function<void()> afterCommand)
    : console_(console), unit_(unit), afterCommand_(std::move(afterCommand)) {
  setWindowTitle(QStringLiteral("QEN %1: simulated receiver").arg(Q(unit.Options().model)));
  auto* layout = new QVBoxLayout(this);

  // The front of the unit: the display, the standby light and the button.
  auto* front = new QFrame;
  front->setObjectName("front");
  front->setStyleSheet(
      "#front { background: #26282b; border-radius: 6px; }"
      "#front QLabel { color: #c8c8c8; }");
  auto* frontRow = new QHBoxLayout(front);
  auto* brand = new QLabel(QStringLiteral("QEN  %1").arg(Q(unit.Options().model)));
  brand->setStyleSheet("font-weight: bold; letter-spacing: 2px;");
  frontRow->addWidget(brand);
  display_ = Named(new QLabel, "display");
  display_->setMinimumWidth(220);
  display_->setAlignment(Qt::AlignCenter);
  frontRow->addWidget(display_, 1);
  standbyLight_ = new QLabel;
  standbyLight_->setObjectName("standbyLight");
  standbyLight_->setFixedSize(14, 14);
  frontRow->addWidget(standbyLight_);
  frontRow->addWidget(new QLabel(QStringLiteral("STANDBY")));
  button_ = new QPushButton(QStringLiteral("Front-panel button"));
  button_->setObjectName("button");
  connect(button_, &QPushButton::clicked, this, [this] { Run("button"); });
  frontRow->addWidget(button_);
  auto* frontBox = new QGroupBox(QStringLiteral("Front"));
  (new QVBoxLayout(frontBox))->addWidget(front);
  layout->addWidget(frontBox);

  auto* middle = new QHBoxLayout;
  // The rear: the power switch and the serial cable.
  auto* rear = new QGroupBox(QStringLiteral("Rear panel"));
  auto* rearGrid = new QGridLayout(rear);
  powerSwitch_ = Toggle("powerSwitch");
  // The command is chosen from the model's current state, so each click flips it. While the unit
  // is powered, a click sends "power off".
  connect(powerSwitch_, &QPushButton::clicked, this,
          [this] { Run(unit_.Powered() ? "power off" : "power on"); });
  rearGrid->addWidget(new QLabel(QStringLiteral("Power switch")), 0, 0);
  rearGrid->addWidget(powerSwitch_, 0, 1);
  rearGrid->addWidget(new QLabel(QStringLiteral("RS-232 cable")), 1, 0);
  cable_ = Named(new QLabel, "cable");
  rearGrid->addWidget(cable_, 1, 1);
  middle->addWidget(rear);

  // Inside: J2 under the top cover, J1 under the face covering. A jumper
  // can only be reached with its cover off; taking a cover off changes
  // nothing in the unit, so it runs no command.
  auto* inside = new QGroupBox(QStringLiteral("Inside"));
  auto* insideGrid = new QGridLayout(inside);
  topCover_ = Toggle("topCover");
  // Taking a cover off runs no command. It only flips the window's flag, and Refresh then enables
  // or disables the jumper beneath it.
  connect(topCover_, &QPushButton::clicked, this, [this] {
    topCoverOff_ = !topCoverOff_;
    Refresh();
  });
  faceCovering_ = Toggle("faceCovering");
  connect(faceCovering_, &QPushButton::clicked, this, [this] {
    faceCoveringOff_ = !faceCoveringOff_;
    Refresh();
  });
  jumperJ2_ = Toggle("jumperJ2");
  // As with the power switch, the fitted state read from the unit decides whether "on" or "off" is
  // sent.
  connect(jumperJ2_, &QPushButton::clicked, this,
          [this] { Run(unit_.JumperFitted(Chip::Vfd) ? "jumper J2 off" : "jumper J2 on"); });
  jumperJ1_ = Toggle("jumperJ1");
  connect(jumperJ1_, &QPushButton::clicked, this,
          [this] { Run(unit_.JumperFitted(Chip::Avr) ? "jumper J1 off" : "jumper J1 on"); });
  insideGrid->addWidget(new QLabel(QStringLiteral("Top cover")), 0, 0);
  insideGrid->addWidget(topCover_, 0, 1);
  insideGrid->addWidget(new QLabel(QStringLiteral("J2 (VFD chip)")), 0, 2);
  insideGrid->addWidget(jumperJ2_, 0, 3);
  insideGrid->addWidget(new QLabel(QStringLiteral("Face covering")), 1, 0);
  insideGrid->addWidget(faceCovering_, 1, 1);
  insideGrid->addWidget(new QLabel(QStringLiteral("J1 (AVR chip)")), 1, 2);
  insideGrid->addWidget(jumperJ1_, 1, 3);
  middle->addWidget(inside, 1);
  layout->addLayout(middle);

  // What each chip holds and runs, and who has the line.
  auto* chips = new QGroupBox(QStringLiteral("Chips"));
  auto* chipGrid = new QGridLayout(chips);
  // The first column holds the chip name, and the other five match the five labels made per chip
  // below.
  const char* headers[] = {"", "Type", "Flash holds", "Runs", "Boot status", "Own program"};
  for (int col = 0; col < 6; ++col) {
    auto* h = new QLabel(QString::fromLatin1(headers[col]));
    h->setStyleSheet("font-weight: bold;");
    chipGrid->addWidget(h, 0, col);
  }
  // A row per chip, its labels named after the chip's option name
  // ("vfdKind", "avrOwn", ...).
  for (Chip c : kUnitChips) {
    // Row 0 holds the headers, so chip i goes in row i + 1.
    const int i = static_cast<int>(c);
    const std::string option = UnitChipOf(c).option;
    chipGrid->addWidget(new QLabel(QString::fromLatin1(ChipName(c))), i + 1, 0);
    chipKind_[i] = Named(new QLabel, option + "Kind");
    chipHolds_[i] = Named(new QLabel, option + "Holds");
    chipRuns_[i] = Named(new QLabel, option + "Runs");
    chipStatus_[i] = Named(new QLabel, option + "Status");
    chipOwn_[i] = Named(new QLabel, option + "Own");
    chipGrid->addWidget(chipOwn_[i], i + 1, 5);
    chipGrid->addWidget(chipKind_[i], i + 1, 1);
    chipGrid->addWidget(chipHolds_[i], i + 1, 2);
    chipGrid->addWidget(chipRuns_[i], i + 1, 3);
    chipGrid->addWidget(chipStatus_[i], i + 1, 4);
  }
  lineOwner_ = Named(new QLabel, "lineOwner");
  records_ = Named(new QLabel, "records");
  firmwareAnswers_ = Named(new QLabel, "firmwareAnswers");
  // The summary labels take fixed rows 3 and 4 and span the grid's columns.
  chipGrid->addWidget(lineOwner_, 3, 0, 1, 3);
  chipGrid->addWidget(records_, 3, 3, 1, 3);
  chipGrid->addWidget(firmwareAnswers_, 4, 0, 1, 6);
  chipGrid->setColumnStretch(2, 1);
  layout->addWidget(chips);

  // How this unit behaves where real receivers may differ.
  auto* options = new QGroupBox(QStringLiteral("Unit options"));
  auto* optionGrid = new QGridLayout(options);
  firmwareRule_ = Toggle("firmwareRule");
  connect(firmwareRule_, &QPushButton::clicked, this, [this] {
    // Sends the opposite of the current rule. A Strict unit gets "firmware lenient", and any other
    // rule gets "firmware strict".
    Run(unit_.Options().firmware == FirmwareRule::Strict ? "firmware lenient" : "firmware strict");
  });
  lineHolder_ = Toggle("lineHolder");
  connect(lineHolder_, &QPushButton::clicked, this, [this] {
    // Only VfdFirst leads to "line holder avr". Any other holder leads to "line holder vfd".
    Run(unit_.Options().lineHolder == LineHolder::VfdFirst ? "line holder avr" : "line holder vfd");
  });
  atmelErase_ = Named(new QLabel, "atmelErase");
  faults_ = Named(new QLabel, "faults");
  faults_->setWordWrap(true);
  optionGrid->addWidget(new QLabel(QStringLiteral("Firmware")), 0, 0);
  optionGrid->addWidget(firmwareRule_, 0, 1);
  optionGrid->addWidget(new QLabel(QStringLiteral("Both in bootloaders")), 0, 2);
  optionGrid->addWidget(lineHolder_, 0, 3);
  optionGrid->addWidget(atmelErase_, 1, 0, 1, 4);
  optionGrid->addWidget(faults_, 2, 0, 1, 4);
  optionGrid->setColumnStretch(3, 1);
  layout->addWidget(options);

  auto* faults = new QGroupBox(QStringLiteral("Faults"));
  auto* faultRow = new QHBoxLayout(faults);
  pullCable_ = Toggle("pullCable");
  connect(pullCable_, &QPushButton::clicked, this,
          [this] { Run(unit_.CableConnected() ? "cable out" : "cable in"); });
  // Sends the same "power off" as the rear switch. Refresh disables it while the unit is
  // unpowered.
  losePower_ = new QPushButton(QStringLiteral("Lose power now"));
  losePower_->setObjectName("losePower");
  connect(losePower_, &QPushButton::clicked, this, [this] { Run("power off"); });
  faultRow->addWidget(pullCable_);
  faultRow->addWidget(losePower_);
  faultRow->addStretch(1);
  layout->addWidget(faults);

  auto* consoleBox = new QGroupBox(QStringLiteral("Console commands the panel ran"));
  log_ = new QPlainTextEdit;
  log_->setObjectName("console");
  log_->setReadOnly(true);
  // Only the last 500 lines of the log are kept, and older ones are dropped as new ones arrive.
  log_->setMaximumBlockCount(500);
  log_->setFixedHeight(90);
  (new QVBoxLayout(consoleBox))->addWidget(log_);
  layout->addWidget(consoleBox);

  Refresh();
}

// Toggles are checkable so their pressed look can show a state. Refresh sets the checked state
// from the readout each time, replacing the flip Qt makes on the click itself.
QPushButton* PanelWindow::Toggle(const char* name) {
  auto* b = new QPushButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setCheckable(true);
  b->setMinimumWidth(130);
  return b;
}

// Feeds one line to the console and takes everything it wrote in reply. The trailing end line is
// removed only when the reply ends exactly with kReplyEnd and a newline. A reply of "ok\n"
// followed by that line becomes "ok\n", and trimmed drops the last newline when it is logged.
void PanelWindow::Run(const std::string& line) {
  console_.Feed(line + "\n");
  std::string reply = console_.TakeOutput();
  // The end line is for programs reading the console; the window shows the
  // command and what it said.
  const std::string end = std::string(kReplyEnd) + "\n";
  if (reply.size() >= end.size() &&
      reply.compare(reply.size() - end.size(), end.size(), end) == 0) {
    reply.resize(reply.size() - end.size());
  }
  log_->appendPlainText(Q("> " + line + (reply.empty() ? "" : "\n" + reply)).trimmed());
  // Keeps the newest command in view.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  // The callback runs before Refresh so the server can act on the command first; PanelLoop passes
  // its Turn here. Refresh then reads the unit's state after the command has taken effect.
  if (afterCommand_) afterCommand_();
  Refresh();
}

void PanelWindow::Refresh() {
  // Called after each command, after each cover toggle, and by PanelLoop's refresh timer. It
  // starts from a fresh readout each time.
  const UnitReadout r = ReadUnit(unit_);
  display_->setText(r.awake ? QStringLiteral("%1   VOL -30 dB").arg(Q(r.model)) : QString());
  display_->setStyleSheet(
      r.awake ? "background: #05201e; color: #56f0d8; font: bold 14pt monospace; padding: 4px;"
              : "background: #0b0c0d; padding: 4px; min-height: 22px;");
  standbyLight_->setStyleSheet(r.standbyLight ? "background: #ffa500; border-radius: 7px;"
                                              : "background: #3a3a3a; border-radius: 7px;");
  standbyLight_->setToolTip(r.standbyLight ? QStringLiteral("Standby light: on (amber)")
                                           : QStringLiteral("Standby light: off"));
  // The front button is always enabled.
  button_->setEnabled(true);

  powerSwitch_->setChecked(r.powered);
  powerSwitch_->setText(r.powered ? QStringLiteral("I  on  (press: off)")
                                  : QStringLiteral("O  off  (press: on)"));
  cable_->setText(r.cableIn ? QStringLiteral("plugged in") : QStringLiteral("pulled out"));

  topCover_->setChecked(topCoverOff_);
  topCover_->setText(topCoverOff_ ? QStringLiteral("off (put back)")
                                  : QStringLiteral("on (take off)"));
  faceCovering_->setChecked(faceCoveringOff_);
  faceCovering_->setText(faceCoveringOff_ ? QStringLiteral("off (put back)")
                                          : QStringLiteral("on (take off)"));
  // The checked state follows the unit's jumper, but the jumper is enabled only while its own
  // cover is off. J2 goes with the top cover and J1 with the face covering.
  const bool j2 = Of(r, Chip::Vfd).jumper, j1 = Of(r, Chip::Avr).jumper;
  jumperJ2_->setChecked(j2);
  jumperJ2_->setEnabled(topCoverOff_);
  jumperJ1_->setChecked(j1);
  jumperJ1_->setEnabled(faceCoveringOff_);
  // Under its cover a jumper is out of reach; what it is can still be told.
  auto jumperText = [](bool fitted, bool reachable) {
    if (!reachable)
      return fitted ? QStringLiteral("fitted (covered)") : QStringLiteral("off (covered)");
    return fitted ? QStringLiteral("fitted (take off)") : QStringLiteral("off (fit it)");
  };
  jumperJ2_->setText(jumperText(j2, topCoverOff_));
  jumperJ1_->setText(jumperText(j1, faceCoveringOff_));

  for (Chip c : kUnitChips) ShowChip(static_cast<int>(c), Of(r, c));
  lineOwner_->setText(QStringLiteral("Line held by: %1").arg(Q(r.lineOwner)));
  firmwareAnswers_->setText(r.firmwareAnswers
                                ? QStringLiteral("Running firmware: answers unit frames")
                                : QStringLiteral("Running firmware: answers no unit frame"));
  // Options are compared by the readout's text forms. Only "strict" checks the firmware toggle,
  // and only "AVR first" checks the line-holder toggle.
  const bool strict = r.firmwareRule == "strict";
  firmwareRule_->setChecked(strict);
  firmwareRule_->setText(strict ? QStringLiteral("strict: own whole programs only")
                                : QStringLiteral("lenient: whatever the flashes hold"));
  lineHolder_->setChecked(r.lineHolder == "AVR first");
  // Any holder text other than "VFD first" is shown as AVR holding the line.
  lineHolder_->setText(
      QStringLiteral("%1 holds the line")
          .arg(r.lineHolder == "VFD first" ? QStringLiteral("VFD") : QStringLiteral("AVR")));
  atmelErase_->setText(QStringLiteral("Atmel full-chip erase: %1").arg(Q(r.atmelErase)));
  faults_->setText(QStringLiteral("Faults: %1").arg(Q(r.faults)));
  records_->setText(QStringLiteral("Records received: %1").arg(r.records));

  // The pull-cable toggle is checked while the cable is out, the opposite of the rear-panel cable
  // label.
  pullCable_->setChecked(!r.cableIn);
  pullCable_->setText(r.cableIn ? QStringLiteral("Pull the cable")
                                : QStringLiteral("Plug the cable in"));
  losePower_->setEnabled(r.powered);
}

void PanelWindow::ShowChip(int index, const ChipReadout& chip) {
  chipKind_[index]->setText(Q(chip.kind));
  chipHolds_[index]->setText(Q(chip.holds));
  chipRuns_[index]->setText(Q(chip.runs));
  chipStatus_[index]->setText(Hex2(chip.bootStatus));
  // Why not, when not: a chip in its bootloader runs no program at all,
  // otherwise what its flash holds says it.
  const std::string why = chip.runs == "its firmware" ? chip.program : chip.runs;
  chipOwn_[index]->setText(chip.ownProgram ? QStringLiteral("yes")
                                           : QStringLiteral("no: %1").arg(Q(why)));
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  // quitting_ keeps a second close from sending "quit" again. If the console has already asked to
  // quit, no command is sent. The window closes either way.
  if (!quitting_ && !console_.QuitAsked()) {
    quitting_ = true;
    Run("quit");
  }
  event->accept();
}

}  // namespace qen::sim

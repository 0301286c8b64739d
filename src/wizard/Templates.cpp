/*
 * Holds the wizard window and the recovery question as constant tables and hands each out by
 * reference through WizardTemplate and RecoveryTemplate. Each control row gives its control id,
 * kind and text, then left, top, width and height, a flag, and for the port list its items. Rows
 * with id -1 are plain labels with no id of their own. The status pane shows how the geometry is
 * read: it starts at 5 and is 207 wide, so it ends at 212, three units left of the Test buttons at
 * 215.
 */
#include "wizard/Templates.h"

#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"

namespace qen {
namespace {

using K = ControlKind;

// The nine fixed items of the port list, passed to the kPortCombo row as its last field.
constexpr const char* kPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                  "COM6", "COM7", "COM8", "COM9"};

// In template order, which is also the order of the tab stops. The labels
// are wide enough for their words in the wider dialog fonts (wine's, the
// Qt window's), not only the narrow one the form was drawn with; the
// status pane ends short of the Test buttons, so its scrollbar never
// touches them.
constexpr ControlTemplate kWizardControls[] = {
    {ctl::kInstructions, K::MultiEditWrap, "", 6, 5, 250, 125, true},
    {ctl::kStatusPane, K::MultiEditNoWrap, "", 5, 130, 207, 30, true},
    {ctl::kBlinkingPrompt, K::StaticCentered, "", 5, 135, 250, 15, false},
    {ctl::kNext, K::PushButton, "Next >", 221, 210, 35, 14, true},
    {ctl::kCancel, K::PushButton, "Exit", 221, 195, 35, 15, false},
    {ctl::kToAdvanced, K::PushButton, "-> Adv", 221, 115, 35, 15, false},
    {-1, K::Static, "Overall Progress:", 5, 209, 68, 8, true},
    {ctl::kOverallProgress, K::Progress, "", 5, 218, 210, 6, false},
    {ctl::kMiddleMark, K::Static, " |", 108, 219, 8, 10, true},
    {-1, K::Static, "Stage 1 - VFD", 35, 225, 56, 8, true},
    {-1, K::Static, "Stage 2 - AVR", 140, 225, 56, 8, true},
    {ctl::kProgramLabel, K::Static, "Program:", 5, 189, 65, 8, false},
    {ctl::kProgramProgress, K::Progress, "", 5, 199, 210, 6, false},
    {ctl::kSelectUnitLabel, K::Static, "Select Unit to upgrade:", 20, 160, 92, 8, false},
    {ctl::kModelCombo, K::DropDownList, "", 20, 170, 120, 70, false},
    {ctl::kSelectPortLabel, K::Static, "Select Com Port:", 20, 183, 68, 8, false},
    {ctl::kPortCombo, K::DropDownCombo, "", 20, 194, 120, 145, false, kPorts},
    {ctl::kLoadAvrLabel, K::Static, "Load AVR File:", 5, 5, 64, 8, false},
    {ctl::kAvrFile, K::EditAutoScroll, "", 5, 15, 240, 14, false},
    {ctl::kBrowseAvr, K::PushButton, "...", 245, 15, 11, 14, false},
    {ctl::kLoadVfdLabel, K::Static, "Load VFD File:", 5, 30, 64, 8, false},
    {ctl::kVfdFile, K::EditAutoScroll, "", 5, 40, 240, 14, false},
    {ctl::kBrowseVfd, K::PushButton, "...", 245, 40, 11, 14, false},
    {ctl::kSendUpgCommand, K::CheckBox, "Send UPG Command", 5, 55, 83, 10, false},
    {ctl::kUseLibrary, K::CheckBox, "Use Library", 125, 55, 60, 10, true},
    {ctl::kUpgCmdOnly, K::CheckBox, "UPGCMD Only", 191, 55, 65, 10, false},
    {ctl::kSoftReset, K::CheckBox, "Soft Reset", 205, 65, 49, 10, false},
    {ctl::kSetBsbZero, K::MultiLineCheckBox, "Set BSB to zero", 206, 80, 50, 15, true},
    {ctl::kProgramAvr, K::PushButton, "Program AVR", 65, 70, 120, 14, false},
    {ctl::kProgramVfd, K::PushButton, "Program VFD", 65, 85, 120, 14, false},
    {ctl::kRestore, K::PushButton, "Restore", 65, 100, 120, 14, false},
    {ctl::kTest, K::PushButton, "Test", 215, 130, 35, 14, false},
    {ctl::kTest2, K::PushButton, "Test2", 215, 144, 35, 14, false},
};

// The question's text and both choices come from RecoveryChoiceDialog's constants, so the dialog
// code and this template share one copy of each string.
constexpr ControlTemplate kRecoveryControls[] = {
    {ctl::kRecoveryText, K::Static, RecoveryChoiceDialog::kText, 10, 5, 170, 35, true},
    {ctl::kRecoveryChoice1, K::RadioButton, RecoveryChoiceDialog::kChoice1, 20, 40, 165, 10, true},
    {ctl::kRecoveryChoice2, K::RadioButton, RecoveryChoiceDialog::kChoice2, 20, 55, 160, 10, true},
    {ctl::kOk, K::DefPushButton, "OK", 40, 80, 50, 14, true},
    {ctl::kCancel, K::PushButton, "Cancel", 100, 80, 50, 14, true},
};

// The wizard window's caption is kAppName, the same caption its message boxes use.
constexpr DialogTemplate kWizard{kAppName, kAppName, 263, 236, 8, kWizardControls};
// Unlike the wizard, this window takes its caption from RecoveryChoiceDialog::kCaption, with
// kAppName only in the second field.
constexpr DialogTemplate kRecovery{
    RecoveryChoiceDialog::kCaption, kAppName, 194, 101, 10, kRecoveryControls};

}  // namespace

// Both getters return references to namespace-scope constants, which live for the whole program,
// so a caller may keep the reference.
const DialogTemplate& WizardTemplate() {
  return kWizard;
}
const DialogTemplate& RecoveryTemplate() {
  return kRecovery;
}

}  // namespace qen

// The window templates as data: every control with its kind, caption,
// rectangle in dialog units and whether the template shows it. The Qt
// windows are built from these tables, so the layout is the template's.
#pragma once

#include <span>

namespace qen::ui {

enum class ControlKind {
  Static,          // left-aligned text, words wrap
  StaticCentered,  // centred text
  PushButton,
  DefPushButton,
  CheckBox,
  MultiLineCheckBox,  // caption wraps onto several lines
  RadioButton,
  EditAutoScroll,   // one line, scrolls sideways as text is typed
  MultiEditWrap,    // read-only, vertical scroll bar, word wrap
  MultiEditNoWrap,  // read-only, vertical scroll bar, no word wrap
  DropDownList,     // sorted, choice from the list only
  DropDownCombo,    // sorted, editable
  Progress,         // smooth
};

struct ControlTemplate {
  int id;  // -1: a label that nothing addresses
  ControlKind kind;
  const char* caption;
  int x, y, width, height;  // dialog units
  bool shown;
  std::span<const char* const> items = {};  // a combo box's list in the template
};

struct DialogTemplate {
  const char* caption;
  int width, height;  // dialog units
  int pointSize;      // of the dialog font
  std::span<const ControlTemplate> controls;
};

// Template 102: the wizard window.
const DialogTemplate& WizardTemplate();
// Template 132: the recovery question.
const DialogTemplate& RecoveryTemplate();

}  // namespace qen::ui

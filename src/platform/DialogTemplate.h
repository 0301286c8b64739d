// A window template as data: every control with its kind, caption,
// rectangle in dialog units and whether the template shows it. Every dialog
// surface (the Qt windows, the in-memory surface) is built from one, so a
// window looks and starts the same on each of them.
#pragma once

#include <span>

namespace qen {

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
  // The caption of the message boxes the window shows (the program's name).
  const char* boxCaption;
  int width, height;  // dialog units
  int pointSize;      // of the dialog font
  std::span<const ControlTemplate> controls;
};

}  // namespace qen

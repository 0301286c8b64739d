#include "win32/DialogBuilder.h"

#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <string>

#include "platform/win/WinText.h"

namespace qen::win32 {
namespace {

// The class and style of each kind of control, as a resource script would
// give them.
struct Kind {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};

Kind KindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::StaticCentered:
      return {L"STATIC", SS_CENTER | SS_NOPREFIX, 0};
    case ControlKind::PushButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::DefPushButton:
      return {L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::MultiLineCheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 0};
    case ControlKind::RadioButton:
      return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
    case ControlKind::EditAutoScroll:
      return {L"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0};
    case ControlKind::MultiEditWrap:
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::MultiEditNoWrap:
      // Without a horizontal scroll bar a multi-line edit wraps; sideways
      // scrolling is what keeps the pane's lines whole.
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY | WS_VSCROLL,
              WS_EX_CLIENTEDGE};
    case ControlKind::DropDownList:
      return {L"COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::DropDownCombo:
      return {L"COMBOBOX", CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::Progress:
      return {PROGRESS_CLASSW, PBS_SMOOTH | WS_BORDER, 0};
  }
  return {L"STATIC", SS_LEFT, 0};
}

class Writer {
 public:
  void Word(uint16_t w) { data_.push_back(w); }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d & 0xFFFF));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Text(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // Each item starts on a DWORD boundary.
  void Align() {
    if (data_.size() % 2) Word(0);
  }
  std::vector<uint16_t> Take() { return std::move(data_); }

 private:
  std::vector<uint16_t> data_;
};

}  // namespace

std::vector<uint16_t> BuildDialogTemplate(const DialogTemplate& t) {
  Writer w;
  w.Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
          WS_MINIMIZEBOX);
  w.Dword(0);
  w.Word(static_cast<uint16_t>(t.controls.size()));
  w.Word(0);
  w.Word(0);
  w.Word(static_cast<uint16_t>(t.width));
  w.Word(static_cast<uint16_t>(t.height));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(win::Wide(t.caption));
  w.Word(static_cast<uint16_t>(t.pointSize));
  // The system's dialog font, whatever its name is on this Windows.
  w.Text(L"MS Shell Dlg");
  for (const ControlTemplate& c : t.controls) {
    w.Align();
    const Kind k = KindOf(c.kind);
    w.Dword(WS_CHILD | (c.shown ? WS_VISIBLE : 0) | k.style);
    w.Dword(k.exStyle);
    w.Word(static_cast<uint16_t>(c.x));
    w.Word(static_cast<uint16_t>(c.y));
    w.Word(static_cast<uint16_t>(c.width));
    w.Word(static_cast<uint16_t>(c.height));
    w.Word(static_cast<uint16_t>(c.id));  // -1: 0xFFFF, a label nothing addresses
    w.Text(k.windowClass);
    w.Text(win::Wide(c.caption));
    w.Word(0);  // no creation data
  }
  return w.Take();
}

}  // namespace qen::win32

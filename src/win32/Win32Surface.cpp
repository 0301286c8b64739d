/*
 * Implements the dialog surface over a Win32 dialog window. Every control call first goes through
 * Control, which finds the child window by id and yields null before Attach or for an id the
 * template lacks; setters then do nothing and getters return empty text, 0, -1 or false. The
 * constructor records each template control's kind, and KindOf decides which controls get combo,
 * edit or progress messages. Message boxes, the recovery question and the open-file dialog are
 * modal Windows dialogs owned by the attached window. The recovery question runs a second surface
 * inside a nested dialog whose procedure routes its buttons to the question's logic.
 */
#include "win32/Win32Surface.h"

#include <windows.h>
// After windows.h.
#include <commctrl.h>
// The surface's own MessageBox, not the macro of the ANSI or wide call.
#undef MessageBox
#include <commdlg.h>

#include <algorithm>

#include "platform/win/WinText.h"
#include "win32/AppIcon.h"
#include "win32/DialogBuilder.h"
#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"
#include "wizard/Templates.h"

namespace qen::win32 {
namespace {

HWND H(void* p) {
  return static_cast<HWND>(p);
}

// Asks for the length first so the buffer holds the text plus the NUL that GetWindowTextW writes.
// It is then cut to the count actually copied, so a failed call (clamped to 0) gives an empty
// string.
std::string WindowText(HWND w) {
  const int n = ::GetWindowTextLengthW(w);
  std::wstring text(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
  const int got = ::GetWindowTextW(w, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return win::Narrow(text);
}

bool IsCombo(ControlKind k) {
  return k == ControlKind::DropDownList || k == ControlKind::DropDownCombo;
}

bool IsEdit(ControlKind k) {
  return k == ControlKind::EditAutoScroll || k == ControlKind::MultiEditWrap ||
         k == ControlKind::MultiEditNoWrap;
}

// The recovery question's window: its own surface, the question's logic on
// it, OK and Cancel routed there.
struct RecoveryRun {
  Win32Surface surface{RecoveryTemplate()};
  RecoveryChoiceDialog logic{surface};
};

// The RecoveryRun pointer arrives in WM_INITDIALOG's lParam and is kept in DWLP_USER. Messages
// sent before that find null there, which is why WM_COMMAND and WM_CLOSE check run.
INT_PTR CALLBACK RecoveryProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<RecoveryRun*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      run = reinterpret_cast<RecoveryRun*>(lParam);
      ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      // Attach comes first because Control returns null until the window is known, and items added
      // earlier would be dropped. OnInitDialog runs last, so it sees the lists already filled.
      run->surface.Attach(hwnd);
      run->surface.FillTemplateLists();
      run->surface.SetCaption(RecoveryTemplate().boxCaption);
      SetAppIcon(hwnd);
      run->logic.OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      if (!run || HIWORD(wParam) != BN_CLICKED) break;
      // The dialog ends only when OnOk or OnCancel returns true, so the logic can refuse and keep
      // the window open.
      if (LOWORD(wParam) == ctl::kOk && run->logic.OnOk()) {
        ::EndDialog(hwnd, IDOK);
      } else if (LOWORD(wParam) == ctl::kCancel && run->logic.OnCancel()) {
        ::EndDialog(hwnd, IDCANCEL);
      }
      return TRUE;
    case WM_CLOSE:
      // The close box counts as Cancel and, like Cancel, closes nothing if the logic refuses.
      if (run && run->logic.OnCancel()) ::EndDialog(hwnd, IDCANCEL);
      return TRUE;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

// Controls with id -1 get no kind, so HasControl is false for them and the surface never reaches
// them. The template is kept by reference and must outlive the surface.
Win32Surface::Win32Surface(const DialogTemplate& t) : template_(t), caption_(t.boxCaption) {
  for (const ControlTemplate& c : t.controls) {
    if (c.id != -1) kinds_[c.id] = c.kind;
  }
}

void Win32Surface::FillTemplateLists() {
  for (const ControlTemplate& c : template_.controls) {
    for (const char* item : c.items) AddItem(c.id, item);
  }
}

void* Win32Surface::Control(int id) const {
  if (!hwnd_ || !HasControl(id)) return nullptr;
  return ::GetDlgItem(H(hwnd_), id);
}

ControlKind Win32Surface::KindOf(int id) const {
  // at() throws for an unknown id. Each caller here reaches it only after Control has already
  // checked HasControl.
  return kinds_.at(id);
}

bool Win32Surface::HasControl(int id) const {
  return kinds_.count(id) != 0;
}

void Win32Surface::Show(int id, bool show) {
  if (HWND w = H(Control(id))) ::ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

bool Win32Surface::IsShown(int id) const {
  // The control's own flag: the window may not be on the screen yet.
  HWND w = H(Control(id));
  return w && (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Surface::Enable(int id, bool enable) {
  if (HWND w = H(Control(id))) ::EnableWindow(w, enable);
}

bool Win32Surface::IsEnabled(int id) const {
  HWND w = H(Control(id));
  return w && ::IsWindowEnabled(w);
}

void Win32Surface::SetText(int id, const std::string& text) {
  HWND w = H(Control(id));
  if (!w) return;
  // Empty text sends CB_ERR (-1) as the index, which clears the selection. A text that no item
  // begins gets CB_ERR back from CB_FINDSTRING and clears it the same way. A start index of -1
  // searches the whole list from the top.
  if (KindOf(id) == ControlKind::DropDownList) {
    // Selects the item the text begins, as a list-only combo box does.
    const LRESULT i = text.empty()
                          ? CB_ERR
                          : ::SendMessageW(w, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(win::Wide(text).c_str()));
    ::SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return;
  }
  ::SetWindowTextW(w, win::Wide(text).c_str());
}

std::string Win32Surface::Text(int id) const {
  HWND w = H(Control(id));
  return w ? WindowText(w) : std::string();
}

void Win32Surface::SetProgress(int id, int position) {
  HWND w = H(Control(id));
  if (w && KindOf(id) == ControlKind::Progress) {
    ::SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
  }
}

int Win32Surface::Progress(int id) const {
  HWND w = H(Control(id));
  if (!w || KindOf(id) != ControlKind::Progress) return 0;
  return static_cast<int>(::SendMessageW(w, PBM_GETPOS, 0, 0));
}

int Win32Surface::LineCount(int id) const {
  HWND w = H(Control(id));
  if (!w || !IsEdit(KindOf(id))) return 0;
  return static_cast<int>(::SendMessageW(w, EM_GETLINECOUNT, 0, 0));
}

void Win32Surface::ScrollToLine(int id, int firstLine) {
  HWND w = H(Control(id));
  if (!w || !IsEdit(KindOf(id))) return;
  const int now = FirstVisibleLine(id);
  ::SendMessageW(w, EM_LINESCROLL, 0, static_cast<LPARAM>(firstLine - now));
}

int Win32Surface::FirstVisibleLine(int id) const {
  HWND w = H(Control(id));
  if (!w || !IsEdit(KindOf(id))) return 0;
  return static_cast<int>(::SendMessageW(w, EM_GETFIRSTVISIBLELINE, 0, 0));
}

void Win32Surface::ClearItems(int id) {
  HWND w = H(Control(id));
  if (w && IsCombo(KindOf(id))) ::SendMessageW(w, CB_RESETCONTENT, 0, 0);
}

void Win32Surface::AddItem(int id, const std::string& item) {
  HWND w = H(Control(id));
  if (w && IsCombo(KindOf(id))) {
    ::SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win::Wide(item).c_str()));
  }
}

std::vector<std::string> Win32Surface::Items(int id) const {
  std::vector<std::string> items;
  HWND w = H(Control(id));
  if (!w || !IsCombo(KindOf(id))) return items;
  const LRESULT n = ::SendMessageW(w, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // Each item's length is asked before its text so the buffer fits it. A CB_ERR length clamps to
    // 0, giving an empty item.
    const LRESULT len = ::SendMessageW(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
    ::SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    items.push_back(win::Narrow(text));
  }
  return items;
}

void Win32Surface::SelectItem(int id, int index) {
  HWND w = H(Control(id));
  if (w && IsCombo(KindOf(id))) ::SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32Surface::SelectedItem(int id) const {
  HWND w = H(Control(id));
  if (!w || !IsCombo(KindOf(id))) return -1;
  return static_cast<int>(::SendMessageW(w, CB_GETCURSEL, 0, 0));
}

void Win32Surface::SetChecked(int id, bool checked) {
  if (HWND w = H(Control(id))) {
    ::SendMessageW(w, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

bool Win32Surface::IsChecked(int id) const {
  HWND w = H(Control(id));
  return w && ::SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Surface::FocusAndSelectAll(int id) {
  HWND w = H(Control(id));
  if (!w) return;
  ::SendMessageW(H(hwnd_), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
  ::SendMessageW(w, EM_SETSEL, 0, -1);
  ::SendMessageW(w, EM_SCROLLCARET, 0, 0);
}

MbResult Win32Surface::MessageBox(const MessageBoxRequest& request) {
  // A set hook answers before any Windows call, so no modal box appears.
  if (onMessageBox) return onMessageBox(request);
  // Only YesNo is mapped; any other button set gets a plain OK box.
  UINT type = request.buttons == MbButtons::YesNo ? MB_YESNO : MB_OK;
  switch (request.icon) {
    case MbIcon::Information:
      type |= MB_ICONINFORMATION;
      break;
    case MbIcon::Warning:
      type |= MB_ICONWARNING;
      break;
    case MbIcon::Stop:
      type |= MB_ICONSTOP;
      break;
    case MbIcon::None:
      break;
  }
  if (request.buttons == MbButtons::YesNo && request.defaultButton == MbResult::No) {
    type |= MB_DEFBUTTON2;
  }
  // Without a window the box has the task bar to itself.
  if (!hwnd_) type |= MB_SETFOREGROUND | MB_TASKMODAL;
  // A request's own caption wins. An empty one falls back to caption_, which starts as the
  // template's box caption.
  const std::string& caption = request.caption.empty() ? caption_ : request.caption;
  const int r =
      ::MessageBoxW(H(hwnd_), win::Wide(request.text).c_str(), win::Wide(caption).c_str(), type);
  // Any other return, including IDOK and a failed call's 0, is reported as Ok.
  switch (r) {
    case IDYES:
      return MbResult::Yes;
    case IDNO:
      return MbResult::No;
    case IDCANCEL:
      return MbResult::Cancel;
    default:
      return MbResult::Ok;
  }
}

RecoveryAnswer Win32Surface::AskRecoveryChoice(bool recoveryMode1) {
  // run lives in this frame for the whole modal call, which returns only after EndDialog. So the
  // pointer handed to RecoveryProc stays valid throughout, as does dlg.
  RecoveryRun run;
  run.logic.mode1 = recoveryMode1 ? 1 : 0;
  const std::vector<uint16_t> dlg = BuildDialogTemplate(RecoveryTemplate());
  const INT_PTR r = ::DialogBoxIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dlg.data()), H(hwnd_),
      RecoveryProc, reinterpret_cast<LPARAM>(&run));
  RecoveryAnswer answer;
  // Every result other than IDOK, including a failed dialog's -1, counts as Cancel. The choice is
  // read from the logic either way.
  answer.result = r == IDOK ? MbResult::Ok : MbResult::Cancel;
  answer.choice = run.logic.choice;
  return answer;
}

std::wstring OpenDialogFilter(const std::string& filter) {
  std::wstring f = win::Wide(filter);
  // The program writes its filters as "Name (*.x)|*.x", one pair after
  // another; the dialog wants each part ended by a NUL and a NUL more.
  while (!f.empty() && f.back() == L'|') f.pop_back();
  std::replace(f.begin(), f.end(), L'|', L'\0');
  f.push_back(L'\0');
  f.push_back(L'\0');
  return f;
}

std::optional<std::string> Win32Surface::AskOpenFile(const std::string& initialName,
                                                     const std::string& filter) {
  std::wstring file = win::Wide(initialName);
  // The buffer is at least MAX_PATH characters plus one for the NUL, or longer when the initial
  // name is. It starts with that name filled in, and nMaxFile counts the whole buffer.
  file.resize(std::max<size_t>(file.size(), MAX_PATH) + 1, L'\0');
  const std::wstring filters = OpenDialogFilter(filter);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = H(hwnd_);
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  // A cancelled dialog and a failed one both give no file.
  if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
  // Passing c_str() ends the path at its NUL, leaving out the buffer's padding.
  return win::Narrow(file.c_str());
}

}  // namespace qen::win32

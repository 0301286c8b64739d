// The native Windows window: built from the template table as Windows' own
// dialog template, each control where the table puts it, and the surface
// behaving as the other surfaces do; then a whole upgrade of the simulated
// unit on virtual time with the window as the wizard's surface.
#include <gtest/gtest.h>
#include <windows.h>
// The program's own LoadString and MessageBox, not Windows' macros.
#undef LoadString
#undef MessageBox

#include <cctype>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FlowRig.h"
#include "win32/DialogBuilder.h"
#include "win32/Win32Surface.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"

namespace qen {
namespace {

INT_PTR CALLBACK PlainDialog(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// A window made from a template, hidden, with its surface; destroyed after.
struct Window {
  explicit Window(const DialogTemplate& t) : surface(t) {
    const std::vector<uint16_t> dlg = win32::BuildDialogTemplate(t);
    hwnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                        reinterpret_cast<const DLGTEMPLATE*>(dlg.data()), nullptr,
                                        PlainDialog, 0);
    surface.Attach(hwnd);
    surface.FillTemplateLists();
  }
  ~Window() {
    if (hwnd) ::DestroyWindow(hwnd);
  }
  HWND Control(int id) const { return ::GetDlgItem(hwnd, id); }
  std::string ClassOf(int id) const {
    char name[64] = {};
    ::GetClassNameA(Control(id), name, sizeof name);
    return name;
  }

  win32::Win32Surface surface;
  HWND hwnd = nullptr;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Win32Window, EveryControlOfTheTableWhereTheTablePutsIt) {
  for (const DialogTemplate* t : {&WizardTemplate(), &RecoveryTemplate()}) {
    Window w(*t);
    ASSERT_NE(w.hwnd, nullptr);
    char caption[128] = {};
    ::GetWindowTextA(w.hwnd, caption, sizeof caption);
    EXPECT_STREQ(caption, t->caption);
    // The client area is the template's size in dialog units.
    RECT size = {0, 0, t->width, t->height};
    ::MapDialogRect(w.hwnd, &size);
    RECT client = {};
    ::GetClientRect(w.hwnd, &client);
    EXPECT_EQ(client.right, size.right) << t->caption;
    EXPECT_EQ(client.bottom, size.bottom) << t->caption;
    for (const ControlTemplate& c : t->controls) {
      if (c.id == -1) continue;
      SCOPED_TRACE(c.id);
      HWND h = w.Control(c.id);
      ASSERT_NE(h, nullptr);
      // Windows converts the place and the size each on its own.
      RECT place = {c.x, c.y, 0, 0};
      RECT size = {0, 0, c.width, c.height};
      ::MapDialogRect(w.hwnd, &place);
      ::MapDialogRect(w.hwnd, &size);
      RECT got = {};
      ::GetWindowRect(h, &got);
      ::MapWindowPoints(nullptr, w.hwnd, reinterpret_cast<POINT*>(&got), 2);
      EXPECT_EQ(got.left, place.left);
      EXPECT_EQ(got.top, place.top);
      EXPECT_EQ(got.right - got.left, size.right);
      // A drop-down combo box is as high as its edit; the table gives the
      // height of the open list.
      if (c.kind != ControlKind::DropDownList && c.kind != ControlKind::DropDownCombo) {
        EXPECT_EQ(got.bottom - got.top, size.bottom);
      }
      EXPECT_EQ(w.surface.IsShown(c.id), c.shown);
      const std::string cls = Lower(w.ClassOf(c.id));
      switch (c.kind) {
        case ControlKind::Progress:
          EXPECT_EQ(cls, "msctls_progress32");
          break;
        case ControlKind::DropDownList:
        case ControlKind::DropDownCombo:
          EXPECT_EQ(cls, "combobox");
          EXPECT_EQ(w.surface.Items(c.id).size(), c.items.size());
          break;
        case ControlKind::EditAutoScroll:
        case ControlKind::MultiEditWrap:
        case ControlKind::MultiEditNoWrap:
          EXPECT_EQ(cls, "edit");
          break;
        case ControlKind::Static:
        case ControlKind::StaticCentered:
          EXPECT_EQ(cls, "static");
          EXPECT_EQ(w.surface.Text(c.id), c.caption);
          break;
        default:
          EXPECT_EQ(cls, "button");
          EXPECT_EQ(w.surface.Text(c.id), c.caption);
          break;
      }
    }
  }
}

// Every one-line caption of a label or check box whole in the dialog font
// the system gave the window (wine's is wider than the one the form was
// drawn with), and the status pane's scrollbar clear of the Test buttons.
struct Caption {
  std::wstring text;
  int room = 0;   // pixels the caption has
  int needs = 0;  // pixels it takes
};

BOOL CALLBACK MeasureCaption(HWND child, LPARAM out) {
  wchar_t cls[32] = {};
  ::GetClassNameW(child, cls, 32);
  const LONG style = ::GetWindowLongW(child, GWL_STYLE);
  const bool label = _wcsicmp(cls, L"Static") == 0;
  const bool check = _wcsicmp(cls, L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
                     !(style & BS_MULTILINE);
  wchar_t text[256] = {};
  ::GetWindowTextW(child, text, 256);
  if ((!label && !check) || !text[0] || std::wcschr(text, L'\n')) return TRUE;
  RECT r = {};
  ::GetClientRect(child, &r);
  HDC dc = ::GetDC(child);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)));
  SIZE size = {};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(child, dc);
  // A check box draws its box and a gap before the caption.
  const int box = check ? ::GetSystemMetrics(SM_CXMENUCHECK) + ::GetSystemMetrics(SM_CXEDGE) : 0;
  reinterpret_cast<std::vector<Caption>*>(out)->push_back({text, r.right - r.left, size.cx + box});
  return TRUE;
}

TEST(Win32Window, EveryCaptionFitsItsControlAndThePaneClearsTheButtons) {
  Window w(WizardTemplate());
  std::vector<Caption> captions;
  ::EnumChildWindows(w.hwnd, MeasureCaption, reinterpret_cast<LPARAM>(&captions));
  EXPECT_GE(captions.size(), 10u);
  for (const Caption& c : captions) {
    EXPECT_LE(c.needs, c.room) << std::string(c.text.begin(), c.text.end());
  }
  RECT pane = {};
  ::GetWindowRect(w.Control(ctl::kStatusPane), &pane);
  for (int id : {ctl::kTest, ctl::kTest2}) {
    RECT button = {};
    ::GetWindowRect(w.Control(id), &button);
    EXPECT_LT(pane.right, button.left) << id;
  }
}

TEST(Win32Window, TheSurfaceReadsBackWhatItWasGiven) {
  Window w(WizardTemplate());
  DialogSurface& s = w.surface;

  // Progress is kept within 0 to 100.
  for (const auto& [given, kept] :
       std::vector<std::pair<int, int>>{{37, 37}, {150, 100}, {-5, 0}}) {
    s.SetProgress(ctl::kOverallProgress, given);
    EXPECT_EQ(s.Progress(ctl::kOverallProgress), kept) << given;
  }
  // The model box is sorted and takes a text as the item it begins.
  s.ClearItems(ctl::kModelCombo);
  for (const char* m : {"K450S", "K410", "K430S"}) s.AddItem(ctl::kModelCombo, m);
  EXPECT_EQ(s.Items(ctl::kModelCombo), (std::vector<std::string>{"K410", "K430S", "K450S"}));
  s.SetText(ctl::kModelCombo, "K43");
  EXPECT_EQ(s.SelectedItem(ctl::kModelCombo), 1);
  EXPECT_EQ(s.Text(ctl::kModelCombo), "K430S");
  s.SetText(ctl::kModelCombo, "");
  EXPECT_EQ(s.SelectedItem(ctl::kModelCombo), -1);
  // The port box keeps what is typed, listed or not.
  s.SetText(ctl::kPortCombo, "COM12 (USB Serial Port)");
  EXPECT_EQ(s.Text(ctl::kPortCombo), "COM12 (USB Serial Port)");
  // Check boxes, showing, enabling.
  s.SetChecked(ctl::kUseLibrary, true);
  EXPECT_TRUE(s.IsChecked(ctl::kUseLibrary));
  s.SetChecked(ctl::kUseLibrary, false);
  EXPECT_FALSE(s.IsChecked(ctl::kUseLibrary));
  s.Show(ctl::kTest, true);
  EXPECT_TRUE(s.IsShown(ctl::kTest));
  s.Enable(ctl::kNext, false);
  EXPECT_FALSE(s.IsEnabled(ctl::kNext));
  // Texts keep their line ends and characters beyond ASCII.
  const std::string text = "Zeile 1 \xC3\xA4\xC3\xB6\r\nZeile 2";
  s.SetText(ctl::kInstructions, text);
  EXPECT_EQ(s.Text(ctl::kInstructions), text);
  // The status pane scrolls to a line and says where it is.
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  s.SetText(ctl::kStatusPane, lines);
  EXPECT_EQ(s.LineCount(ctl::kStatusPane), 41);
  s.ScrollToLine(ctl::kStatusPane, 30);
  EXPECT_EQ(s.FirstVisibleLine(ctl::kStatusPane), 30);
  // A control the window does not have is nothing.
  EXPECT_FALSE(s.HasControl(4711));
  EXPECT_EQ(s.Text(4711), "");
}

TEST(Win32Window, OpenDialogFilterEndsEachPartWithANul) {
  const std::wstring f = win32::OpenDialogFilter("Hex Files (*.hex)|*.hex");
  EXPECT_EQ(f, std::wstring(L"Hex Files (*.hex)\0*.hex\0\0", 25));
}

// The wizard on the window: the whole upgrade, as the flow tests run it on
// the in-memory surface, ends on the finished page with both chips done.
TEST(Win32Window, AWholeUpgradeOnTheWindow) {
  test::FlowRig rig;
  Window w(WizardTemplate());
  int boxes = 0;
  w.surface.onMessageBox = [&](const MessageBoxRequest&) {
    ++boxes;
    return MbResult::Ok;
  };
  UpgradeDialog dialog(0, w.surface, rig.clock, rig.scheduler, rig.backend);
  dialog.SetPortNames({test::FlowRig::kPort});
  dialog.OnInitDialog();
  rig.clock.Advance(600'000);
  EXPECT_EQ(w.surface.Text(ctl::kInstructions), LoadString(16).value_or("?"));
  dialog.OnCommand(ctl::kNext);
  EXPECT_EQ(w.surface.Text(ctl::kInstructions), LoadString(20).value_or("?"));
  EXPECT_EQ(w.surface.Text(ctl::kNext), "Re-start");
  EXPECT_EQ(w.surface.Text(ctl::kCancel), "Exit");
  EXPECT_EQ(w.surface.Progress(ctl::kOverallProgress), 100);
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace qen

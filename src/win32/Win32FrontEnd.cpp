#include "win32/Win32FrontEnd.h"

#include <windows.h>
// After windows.h.
#include <commctrl.h>
// The surface's own MessageBox, not the macro of the ANSI or wide call.
#undef MessageBox

#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "win32/AppIcon.h"
#include "win32/DialogBuilder.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::win32 {
namespace {

INT_PTR CALLBACK WizardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  auto* front = reinterpret_cast<Win32FrontEnd*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!front) return FALSE;
  return static_cast<INT_PTR>(front->Handle(hwnd, msg, wParam, lParam));
}

}  // namespace

Win32FrontEnd::Win32FrontEnd() : scheduler_(clock_), boxes_(WizardTemplate()) {
  // Progress bars, and the look of the system's controls (the manifest asks
  // for the common controls' version 6).
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);
  boxes_.SetCaption(kAppName);
}

Win32FrontEnd::~Win32FrontEnd() = default;

void Win32FrontEnd::Run(int command) {
  // Nothing is thrown through Windows' own frames: the first failure ends
  // the run and RunDialog throws it again.
  try {
    dialog_->OnCommand(command);
  } catch (...) {
    Fail(std::current_exception());
  }
}

long long Win32FrontEnd::Handle(void* hwnd, unsigned msg, unsigned long long wParam,
                                long long /*lParam*/) {
  if (!dialog_ || !surface_ || hwnd != surface_->Window()) return FALSE;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDCANCEL) {
        // Escape and the close box ask what the Exit/Cancel button asks,
        // and are ignored while it is disabled (the unit search).
        if (surface_->IsEnabled(ctl::kCancel)) Run(ctl::kCancel);
        return TRUE;
      }
      if (id == IDOK && !surface_->HasControl(IDOK)) return TRUE;  // Enter never closes
      if (code == BN_CLICKED) {
        HWND control = ::GetDlgItem(static_cast<HWND>(hwnd), id);
        const LONG style = control ? ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK : -1;
        // Push buttons only: check boxes are read when a button needs them.
        if (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON) Run(id);
      }
      return TRUE;
    }
    case WM_CLOSE:
      if (surface_->IsEnabled(ctl::kCancel)) Run(ctl::kCancel);
      return TRUE;
    default:
      return FALSE;
  }
}

// The window of one run: a dialog built in memory from the template, on
// the thread's message loop.
class Win32FrontEnd::WindowRun : public WizardRunner::Window {
 public:
  explicit WindowRun(Win32FrontEnd& front) : front_(front), surface_(WizardTemplate()) {}

  DialogSurface& Surface() override { return surface_; }

  int Run(UpgradeDialog& dialog) override {
    const std::vector<uint16_t> dlg = BuildDialogTemplate(WizardTemplate());
    HWND hwnd = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dlg.data()), nullptr,
        WizardProc, reinterpret_cast<LPARAM>(&front_));
    if (!hwnd) throw std::runtime_error("cannot create the wizard window");
    SetAppIcon(hwnd);
    surface_.Attach(hwnd);
    surface_.FillTemplateLists();

    struct Bind {
      Win32FrontEnd& f;
      HWND hwnd;
      Bind(Win32FrontEnd& front, UpgradeDialog& d, Win32Surface& s, HWND h) : f(front), hwnd(h) {
        f.dialog_ = &d;
        f.surface_ = &s;
        // The dialog's keyboard: Tab, the arrow keys among radio buttons,
        // Escape as the Cancel command.
        f.clock_.SetMessageFilter(
            [h](void* msg) { return ::IsDialogMessageW(h, static_cast<MSG*>(msg)) != 0; });
      }
      ~Bind() {
        f.clock_.SetMessageFilter(nullptr);
        f.dialog_ = nullptr;
        f.surface_ = nullptr;
        ::DestroyWindow(hwnd);
      }
    } bind(front_, dialog, surface_, hwnd);

    // The message boxes before and after the window belong to it meanwhile.
    front_.boxes_.Attach(hwnd);
    dialog.OnInitDialog();
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetForegroundWindow(hwnd);
    while (!dialog.IsEnded() && !front_.Failed()) front_.clock_.Wait(1000);
    front_.boxes_.Attach(nullptr);
    return dialog.Result();
  }

 private:
  Win32FrontEnd& front_;
  Win32Surface surface_;
};

std::unique_ptr<WizardRunner::Window> Win32FrontEnd::OpenWindow() {
  return std::make_unique<WindowRun>(*this);
}

namespace {

bool Given(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Standard descriptor fd (and its stream and standard handle) on the
// console's input or output.
void BindToConsole(FILE* stream, int fd, DWORD which, const char* device, const char* mode) {
  if (!std::freopen(device, mode, stream)) return;
  // The stream may have been given another descriptor; the console front
  // end reads and writes the standard numbers.
  const int got = ::_fileno(stream);
  if (got != fd) ::_dup2(got, fd);
  ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

struct Standard {
  FILE* stream;
  int fd;
  DWORD which;
  const char* device;
  const char* mode;
};

void BindMissing() {
  const Standard all[] = {{stdin, 0, STD_INPUT_HANDLE, "CONIN$", "r"},
                          {stdout, 1, STD_OUTPUT_HANDLE, "CONOUT$", "w"},
                          {stderr, 2, STD_ERROR_HANDLE, "CONOUT$", "w"}};
  for (const Standard& s : all) {
    if (!Given(s.which)) BindToConsole(s.stream, s.fd, s.which, s.device, s.mode);
  }
}

bool AllGiven() {
  return Given(STD_INPUT_HANDLE) && Given(STD_OUTPUT_HANDLE) && Given(STD_ERROR_HANDLE);
}

}  // namespace

void AttachParentConsole() {
  if (AllGiven()) return;
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) BindMissing();
}

void EnsureConsole() {
  if (AllGiven()) return;
  // A console the program is already on (its prompt's) has bound what it
  // could; one of its own otherwise.
  if (!::GetConsoleWindow() && !::AllocConsole()) return;
  BindMissing();
}

}  // namespace qen::win32

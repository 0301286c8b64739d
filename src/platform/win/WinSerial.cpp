#include "platform/win/WinSerial.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/PortAdvice.h"
#include "platform/SimulatedPty.h"
#include "platform/win/WinText.h"

namespace qen {
namespace {

// The driver's queues, as large as the biggest reply and record need and
// more: a whole chip's verify can arrive while a window repaints.
constexpr DWORD kInQueue = 65536;
constexpr DWORD kOutQueue = 1024;
// An overlapped operation ends by the port's own time-outs; if a driver
// never ends one, it is cancelled this long after they ran out.
constexpr uint32_t kDriverGraceMs = 2000;

// A wait result: the operation completed, or it was cancelled after the
// driver missed its time-out.
bool AwaitOverlapped(PollClock& clock, HANDLE port, OVERLAPPED& ov, uint32_t limitMs,
                     DWORD& count) {
  const uint32_t start = clock.NowMs();
  for (;;) {
    if (::WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0) break;
    const uint32_t elapsed = clock.NowMs() - start;
    if (elapsed >= limitMs) {
      ::CancelIo(port);
      break;
    }
    clock.WaitObject(ov.hEvent, limitMs - elapsed);
  }
  // Waits for the cancellation, if there was one, to be acknowledged.
  return ::GetOverlappedResult(port, &ov, &count, TRUE) != 0;
}

class Event {
 public:
  Event() : h_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() {
    if (h_) ::CloseHandle(h_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// A Unix file read through wine's drive of the Unix file system (Z:).
std::optional<std::string> ReadUnixFile(const std::string& path) {
  HANDLE h = ::CreateFileW(win::Wide("Z:" + path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  // Files in /proc say they are empty: read until the end, not by size.
  std::string text;
  char buf[1024];
  DWORD got = 0;
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  ::CloseHandle(h);
  return text;
}

// Whether the port is a pseudo-terminal that the simulated receiver serves
// and vouches for (platform/SimulatedPty.h). Only under wine can a COM port
// lead to the simulated receiver: there the dosdevices link of the port says
// where it goes, and qen-unit-sim serves on /dev/pts. A pseudo-terminal is
// not enough, since a network serial bridge puts a real receiver on one too.
// On Windows itself every COM port may have a receiver behind it.
bool WineMapsToSimulatedUnit(const std::string& name) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!kernel || !ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return false;
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!unixName) return false;
  // The prefix's C: drive is a link in dosdevices beside the port's link:
  // the port's link is read through the Unix side of the file system (Z:).
  char* cDrive = unixName(L"C:\\");
  if (!cDrive) return false;
  std::string dosdevices = cDrive;
  ::HeapFree(::GetProcessHeap(), 0, cDrive);
  const size_t cut = dosdevices.rfind("/c:");
  if (cut == std::string::npos) return false;
  dosdevices.resize(cut);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.rfind("\\\\.\\", 0) == 0) lower.erase(0, 4);
  // A symbolic link's target, read as a file's final path through Z:.
  const std::wstring link = win::Wide("Z:" + dosdevices + "/" + lower);
  HANDLE h = ::CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  wchar_t target[MAX_PATH] = {};
  const DWORD n = ::GetFinalPathNameByHandleW(h, target, MAX_PATH, 0);
  ::CloseHandle(h);
  if (n == 0 || n >= MAX_PATH) return false;
  char* unixTarget = unixName(target);
  if (!unixTarget) return false;
  const std::string device = unixTarget;
  ::HeapFree(::GetProcessHeap(), 0, unixTarget);
  if (!PtyIndex(device)) return false;
  // The registrations' folder is found as qen-unit-sim finds it: wine
  // passes the Unix environment on, and this process's Unix user is in
  // /proc/self.
  const auto status = ReadUnixFile("/proc/self/status");
  const auto uid = status ? UidFromProcessStatus(*status) : std::nullopt;
  if (!uid) return false;
  char runtime[MAX_PATH] = {};
  const DWORD len = ::GetEnvironmentVariableA("XDG_RUNTIME_DIR", runtime, MAX_PATH);
  const char* runtimeDir = len > 0 && len < MAX_PATH ? runtime : nullptr;
  return SimulatedUnitVouchesFor(device, PtyRegistryFolder(runtimeDir, *uid), ReadUnixFile);
}

class WinLine : public SerialLine {
 public:
  WinLine(PollClock& clock, HANDLE h, bool simulated)
      : clock_(clock), h_(h), simulated_(simulated) {}
  ~WinLine() override { ::CloseHandle(h_); }

  bool IsSimulated() const override { return simulated_; }

  bool GetSettings(LineSettings& out) override {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h_, &dcb)) return false;
    LineSettings s;
    s.baud = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    s.parity = dcb.Parity == ODDPARITY    ? Parity::Odd
               : dcb.Parity == EVENPARITY ? Parity::Even
                                          : Parity::None;
    s.stopBits = dcb.StopBits == TWOSTOPBITS ? 2 : 1;
    s.dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    s.rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    s.hardwareFlow = dcb.fOutxCtsFlow != 0;
    s.softwareFlow = dcb.fOutX != 0 || dcb.fInX != 0;
    out = s;
    return true;
  }

  bool ApplySettings(const LineSettings& s) override {
    if (!configured_) {
      if (!::SetupComm(h_, kInQueue, kOutQueue)) return false;
      configured_ = true;
    }
    // From an all-zero block, as the line has always been set up: binary,
    // no error replacement, no null stripping, no abort on error.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = s.baud;
    dcb.fBinary = TRUE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.ByteSize = s.dataBits;
    dcb.Parity = s.parity == Parity::Odd    ? ODDPARITY
                 : s.parity == Parity::Even ? EVENPARITY
                                            : NOPARITY;
    dcb.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fDtrControl = s.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = s.hardwareFlow ? RTS_CONTROL_HANDSHAKE
                      : s.rts        ? RTS_CONTROL_ENABLE
                                     : RTS_CONTROL_DISABLE;
    dcb.fOutxCtsFlow = s.hardwareFlow;
    dcb.fOutX = dcb.fInX = s.softwareFlow;
    if (!::SetCommState(h_, &dcb)) {
      // A line without modem-control lines (a pseudo-terminal behind a
      // COM name) refuses DTR and RTS after taking the rest; it is still
      // perfectly usable, as on Linux.
      if (::GetLastError() != ERROR_NOT_SUPPORTED) return false;
      DCB now = {};
      now.DCBlength = sizeof now;
      if (!::GetCommState(h_, &now) || now.BaudRate != s.baud) return false;
    }
    COMMTIMEOUTS t = {};
    t.ReadTotalTimeoutConstant = 1000;
    t.WriteTotalTimeoutMultiplier = 1000;
    return ::SetCommTimeouts(h_, &t) != 0;
  }

  bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
    written = 0;
    if (count == 0) return true;
    Event ev;
    if (!ev.get()) return false;
    OVERLAPPED ov = {};
    ov.hEvent = ev.get();
    DWORD n = 0;
    bool ok = ::WriteFile(h_, data, count, &n, &ov) != 0;
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
      // The write time-out is 1000 ms a byte; the wait allows that and a
      // grace beyond it.
      const uint64_t limit = static_cast<uint64_t>(count) * 1000 + kDriverGraceMs;
      ok = AwaitOverlapped(clock_, h_, ov,
                           static_cast<uint32_t>(std::min<uint64_t>(limit, 0x7fffffff)), n);
    }
    written = n;
    return ok;
  }

  bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) override {
    received = 0;
    COMMTIMEOUTS t = {};
    t.ReadTotalTimeoutConstant = timeoutMs;
    t.WriteTotalTimeoutMultiplier = 1000;
    if (!::SetCommTimeouts(h_, &t)) return false;
    if (count == 0) return true;
    Event ev;
    if (!ev.get()) return false;
    OVERLAPPED ov = {};
    ov.hEvent = ev.get();
    DWORD n = 0;
    bool ok = ::ReadFile(h_, buf, count, &n, &ov) != 0;
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
      ok = AwaitOverlapped(clock_, h_, ov, timeoutMs + kDriverGraceMs, n);
      // Cancelled because the driver overran its time-out: a short read.
      if (!ok && ::GetLastError() == ERROR_OPERATION_ABORTED) ok = true;
    }
    received = n;
    return ok;
  }

  bool Purge(uint32_t flags) override {
    DWORD f = 0;
    if (flags & kPurgeRxClear) f |= PURGE_RXCLEAR;
    if (flags & kPurgeTxClear) f |= PURGE_TXCLEAR;
    if (f == 0) return true;
    return ::PurgeComm(h_, f) != 0;
  }

 private:
  PollClock& clock_;
  HANDLE h_;
  bool simulated_;
  bool configured_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> WinSerialBackend::Open(const std::string& name, OpenError& error) {
  error = OpenError::None;
  // COM10 and above exist only in the device namespace; COM1-COM9 are there
  // too, so every name goes through it.
  const std::string device = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE h = ::CreateFileW(win::Wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = OpenErrorFromSystem(static_cast<int>(::GetLastError()));
    return nullptr;
  }
  // Not a serial device (a file or a printer given as a port name).
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) {
    ::CloseHandle(h);
    error = OpenError::Other;
    return nullptr;
  }
  return std::make_unique<WinLine>(clock_, h, WineMapsToSimulatedUnit(name));
}

}  // namespace qen

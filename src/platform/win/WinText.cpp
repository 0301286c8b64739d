/*
 * Converts between UTF-8 and UTF-16 in two calls: the first passes no buffer and only measures the
 * output length, and the second fills a string of exactly that size. ErrorText formats a system
 * error code and narrows the result the same way.
 */
#include "platform/win/WinText.h"

#include <windows.h>

namespace qen::win {

std::wstring Wide(const std::string& utf8) {
  // Returns early because the conversion functions reject an input length of zero.
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // The input's explicit length is passed, so no terminator is counted: n is the exact character
  // count, and out ends without a null.
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // When FormatMessage fails, buf stays null and n is 0, which gives an empty text.
  std::wstring text(buf ? buf : L"", n);
  if (buf) ::LocalFree(buf);
  // Strips the trailing line end and final period, so "Access is denied.\r\n" becomes "Access is
  // denied" and can be appended to.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return Narrow(text);
}

}  // namespace qen::win

/*
 * Replaces a file's contents by writing the text to a sibling named path plus ".new", flushing it
 * to disk, and then renaming it over path. The path itself is only touched by that final rename.
 * Each failure sets error to what failed plus Windows' text for the last error, and returns false.
 */
#include "platform/ReplaceFile.h"

#include <windows.h>

#include "platform/win/WinText.h"

namespace qen {
namespace {

// Reads GetLastError before CloseHandle can change it, then closes h when one was given. It always
// returns false, so callers can return its result directly.
bool Failed(std::string& error, const std::string& what, HANDLE h = INVALID_HANDLE_VALUE) {
  error = what + ": " + win::ErrorText(::GetLastError());
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  return false;
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = path + ".new";
  HANDLE h = ::CreateFileW(win::Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(error, "cannot create " + temp);
  DWORD written = 0;
  // Empty text skips WriteFile and leaves an empty file. A short write counts as a failure.
  if (!text.empty() &&
      (!::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
       written != text.size())) {
    return Failed(error, "cannot write " + temp, h);
  }
  // On the disk before the rename: otherwise a power cut can leave the new
  // name on an empty file.
  if (!::FlushFileBuffers(h)) return Failed(error, "cannot flush " + temp, h);
  ::CloseHandle(h);
  if (!::MoveFileExW(win::Wide(temp).c_str(), win::Wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // When the rename fails, the flushed .new file stays beside path.
    return Failed(error, "cannot rename " + temp);
  }
  return true;
}

}  // namespace qen

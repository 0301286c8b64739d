// Files that must survive a crash or a power cut whole: a reader, or the
// next run of the program, finds either the old text or the new, never a
// part of either.
#pragma once

#include <string>

namespace qen {

// Writes text to a file beside path, flushes it to the disk, then gives it
// path's name in one step (replacing what was there). The folder must
// exist. False with error set (what failed, and why) when any step did not
// work; path then still holds its old text.
[[nodiscard]] bool ReplaceFileWith(const std::string& path, const std::string& text,
                                   std::string& error);

}  // namespace qen

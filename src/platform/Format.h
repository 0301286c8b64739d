// printf-style formatting into a std::string: the program's texts are
// printf formats ("Found unit %s on %s.\n"), and they are used as written.
// The compiler checks every call's arguments against its format.
#pragma once

#include <string>

namespace qen {

// mingw-w64's C++ runtime formats as the C standard says (%zu and all), but
// the compiler checks plain printf formats against Microsoft's runtime there.
#ifdef __MINGW32__
[[gnu::format(gnu_printf, 1, 2)]] std::string Format(const char* format, ...);
#else
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
#endif

// The local time now: "2026-12-13 14:02:11" (Text), or
// "2026-12-13T14-02-11" (FileName: no colons, which a file name on Windows
// cannot hold).
enum class TimeStamp { Text, FileName };
std::string LocalTimeText(TimeStamp kind);

}  // namespace qen

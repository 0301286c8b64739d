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

}  // namespace qen

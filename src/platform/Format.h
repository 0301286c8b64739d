// printf-style formatting into a std::string: the program's texts are
// printf formats ("Found unit %s on %s.\n"), and they are used as written.
// The compiler checks every call's arguments against its format.
#pragma once

#include <string>

namespace qen {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace qen

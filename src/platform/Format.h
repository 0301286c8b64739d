// printf-style formatting into a std::string: the program's texts are
// printf formats ("Found unit %s on %s.\n"), and they are used as written.
#pragma once

#include <cstdio>
#include <string>

namespace qen {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

inline std::string Format(const char* text) {
  return text;
}

}  // namespace qen

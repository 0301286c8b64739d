/*
 * Format measures a printf result, then writes it into a string of exactly that length;
 * LocalTimeText stamps the local time in one of two shapes.
 */
#include "platform/Format.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace qen {

std::string LocalTimeText(TimeStamp kind) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // As the upgrade log's stamps: the build provides localtime_r everywhere.
  localtime_r(&now, &local);
  char text[64];
  const size_t n = kind == TimeStamp::FileName
                       ? std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local)
                       : std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // vsnprintf consumes args while measuring; the copy feeds the writing pass.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  // Negative n (an encoding error) or zero leaves the result empty.
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace qen

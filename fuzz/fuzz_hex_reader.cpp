// Any bytes as a HEX file: the reader must stay inside its line and its
// 64 KiB buffer, and its length and result must agree with what it says.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/HexFile.h"

namespace {

class QuietReporter : public qen::Reporter {
 public:
  void LogMessage(const std::string&) override { std::abort(); }  // the reader never logs
  void ShowStatus(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (size == 0) file = std::fopen("/dev/null", "r");  // fmemopen refuses empty buffers
  if (file == nullptr) return 0;
  // Exactly 64 KiB on the heap, so AddressSanitizer sees any step outside.
  std::vector<uint8_t> image(qen::kHexImageSize);
  uint32_t length = 0xDEADBEEF;
  QuietReporter report;
  const int result = qen::ReadHexStream(report, file, "fuzz.hex", image.data(), length, 0xFF);
  std::fclose(file);
  if (length > qen::kHexImageSize) std::abort();
  // Success says nothing; failure says exactly one thing.
  if (result == 1 ? !report.lines.empty() : report.lines.size() != 1) std::abort();
  return 0;
}

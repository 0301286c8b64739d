// Any command line: the parser must not crash or read past the text, and
// what it returns must come from the text: a flag only when its word is
// there, every port name a piece of the text with its case kept, the flags
// byte made only of the flags it knows.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "app/CommandLine.h"
#include "wizard/WizardFlags.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qen::StartupSettings s = qen::ParseCommandLine(text);
  const std::string lower = Lower(text);
  auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };

  if (s.godMode && !has("--godmode")) std::abort();
  if (s.statusDisplay && !has("--status") && !s.godMode) std::abort();
  if (s.godMode && !s.statusDisplay) std::abort();
  if (s.forcedPort != -1 && !has("--com")) std::abort();
  if (s.help && !has("--help") && !has("-h")) std::abort();
  if (s.version && !has("--version")) std::abort();
  if (s.console && !has("--console")) std::abort();
  if (!s.tracePath.empty() &&
      (!has("--trace=") || text.find("=" + s.tracePath) == std::string::npos)) {
    std::abort();
  }
  if (s.runUnlogged) std::abort();  // never from the command line
  for (const std::string& port : s.ports) {
    if (port.empty() || port.find(' ') != std::string::npos) std::abort();
    if (text.find("=" + port) == std::string::npos) std::abort();
  }
  const uint8_t known = qen::flags::kStatus | qen::flags::kUnlogged | qen::flags::kGodMode;
  if ((s.FlagsByte() & ~known) != 0) std::abort();

  return 0;
}

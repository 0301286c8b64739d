/*
 * Decides whether a /dev/pts terminal is served by qen-unit-sim. It works only on text: the
 * registration file that FormatPtyRegistration writes and ParsePtyRegistration reads back, and the
 * serving process's /proc stat and fdinfo files. Number, Lines and Field turn that text into
 * values and reject anything malformed. SimulatedUnitVouchesFor chains them from device to
 * registration, then to process, then to the master descriptor's fdinfo, reading every file
 * through the caller's function.
 */
#include "platform/SimulatedPty.h"

#include <charconv>
#include <vector>

namespace qen {
namespace {

constexpr std::string_view kHeader = "qen-unit-sim pseudo-terminal";

template <typename T>
std::optional<T> Number(std::string_view text) {
  // Only text that is wholly a number of T passes: "12" gives 12, while "", " 12", "12x", "+1"
  // and, for unsigned types, "-1" give nullopt, as does a value out of T's range.
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A final newline adds no empty line ("a\nb\n" gives two lines), but a blank line between others
// stays as an empty entry; empty text gives no lines at all.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    lines.push_back(text.substr(0, eol));
    if (eol == std::string_view::npos) break;
    text.remove_prefix(eol + 1);
  }
  return lines;
}

// The value of a "key<separator>value" line, or nullopt when there is none.
std::optional<std::string_view> Field(std::string_view text, std::string_view key) {
  // The first line with key followed by a space, tab or colon wins, so key "pid" matches "pid 12"
  // but not "pidx 12". Blanks after the separator are dropped, so "Uid:\t1000\t1000" gives
  // "1000\t1000".
  for (std::string_view line : Lines(text)) {
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        (line[key.size()] == ' ' || line[key.size()] == '\t' || line[key.size()] == ':')) {
      line.remove_prefix(key.size() + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
      }
      return line;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string PtyRegistryFolder(const char* runtimeDir, unsigned long uid) {
  // A null, empty or relative runtime folder falls back to one named by uid, e.g. uid 1000 gives
  // "/tmp/qen-unit-sim-1000".
  if (runtimeDir != nullptr && runtimeDir[0] == '/') {
    return std::string(runtimeDir) + "/qen-unit-sim";
  }
  return "/tmp/qen-unit-sim-" + std::to_string(uid);
}

std::optional<unsigned long> PtyIndex(std::string_view device) {
  constexpr std::string_view kPts = "/dev/pts/";
  if (device.substr(0, kPts.size()) != kPts) return std::nullopt;
  // "/dev/pts/7" gives 7, while "/dev/pts/" or "/dev/pts/7a" give nullopt.
  return Number<unsigned long>(device.substr(kPts.size()));
}

std::string PtyRegistrationPath(const std::string& folder, std::string_view device) {
  const auto index = PtyIndex(device);
  if (!index) return std::string();
  return folder + "/pts-" + std::to_string(*index);
}

std::string FormatPtyRegistration(const PtyRegistration& r) {
  return std::string(kHeader) + "\ndevice " + r.device + "\npid " + std::to_string(r.pid) +
         "\nstarted " + r.started + "\nmaster " + std::to_string(r.master) + "\n";
}

std::optional<PtyRegistration> ParsePtyRegistration(std::string_view text) {
  // The header must be the very first line. The four fields may follow in any order, and a
  // repeated key yields its first value.
  if (Lines(text).empty() || Lines(text).front() != kHeader) return std::nullopt;
  const auto device = Field(text, "device");
  const auto pid = Field(text, "pid");
  const auto started = Field(text, "started");
  const auto master = Field(text, "master");
  if (!device || !pid || !started || !master) return std::nullopt;
  PtyRegistration r;
  r.device = std::string(*device);
  const auto pidValue = Number<long>(*pid);
  const auto masterValue = Number<int>(*master);
  // pid must be above zero, master zero or more and started all digits. started stays text so that
  // it can be compared, as written, with the stat file's field.
  if (!pidValue || *pidValue <= 0 || !masterValue || *masterValue < 0 || started->empty() ||
      !Number<unsigned long long>(*started)) {
    return std::nullopt;
  }
  r.pid = *pidValue;
  r.started = std::string(*started);
  r.master = *masterValue;
  return r;
}

std::optional<ProcessStat> ParseProcessStat(std::string_view text) {
  // "pid (name) state ppid ...": the name may hold spaces and parentheses,
  // so it ends at the last ')'. The start time is field 22, the 20th after
  // the name.
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcessStat stat;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  // Field 3, the state, comes right after the name. Each pass takes one token up to a space or
  // newline, and an empty token means the text has fewer than 22 fields.
  for (int field = 3; field <= 22; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const size_t end = rest.find_first_of(" \n");
    const std::string_view value = rest.substr(0, end);
    if (value.empty()) return std::nullopt;
    if (field == 22) {
      if (!Number<unsigned long long>(value)) return std::nullopt;
      stat.started = std::string(value);
    }
    rest.remove_prefix(value.size());
  }
  return stat;
}

std::optional<unsigned long> UidFromProcessStatus(std::string_view text) {
  const auto uids = Field(text, "Uid");
  if (!uids) return std::nullopt;
  // Real, effective, saved and file-system ids, tab-separated: the first.
  return Number<unsigned long>(uids->substr(0, uids->find_first_of(" \t")));
}

bool SimulatedUnitVouchesFor(std::string_view device, const std::string& folder,
                             const ReadTextFile& read) {
  const auto index = PtyIndex(device);
  if (!index) return false;
  const auto text = read(PtyRegistrationPath(folder, device));
  if (!text) return false;
  const auto registration = ParsePtyRegistration(*text);
  if (!registration || registration->device != device) return false;

  const std::string proc = "/proc/" + std::to_string(registration->pid);
  const auto statText = read(proc + "/stat");
  if (!statText) return false;  // no such process any more
  const auto stat = ParseProcessStat(*statText);
  if (!stat || stat->name != kSimulatedUnitProgram || stat->started != registration->started) {
    return false;
  }
  const auto fdinfo = read(proc + "/fdinfo/" + std::to_string(registration->master));
  if (!fdinfo) return false;
  const auto ttyIndex = Field(*fdinfo, "tty-index");
  // A missing or non-numeric tty-index gives nullopt, which never equals the engaged index, so the
  // line is not vouched for.
  return ttyIndex && Number<unsigned long>(*ttyIndex) == index;
}

}  // namespace qen

// The simulated unit's word for its pseudo-terminals, checked against what
// the system says of the process that gave it. The files are a small
// in-memory /proc, so each way a registration can be stale or not the
// simulated unit's is one row.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/SimulatedPty.h"

namespace qen {
namespace {

constexpr const char* kFolder = "/run/user/7/qen-unit-sim";

// The stat line of a process: its name in parentheses (which may hold
// spaces and parentheses itself), then fields 3 to 22, the start time last.
std::string StatLine(long pid, const std::string& name, const std::string& started) {
  return std::to_string(pid) + " (" + name + ") S 1 321 321 34816 321 4194560 100 0 0 0 1 2 0 0 " +
         "20 0 1 0 " + started + " 12345678 300 18446744073709551615 1 1 0 0 0 0\n";
}

// The files of a unit serving /dev/pts/4 from descriptor 5 of process 321.
std::map<std::string, std::string> ServedFiles() {
  return {
      {std::string(kFolder) + "/pts-4", FormatPtyRegistration({"/dev/pts/4", 321, "98765", 5})},
      {"/proc/321/stat", StatLine(321, "qen-unit-sim", "98765")},
      {"/proc/321/fdinfo/5", "pos:\t0\nflags:\t02100002\nmnt_id:\t24\nino:\t90\ntty-index:\t4\n"},
  };
}

TEST(SimulatedPty, VouchedForOnlyWhileTheRegisteredProcessHoldsThisTerminal) {
  struct Case {
    const char* what;
    std::function<void(std::map<std::string, std::string>&)> change;
    const char* device;
    bool vouched;
  };
  const std::string reg = std::string(kFolder) + "/pts-4";
  const Case cases[] = {
      {"the unit serving the terminal", [](auto&) {}, "/dev/pts/4", true},
      {"no registration for the terminal", [&](auto& f) { f.erase(reg); }, "/dev/pts/4", false},
      {"another terminal with no registration of its own", [](auto&) {}, "/dev/pts/40", false},
      {"a registration naming another device",
       [&](auto& f) {
         f[reg] = FormatPtyRegistration({"/dev/pts/14", 321, "98765", 5});
       },
       "/dev/pts/4", false},
      {"the unit has ended (a stale registration)", [](auto& f) { f.erase("/proc/321/stat"); },
       "/dev/pts/4", false},
      {"its process id reused by a later process",
       [](auto& f) { f["/proc/321/stat"] = StatLine(321, "qen-unit-sim", "123456"); }, "/dev/pts/4",
       false},
      {"its process id reused by another program",
       [](auto& f) { f["/proc/321/stat"] = StatLine(321, "socat", "98765"); }, "/dev/pts/4", false},
      {"a program whose name only contains the unit's",
       [](auto& f) { f["/proc/321/stat"] = StatLine(321, "x (qen-unit-sim", "98765"); },
       "/dev/pts/4", false},
      {"the named descriptor is no terminal",
       [](auto& f) { f["/proc/321/fdinfo/5"] = "pos:\t0\nflags:\t02\nmnt_id:\t24\nino:\t9\n"; },
       "/dev/pts/4", false},
      {"the named descriptor is another terminal's master",
       [](auto& f) { f["/proc/321/fdinfo/5"] = "pos:\t0\ntty-index:\t41\n"; }, "/dev/pts/4", false},
      {"the named descriptor is closed", [](auto& f) { f.erase("/proc/321/fdinfo/5"); },
       "/dev/pts/4", false},
      {"a registration without its header",
       [&](auto& f) { f[reg] = f[reg].substr(f[reg].find('\n') + 1); }, "/dev/pts/4", false},
      {"a registration cut short",
       [&](auto& f) { f[reg] = f[reg].substr(0, f[reg].find("master")); }, "/dev/pts/4", false},
      {"a port that is no pseudo-terminal", [](auto&) {}, "/dev/ttyUSB0", false},
  };
  for (const auto& c : cases) {
    auto files = ServedFiles();
    c.change(files);
    const ReadTextFile read = [&](const std::string& path) -> std::optional<std::string> {
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(SimulatedUnitVouchesFor(c.device, kFolder, read), c.vouched) << c.what;
  }
}

TEST(SimulatedPty, RegistrationsReadBackAndGarbledOnesAreRefused) {
  const PtyRegistration r{"/dev/pts/12", 4242, "777", 3};
  const auto back = ParsePtyRegistration(FormatPtyRegistration(r));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->device, r.device);
  EXPECT_EQ(back->pid, r.pid);
  EXPECT_EQ(back->started, r.started);
  EXPECT_EQ(back->master, r.master);

  const std::string header = "qen-unit-sim pseudo-terminal\n";
  for (const char* body : {"device /dev/pts/1\npid 0\nstarted 5\nmaster 3\n",
                           "device /dev/pts/1\npid 12x\nstarted 5\nmaster 3\n",
                           "device /dev/pts/1\npid 12\nstarted soon\nmaster 3\n",
                           "device /dev/pts/1\npid 12\nstarted 5\nmaster -1\n", ""}) {
    EXPECT_FALSE(ParsePtyRegistration(header + body).has_value()) << body;
  }
}

TEST(SimulatedPty, TheFolderIsTheUsersRuntimeFolderOrTheirOwnInTmp) {
  EXPECT_EQ(PtyRegistryFolder("/run/user/1000", 1000), "/run/user/1000/qen-unit-sim");
  // A relative or empty value is not a runtime folder: another user's
  // process could not find it the same way.
  EXPECT_EQ(PtyRegistryFolder("run/user", 1000), "/tmp/qen-unit-sim-1000");
  EXPECT_EQ(PtyRegistryFolder("", 33), "/tmp/qen-unit-sim-33");
  EXPECT_EQ(PtyRegistryFolder(nullptr, 0), "/tmp/qen-unit-sim-0");
  EXPECT_EQ(PtyRegistrationPath("/f", "/dev/pts/9"), "/f/pts-9");
  EXPECT_EQ(PtyRegistrationPath("/f", "/dev/pts/../tty"), "");
}

}  // namespace
}  // namespace qen

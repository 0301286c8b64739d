// How a pseudo-terminal is known to be the simulated receiver's, positively.
//
// Being a pseudo-terminal proves nothing: a network serial bridge presents a
// real receiver on one too, and the stand-in images must never reach a real
// receiver. So qen-unit-sim vouches for each terminal it serves: it leaves a
// registration in a runtime folder naming the terminal's device, its own
// process id and start time, and the descriptor of the terminal's master
// side it holds. A line counts as the simulated receiver's only when all of
// that is true now, read from the system itself (Linux's /proc):
//   - the registration names this very device;
//   - that process is alive and is the same process (its start time, so a
//     reused process id does not pass) and is qen-unit-sim;
//   - the descriptor it named is the master of this terminal (its fdinfo
//     carries the terminal's index).
// A registration left behind by a unit that was killed, or one some other
// program happened to write, fails one of these. Anything unreadable counts
// as "not vouched for": the guard then refuses, which is the safe side.
//
// The files are read through a function given by the caller, so the Linux
// backend reads them directly and the Windows backend under wine reads the
// same files through wine's drive of the Unix file system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qen {

// The process name the kernel gives qen-unit-sim (its comm).
inline constexpr std::string_view kSimulatedUnitProgram = "qen-unit-sim";

struct PtyRegistration {
  std::string device;   // the slave side, "/dev/pts/<n>"
  long pid = 0;         // the serving process
  std::string started;  // its start time, field 22 of /proc/<pid>/stat
  int master = -1;      // its descriptor of the terminal's master side
};

// Reads a whole file; nullopt when it cannot be read.
using ReadTextFile = std::function<std::optional<std::string>(const std::string& path)>;

// The folder the registrations live in: <runtimeDir>/qen-unit-sim when the
// user's runtime folder is known (an absolute path), else one of the user's
// own in /tmp.
std::string PtyRegistryFolder(const char* runtimeDir, unsigned long uid);

// The index of "/dev/pts/<n>"; nullopt for any other name.
std::optional<unsigned long> PtyIndex(std::string_view device);

// The registration's file in folder for a device; empty when the device is
// not a "/dev/pts/<n>" terminal.
std::string PtyRegistrationPath(const std::string& folder, std::string_view device);

std::string FormatPtyRegistration(const PtyRegistration& registration);
std::optional<PtyRegistration> ParsePtyRegistration(std::string_view text);

// From the text of /proc/<pid>/stat: the process name (without its
// parentheses) and its start time. nullopt when the text is not one.
struct ProcessStat {
  std::string name;
  std::string started;
};
std::optional<ProcessStat> ParseProcessStat(std::string_view text);

// The real user id from the text of /proc/<pid>/status.
std::optional<unsigned long> UidFromProcessStatus(std::string_view text);

// Whether qen-unit-sim vouches for device (its "/dev/pts/<n>" name), with
// the registrations in folder and the files read through read.
bool SimulatedUnitVouchesFor(std::string_view device, const std::string& folder,
                             const ReadTextFile& read);

}  // namespace qen

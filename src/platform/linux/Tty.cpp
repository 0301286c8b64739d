// The Linux answers to posix/Tty.h: the kernel's device numbers of
// pseudo-terminals, what /proc says of the process serving one, and the
// serial driver's low-latency flag.
#include "platform/posix/Tty.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/SimulatedPty.h"

namespace qen {

bool IsPseudoTerminal(int fd) {
  // The slave sides of pseudo-terminals have the character-device majors
  // 136 to 143 on Linux.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

bool ServedBySimulatedUnit(int fd) {
  if (!IsPseudoTerminal(fd)) return false;
  char name[256] = {};
  if (::ttyname_r(fd, name, sizeof name) != 0) return false;
  // The name must still lead to the device this descriptor is open on.
  struct stat mine {
  }, named{};
  if (::fstat(fd, &mine) != 0 || ::stat(name, &named) != 0 || mine.st_rdev != named.st_rdev) {
    return false;
  }
  const std::string folder = PtyRegistryFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
  return SimulatedUnitVouchesFor(name, folder, [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::optional<std::string>();
    return std::optional<std::string>(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  });
}

void AskLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  [[maybe_unused]] const int refused = ::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace qen

// The Linux answers to posix/Tty.h: the kernel's device numbers of
// pseudo-terminals, and the serial driver's low-latency flag.
#include "platform/posix/Tty.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qen {

bool IsPseudoTerminal(int fd) {
  // The slave sides of pseudo-terminals have the character-device majors
  // 136 to 143 on Linux.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

void AskLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  [[maybe_unused]] const int refused = ::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace qen

#include "platform/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qen {

int OpenExclusiveAppend(const std::string& path, bool* heldByAnother) {
  if (heldByAnother) *heldByAnother = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // Advisory, and only against another holder of the same lock: a second
  // wizard. flock keeps no lock per thread, so the descriptor is all.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (heldByAnother) *heldByAnother = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

void CloseExclusive(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace qen

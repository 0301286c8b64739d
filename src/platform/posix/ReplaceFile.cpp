#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qen {
namespace {

bool Failed(std::string& error, const std::string& what, int fd = -1) {
  error = what + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return false;
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::string& text, std::string& error) {
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Failed(error, "cannot create " + temp);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(error, "cannot write " + temp, fd);
    done += static_cast<size_t>(n);
  }
  // On the disk before the rename: otherwise a power cut can leave the new
  // name on an empty file.
  if (::fsync(fd) != 0) return Failed(error, "cannot flush " + temp, fd);
  if (::close(fd) != 0) return Failed(error, "cannot close " + temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) return Failed(error, "cannot rename " + temp);
  // The rename itself is on the disk once the folder is flushed.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace qen

// A file that one program at a time may append to: the upgrade log. A
// second instance of the wizard finds it taken and asks whether to run
// without a log, rather than interleaving its lines with the first one's.
#pragma once

#include <string>

namespace qen {

// Opens path for appending (creating it), holding an exclusive lock on it
// for as long as it stays open. Answers a descriptor for write(2)/_write, or
// -1 when the file cannot be opened or another process holds the lock;
// heldByAnother (when given) says whether it was the lock.
int OpenExclusiveAppend(const std::string& path, bool* heldByAnother = nullptr);

// Releases the lock and closes the descriptor.
void CloseExclusive(int fd);

}  // namespace qen

#include "platform/StateFolder.h"

#include <cstdlib>
#include <filesystem>

namespace qen {

std::string UserStateFolder() {
  namespace fs = std::filesystem;
  // The base directory rules: a relative value counts as not set.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && fs::path(state).is_absolute()) return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || !fs::path(home).is_absolute()) return std::string();
  return (fs::path(home) / ".local" / "state").string();
}

StateFolderNaming UserStateFolderNaming() {
  return {"$XDG_STATE_HOME", "~/.local/state", '/'};
}

}  // namespace qen

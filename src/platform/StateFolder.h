// The folder where this user's programs keep files of their own between
// runs (the upgrade log when the working directory cannot be written).
#pragma once

#include <string>

namespace qen {

// $XDG_STATE_HOME, by default ~/.local/state, on POSIX systems; the local
// application data folder (%LOCALAPPDATA%) on Windows. Empty when the
// environment names no absolute folder.
std::string UserStateFolder();

// How that folder is named, for the help text: the environment variable,
// the folder used without it (nullptr: none), the separator of names.
struct StateFolderNaming {
  const char* variable;
  const char* byDefault;
  char separator;
};
StateFolderNaming UserStateFolderNaming();

}  // namespace qen

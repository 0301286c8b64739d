// The flags byte the wizard window is built with: what the command line
// asked of it.
#pragma once

#include <cstdint>

namespace qen::flags {

inline constexpr uint8_t kStatus = 0x01;    // show the status pane
inline constexpr uint8_t kUnlogged = 0x02;  // the user chose to run without the log
inline constexpr uint8_t kGodMode = 0x80;   // the advanced panel

}  // namespace qen::flags

// The groups of controls that the wizard window shows and hides together.
#pragma once

#include <array>

#include "wizard/ControlIds.h"

namespace qen {

// The advanced panel of god mode, in the order in which it is shown and
// hidden. It contains the selection group.
inline constexpr std::array<int, 20> kAdvancedControls = {
    ctl::kProgramAvr,      ctl::kProgramVfd,   ctl::kRestore,   ctl::kModelCombo,
    ctl::kSelectUnitLabel, ctl::kUseLibrary,   ctl::kPortCombo, ctl::kSelectPortLabel,
    ctl::kSendUpgCommand,  ctl::kLoadAvrLabel, ctl::kBrowseAvr, ctl::kAvrFile,
    ctl::kLoadVfdLabel,    ctl::kBrowseVfd,    ctl::kVfdFile,   ctl::kTest,
    ctl::kTest2,           ctl::kUpgCmdOnly,   ctl::kSoftReset, ctl::kSetBsbZero,
};

// Port and model choice with their labels, for a unit chosen by hand.
inline constexpr std::array<int, 4> kSelectionControls = {
    ctl::kSelectPortLabel,
    ctl::kPortCombo,
    ctl::kModelCombo,
    ctl::kSelectUnitLabel,
};

}  // namespace qen

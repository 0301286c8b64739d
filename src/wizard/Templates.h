// The wizard's two windows as data: template 102 (the wizard) and 132 (the
// recovery question). Every front end builds its windows from these, so
// each control, caption and list item is written once, here.
#pragma once

#include "platform/DialogTemplate.h"

namespace qen {

// The caption of the wizard window and of every message box it shows.
inline constexpr const char* kAppName = "Upgrade to v2.12/v2.13/v2.13V/v2.14";

// Template 102: the wizard window.
const DialogTemplate& WizardTemplate();
// Template 132: the recovery question.
const DialogTemplate& RecoveryTemplate();

}  // namespace qen

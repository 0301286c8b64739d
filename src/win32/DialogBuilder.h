// A window template as Windows' own in-memory dialog template: the same
// controls, captions, rectangles in dialog units and font as the table, so
// Windows lays the window out itself, exactly as from a resource.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DialogTemplate.h"

namespace qen::win32 {

// A DLGTEMPLATE followed by its DLGITEMTEMPLATEs, DWORD-aligned, for
// CreateDialogIndirectParamW and DialogBoxIndirectParamW. The window itself
// starts hidden; its controls are shown as the table says.
std::vector<uint16_t> BuildDialogTemplate(const DialogTemplate& t);

}  // namespace qen::win32

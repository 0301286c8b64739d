// The program's icon for its windows: the receiver's front panel of the Qt
// build's icon, drawn here at the sizes Windows asks for (title bar, task
// bar, Alt-Tab), so the executable carries no image file.
#pragma once

namespace qen::win32 {

// Gives the window its large and small icons.
void SetAppIcon(void* hwnd);

}  // namespace qen::win32

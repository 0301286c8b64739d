// The program's icon for its windows, drawn (IconArt.h) at the sizes this
// display asks for (title bar, task bar, Alt-Tab); the executable's own
// icon, which Explorer and the installer show, is the same drawing.
#pragma once

namespace qen::win32 {

// Gives the window its large and small icons.
void SetAppIcon(void* hwnd);

}  // namespace qen::win32

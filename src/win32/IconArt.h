// The program's icon as pixels: the receiver's front panel of the Qt
// build's icon, drawn on a 32 x 32 grid at any size. Plain C++ (no Windows
// headers), so the same drawing gives the window its icons at run time and
// the executable its icon file (qen-upgrade.ico, written by
// tools/icon/MakeIco.cpp on the build machine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen::win32 {

// size x size pixels, top row first, each 0xAARRGGBB (opaque or fully
// transparent, so premultiplied or not alike).
std::vector<uint32_t> DrawAppIconPixels(int size);

// An icon file holding the drawing at each size (uncompressed 32-bit
// bitmaps with their AND masks, as every Windows version reads them).
std::string AppIconFile(const std::vector<int>& sizes);

}  // namespace qen::win32

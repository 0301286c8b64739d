// The executable's icon file, as Windows reads it: every size it holds is
// where its directory says, Windows makes an icon of that size of it, and
// the icon's pixels are the drawing's, transparent where the mask says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win32/IconArt.h"

namespace qen {
namespace {

// The icon's colour and mask planes as 32-bit top-down rows.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = ::GetDC(nullptr);
  const int rows =
      ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(size), px.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  EXPECT_EQ(rows, size);
  return px;
}

TEST(IconFile, WindowsTakesEachSizeAsDrawn) {
  const std::vector<int> sizes = {16, 24, 32, 48, 64};
  std::string file = win32::AppIconFile(sizes);
  auto* bytes = reinterpret_cast<BYTE*>(file.data());
  auto word = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  ASSERT_EQ(word(2), 1u);  // an icon
  ASSERT_EQ(word(4), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int size = sizes[i];
    SCOPED_TRACE("size " + std::to_string(size));
    // The file's directory entry: width, height, then where the image is.
    const size_t entry = 6 + 16 * i;
    EXPECT_EQ(bytes[entry], size);
    EXPECT_EQ(bytes[entry + 1], size);
    const uint32_t length = word(entry + 8) | word(entry + 10) << 16;
    const uint32_t offset = word(entry + 12) | word(entry + 14) << 16;
    ASSERT_LE(static_cast<size_t>(offset) + length, file.size());
    // Windows makes the icon of the image at its own size.
    HICON icon =
        ::CreateIconFromResourceEx(bytes + offset, length, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm = {};
    ASSERT_TRUE(::GetObjectW(info.hbmColor, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, size);
    EXPECT_EQ(bm.bmHeight, size);
    const std::vector<uint32_t> color = Pixels(info.hbmColor, size);
    const std::vector<uint32_t> mask = Pixels(info.hbmMask, size);
    const std::vector<uint32_t> drawn = win32::DrawAppIconPixels(size);
    int wrong = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const bool opaque = (drawn[i] >> 24) != 0;
      // The mask is white where the icon lets the background through.
      const bool masked = (mask[i] & 0xFFFFFF) != 0;
      if (opaque == masked) ++wrong;
      if (opaque && (color[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace qen

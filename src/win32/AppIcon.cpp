/*
 * Turns the drawn pixels into Windows icons and gives a window its large and small ones. DrawIcon
 * puts the drawing into a 32-bit DIB section with an alpha mask and pairs it with a monochrome
 * mask in CreateIconIndirect. SetAppIcon draws each size once and sends both with WM_SETICON.
 */
#include "win32/AppIcon.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "win32/IconArt.h"

namespace qen::win32 {
namespace {

// An icon of the drawing at one size: a top-down 32-bit colour bitmap and
// an (unused) mask, since the colours carry their own alpha.
HICON DrawIcon(int size) {
  const std::vector<uint32_t> px = DrawAppIconPixels(size);
  BITMAPV5HEADER bi = {};
  bi.bV5Size = sizeof bi;
  bi.bV5Width = size;
  // A negative height makes row 0 the top row, the order DrawAppIconPixels returns.
  bi.bV5Height = -size;  // top-down
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = ::GetDC(nullptr);
  HBITMAP color =
      ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, dc);
  // If the DIB section fails, the icon is null, and SetAppIcon still sends it.
  if (!color) return nullptr;
  std::copy(px.begin(), px.end(), static_cast<uint32_t*>(bits));
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info = {};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  // CreateIconIndirect copies both bitmaps, so they are deleted right after.
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  ::DeleteObject(mask);
  return icon;
}

}  // namespace

void SetAppIcon(void* hwnd) {
  // These function statics are drawn on the first call and shared by every later window.
  static HICON big = DrawIcon(::GetSystemMetrics(SM_CXICON));
  static HICON smallIcon = DrawIcon(::GetSystemMetrics(SM_CXSMICON));
  auto w = static_cast<HWND>(hwnd);
  ::SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

}  // namespace qen::win32

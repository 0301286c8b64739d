#include "win32/AppIcon.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qen::win32 {
namespace {

// A square of premultiplied BGRA pixels drawn on a 32 x 32 grid.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), px_(static_cast<size_t>(size * size), 0) {}

  void Rect(double x, double y, double w, double h, uint32_t rgb) {
    for (int py = 0; py < size_; ++py) {
      for (int pxx = 0; pxx < size_; ++pxx) {
        const double cx = (pxx + 0.5) * 32.0 / size_, cy = (py + 0.5) * 32.0 / size_;
        if (cx >= x && cx < x + w && cy >= y && cy < y + h) Put(pxx, py, rgb);
      }
    }
  }
  void Disc(double x, double y, double r, uint32_t rgb) {
    for (int py = 0; py < size_; ++py) {
      for (int pxx = 0; pxx < size_; ++pxx) {
        const double dx = (pxx + 0.5) * 32.0 / size_ - x, dy = (py + 0.5) * 32.0 / size_ - y;
        if (dx * dx + dy * dy <= r * r) Put(pxx, py, rgb);
      }
    }
  }
  HICON Icon() const {
    BITMAPV5HEADER bi = {};
    bi.bV5Size = sizeof bi;
    bi.bV5Width = size_;
    bi.bV5Height = -size_;  // top-down
    bi.bV5Planes = 1;
    bi.bV5BitCount = 32;
    bi.bV5Compression = BI_BITFIELDS;
    bi.bV5RedMask = 0x00FF0000;
    bi.bV5GreenMask = 0x0000FF00;
    bi.bV5BlueMask = 0x000000FF;
    bi.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    ::ReleaseDC(nullptr, dc);
    if (!color) return nullptr;
    std::copy(px_.begin(), px_.end(), static_cast<uint32_t*>(bits));
    HBITMAP mask = ::CreateBitmap(size_, size_, 1, 1, nullptr);
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(color);
    ::DeleteObject(mask);
    return icon;
  }

 private:
  void Put(int x, int y, uint32_t rgb) {
    px_[static_cast<size_t>(y * size_ + x)] = 0xFF000000 | rgb;
  }

  int size_;
  std::vector<uint32_t> px_;
};

HICON DrawIcon(int size) {
  Canvas c(size);
  c.Rect(0.5, 8, 31, 16, 0x0A0A0C);  // the chassis' edge
  c.Rect(1.5, 9, 29, 7, 0x4A4E56);   // its brushed face, lighter above
  c.Rect(1.5, 16, 29, 7, 0x2A2C32);
  c.Rect(3, 24, 4, 2, 0x101012);  // feet
  c.Rect(25, 24, 4, 2, 0x101012);
  c.Rect(3, 11, 17, 6, 0x061A1E);  // the display with cyan segments
  if (size >= 32) {
    for (int i = 0; i < 5; ++i) c.Rect(4.5 + 3 * i, 12.5, 2, 3, 0x40F0E0);
  } else {
    c.Rect(4, 13, 14, 2, 0x40F0E0);
  }
  c.Disc(26, 16, 4.5, 0x0A0A0C);  // the volume knob
  c.Disc(26, 16, 3.7, 0xB0B2B8);
  c.Rect(25.6, 12.5, 0.9, 3.5, 0x0A0A0C);
  c.Rect(4, 19, 3, 2, 0xA0A4AA);  // buttons and the amber standby light
  c.Rect(9, 19, 3, 2, 0xA0A4AA);
  c.Rect(14, 19, 3, 2, 0xA0A4AA);
  c.Disc(20.5, 20, 1, 0xFFB020);
  return c.Icon();
}

}  // namespace

void SetAppIcon(void* hwnd) {
  static HICON big = DrawIcon(::GetSystemMetrics(SM_CXICON));
  static HICON smallIcon = DrawIcon(::GetSystemMetrics(SM_CXSMICON));
  auto w = static_cast<HWND>(hwnd);
  ::SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

}  // namespace qen::win32

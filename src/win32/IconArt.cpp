#include "win32/IconArt.h"

namespace qen::win32 {
namespace {

// A square of pixels drawn on a 32 x 32 grid: a pixel belongs to a shape
// when its centre does.
class Canvas {
 public:
  explicit Canvas(int size) : size_(size), px_(static_cast<size_t>(size) * size, 0) {}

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
  std::vector<uint32_t> Take() { return std::move(px_); }

 private:
  void Put(int x, int y, uint32_t rgb) {
    px_[static_cast<size_t>(y) * size_ + x] = 0xFF000000 | rgb;
  }

  int size_;
  std::vector<uint32_t> px_;
};

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One image of an icon file: a BITMAPINFOHEADER of twice the height (the
// colour rows and then the mask's), the colour rows bottom-up, then the AND
// mask, one bit a pixel, rows padded to 32 bits, set where transparent.
std::string IconImage(int size) {
  const std::vector<uint32_t> px = DrawAppIconPixels(size);
  std::string out;
  const uint32_t maskRow = static_cast<uint32_t>((size + 31) / 32 * 4);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits a pixel
  Put32(out, 0);   // uncompressed
  Put32(out, static_cast<uint32_t>(size) * size * 4 + maskRow * size);
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution, palette
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Put32(out, px[static_cast<size_t>(y) * size + x]);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::string row(maskRow, '\0');
    for (int x = 0; x < size; ++x) {
      if ((px[static_cast<size_t>(y) * size + x] >> 24) == 0) {
        row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
    }
    out += row;
  }
  return out;
}

}  // namespace

std::vector<uint32_t> DrawAppIconPixels(int size) {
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
  return c.Take();
}

std::string AppIconFile(const std::vector<int>& sizes) {
  std::vector<std::string> images;
  for (int size : sizes) images.push_back(IconImage(size));
  std::string out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<uint32_t>(sizes.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    // 256 is written as 0 in the directory's one-byte width and height.
    out += static_cast<char>(sizes[i] & 0xFF);
    out += static_cast<char>(sizes[i] & 0xFF);
    out += '\0';  // colours in a palette: none
    out += '\0';
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits a pixel
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace qen::win32

// Writes the stand-in firmware library: for every model and chip of the
// catalogue, a constant byte array of exactly the size the catalogue gives.
// The receivers' own firmware is not ours to ship, so each image only looks
// like one: an 8051 program with its reset and interrupt vectors, a banner
// naming model, chip and version, code-like instruction streams, erased
// (0xFF) gaps, a table of display words and a closing 16-bit sum. Output
// depends on nothing but this file and the layout table, so every build
// produces the same bytes.
//
// Given a folder of real images (MODEL-CHIP.bin, e.g. K430S-VFD.bin, plain
// bytes from address 0), it embeds those instead. All 24 must be there with
// exactly the sizes of the layout table, or nothing is written.
//
//   GenerateFirmwareLibrary OUTDIR [IMAGEDIR]
//     -> OUTDIR/FirmwareLibraryData.h, OUTDIR/FirmwareLibraryData.cpp
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/LibraryLayout.h"

namespace {

// splitmix64: tiny, well mixed, and identical on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [lo, hi] for our ranges.
  uint32_t Range(uint32_t lo, uint32_t hi) {
    return lo + static_cast<uint32_t>(Next() % (hi - lo + 1));
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint64_t state_;
};

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

class ImageBuilder {
 public:
  ImageBuilder(const std::string& model, const std::string& chip, uint32_t size)
      : model_(model), chip_(chip), image_(size, 0xFF), rng_(Fnv1a("QEN/" + model + "/" + chip)) {}

  std::vector<uint8_t> Build() {
    const uint32_t size = static_cast<uint32_t>(image_.size());
    const uint32_t kMain = 0x0100;
    // Reset vector: jump over the interrupt vectors and the banner.
    Put(0x0000, {0x02, kMain >> 8, kMain & 0xFF});
    PutText(0x0080, "QEN " + model_ + " " + chip_ + " firmware v2.14");
    PutText(0x00A8, "stand-in image, not a receiver's firmware");

    // Display words and a closing sum at the top of the image.
    std::vector<std::string> words = {"VOLUME", "MUTE", "INPUT", "TUNER",  "DVD",  "CD",    "AUX",
                                      "TAPE",   "VCR",  "SURR",  "STEREO", "BASS", "TREBLE"};
    uint32_t tableSize = 0;
    for (const auto& w : words) tableSize += static_cast<uint32_t>(w.size()) + 1;
    const uint32_t tableStart = size - 2 - tableSize;

    // Main: set the stack pointer and the interrupt enables, then code.
    pos_ = kMain;
    Emit({0x75, 0x81, 0x60});                                              // MOV SP,#60h
    Emit({0x75, 0xA8, static_cast<uint8_t>(0x80 | rng_.Range(1, 0x1F))});  // MOV IE,#..
    functions_.push_back(kMain);
    GenerateCode(tableStart);

    // Interrupt vectors: some jump to routines, the rest return at once.
    for (uint32_t vector = 0x0003; vector <= 0x002B; vector += 8) {
      if (rng_.Range(0, 2) != 0 && functions_.size() > 1) {
        const uint32_t target =
            functions_[rng_.Range(1, static_cast<uint32_t>(functions_.size()) - 1)];
        Put(vector, {0x02, static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target)});
      } else {
        Put(vector, {0x32});  // RETI
      }
    }

    uint32_t at = tableStart;
    for (const auto& w : words) {
      PutText(at, w);
      at += static_cast<uint32_t>(w.size()) + 1;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 2 < size; ++i) sum += image_[i];
    image_[size - 2] = static_cast<uint8_t>(sum >> 8);
    image_[size - 1] = static_cast<uint8_t>(sum);
    return image_;
  }

 private:
  void Put(uint32_t at, std::initializer_list<uint32_t> bytes) {
    for (uint32_t b : bytes) image_[at++] = static_cast<uint8_t>(b);
  }
  void PutText(uint32_t at, const std::string& text) {
    for (char c : text) image_[at++] = static_cast<uint8_t>(c);
    image_[at] = 0x00;
  }
  void Emit(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) image_[pos_++] = b;
  }

  // One plausible instruction (opcode and operands) at pos_.
  void EmitInstruction() {
    const uint8_t dir = static_cast<uint8_t>(rng_.Range(0x20, 0x7F));
    const uint8_t imm = rng_.Byte();
    const uint8_t rel =
        static_cast<uint8_t>(rng_.Range(0, 1) ? rng_.Range(0x80, 0xF0) : rng_.Range(2, 0x30));
    const uint8_t reg = static_cast<uint8_t>(rng_.Range(0, 7));
    const uint8_t bit = static_cast<uint8_t>(rng_.Range(0x00, 0x7F));
    switch (rng_.Range(0, 23)) {
      case 0:
        Emit({0x74, imm});
        break;  // MOV A,#imm
      case 1:
        Emit({0xF5, dir});
        break;  // MOV dir,A
      case 2:
        Emit({0xE5, dir});
        break;  // MOV A,dir
      case 3:
        Emit({0x75, dir, imm});
        break;  // MOV dir,#imm
      case 4:
        Emit({0x90, rng_.Byte(), rng_.Byte()});
        break;  // MOV DPTR,#imm16
      case 5:
        Emit({0xE0});
        break;  // MOVX A,@DPTR
      case 6:
        Emit({0xF0});
        break;  // MOVX @DPTR,A
      case 7:
        Emit({0xA3});
        break;  // INC DPTR
      case 8:
        Emit({static_cast<uint8_t>(0x24 + 0x30 * rng_.Range(0, 1)), imm});
        break;  // ADD/ANL
      case 9:
        Emit({0x44, imm});
        break;  // ORL A,#imm
      case 10:
        Emit({static_cast<uint8_t>(rng_.Range(0, 1) ? 0x60 : 0x70), rel});
        break;  // JZ/JNZ
      case 11:
        Emit({static_cast<uint8_t>(0xD8 + reg), rel});
        break;  // DJNZ Rn,rel
      case 12:
        Emit({static_cast<uint8_t>(0xE8 + reg)});
        break;  // MOV A,Rn
      case 13:
        Emit({static_cast<uint8_t>(0xF8 + reg)});
        break;  // MOV Rn,A
      case 14:
        Emit({static_cast<uint8_t>(0x78 + reg), imm});
        break;  // MOV Rn,#imm
      case 15:
        Emit({0xC0, dir});
        break;  // PUSH dir
      case 16:
        Emit({0xD0, dir});
        break;    // POP dir
      case 17: {  // LCALL an earlier routine
        const uint32_t target =
            functions_[rng_.Range(0, static_cast<uint32_t>(functions_.size()) - 1)];
        Emit({0x12, static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target)});
        break;
      }
      case 18:
        Emit({static_cast<uint8_t>(rng_.Range(0, 1) ? 0xC2 : 0xD2), bit});
        break;  // CLR/SETB
      case 19:
        Emit({static_cast<uint8_t>(rng_.Range(0, 1) ? 0x20 : 0x30), bit, rel});
        break;  // JB/JNB
      case 20:
        Emit({0xB4, imm, rel});
        break;  // CJNE A,#imm,rel
      case 21:
        Emit({static_cast<uint8_t>(0x80), rel});
        break;  // SJMP rel
      case 22: {
        static const uint8_t kSingle[] = {0xE4, 0x04, 0x14, 0xC3, 0x33, 0x93, 0x00};
        Emit({kSingle[rng_.Range(0, sizeof kSingle - 1)]});
        break;
      }
      default:
        Emit({0x22});
        break;  // RET in the middle (early exit)
    }
  }

  // Routines up to end: instruction runs closed by RET, now and then padded
  // to a 16-byte boundary or followed by a stretch of erased flash.
  void GenerateCode(uint32_t end) {
    const uint32_t kLongest = 3;
    while (pos_ + kLongest + 1 < end) {
      const uint32_t length = rng_.Range(8, 160);
      const uint32_t stop = std::min(end - kLongest - 1, pos_ + length);
      while (pos_ < stop) EmitInstruction();
      Emit({static_cast<uint8_t>(rng_.Range(0, 9) ? 0x22 : 0x32)});  // RET, or RETI for a handler
      const uint32_t roll = rng_.Range(0, 29);
      if (roll < 5) {
        pos_ = std::min(end, (pos_ + 15) & ~15u);  // aligned start, 0xFF filler
      } else if (roll == 5) {
        // unused flash, longer in the larger images
        pos_ =
            std::min(end, pos_ + rng_.Range(32, 96 + static_cast<uint32_t>(image_.size()) / 100));
      }
      if (pos_ + kLongest + 1 < end) functions_.push_back(pos_);
    }
  }

  std::string model_;
  std::string chip_;
  std::vector<uint8_t> image_;
  Random rng_;
  uint32_t pos_ = 0;
  std::vector<uint32_t> functions_;
};

// The bytes as one compact string literal: printable characters stand for
// themselves, the rest are three-digit octal escapes, which never swallow a
// following digit.
void WriteLiteral(std::ostream& out, const std::vector<uint8_t>& bytes) {
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      line += static_cast<char>(b);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      line += esc;
    }
    if (line.size() >= 96 || i + 1 == bytes.size()) {
      out << "    \"" << line << "\"\n";
      line.clear();
    }
  }
}

std::string ArrayName(const std::string& model, const char* chip) {
  return "kImage_" + model + "_" + chip;
}

// A real image from imageDir, which must have exactly the expected size.
bool LoadImage(const std::string& imageDir, const std::string& model, const char* chip,
               uint32_t size, std::vector<uint8_t>& out) {
  const std::string path = imageDir + "/" + model + "-" + chip + ".bin";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "missing firmware image " << path << "\n";
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || out.size() != size) {
    std::cerr << path << ": " << out.size() << " bytes, the catalogue says " << size << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: GenerateFirmwareLibrary OUTDIR [IMAGEDIR]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const std::string imageDir = argc == 3 ? argv[2] : "";

  // Every image first, so that a missing or wrong one leaves no output.
  std::vector<std::vector<uint8_t>> images;
  bool ok = true;
  for (const auto& m : qen::layout::kModels) {
    for (const char* chip : {"VFD", "AVR"}) {
      const uint32_t size = chip[0] == 'V' ? m.vfdSize : m.avrSize;
      images.emplace_back();
      if (imageDir.empty()) {
        images.back() = ImageBuilder(m.name, chip, size).Build();
      } else {
        ok = LoadImage(imageDir, m.name, chip, size, images.back()) && ok;
      }
    }
  }
  if (!ok) return 1;

  std::ofstream header(dir + "/FirmwareLibraryData.h", std::ios::binary);
  std::ofstream source(dir + "/FirmwareLibraryData.cpp", std::ios::binary);
  if (!header || !source) {
    std::cerr << "cannot write into " << dir << "\n";
    return 1;
  }
  header << "// Generated by tools/firmware/GenerateFirmwareLibrary.cpp; do not edit.\n"
            "#pragma once\n\nnamespace qen::library {\n\n"
            "// True for the generated stand-ins, false for a folder of real images.\n"
            "inline constexpr bool kStandIns = "
         << (imageDir.empty() ? "true" : "false") << ";\n\n";
  source << "// Generated by tools/firmware/GenerateFirmwareLibrary.cpp; do not edit.\n"
            "#include \"FirmwareLibraryData.h\"\n\nnamespace qen::library {\n\n";
  size_t next = 0;
  for (const auto& m : qen::layout::kModels) {
    for (const char* chip : {"VFD", "AVR"}) {
      const std::vector<uint8_t>& image = images[next++];
      const std::string name = ArrayName(m.name, chip);
      // One more than the image for the literal's terminating NUL, which is
      // not part of the image.
      header << "extern const unsigned char " << name << "[" << image.size() + 1 << "];\n";
      source << "const unsigned char " << name << "[" << image.size() + 1 << "] =\n";
      WriteLiteral(source, image);
      source << "    ;\n\n";
    }
  }
  header << "\n}  // namespace qen::library\n";
  source << "}  // namespace qen::library\n";
  header.close();
  source.close();
  if (!header || !source) {
    std::cerr << "writing into " << dir << " failed\n";
    return 1;
  }
  return 0;
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"

namespace qen {
namespace {

struct Expected {
  const char* name;
  uint8_t code;
  uint32_t vfdSize;
  uint32_t avrSize;
};

// The catalogue as the receivers define it, in lookup order.
const Expected kExpected[kModelCount] = {
    {"K410", 0x05, 8096, 47464},   {"K420", 0x06, 8339, 54829},   {"K470", 0x0B, 8102, 46479},
    {"K460", 0x0A, 8211, 52141},   {"K430", 0x09, 8250, 55469},   {"K450", 0x08, 8345, 56411},
    {"K440", 0x07, 8345, 56411},   {"K430S", 0x89, 10400, 55602}, {"K450S", 0x88, 10495, 56541},
    {"K440S", 0x87, 10495, 56541}, {"K480", 0x0C, 8102, 46479},   {"K490", 0x0D, 8211, 52141},
};

// Decodes a stored unit command on its own (leading 0x00 filler, 0x01,
// unescaped payload, 0x02, checksum), failing the test on any deviation.
std::vector<uint8_t> DecodeCommand(const uint8_t* command) {
  size_t i = 0;
  if (command[0] == 0x00) ++i;
  EXPECT_EQ(command[i++], 0x01);
  std::vector<uint8_t> payload;
  auto next = [&]() -> uint8_t {
    uint8_t b = command[i++];
    if (b == 0x5E) {
      b = command[i++];
      if (b != 0x5E) b &= 0xBF;
    } else {
      EXPECT_GE(b, 0x14) << "unescaped control byte";
    }
    return b;
  };
  while (i < 9 && command[i] != 0x02) payload.push_back(next());
  EXPECT_LT(i, 9u);
  ++i;  // 0x02
  uint8_t sum = 0;
  for (uint8_t b : payload) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(next(), static_cast<uint8_t>(~sum)) << "checksum";
  EXPECT_EQ(i, 9u) << "frame does not fill exactly 9 bytes";
  return payload;
}

TEST(ModelCatalogue, RecordsInCatalogueOrderWithTheirSizes) {
  for (int i = 0; i < kModelCount; ++i) {
    const ModelRecord& r = kModelCatalogue[i];
    SCOPED_TRACE(kExpected[i].name);
    EXPECT_STREQ(r.name, kExpected[i].name);
    // NUL-padded to six bytes.
    for (size_t k = std::strlen(r.name); k < sizeof r.name; ++k) EXPECT_EQ(r.name[k], '\0');
    EXPECT_EQ(r.Image(qen::Chip::Vfd).size, kExpected[i].vfdSize);
    EXPECT_EQ(r.Image(qen::Chip::Avr).size, kExpected[i].avrSize);
  }
}

TEST(ModelCatalogue, EveryCommandIsAUnitFrameForItsChipAndModel) {
  for (int i = 0; i < kModelCount; ++i) {
    const ModelRecord& r = kModelCatalogue[i];
    SCOPED_TRACE(r.name);
    const uint8_t code = kExpected[i].code;
    EXPECT_EQ(DecodeCommand(r.Command(qen::Chip::Vfd)),
              (std::vector<uint8_t>{0x18, 0xCA, code, 0x7C, 0xB3}));
    EXPECT_EQ(DecodeCommand(r.Command(qen::Chip::Avr)),
              (std::vector<uint8_t>{0x18, 0xC9, code, 0x7C, 0xB3}));
    // Only the S models, whose codes need no escape, lead with the filler.
    EXPECT_EQ(r.Command(qen::Chip::Vfd)[0] == 0x00, code >= 0x14);
    // Each chip's command sits in that chip's place of the record.
    for (const qen::UnitChipFacts& chip : qen::kUnitChips) {
      EXPECT_EQ(r.Command(chip.chip)[r.Command(chip.chip)[0] == 0x00 ? 3 : 2], ChipByte(chip.chip));
    }
  }
  // The two commands that the catalogue spells out as examples.
  const uint8_t k410Vfd[9] = {0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9};
  EXPECT_EQ(std::memcmp(FindModel("K410")->Command(qen::Chip::Vfd), k410Vfd, 9), 0);
  const uint8_t k470Vfd[9] = {0x01, 0x18, 0xCA, 0x5E, 0x4B, 0x7C, 0xB3, 0x02, 0xE3};
  EXPECT_EQ(std::memcmp(FindModel("K470")->Command(qen::Chip::Vfd), k470Vfd, 9), 0);
}

TEST(ModelCatalogue, FindModelIsExact) {
  struct Case {
    const char* name;
    int index;  // -1: none
  };
  const Case cases[] = {
      {"K410", 0},  {"K430", 4},   {"K430S", 7},   {"K440S", 9},  {"K490", 11},
      {"k410", -1}, {"K410 ", -1}, {" K410", -1},  {"K41", -1},   {"K4", -1},
      {"", -1},     {"K430s", -1}, {"K430SS", -1}, {"Test2", -1},
  };
  for (const Case& c : cases) {
    const ModelRecord* r = FindModel(c.name);
    EXPECT_EQ(r, c.index < 0 ? nullptr : &kModelCatalogue[c.index]) << '"' << c.name << '"';
  }
  EXPECT_EQ(FindModel(nullptr), nullptr);
}

TEST(ModelCatalogue, ModelListIsTheSameNamesInDisplayOrder) {
  const std::vector<std::string> display(ModelList().begin(), ModelList().end());
  EXPECT_EQ(display, (std::vector<std::string>{"K410", "K420", "K430", "K440", "K450", "K460",
                                               "K470", "K430S", "K450S", "K440S", "K480", "K490"}));
  // K430 is third on the list but fifth in the catalogue; the name is the bridge.
  for (const char* name : ModelList()) EXPECT_STREQ(FindModel(name)->name, name);
}

std::vector<FirmwareImage> AllImages() {
  std::vector<FirmwareImage> images;
  for (const ModelRecord& r : kModelCatalogue) {
    images.push_back(r.Image(qen::Chip::Vfd));
    images.push_back(r.Image(qen::Chip::Avr));
  }
  return images;
}

// Holds for any images the build embeds, the stand-ins or real ones.
TEST(FirmwareLibrary, TwentyFourImagesOfTheCatalogueSizes) {
  const std::vector<FirmwareImage> images = AllImages();
  uint64_t total = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    ASSERT_NE(images[i].data, nullptr);
    total += images[i].size;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(images[i].data, images[j].data);
  }
  EXPECT_EQ(total, 741899u);
  EXPECT_EQ(FindModel("K450")->Image(qen::Chip::Avr).size, 56411u);
  EXPECT_EQ(FindModel("K450")->Image(qen::Chip::Avr).data,
            FindModel("K450")->chips[qen::ChipSlot(qen::Chip::Avr)].image.data);
}

// Why the checks of the stand-ins the build generates do not run in a
// build with real images (QEN_FIRMWARE_DIR).
const char kRealImages[] =
    "the library holds real images, not the stand-ins: only the checks that hold for any images "
    "apply";

bool Contains(const FirmwareImage& image, const std::string& text) {
  const uint8_t* end = image.data + image.size;
  return std::search(image.data, end, text.begin(), text.end()) != end;
}

// The library says what it holds, and what it says agrees with the images:
// every stand-in carries the generator's mark, no real image does.
TEST(FirmwareLibrary, SaysWhetherItHoldsTheStandIns) {
  for (const FirmwareImage& image : AllImages()) {
    EXPECT_EQ(Contains(image, "stand-in image, not a receiver's firmware"), LibraryHoldsStandIns());
  }
}

// Real images of two models may well be the same firmware; the stand-ins
// never are.
TEST(FirmwareLibrary, StandInsAreTwentyFourDifferentImages) {
  if (!LibraryHoldsStandIns()) GTEST_SKIP() << kRealImages;
  const std::vector<FirmwareImage> images = AllImages();
  for (size_t i = 0; i < images.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const bool equal = images[i].size == images[j].size &&
                         std::memcmp(images[i].data, images[j].data, images[i].size) == 0;
      EXPECT_FALSE(equal) << "images " << i << " and " << j << " are equal";
    }
  }
}

size_t LongestRun(const FirmwareImage& image, uint8_t value) {
  size_t best = 0, run = 0;
  for (uint32_t i = 0; i < image.size; ++i) {
    run = image.data[i] == value ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST(FirmwareLibrary, StandInsLookLikeEightOhFiveOnePrograms) {
  if (!LibraryHoldsStandIns()) GTEST_SKIP() << kRealImages;
  for (const ModelRecord& r : kModelCatalogue) {
    for (const qen::Chip chip : {qen::Chip::Vfd, qen::Chip::Avr}) {
      const FirmwareImage image = r.Image(chip);
      const std::string chipName = chip == qen::Chip::Vfd ? "VFD" : "AVR";
      SCOPED_TRACE(std::string(r.name) + " " + chipName);
      // Reset vector: LJMP into the image.
      ASSERT_EQ(image.data[0], 0x02);
      EXPECT_LT(image.data[1] * 256u + image.data[2], image.size);
      // Interrupt vectors: LJMP into the image or RETI.
      for (uint32_t v = 0x03; v <= 0x2B; v += 8) {
        if (image.data[v] == 0x02) {
          EXPECT_LT(image.data[v + 1] * 256u + image.data[v + 2], image.size) << v;
        } else {
          EXPECT_EQ(image.data[v], 0x32) << v;
        }
      }
      EXPECT_TRUE(
          Contains(image, "QEN " + std::string(r.name) + " " + chipName + " firmware v2.14"));
      EXPECT_GE(LongestRun(image, 0xFF), 32u);
      // Code-like: many distinct byte values, not mostly filler.
      std::set<uint8_t> values(image.data, image.data + image.size);
      EXPECT_GT(values.size(), 200u);
      EXPECT_LT(std::count(image.data, image.data + image.size, 0xFF), image.size / 4);
      // The closing 16-bit sum.
      uint32_t sum = 0;
      for (uint32_t i = 0; i + 2 < image.size; ++i) sum += image.data[i];
      EXPECT_EQ(image.data[image.size - 2] * 256u + image.data[image.size - 1], sum & 0xFFFF);
    }
  }
}

// The generator is part of the build; running it again must give the same
// source, byte for byte, as the one compiled in. It runs without a folder
// of images here, so only a build of the stand-ins can be compared.
TEST(FirmwareLibrary, GeneratorIsDeterministic) {
  if (!LibraryHoldsStandIns()) GTEST_SKIP() << kRealImages;
  const char* bin = std::getenv("QEN_BINARY_DIR");
  if (bin == nullptr) GTEST_SKIP() << "QEN_BINARY_DIR not set (run through ctest)";
  namespace fs = std::filesystem;
  fs::path generator = fs::path(bin) / "src/firmware/qen_firmware_generator";
  // Windows' programs carry their suffix, and its shell takes no forward
  // slashes in a command's name.
  if (!fs::exists(generator)) generator = (generator += ".exe").make_preferred();
  const fs::path built = fs::path(bin) / "src/firmware/generated/FirmwareLibraryData.cpp";
  ASSERT_TRUE(fs::exists(generator));
  const fs::path out = fs::temp_directory_path() / ("qen-gen-" + std::to_string(::getpid()));
  fs::create_directories(out);
  const std::string cmd = generator.string() + " " + out.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string again = slurp(out / "FirmwareLibraryData.cpp");
  fs::remove_all(out);
  EXPECT_GT(again.size(), 741899u);
  EXPECT_TRUE(again == slurp(built));
}

}  // namespace
}  // namespace qen

// God mode on the terminal: the advanced panel's controls set by command
// and its buttons pressed by id, programming a HEX file into the front-panel
// chip of qen-unit-sim. What counts is the chip's flash in the state the
// simulator saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleProgram.h"
#include "tests/support/SavedUnit.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/UpgradeDialog.h"

namespace qen {
namespace {

// An Intel HEX file of data from address 0, 16 bytes a record.
std::string HexText(const std::vector<uint8_t>& data) {
  std::string text;
  char buf[16];
  for (size_t at = 0; at < data.size(); at += 16) {
    const size_t n = std::min<size_t>(16, data.size() - at);
    uint8_t sum = static_cast<uint8_t>(n + (at >> 8) + (at & 0xFF));
    std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(n),
                  static_cast<unsigned>(at & 0xFFFF));
    text += buf;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", data[at + i]);
      text += buf;
      sum = static_cast<uint8_t>(sum + data[at + i]);
    }
    std::snprintf(buf, sizeof buf, "%02X\n", static_cast<uint8_t>(-sum));
    text += buf;
  }
  return text + ":00000001FF\n";
}

TEST(GodModeEndToEnd, ProgramsAHexFileIntoTheFrontPanelChip) {
  if (test::UnitSimProgram().empty() || test::ConsoleProgram::Program().empty()) {
    GTEST_SKIP() << "QEN_BINARY_DIR not set (run under ctest)";
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("qen-console-god-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string state = (dir / "unit.state").string();

  std::vector<uint8_t> image(300);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string hex = (dir / "front panel.hex").string();
  std::ofstream(hex) << HexText(image);

  test::UnitSimProcess unit({"--model=K450S", "--model-code=88", "--vfd-chip=t89rd2",
                             "--state=" + state, "--erase-ms=0", "--blank-ms=0", "--write-ms=0"});
  ASSERT_FALSE(unit.Slave().empty());
  test::ConsoleProgram program;
  ASSERT_TRUE(
      program.Start(test::ConsoleProgram::Mode::Script, {"--console", "--godmode"}, dir.string()));
  // One line each, taken in turn: a model that is not in the list is
  // refused with the list, the path answers the file prompt of "...".
  program.Send("model K999\nmodel k450s\nport " + unit.Slave() + "\nbrowse vfd\n" + hex +
               "\nsend-upg maybe\nprogram vfd\n");
  ASSERT_TRUE(program.WaitFor("No model \"K999\" in the list")) << program.Output();
  ASSERT_TRUE(program.WaitFor("Model: K450S")) << program.Output();
  ASSERT_TRUE(program.WaitFor("Path of the file")) << program.Output();
  ASSERT_TRUE(program.WaitFor("send-upg takes on or off.")) << program.Output();
  ASSERT_TRUE(program.WaitFor("| Programming K450S VFD done", 60'000)) << program.Output();
  program.Send("exit\nyes\n");
  EXPECT_EQ(program.Wait(), 1) << program.Output();  // no wizard upgrade was completed
  EXPECT_EQ(program.Output().find('\x1b'), std::string::npos);
  ASSERT_TRUE(unit.Quit());

  sim::UnitOptions options;
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  test::SavedUnit saved(options);
  std::string error;
  ASSERT_TRUE(saved.Load(state, error)) << error;
  const std::vector<uint8_t>& flash = saved.Unit().Flash(sim::Chip::Vfd);
  std::vector<uint8_t> expected(flash.size(), 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(flash == expected);
  EXPECT_EQ(saved.Unit().BootStatus(sim::Chip::Vfd), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qen

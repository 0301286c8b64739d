// End to end on a pseudo-terminal: the real serial backend in real time
// against qen-unit-sim with every character paced at the line rate, the
// largest library image (56,541 bytes) taken through UpgradeChip. The chip's
// flash and boot status are read back from the state file the program saves
// when it ends. About a minute and a half of real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipUpgrade.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/OperationContext.h"
#include "services/StatusLog.h"
#include "tests/support/SavedUnit.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

TEST(UpgradePty, LargestLibraryImageAtTheTrueLineRate) {
  const std::string program = test::UnitSimProgram();
  if (program.empty()) GTEST_SKIP() << "QEN_BINARY_DIR not set (run under ctest)";
  ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;

  const ModelRecord* model = FindModel("K450S");
  ASSERT_NE(model, nullptr);
  const FirmwareImage image = model->Image(qen::Chip::Avr);
  ASSERT_EQ(image.size, 56541u);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qen-isp-pty-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string state = (dir / "unit.state").string();

  int result = 0;
  {
    test::UnitSimProcess unit({"--model=K450S", "--model-code=88", "--pace", "--state=" + state},
                              program);
    ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";

    PollClock clock;
    PosixSerialBackend backend(clock);
    SerialPort port(backend);
    MemorySurface surface{WizardTemplate()};
    StatusLog status(surface, ctl::kStatusPane, nullptr, false);
    WindowOperationUi ui{surface};
    OperationContext ctx(port, clock, status, ui);
    ASSERT_TRUE(port.Open(unit.Slave(), 9600));
    ASSERT_EQ(ChipIdentification(ctx).Synchronize(model->Command(qen::Chip::Avr), true), 1)
        << status.StatusText();
    result = ChipUpgrade(ctx).UpgradeChip({image.data, image.size}, qen::Chip::Avr, 56);
    EXPECT_EQ(result, 1) << status.StatusText().substr(
        status.StatusText().size() > 2000 ? status.StatusText().size() - 2000 : 0);
    EXPECT_EQ(surface.ProgressHistory(ctl::kOverallProgress).back(), 95);
    port.Close();
    EXPECT_TRUE(unit.Quit());
  }

  test::SavedUnit saved({});
  std::string error;
  ASSERT_TRUE(saved.Load(state, error)) << error;
  std::vector<uint8_t> expected(saved.Unit().Flash(sim::Chip::Avr).size(), 0xFF);
  std::copy(image.data, image.data + image.size, expected.begin());
  EXPECT_TRUE(saved.Unit().Flash(sim::Chip::Avr) == expected);
  EXPECT_EQ(saved.Unit().BootStatus(sim::Chip::Avr), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qen

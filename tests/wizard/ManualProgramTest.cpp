// Programming by hand in god mode against the simulated receiver: every
// case is checked on the simulated chips' flash and boot status, not only on
// what the program says about them.
#include <gtest/gtest.h>

#include "isp/ChipIdentification.h"
#include "platform/Format.h"
#include "services/StringTable.h"
#include "tests/support/PanelRig.h"
#include "wizard/AdvancedPanel.h"

namespace qen::test {
namespace {

using sim::Chip;
using sim::ChipKind;

constexpr const char* kModel = "K450S";

enum class File { None, Own, Library };  // what a chip's "..." button chose
enum class Holds { Unchanged, Library, Own };

struct ProgramCase {
  const char* name;
  File avrFile;
  File vfdFile;
  bool useLibrary;
  bool sendUpgCommand;
  bool vfdInBootloader;            // the VFD chip waits in its bootloader from the start
  std::vector<qen::Chip> presses;  // qen::Chip::Avr / qen::Chip::Vfd, a power cycle between them
  Holds avr;
  Holds vfd;
  int vfdCommands;
  int avrCommands;
};
void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.name;
}

class Programming : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programming, EachChipGetsWhatItsBoxesSay) {
  const ProgramCase& c = GetParam();
  sim::UnitOptions options = Unit(kModel);
  if (c.vfdInBootloader) options.vfd.bootStatus = 0xCA;
  // Own test files are not whole programs of their chip's kind: firmware
  // that answers whatever the flashes hold lets a run go on after them.
  options.firmware = sim::FirmwareRule::Lenient;
  PanelRig rig(options);
  // A mark found on a chip holding older firmware, with nothing this run
  // did to agree, may be another tool's: the technician, who knows which
  // chip waits, is asked and says so.
  if (c.vfdInBootloader) rig.surface.messageAnswers = {MbResult::Yes};
  ScratchFolder files;
  const std::vector<uint8_t> ownAvr = OwnFirmware(7001, 1);
  const std::vector<uint8_t> ownVfd = OwnFirmware(3000, 2);
  auto hexFor = [&](File f, qen::Chip chip) {
    if (f == File::Own)
      return files.Hex(chip == qen::Chip::Vfd ? "vfd" : "avr",
                       chip == qen::Chip::Vfd ? ownVfd : ownAvr);
    return files.Hex(chip == qen::Chip::Vfd ? "vfd-lib" : "avr-lib", LibraryImage(kModel, chip));
  };
  if (c.avrFile != File::None) rig.Browse(qen::Chip::Avr, hexFor(c.avrFile, qen::Chip::Avr));
  if (c.vfdFile != File::None) rig.Browse(qen::Chip::Vfd, hexFor(c.vfdFile, qen::Chip::Vfd));
  rig.Check(ctl::kUseLibrary, c.useLibrary);
  rig.Check(ctl::kSendUpgCommand, c.sendUpgCommand);
  const auto factoryAvr = rig.unit.Flash(Chip::Avr);
  const auto factoryVfd = rig.unit.Flash(Chip::Vfd);

  for (size_t i = 0; i < c.presses.size(); ++i) {
    if (i > 0) rig.unit.PowerCycle();
    rig.Press(c.presses[i] == qen::Chip::Vfd ? ctl::kProgramVfd : ctl::kProgramAvr);
  }

  auto expected = [&](Holds h, Chip chip) {
    const qen::Chip byte = static_cast<qen::Chip>(sim::ChipByte(chip));
    switch (h) {
      case Holds::Library:
        return LibraryImage(kModel, byte);
      case Holds::Own:
        return chip == Chip::Vfd ? ownVfd : ownAvr;
      case Holds::Unchanged:
        break;
    }
    return std::vector<uint8_t>();
  };
  if (c.avr == Holds::Unchanged) {
    EXPECT_EQ(rig.unit.Flash(Chip::Avr), factoryAvr);
  } else {
    EXPECT_TRUE(rig.Holds(Chip::Avr, expected(c.avr, Chip::Avr))) << rig.Status();
    EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0);
  }
  if (c.vfd == Holds::Unchanged) {
    EXPECT_EQ(rig.unit.Flash(Chip::Vfd), factoryVfd);
  } else {
    EXPECT_TRUE(rig.Holds(Chip::Vfd, expected(c.vfd, Chip::Vfd))) << rig.Status();
    EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
  }
  EXPECT_EQ(rig.CommandsSent(Chip::Vfd), c.vfdCommands);
  EXPECT_EQ(rig.CommandsSent(Chip::Avr), c.avrCommands);
  // The port is open only during a run; the buttons are back.
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramAvr));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramVfd));
  EXPECT_FALSE(rig.dialog->Context().busy);
  // Only the technician's word on a chip whose mark nothing agrees with.
  EXPECT_EQ(rig.surface.messageBoxes.size(), c.vfdInBootloader ? 1u : 0u);
}

const qen::Chip A = qen::Chip::Avr;
const qen::Chip V = qen::Chip::Vfd;

INSTANTIATE_TEST_SUITE_P(
    Cases, Programming,
    ::testing::Values(ProgramCase{"EmptyBoxesProgramTheLibraryVfdImage",
                                  File::None,
                                  File::None,
                                  false,
                                  true,
                                  false,
                                  {V},
                                  Holds::Unchanged,
                                  Holds::Library,
                                  1,
                                  0},
                      ProgramCase{"EmptyBoxesProgramTheLibraryAvrImage",
                                  File::None,
                                  File::None,
                                  false,
                                  true,
                                  false,
                                  {A},
                                  Holds::Library,
                                  Holds::Unchanged,
                                  0,
                                  1},
                      ProgramCase{"BothFilesEachChipFromItsOwnFile",
                                  File::Own,
                                  File::Own,
                                  false,
                                  true,
                                  false,
                                  {A, V},
                                  Holds::Own,
                                  Holds::Own,
                                  1,
                                  1},
                      ProgramCase{"AVrFileOnlyThenVfdFromTheLibrary",
                                  File::Own,
                                  File::None,
                                  false,
                                  true,
                                  false,
                                  {A, V},
                                  Holds::Own,
                                  Holds::Library,
                                  1,
                                  1},
                      ProgramCase{"VfdFileAndNoAvrFileAvrFromTheLibrary",
                                  File::None,
                                  File::Own,
                                  false,
                                  true,
                                  false,
                                  {A},
                                  Holds::Library,
                                  Holds::Unchanged,
                                  0,
                                  1},
                      ProgramCase{"UseLibraryWinsOverAChosenFile",
                                  File::Own,
                                  File::Own,
                                  true,
                                  true,
                                  false,
                                  {V},
                                  Holds::Unchanged,
                                  Holds::Library,
                                  1,
                                  0},
                      ProgramCase{"SrecFromTheLibraryImageIsTheLibraryImage",
                                  File::Library,
                                  File::Library,
                                  false,
                                  true,
                                  false,
                                  {V, A},
                                  Holds::Library,
                                  Holds::Library,
                                  1,
                                  1},
                      ProgramCase{"NoUnitCommandAndAChipAlreadyInItsBootloader",
                                  File::None,
                                  File::None,
                                  false,
                                  false,
                                  true,
                                  {V},
                                  Holds::Unchanged,
                                  Holds::Library,
                                  0,
                                  0},
                      ProgramCase{"NoUnitCommandAndRunningFirmwareNothingProgrammed",
                                  File::None,
                                  File::None,
                                  false,
                                  false,
                                  false,
                                  {V},
                                  Holds::Unchanged,
                                  Holds::Unchanged,
                                  0,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgrammingRun, StatusProgressBusyButtonsAndPortDuringAndAfterTheRun) {
  sim::UnitOptions options = Unit(kModel);
  options.firmware = sim::FirmwareRule::Lenient;  // own test files, as above
  PanelRig rig(options);
  ScratchFolder files;
  rig.Browse(qen::Chip::Vfd, files.Hex("vfd", OwnFirmware(4096, 3)));
  struct Sample {
    bool busy, avrEnabled, vfdEnabled, portOpen;
  };
  std::vector<Sample> samples;
  auto sample = [&] {
    samples.push_back({rig.dialog->Context().busy, rig.surface.IsEnabled(ctl::kProgramAvr),
                       rig.surface.IsEnabled(ctl::kProgramVfd), rig.dialog->Port().IsOpen()});
  };
  rig.clock.At(rig.clock.NowUs() + 3'000'000, sample);  // synchronising
  rig.clock.At(rig.clock.NowUs() + 9'000'000, sample);  // erasing the chip
  rig.Press(ctl::kProgramVfd);

  ASSERT_EQ(samples.size(), 2u);
  EXPECT_FALSE(samples[0].busy);  // Cancel asks to exit while synchronising...
  EXPECT_TRUE(samples[1].busy);   // ...and to cancel only inside the programming
  for (const Sample& s : samples) {
    EXPECT_FALSE(s.avrEnabled);
    EXPECT_FALSE(s.vfdEnabled);
    EXPECT_TRUE(s.portOpen);
  }
  EXPECT_EQ(rig.surface.Text(ctl::kCancel), "Cancel");
  EXPECT_TRUE(rig.Logged("Now programming VFD in god mode.\n"));
  EXPECT_TRUE(rig.Logged("Filesize = 4096 bytes.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done"));
  // The status pane holds only this run's lines: the next run clears it.
  rig.unit.PowerCycle();
  rig.Press(ctl::kProgramAvr);
  EXPECT_FALSE(rig.Logged("VFD"));
  EXPECT_TRUE(rig.Logged("Now programming AVR in god mode.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S AVR done"));
}

TEST(ProgrammingRun, OverallProgressFromTheFileAndFromTheLibrary) {
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "library");
    PanelRig rig(Unit(kModel));
    ScratchFolder files;
    if (fromFile) rig.Browse(qen::Chip::Vfd, files.Hex("vfd", OwnFirmware(4096, 4)));
    rig.Press(ctl::kProgramVfd);
    const std::vector<int> p = rig.Progress();
    const std::vector<int> start =
        fromFile ? std::vector<int>{5, 2, 10, 6} : std::vector<int>{5, 10, 6};
    ASSERT_GE(p.size(), start.size() + 1);
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + start.size()), start);
    for (size_t i = start.size(); i < p.size(); ++i) {
      EXPECT_GE(p[i], p[i - 1]);
      EXPECT_LE(p[i], 45);
    }
    EXPECT_EQ(p.back(), 45);
  }
}

// --- maintenance actions -----------------------------------------------

struct MaintenanceCase {
  const char* name;
  ChipKind kind;
  bool upgCmdOnly, softReset, setBsbZero;
  uint8_t bootStatus;  // of the VFD chip afterwards
  bool inBootloader;   // the VFD chip afterwards
  bool resetSent;      // the soft reset went out
  bool noSoftResetLine;
};
void PrintTo(const MaintenanceCase& c, std::ostream* os) {
  *os << c.name;
}

class Maintenance : public ::testing::TestWithParam<MaintenanceCase> {};

constexpr const char* kWriteBootStatusZero = ":03000003060000F4";
constexpr const char* kSoftResetText = ":020000030300F8";

TEST_P(Maintenance, SendsTheCommandAndDoesWhatIsCheckedButNeverPrograms) {
  const MaintenanceCase& c = GetParam();
  sim::UnitOptions options = Unit(kModel);
  options.vfd.kind = c.kind;
  PanelRig rig(options);
  ScratchFolder files;
  rig.Browse(qen::Chip::Vfd, files.Hex("vfd", OwnFirmware(2048, 5)));
  // The command goes out whatever this box says.
  rig.Check(ctl::kSendUpgCommand, false);
  rig.Check(ctl::kUpgCmdOnly, c.upgCmdOnly);
  rig.Check(ctl::kSoftReset, c.softReset);
  rig.Check(ctl::kSetBsbZero, c.setBsbZero);
  const auto flash = rig.unit.Flash(Chip::Vfd);

  rig.Press(ctl::kProgramVfd);
  rig.clock.Advance(1'000'000);  // a soft-reset chip takes a moment to start

  EXPECT_EQ(rig.CommandsSent(Chip::Vfd), 1);
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), flash);
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), c.bootStatus);
  EXPECT_EQ(rig.unit.InBootloader(Chip::Vfd), c.inBootloader);
  const std::string sent = rig.ToUnit();
  const size_t reset = sent.find(kSoftResetText);
  EXPECT_EQ(reset != std::string::npos, c.resetSent);
  if (c.setBsbZero) {
    const size_t bsb = sent.find(kWriteBootStatusZero);
    ASSERT_NE(bsb, std::string::npos);
    if (c.resetSent) {
      EXPECT_LT(bsb, reset);  // the boot status first, then the reset
    }
  }
  EXPECT_EQ(rig.Logged(AdvancedPanel::kNoSoftReset), c.noSoftResetLine);
  EXPECT_FALSE(rig.Logged("Filesize"));  // the file is not read
  EXPECT_FALSE(rig.Logged("Programming K450S"));
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramVfd));
}

INSTANTIATE_TEST_SUITE_P(Cases, Maintenance,
                         ::testing::Values(
                             // The hand-over marks the chip with its chip byte; nothing clears it.
                             MaintenanceCase{"UpgCmdOnly", ChipKind::AtmelEd2, true, false, false,
                                             0xCA, true, false, false},
                             MaintenanceCase{"UpgCmdOnlyWithSoftReset", ChipKind::AtmelEd2, true,
                                             true, false, 0, false, true, false},
                             MaintenanceCase{"SetBsbToZeroWithSoftReset", ChipKind::AtmelEd2, false,
                                             true, true, 0, false, true, false},
                             MaintenanceCase{"SoftResetOnARb2", ChipKind::AtmelRb2_16K, false, true,
                                             false, 0, false, true, false},
                             MaintenanceCase{"SetBsbToZeroOnly", ChipKind::AtmelEd2, false, false,
                                             true, 0, true, false, false},
                             MaintenanceCase{"SoftResetOnAChipWithout", ChipKind::AtmelT89Rd2,
                                             false, true, false, 0, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MaintenanceRun, UpgCmdOnlyOnAPortThatWillNotOpenReadsTheFileAndSendsNothing) {
  PanelRig rig(Unit(kModel));
  ScratchFolder files;
  rig.Browse(qen::Chip::Vfd, files.Hex("vfd", OwnFirmware(1234, 6)));
  rig.Check(ctl::kUpgCmdOnly, true);
  rig.surface.SetText(ctl::kPortCombo, "/dev/ttyUSB7");
  const auto flash = rig.unit.Flash(Chip::Vfd);

  rig.Press(ctl::kProgramVfd);

  EXPECT_TRUE(rig.ToUnit().empty());
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), flash);
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
  // The programming branch: the file is read and its line logged.
  EXPECT_TRUE(rig.Logged("Filesize = 1234 bytes.\n"));
  EXPECT_EQ(rig.Progress(), (std::vector<int>{5, 2, 10}));
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramVfd));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramAvr));
}

// --- bad HEX files: the reader's line, then the library image --------------

struct BadFileCase {
  const char* name;
  const char* contents;  // null: no such file; "" with directory: a folder
  bool directory;
  const char* readerLine;
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.name;
}

class BadHexFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadHexFile, TheReadersLineThenTheLibraryImage) {
  const BadFileCase& c = GetParam();
  PanelRig rig(Unit(kModel));
  ScratchFolder files;
  std::string path = files.File("vfd.hex");
  if (c.directory) {
    std::filesystem::create_directories(path);
  } else if (c.contents != nullptr) {
    files.Write("vfd.hex", c.contents);
  }
  rig.Browse(qen::Chip::Vfd, path);

  rig.Press(ctl::kProgramVfd);

  const std::string& status = rig.Status();
  const size_t reader = status.find(std::string(c.readerLine) + path);
  const size_t fallback = status.find(AdvancedPanel::kHexFallback);
  ASSERT_NE(reader, std::string::npos) << status;
  ASSERT_NE(fallback, std::string::npos) << status;
  EXPECT_LT(reader, fallback);
  EXPECT_FALSE(rig.Logged("Filesize"));
  EXPECT_TRUE(rig.Holds(Chip::Vfd, LibraryImage(kModel, qen::Chip::Vfd)));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done"));
  // 5 and then 10: no file was read.
  const std::vector<int> progress = rig.Progress();
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0], 5);
  EXPECT_EQ(progress[1], 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHexFile,
    ::testing::Values(BadFileCase{"Missing", nullptr, false, "Could not open file: "},
#ifdef _WIN32
                      // Windows does not open a folder as a file at all.
                      BadFileCase{"Unreadable", "", true, "Could not open file: "},
#else
                      BadFileCase{"Unreadable", "", true, "Error reading HEX file: "},
#endif
                      BadFileCase{"Malformed",
                                  ":10000000ZZ0102030405060708090A0B0C0D0E0F70\n:00000001FF\n",
                                  false, "Invalid HEX file: "},
                      BadFileCase{"TruncatedNoEndRecord",
                                  ":10000000000102030405060708090A0B0C0D0E0F78\n:1000100010111213",
                                  false, "Invalid HEX file: "},
                      BadFileCase{"ChecksumError",
                                  ":10000000000102030405060708090A0B0C0D0E0F79\n:00000001FF\n",
                                  false, "Checksum error in HEX file: "}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the model box, the port, Cancel ------------------------------------------

TEST(ManualProgramFaults, AModelBoxNamingNoModelOpensAndSendsNothing) {
  PanelRig rig(Unit(kModel));
  rig.surface.SetText(ctl::kModelCombo, "K999");
  rig.Press(ctl::kProgramAvr);
  EXPECT_TRUE(rig.Logged(AdvancedPanel::kChooseModel));
  EXPECT_TRUE(rig.backend.OpenLog().empty());
  EXPECT_TRUE(rig.ToUnit().empty());
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramAvr));
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramVfd));
}

TEST(ManualProgramFaults, APortThatVanishesMidRunFailsTheChipAndTheNextRunProgramsIt) {
  PanelRig rig(Unit(kModel));
  rig.dialog->Context().shortRecords = true;  // the port goes at 12 s: while 16-byte records go out
  rig.clock.At(rig.clock.NowUs() + 12'000'000, [&] { rig.wire.SetPresent(false); });
  rig.Press(ctl::kProgramVfd);
  EXPECT_TRUE(rig.Logged("Programming K450S VFD failed")) << rig.Status();
  EXPECT_FALSE(rig.Holds(Chip::Vfd, LibraryImage(kModel, qen::Chip::Vfd)));
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_FALSE(rig.dialog->Context().busy);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramVfd));

  // The adapter is back; the chip waits in its bootloader for a command-less
  // run, or its unit command after a power cycle.
  rig.wire.SetPresent(true);
  rig.unit.PowerCycle();
  rig.Press(ctl::kProgramVfd);
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done")) << rig.Status();
  EXPECT_TRUE(rig.Holds(Chip::Vfd, LibraryImage(kModel, qen::Chip::Vfd)));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
}

TEST(ManualProgramFaults, CancelInsideTheProgrammingStopsItAndTheAvrLineSaysFailed) {
  PanelRig rig(Unit(kModel));
  rig.dialog->Context().shortRecords = true;  // cancelled at 12 s: while 16-byte records go out
  rig.surface.messageAnswers.push_back(MbResult::Yes);
  rig.clock.At(rig.clock.NowUs() + 12'000'000, [&] { rig.Press(ctl::kCancel); });
  rig.Press(ctl::kProgramAvr);
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, LoadString(str::kConfirmCancel).value_or("?"));
  EXPECT_TRUE(rig.Logged("Cancel button pressed. Attempting to cancel operation.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S AVR failed")) << rig.Status();
  EXPECT_FALSE(rig.Holds(Chip::Avr, LibraryImage(kModel, qen::Chip::Avr)));
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
  EXPECT_FALSE(rig.dialog->Context().busy);
  EXPECT_TRUE(rig.surface.IsEnabled(ctl::kProgramAvr));
  EXPECT_FALSE(rig.dialog->IsEnded());
}

TEST(ManualProgramFaults, CancelOutsideTheProgrammingAsksToExit) {
  PanelRig rig(Unit(kModel));
  // While synchronising: the busy flag is clear.
  rig.surface.messageAnswers.push_back(MbResult::No);
  rig.clock.At(rig.clock.NowUs() + 3'000'000, [&] { rig.Press(ctl::kCancel); });
  rig.Press(ctl::kProgramVfd);
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, UpgradeDialog::kExitQuestion);
  // "No": the run went on and programmed the chip.
  EXPECT_TRUE(rig.Holds(Chip::Vfd, LibraryImage(kModel, qen::Chip::Vfd)));
  EXPECT_FALSE(rig.dialog->IsEnded());

  // After the run: "Yes" closes the window.
  rig.surface.messageAnswers.push_back(MbResult::Yes);
  rig.Press(ctl::kCancel);
  ASSERT_EQ(rig.surface.messageBoxes.size(), 2u);
  EXPECT_EQ(rig.surface.messageBoxes[1].text, UpgradeDialog::kExitQuestion);
  EXPECT_TRUE(rig.dialog->IsEnded());
}

TEST(ManualProgramFaults, ExitConfirmedWhileSynchronisingProgramsNothing) {
  PanelRig rig(Unit(kModel));
  const auto flash = rig.unit.Flash(Chip::Vfd);
  rig.surface.messageAnswers.push_back(MbResult::Yes);
  rig.clock.At(rig.clock.NowUs() + 3'000'000, [&] { rig.Press(ctl::kCancel); });
  rig.Press(ctl::kProgramVfd);
  EXPECT_TRUE(rig.dialog->IsEnded());
  EXPECT_EQ(rig.unit.RecordsReceived(), 0u);
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), flash);
  EXPECT_FALSE(rig.dialog->Port().IsOpen());
}

// A chip that nothing on the line tells apart: the AVR chip held by J1,
// unmarked, with firmware older than the model's. The technician is asked;
// No leaves it as it was, Yes programs it as the chip the button names.
TEST(ManualProgramWhichChip, AChipThatCannotBeToldIsProgrammedOnlyOnYes) {
  for (const MbResult answer : {MbResult::No, MbResult::Yes}) {
    sim::UnitOptions options = Unit(kModel);
    options.jumperJ1 = true;
    PanelRig rig(options);
    const auto before = rig.unit.Flash(Chip::Avr);
    rig.Check(ctl::kUseLibrary, true);
    rig.Check(ctl::kSendUpgCommand, false);
    rig.surface.messageAnswers.push_back(answer);
    rig.Press(ctl::kProgramVfd);
    ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
    const MessageBoxRequest& box = rig.surface.messageBoxes[0];
    EXPECT_EQ(box.text, Format(AdvancedPanel::kWhichChipQuestion, "VFD", "VFD"));
    EXPECT_EQ(box.buttons, MbButtons::YesNo);
    EXPECT_EQ(box.defaultButton, MbResult::No);
    EXPECT_TRUE(rig.Logged("Cannot tell which chip answered: not programming it.\n"));
    if (answer == MbResult::No) {
      EXPECT_EQ(rig.unit.Flash(Chip::Avr), before);
      EXPECT_TRUE(rig.Logged("Programming K450S VFD failed"));
    } else {
      EXPECT_TRUE(rig.Logged("Told that the chip that answered is the VFD chip.\n"));
      EXPECT_TRUE(rig.Holds(Chip::Avr, LibraryImage(kModel, qen::Chip::Vfd)));
    }
  }
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

constexpr const char* kEraseRecordText = ":0100000307F5";

// One chip's file chosen in the other chip's box: the model's AVR image
// offered to the VFD chip, and the other way round. Both chips are healthy
// and the command hands over exactly the chip the button names, so the
// chip is told correctly; the image is what is wrong. Nothing is erased.
TEST(ManualProgramOtherChipsImage, IsRefusedBeforeAnythingIsErased) {
  for (const qen::Chip chip : {qen::Chip::Vfd, qen::Chip::Avr}) {
    const qen::Chip other = chip == qen::Chip::Vfd ? qen::Chip::Avr : qen::Chip::Vfd;
    SCOPED_TRACE(ChipName(chip));
    PanelRig rig(Unit(kModel));
    ScratchFolder files;
    rig.Browse(chip, files.Hex("other", LibraryImage(kModel, other)));
    rig.Check(ctl::kUseLibrary, false);
    rig.Check(ctl::kSendUpgCommand, true);
    const auto vfdBefore = rig.unit.Flash(Chip::Vfd);
    const auto avrBefore = rig.unit.Flash(Chip::Avr);

    rig.Press(chip == qen::Chip::Vfd ? ctl::kProgramVfd : ctl::kProgramAvr);

    EXPECT_EQ(rig.unit.Flash(Chip::Vfd), vfdBefore);
    EXPECT_EQ(rig.unit.Flash(Chip::Avr), avrBefore);
    EXPECT_EQ(rig.ToUnit().find(kEraseRecordText), std::string::npos);
    ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
    EXPECT_EQ(rig.surface.messageBoxes[0].text,
              Format(AdvancedPanel::kOtherChipsImage, ChipName(chip), kModel, ChipName(other),
                     ChipName(chip)));
    EXPECT_EQ(rig.surface.messageBoxes[0].buttons, MbButtons::Ok);
    EXPECT_TRUE(rig.Logged(Format("Refused: the image for the %s chip is the %s's %s image.",
                                  ChipName(chip), kModel, ChipName(other))));
    EXPECT_TRUE(rig.Logged(Format("Programming %s %s failed", kModel, ChipName(chip))));
    EXPECT_FALSE(rig.dialog->Context().busy);
  }
}

// "Set BSB to zero" and "Soft Reset" on a chip that waited in its
// bootloader with its upgrade mark (an upgrade of it was interrupted): the
// technician is asked first, default No, and No writes nothing. A chip
// that this run's command handed over is cleared without a question (the
// Maintenance table above).
TEST(ManualProgramMarkedChip, ClearingAnInterruptedChipsMarkIsAskedFirst) {
  const struct {
    const char* what;
    bool softReset, setBsbZero;
  } actions[] = {{"Set BSB to zero", false, true}, {"Soft Reset", true, false}};
  for (const auto& action : actions) {
    for (const MbResult answer : {MbResult::No, MbResult::Yes}) {
      SCOPED_TRACE(std::string(action.what) + (answer == MbResult::Yes ? ", Yes" : ", No"));
      sim::UnitOptions options = Unit(kModel);
      options.vfd.bootStatus = 0xCA;  // left by an interrupted upgrade of the VFD chip
      PanelRig rig(options);
      ASSERT_TRUE(rig.unit.InBootloader(Chip::Vfd));
      rig.Check(ctl::kSoftReset, action.softReset);
      rig.Check(ctl::kSetBsbZero, action.setBsbZero);
      rig.surface.messageAnswers.push_back(answer);
      const auto flash = rig.unit.Flash(Chip::Vfd);

      rig.Press(ctl::kProgramVfd);
      rig.clock.Advance(1'000'000);

      ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
      const MessageBoxRequest& box = rig.surface.messageBoxes[0];
      EXPECT_EQ(box.text, Format(AdvancedPanel::kClearMarkQuestion, "VFD", 0xCAu, "VFD"));
      EXPECT_EQ(box.buttons, MbButtons::YesNo);
      EXPECT_EQ(box.defaultButton, MbResult::No);
      EXPECT_EQ(rig.unit.Flash(Chip::Vfd), flash);
      const std::string sent = rig.ToUnit();
      if (answer == MbResult::No) {
        EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0xCA);
        EXPECT_EQ(sent.find(kWriteBootStatusZero), std::string::npos);
        EXPECT_EQ(sent.find(kSoftResetText), std::string::npos);
        EXPECT_TRUE(rig.Logged("The VFD chip's upgrade mark is left in place: nothing written.\n"));
      } else {
        EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
        EXPECT_TRUE(rig.Logged("Clearing the VFD chip's upgrade mark at the technician's word.\n"));
      }
    }
  }
}

}  // namespace
}  // namespace qen::test

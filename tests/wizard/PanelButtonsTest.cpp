// The "..." buttons, "Test2" and the stand-in guard of the advanced panel.
#include <gtest/gtest.h>

#include "isp/ChipIdentification.h"
#include "tests/support/PanelRig.h"
#include "tests/support/RealLookingBackend.h"
#include "wizard/AdvancedPanel.h"

namespace qen::test {
namespace {

using sim::Chip;

// The model the simulated unit is built as; it also names the library image and appears in the
// "Programming K450S VFD" log line the guard test looks for.
constexpr const char* kModel = "K450S";

// The "..." button asks for a file starting from whatever the box already holds, with a hex-only
// filter; the answer replaces the box text and becomes the panel's AVR path, while the VFD path
// stays empty.
TEST(BrowseHexFile, AsksFromTheBoxesTextAndLeavesItFocusedAndSelected) {
  PanelRig rig(Unit(kModel));
  rig.surface.SetText(ctl::kAvrFile, "/firmware/old.hex");
  // The last argument is the answer the file question is given; std::nullopt stands for the
  // technician cancelling it.
  rig.Browse(qen::Chip::Avr, std::string("/firmware/new.hex"));
  ASSERT_EQ(rig.surface.fileQuestions.size(), 1u);
  EXPECT_EQ(rig.surface.fileQuestions[0].first, "/firmware/old.hex");
  EXPECT_EQ(rig.surface.fileQuestions[0].second, "Hex Files (*.hex)|*.hex");
  EXPECT_EQ(rig.surface.Text(ctl::kAvrFile), "/firmware/new.hex");
  EXPECT_EQ(rig.dialog->Advanced().AvrFilePath(), "/firmware/new.hex");
  EXPECT_TRUE(rig.dialog->Advanced().VfdFilePath().empty());
  EXPECT_EQ(rig.surface.Focused(), ctl::kAvrFile);
  EXPECT_TRUE(rig.surface.At(ctl::kAvrFile).allSelected);

  // Cancelled: the box keeps what it had, which now counts, and still gets
  // the focus.
  rig.surface.SetText(ctl::kVfdFile, "typed.hex");
  rig.Browse(qen::Chip::Vfd, std::nullopt);
  EXPECT_EQ(rig.surface.Text(ctl::kVfdFile), "typed.hex");
  EXPECT_EQ(rig.dialog->Advanced().VfdFilePath(), "typed.hex");
  EXPECT_EQ(rig.dialog->Advanced().AvrFilePath(), "/firmware/new.hex");
  EXPECT_EQ(rig.surface.Focused(), ctl::kVfdFile);
  EXPECT_TRUE(rig.surface.At(ctl::kVfdFile).allSelected);
}

// Typing into the box alone changes nothing: the panel keeps programming the model's library image
// until the chip's "..." button has been pressed at least once.
TEST(BrowseHexFile, ATypedPathCountsOnlyOnceItsButtonWasPressed) {
  PanelRig rig(Unit(kModel));
  ScratchFolder files;
  // OwnFirmware(5000, 7) makes an image 5000 bytes long, which is the size the "Filesize" log line
  // must report once the file is really used.
  const std::vector<uint8_t> own = OwnFirmware(5000, 7);
  const std::string hex = files.Hex("avr", own);
  ASSERT_FALSE(hex.empty());

  // Typed, "..." not pressed: the library image.
  rig.surface.SetText(ctl::kAvrFile, hex);
  rig.Press(ctl::kProgramAvr);
  // With no button press the library image is written, and the missing "Filesize" line shows the
  // typed file was never read.
  EXPECT_TRUE(rig.Holds(Chip::Avr, LibraryImage(kModel, qen::Chip::Avr))) << rig.Status();
  EXPECT_FALSE(rig.Logged("Filesize"));

  // "..." pressed and its question cancelled: the typed path counts.
  rig.Browse(qen::Chip::Avr, std::nullopt);
  rig.unit.PowerCycle();
  rig.Press(ctl::kProgramAvr);
  EXPECT_TRUE(rig.Holds(Chip::Avr, own)) << rig.Status();
  EXPECT_TRUE(rig.Logged("Filesize = 5000 bytes.\n"));
}

// Test2 checks for an open port before sending; the same message box with only an OK button
// appears whether or not anything was sent.
TEST(Test2, WithNoPortOpenShowsTheBoxAndSendsNothing) {
  PanelRig rig(Unit(kModel));
  rig.Press(ctl::kTest2);
  EXPECT_TRUE(rig.ToUnit().empty());
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, "Nothing to see here. Go away.");
  EXPECT_EQ(rig.surface.messageBoxes[0].buttons, MbButtons::Ok);
}

// The port is opened at the bootloader baud first, so Test2 writes its fixed record: a colon, the
// data bytes in hex, then one checksum byte.
TEST(Test2, OnAnOpenPortTheRecordFollowsTheChecksumRule) {
  PanelRig rig(Unit(kModel));
  ASSERT_TRUE(rig.dialog->Port().Open(PanelRig::kPort, kBootloaderBaud));
  rig.Press(ctl::kTest2);
  // 55+90+DC+6D+6D+4F+A6 = 0x390: the checksum that brings the sum to 0 is 70.
  EXPECT_EQ(rig.ToUnit(), ":5590DC6D6D4FA670");
  ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
  EXPECT_EQ(rig.surface.messageBoxes[0].text, "Nothing to see here. Go away.");
}

// A rig whose port backend is RealLookingBackend, so the panel sees a port that may be a receiver
// rather than the simulated unit.
struct RealPortRig : PanelRigOf<RealLookingBackend> {
  RealPortRig() : PanelRigOf<RealLookingBackend>(Unit(kModel), wire) {}
};

// Run twice, with no file and with a browsed file that does not exist: each time the VFD press
// shows one box, logs the refusal, leaves the flash as it was, sends no record and closes the port
// again.
TEST(StandInGuard, LibraryImagesAreRefusedOnAPortThatMayBeAReceiver) {
  ASSERT_TRUE(LibraryHoldsStandIns()) << "only a build with the stand-in images has the guard";
  for (bool badFile : {false, true}) {
    SCOPED_TRACE(badFile ? "a file that falls back on the library" : "no file");
    RealPortRig rig;
    ScratchFolder files;
    // files.File names a path inside the scratch folder that is never written, so the browsed file
    // cannot be read and the panel falls back on the library.
    if (badFile) rig.Browse(qen::Chip::Vfd, files.File("missing.hex"));
    // Snapshot of the VFD flash before the press, compared afterwards to prove nothing was
    // written.
    const auto flash = rig.unit.Flash(Chip::Vfd);
    rig.Press(ctl::kProgramVfd);
    ASSERT_EQ(rig.surface.messageBoxes.size(), 1u);
    EXPECT_NE(rig.surface.messageBoxes[0].text.find("stand-in firmware images"), std::string::npos);
    EXPECT_TRUE(rig.Logged("Refused: this build carries stand-in firmware images"));
    EXPECT_EQ(rig.unit.Flash(Chip::Vfd), flash);
    EXPECT_EQ(rig.unit.RecordsReceived(), 0u);
    EXPECT_FALSE(rig.Logged("Programming K450S VFD"));
    EXPECT_FALSE(rig.dialog->Port().IsOpen());
    if (!badFile) {
      EXPECT_TRUE(rig.ToUnit().empty());  // not even the unit command
    }
  }
}

// The refusal applies only to library images: a file the technician browsed to is programmed over
// the same port with no box shown, and the chip reports boot status 0 afterwards.
TEST(StandInGuard, TheTechniciansOwnFileIsProgrammedOnAnyPort) {
  RealPortRig rig;
  ScratchFolder files;
  const std::vector<uint8_t> own = OwnFirmware(3333, 8);
  rig.Browse(qen::Chip::Vfd, files.Hex("vfd", own));
  rig.Press(ctl::kProgramVfd);
  EXPECT_TRUE(rig.surface.messageBoxes.empty());
  EXPECT_TRUE(rig.Holds(Chip::Vfd, own)) << rig.Status();
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
}

}  // namespace
}  // namespace qen::test

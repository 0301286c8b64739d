// The string table: every long text the wizard shows, by number.
// Texts are exactly as the program shows them; there is no text 28.
#include "services/StringTable.h"

#include <iterator>

namespace qen {
namespace {

// Pairs an id with its text. kStrings lists the ids in ascending order with gaps: 1, then 16 to
// 27, then 29 to 48, which makes 33 entries.
struct Entry {
  int id;
  const char* text;
};

// clang-format off
constexpr Entry kStrings[] = {
    {1, "Unable to communicate with the serial port. Please ensure that the serial cable is plugged into the unit and that the unit is plugged in and turned on."},
    {16, "This program will upgrade the firmware on your QEN Unit.\r\nPlease follow the instructions exactly as they appear on the screen.\r\n\r\nConnect your PC to the RS-232 port located on the rear panel of the unit via a serial cable. Using the power switch/button on the rear panel, power off the unit, wait 3 seconds, then power it back on. The standby LED (amber) will illuminate. Leave it in standby mode.\r\n\r\nNOTE: The standby LED may or may not be functional during the upgrade. This is not a malfunction. Please do not cycle power unless instructed to.\r\nWARNING: Please do not press any buttons on the front panel or the remote control while the upgrade is taking place, unless instructed to.\r\n\r\nPress the NEXT button to continue."},
    {17, "Attempting to find a QEN unit connected on serial ports.\r\n\r\nThis may take several minutes."},
    {18, "Please wait while the VFD chip is being programmed.\r\n\r\nThis step should take less than 60 seconds to complete successfully."},
    {19, "Upgrade failed.\r\n\r\nPlease check the power cord or serial cable.\r\n\r\nOnce you have attached the proper cables, using the power switch/button located on the rear panel, please turn it off, wait 3 seconds, and turn it back on. The standby LED (amber) will illuminate. Please leave the unit in standby mode.\r\n\r\nPress NEXT button when done."},
    {20, "Programming complete.\r\n\r\nUsing the power switch/button on the rear panel of the unit, please turn it off, WAIT 3 SECONDS, then turn it back on. The new firmware is now loaded.\r\n\r\nNote that your settings may need to be reset. Ensure that the unit is turned on and taken out of standby. To reset a 120 Volt unit, press the VIDEO and TONE DEFEAT keys simultaneously. To reset a 230 Volt unit, press the VIDEO and TONE CONTROLS keys simultaneously.\r\n\r\nAfter the reset, please turn the unit off and then back on using the power switch on the rear panel.\r\n\r\nEnjoy!\r\n\r\n\r\n\t- The QEN Team."},
    {21, "Synchronization with unit has failed.\r\n\r\nPlease contact your dealer."},
    {22, "RECOVERY MODE 1:\r\n\r\nRetrying synchronization.\r\n\r\nPlease wait while the VFD chip is being programmed. \r\n\r\nThis step should take less than 60 seconds to complete successfully."},
    {23, "RECOVERY MODE 2:\r\n\r\nRetrying synchronization (with jumper on J2).\r\n\r\nPlease wait while the VFD chip is being programmed. \r\n\r\nThis step should take less than 60 seconds."},
    {24, "Successfully programmed VFD Chip.\r\n\r\nUsing the power switch/button located on the rear panel of the unit, turn it off, wait for 3 seconds and then back on. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {25, "Successfully programmed VFD Chip.\r\n\r\nRemove jumper from J2. Using the power switch/button located on the rear panel, turn it off, wait 3 seconds, and then back on. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {26, "Upgrade Successful.\r\nPlease turn your unit off using the power switch/button located on the rear panel, remove jumper J2, and then turn the power switch back on. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress the NEXT button to Continue."},
    {27, "Please wait while the VFD chip is being programmed.\r\n\r\nThis step should take less than 60 seconds to complete successfully."},
    {29, "Synchronization has failed.\r\n\r\nPlease check the power cord or serial cable. \r\nOnce you have attached the proper cables, using the power switch/button located on the rear panel of the unit, please turn it off, wait 3 seconds, and back on. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {30, "Synchronization has failed. The following steps should be taken by a professional/service center. Try at your your own risk.\r\n\r\n - Turn unit off using the power switch/button at the back of the unit. \r\n - Take off the top cover. \r\n - Put a jumper on J2. \r\n - Turn unit on using the power switch located on the rear panel. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {31, "Synchronization has failed.\r\n\r\nPlease make sure you follow the directions carefully. \r\n\r\nIf you have followed the directions carefully, and the unit is still not responding, there may be a hardware problem. Please bring your unit to an authorized QEN service center for repair."},
    {32, "Upgrade failed.\r\n\r\nPlease check the power cord or serial cable.\r\n\r\nOnce you have attached the proper cables, please press NEXT button to retry programming."},
    {33, "Synchronization has failed.\r\n\r\nPlease check the power cord or serial cable. \r\nOnce you have attached the proper cables; using the power switch/button located on the rear panel, please turn unit off, wait 3 seconds, then back on. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {34, "Synchronization has failed. The following steps should be taken by a professional/service center. Try at your your own risk.\r\n\r\n - Turn unit off using the power switch/button located on the rear panel. \r\n - Take off the face covering. \r\n - Put a jumper on J1. \r\n - Turn unit on using the power switch/button located on the rear panel. The standby LED (amber) will illuminate. Leave the unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {35, "Synchronization has failed.\r\n\r\nPlease make sure you follow the directions carefully. \r\n\r\nIf you have followed the directions carefully, you may try again and the unit is still not functioning, there may be a hardware problem. Please bring your unit to an authorized QEN service center for repair."},
    {36, "Now attempting to program the second chip. Please wait while this step completes. It should take approximately 2-3 minutes."},
    {37, "RECOVERY MODE 1:\r\n\r\nRetrying synchronization and programming of chip.\r\n\r\nPlease wait while this step completes. It should take approximately 2-3 minutes."},
    {38, "RECOVERY MODE 2:\r\n\r\nRetrying synchronization (with jumper on J1) and programming of chip.\r\n\r\nSit back and relax. \r\n\r\nPlease wait while this step completes. It should take approximately 2-3 minutes."},
    {39, "Please turn the unit off using the power switch/button located on the rear panel, wait 3 seconds, and turn it back on. Leave the unit in STANDBY.\r\n\r\nPlease press the NEXT button to continue."},
    {40, "Upgrade Step Successful.\r\n\r\n\nPlease press the NEXT button to continue."},
    {41, "Successfully programmed VFD Chip.\r\n\r\nRemove jumper from J1. Using the power switch/button on the rear panel, turn the unit off, wait 3 seconds, and then back on. Leave unit in STANDBY.\r\n\r\nPress NEXT button when done."},
    {42, "Please make a choice before clicking on \"OK\" button."},
    {43, "You have cancelled the operation. \r\n\r\nYou may press the RESTART button to re-start, EXIT button to exit."},
    {44, "Are you sure you want to cancel the current operation?\r\nThis could cause severe damage to the unit."},
    {45, "Using the power switch/button at the rear of the unit, please turn the unit off and then back on. Press Next to continue."},
    {46, "Please ensure that the serial cable is attached properly on both sides.\r\n\r\nPlease cycle the power after ensuring the cable is attached properly."},
    {47, "It appears that you did not cycle power after the VFD chip was re-programmed."},
    {48, "Cannot open the log file.\nIt looks like there is another upgrade program running.\nIf you wish to run the program unlogged, click the YES button (the NO button exits)."},
};
// clang-format on

}  // namespace

// A linear search over the table, where the first entry with a matching id wins. An id that is
// absent, such as 2 or 15, gives nullopt rather than an empty string.
std::optional<std::string> LoadString(int id) {
  for (const auto& e : kStrings) {
    // The text is copied into a new std::string, so the caller owns the result.
    if (e.id == id) return std::string(e.text);
  }
  return std::nullopt;
}

// Returns the ids in table order, each exactly once, so a caller can visit every text through
// LoadString.
std::vector<int> StringIds() {
  std::vector<int> ids;
  // Reserves exactly one slot per entry, so the pushes below never reallocate.
  ids.reserve(std::size(kStrings));
  for (const auto& e : kStrings) ids.push_back(e.id);
  return ids;
}

}  // namespace qen

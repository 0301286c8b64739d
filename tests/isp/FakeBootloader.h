// The two bootloaders the chip-operation tests talk to.
//
// BootloaderRig: the simulated unit (sim/) with its VFD chip's bootloader on
// the line, for everything the simulated chips do, faults included: an
// ordinary bootloader of each chip kind, records refused by number, damaged
// echoes, erase and write times.
//
// FakeBootloader: a small stand-in for a chip's ROM bootloader at 57600
// baud, only for the habits the simulated unit does not have: a log of what
// each record asked, by name; refusing a record by what it asks; a hook at
// each record; a blank check that fails a given number of times; a display
// line in lower case; other answers to the soft reset; a maker id no chip
// has; a flash the test changes behind its back; Philips boot vector
// records taken without the oscillator set; results at once, with no time
// of their own except the erase's and the write's. It echoes, autobauds on
// "U", keeps a 64K flash and a boot status byte, and answers records the
// way the chips do. It decodes records on its own, never with the client's
// encoder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SimWire.h"
#include "tests/support/SimRig.h"

namespace qen::test {

// The simulated unit with jumper J2 fitted, so that its VFD chip starts in
// its bootloader and holds the line from power-on, and the port already at
// the bootloader's rate: no unit command, no synchronisation, nothing on
// the wire or in the status pane and the clock at 0 when the test begins.
struct BootloaderRig : SimRig {
  explicit BootloaderRig(sim::UnitOptions options = {}, bool pacing = false)
      : SimRig(WithJ2(std::move(options)), pacing) {
    port.SetBaudRate(sim::kBootloaderBaud);
  }
  static sim::UnitOptions WithJ2(sim::UnitOptions options) {
    options.jumperJ2 = true;
    return options;
  }
};

// Options for a unit whose VFD chip is blank (it holds no program).
inline sim::UnitOptions BlankVfd() {
  sim::UnitOptions options;
  options.vfd.flash = std::vector<uint8_t>{};
  return options;
}

class FakeBootloader : public WirePeer {
 public:
  explicit FakeBootloader(SimWire& wire) : flash(0x10000, 0xFF), wire_(wire) {
    wire_.AttachPeer(this);
    wire_.SetPeerBaud(57600);
  }
  ~FakeBootloader() override { wire_.AttachPeer(nullptr); }

  void OnByte(uint8_t byte) override;

  // --- the chip ---
  uint8_t maker = 0x58;
  uint8_t device = 0xEC;
  uint8_t bootStatus = 0xFF;
  uint8_t bootVector = 0xFC;
  std::vector<uint8_t> flash;

  // --- habits ---
  uint64_t eraseUs = 0;  // time from the erase record to its "."
  uint64_t writeUs = 0;  // time from a data record to its "."
  // Given what a record asks for (as in log below), true makes the
  // bootloader refuse it with "P" and do nothing.
  std::function<bool(const std::string& what)> refuse;
  // Called when a record has been taken (after it is logged), for tests that
  // act at a point of the exchange, e.g. a Cancel press during a record.
  std::function<void(const std::string& what)> onRecord;
  int blankCheckFailures = 0;           // this many blank checks report non-blank
  int lowerCaseLineAt = -1;             // the display line for this address in lower case
  std::string softResetReply = "\xE0";  // sent after the reset record

  // What was done, in order: "erase", "blank 0000-FFFF", "write 0010",
  // "display 0000-000F", "status C9", "osc", "read 0701", "vector erase",
  // "vector FC", "reset".
  std::vector<std::string> log;

 private:
  void Execute(const std::vector<uint8_t>& r);
  void Send(const std::string& s, uint64_t delayUs = 0);
  // Logs what a record asks for; false when the test has it refused.
  bool Take(const std::string& what);

  SimWire& wire_;
  bool inRecord_ = false;
  std::string digits_;
  bool swallowNextZero_ = false;
};

}  // namespace qen::test

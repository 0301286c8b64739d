// The wizard's steps. The value of a step is what the next press of
// "Next >" runs; the stage rows (ChipStages.h) say which step programs
// which chip in which mode.
#pragma once

#include <cstdint>

namespace qen {

enum class Step : int32_t {
  Start = 0,                 // start page
  Search = 1,                // search for the unit
  Vfd = 2,                   // stage row 0: the VFD chip
  VfdRecovery1 = 3,          // stage row 1: VFD recovery mode 1
  VfdRecovery2 = 4,          // stage row 2: VFD recovery mode 2 (jumper J2)
  Avr = 5,                   // stage row 3: the AVR chip
  AvrRecovery1 = 6,          // stage row 4: AVR recovery mode 1
  AvrRecovery2 = 7,          // stage row 5: AVR recovery mode 2 (jumper J1)
  Finished = 8,              // upgrade complete page
  Cancelled = 9,             // cancelled page
  PowerCycleBeforeAvr = 10,  // power-cycle prompt, then Avr
  CheckCable = 11,           // cable prompt, then Vfd
  PowerCycleRecovery = 12,   // power-cycle prompt, then VfdRecovery1
  // Our own: the unit came out of standby twice more after the cable prompt
  // without its firmware answering; the page of recovery mode 1's failure
  // (a jumper on J2), then VfdRecovery2.
  JumperRoute = 13,
};

}  // namespace qen

// What the protocol operations of the wizard window share: its one serial
// port, the clock that pumps events, its reporting, what they show of
// themselves, and the flags and chip type that the flow and the Cancel
// button set. The window
// owns one of these; the operation classes (unit frames, discovery,
// bootloader records, chip operations) each work on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/Reporter.h"
#include "serial/OperationUi.h"
#include "serial/SerialPort.h"

namespace qen {

// The type of the chip whose bootloader answers; its values and what each
// type can do are in isp/ChipTypes.h, the one place that knows chips.
enum class ChipType : int;

struct OperationContext {
  OperationContext(SerialPort& p, Clock& c, Reporter& r, OperationUi& u)
      : port(p), clock(c), report(r), ui(u) {}

  SerialPort& port;
  Clock& clock;
  Reporter& report;
  OperationUi& ui;

  bool cancel = false;  // the user confirmed Cancel; long loops stop at their next check
  bool busy = false;    // an operation runs, so Cancel asks for confirmation
  ChipType chipType = ChipType{-1};  // set by chip identification; -1 (None) none
  // --short-records: program every chip in 16-byte records, as the older
  // tools do, even one whose bootloader takes longer ones.
  bool shortRecords = false;
  // How the bootloader of the last synchronisation came to answer: a unit
  // command handed the chip over, it was waiting already when the command
  // was about to go out, or no command was sent. Set by every
  // synchronisation.
  enum class SyncOrigin : uint8_t { None, AfterCommand, AlreadyWaiting, NoCommand };
  SyncOrigin syncOrigin = SyncOrigin::None;
  // The unit's firmware answered a query just before the last unit command
  // went out: no bootloader waited on the line then, so the one that
  // answered after the command was handed over by it. Set by every
  // synchronisation that was asked to find out.
  bool firmwareAnswered = false;

  void LogMessage(const std::string& text) { report.LogMessage(text); }
  void ShowStatus(const std::string& text) { report.ShowStatus(text); }

  // Pauses for at least ms while events keep flowing, then logs the
  // requested and the measured time. 0 only pumps, and logs nothing.
  void WaitPumping(uint32_t ms);
};

}  // namespace qen

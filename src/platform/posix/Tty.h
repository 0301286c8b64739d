// What the termios backend needs to know about a terminal that POSIX leaves
// to each system: how a pseudo-terminal is told from a port with a cable,
// and how an adapter is asked to pass bytes on at once. The Linux answers
// are in linux/Tty.cpp; another system's folder gives its own.
#pragma once

namespace qen {

// Whether fd is the slave side of a pseudo-terminal. That alone does not
// make it the simulated unit's line: a network serial bridge puts a real
// receiver on a pseudo-terminal too.
bool IsPseudoTerminal(int fd);

// Whether fd is a pseudo-terminal that qen-unit-sim serves and vouches for
// (platform/SimulatedPty.h): the stand-in guard of SerialLine::IsSimulated.
bool ServedBySimulatedUnit(int fd);

// USB serial adapters hold the bytes they receive until their buffer fills
// or a latency timer runs out (16 ms by default on the most common family)
// before passing them on. The bootloader's exchanges are one short record
// and its reply at a time, so at 16 ms each a large image would take
// minutes longer than its wire time. Drivers that know the setting shorten
// the timer on request; the others (pseudo-terminals, built-in ports, many
// adapters) refuse it, and the port works as it is.
void AskLowLatency(int fd);

}  // namespace qen

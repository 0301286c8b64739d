// Standard input that cannot be looked into without reading it. Under wine
// a pipe from the Unix side (a script that started the program and writes
// its lines later) is one: PeekNamedPipe answers "not supported", and the
// only way left to learn whether it holds anything is a read, which would
// block the one thread until it did. A relay, a second copy of this program
// started with --relay-input, does that blocking read and writes what it
// gets into a pipe of ours, which can be looked into. A pipe a Windows
// program made (cmd's |, a script's subprocess) is looked into directly and
// needs no relay.
#pragma once

namespace qen::console {

// The argument that makes the program the relay.
inline constexpr const char* kRelayInputArgument = "--relay-input";

// Leaves fd as it is when the clock can watch it (a console, a file, NUL, a
// pipe PeekNamedPipe answers for); otherwise starts the relay and puts the
// read end of its pipe in fd's place. False when the relay could not be
// started: fd is then left as it was.
[[nodiscard]] bool MakeInputWatchable(int fd);

// Ends the relay, if one was started.
void EndInputRelay();

// The relay's own work: standard input copied to standard output until
// either ends. Returns the process's exit status.
int RelayStandardInput();

}  // namespace qen::console

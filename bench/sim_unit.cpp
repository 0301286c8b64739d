// How faithful and how cheap the simulated receiver is:
//  1. in-process, virtual time: wall time per program + display record pair
//     on the simulated wire (what every test pays);
//  2. qen-unit-sim on a pseudo-terminal with --pace: real time of N program
//     records against the time the line itself needs at 57600 baud.
// Usage: sim_unit [records=512] [path of qen-unit-sim]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PollClock.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/SerialPort.h"
#include "sim/SimUnit.h"
#include "tests/support/SimTestSupport.h"

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string ProgramRecord(uint32_t address) {
  std::vector<uint8_t> data(16);
  for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(address + i * 7);
  return qen::sim::test::RecordText(
      {16, static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF), 0}, data);
}

// Sends a record, reads its echo and the 3-character result; true on ".".
bool Exchange(qen::SerialPort& port, const std::string& record) {
  std::string echo(record.size(), '\0');
  if (!port.WriteWithEcho(reinterpret_cast<const uint8_t*>(record.data()),
                          reinterpret_cast<uint8_t*>(echo.data()),
                          static_cast<uint32_t>(record.size()))) {
    return false;
  }
  uint8_t result[3];
  uint32_t got = 0;
  return port.Read(result, 3, got, 1000) && got == 3 && result[0] == '.';
}

void InProcess(uint32_t records) {
  qen::VirtualClock clock;
  qen::SimWire wire(clock);
  qen::sim::UnitOptions options;
  options.jumperJ1 = true;
  options.timing.writeRecordMs = 0;
  qen::sim::SimUnit unit(wire, options, /*pacing=*/true);
  qen::SimSerialBackend backend;
  backend.Add("sim", &wire);
  qen::SerialPort port(backend);
  port.Open("sim", 57600);
  const double t0 = Seconds();
  uint32_t ok = 0;
  for (uint32_t i = 0; i < records; ++i) ok += Exchange(port, ProgramRecord((i * 16) & 0xFFF0));
  const double wall = Seconds() - t0;
  std::printf("in-process: %u/%u records accepted, %.1f us wall per record, %.3f s virtual\n", ok,
              records, wall * 1e6 / records, clock.NowUs() / 1e6);
}

int PtyPaced(uint32_t records, const std::string& program) {
  int out[2];
  if (::pipe(out) != 0) return 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::execl(program.c_str(), program.c_str(), "--pace", "--j1", "--write-ms=0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string path;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') path += c;
  if (path.empty()) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  qen::PollClock clock;
  qen::PosixSerialBackend backend(clock);
  qen::SerialPort port(backend);
  if (!port.Open(path, 57600)) return 1;
  const double t0 = Seconds();
  uint32_t ok = 0;
  for (uint32_t i = 0; i < records; ++i) ok += Exchange(port, ProgramRecord((i * 16) & 0xFFF0));
  const double wall = Seconds() - t0;
  // Each record: 43 characters out whose echoes overlap them (one character
  // behind), then 3 result characters, at 174 us per character.
  const double line = records * (43 + 1 + 3) * qen::SimWire::CharTimeUs(57600) / 1e6;
  std::printf(
      "pty --pace: %u/%u records accepted in %.3f s; the line alone needs %.3f s (%.0f%%)\n", ok,
      records, wall, line, 100.0 * wall / line);
  port.Close();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return ok == records ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t records = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 512;
  std::string program;
  if (argc > 2) {
    program = argv[2];
  } else {
    // Next to the benchmarks in the build tree.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
    dir = dir.substr(0, dir.find_last_of('/'));
    program = dir + "/../sim/qen-unit-sim";
  }
  InProcess(records);
  return PtyPaced(records, program);
}

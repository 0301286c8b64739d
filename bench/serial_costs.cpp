// Costs of the serial layer on a pseudo-terminal, in real time:
//  1. CPU time of a 1000 ms read on a silent line (poll clock and Qt clock);
//  2. CPU time of WaitPumping(1000) (both clocks);
//  3. wall and CPU time of one record exchange (43 characters out, their echo
//     and a 3-character result back) against an immediate peer in another
//     process.
// Targets: under 10 ms of CPU per idle second; under 100 us per exchange.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "isp/BootloaderRecords.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/OperationContext.h"
#include "services/StatusLog.h"
#ifdef QEN_BENCH_QT
#include <QCoreApplication>

#include "platform/qt/QtClock.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"
#endif

namespace {

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
  }
  ~Pty() { close(master); }
  int master;
  std::string slave;
};

void IdleCosts(qen::Clock& clock, const char* name) {
  Pty pty;
  qen::PosixSerialBackend backend(clock);
  qen::SerialPort port(backend);
  if (!port.Open(pty.slave, 57600)) {
    std::printf("cannot open %s\n", pty.slave.c_str());
    return;
  }
  qen::MemorySurface surface{qen::WizardTemplate()};
  qen::StatusLog status(surface, qen::ctl::kStatusPane, nullptr, false);
  qen::WindowOperationUi ui{surface};
  qen::OperationContext ctx(port, clock, status, ui);
  uint8_t buf[8];
  uint32_t got = 0;
  double c0 = CpuSeconds(), w0 = WallSeconds();
  port.Read(buf, 8, got, 1000);
  double c1 = CpuSeconds(), w1 = WallSeconds();
  std::printf("%-6s silent 1000 ms read:  wall %7.1f ms, CPU %6.3f ms\n", name, (w1 - w0) * 1e3,
              (c1 - c0) * 1e3);
  c0 = CpuSeconds();
  w0 = WallSeconds();
  ctx.WaitPumping(1000);
  c1 = CpuSeconds();
  w1 = WallSeconds();
  std::printf("%-6s WaitPumping(1000):    wall %7.1f ms, CPU %6.3f ms\n", name, (w1 - w0) * 1e3,
              (c1 - c0) * 1e3);
}

// The far end: echoes every character at once; after each 43-character
// record it sends ".\r\n".
pid_t StartPeer(int master) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  char buf[512];
  int inRecord = 0;
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) _exit(0);
    std::string out(buf, n);
    std::string reply = out;
    for (ssize_t i = 0; i < n; ++i) {
      if (++inRecord == 43) {
        inRecord = 0;
        reply += ".\r\n";
      }
    }
    if (write(master, reply.data(), reply.size()) < 0) _exit(0);
  }
}

void ExchangeCosts(qen::Clock& clock, const char* name, int count) {
  Pty pty;
  qen::PosixSerialBackend backend(clock);
  qen::SerialPort port(backend);
  if (!port.Open(pty.slave, 57600)) return;
  const pid_t peer = StartPeer(pty.master);
  qen::MemorySurface surface{qen::WizardTemplate()};
  qen::StatusLog status(surface, qen::ctl::kStatusPane, nullptr, false);
  qen::WindowOperationUi ui{surface};
  qen::OperationContext ctx(port, clock, status, ui);
  qen::BootloaderRecords records(ctx);
  uint8_t rec[20] = {0x10, 0x00, 0x00, 0x00};
  for (int i = 4; i < 20; ++i) rec[i] = static_cast<uint8_t>(i * 7);
  int ok = 0;
  // Warm up, then measure.
  for (int i = 0; i < 50; ++i) ok += records.SendRecord(rec) && records.CheckBootLoaderResult(1000);
  ok = 0;
  const double c0 = CpuSeconds(), w0 = WallSeconds();
  for (int i = 0; i < count; ++i) {
    rec[1] = static_cast<uint8_t>(i >> 4);
    ok += records.SendRecord(rec) && records.CheckBootLoaderResult(1000);
  }
  const double c1 = CpuSeconds(), w1 = WallSeconds();
  std::printf("%-6s record exchange x%d: %d ok, wall %6.1f us, CPU %6.1f us per exchange\n", name,
              count, ok, (w1 - w0) * 1e6 / count, (c1 - c0) * 1e6 / count);
  kill(peer, SIGTERM);
  waitpid(peer, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  qen::PollClock poll;
  IdleCosts(poll, "poll");
  ExchangeCosts(poll, "poll", count);
#ifdef QEN_BENCH_QT
  QCoreApplication app(argc, argv);
  qen::QtClock qt;
  IdleCosts(qt, "qt");
  ExchangeCosts(qt, "qt", count);
#endif
  return 0;
}

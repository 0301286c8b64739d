// The stand-in guard's question on the real serial backend: is this
// pseudo-terminal the simulated receiver's? Only one that qen-unit-sim
// serves is; a terminal of any other program may carry a real receiver (a
// network serial bridge) and must get no stand-in image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "firmware/ModelCatalogue.h"
#include "platform/PollClock.h"
#include "platform/SimulatedPty.h"
#include "platform/posix/PosixSerial.h"
#include "serial/SerialPort.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/StandInGuard.h"

namespace qen {
namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A runtime folder of the test's own, so no registration of another run on
// this machine is read or left behind. qen-unit-sim inherits it.
class SimulatedLinePty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QEN_BINARY_DIR"), nullptr) << "run through ctest";
    char dir[] = "/tmp/qen-simulated-line-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    runtime_ = dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime_) {
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(runtime_);
  }
  std::string Folder() const { return PtyRegistryFolder(runtime_.c_str(), ::getuid()); }

  // Opens name as the program's serial port does.
  bool OpenPort(const std::string& name) { return port.Open(name, 9600); }

  PollClock clock;
  PosixSerialBackend backend{clock};
  SerialPort port{backend};
  std::string runtime_;
  std::optional<std::string> oldRuntime_;
};

// A pseudo-terminal of the test's own, as a serial bridge would make one.
struct OwnPty {
  OwnPty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::ptsname(master);
  }
  ~OwnPty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string slave;
};

TEST_F(SimulatedLinePty, ATerminalQenUnitSimServesIsSimulated) {
  test::UnitSimProcess unit({"--model=K410"});
  ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";
  ASSERT_TRUE(OpenPort(unit.Slave()));
  EXPECT_TRUE(port.IsSimulated());
  if (LibraryHoldsStandIns()) {
    EXPECT_FALSE(StandInRefused(port));
  }
}

TEST_F(SimulatedLinePty, AnotherProgramsTerminalIsNotSimulated) {
  OwnPty bridge;
  ASSERT_FALSE(bridge.slave.empty());
  ASSERT_TRUE(OpenPort(bridge.slave));
  EXPECT_FALSE(port.IsSimulated());
  if (LibraryHoldsStandIns()) {
    EXPECT_TRUE(StandInRefused(port));
  }
}

TEST_F(SimulatedLinePty, ARegistrationNotWrittenByARunningUnitIsNotBelieved) {
  OwnPty bridge;
  ASSERT_FALSE(bridge.slave.empty());
  std::filesystem::create_directories(Folder());
  const auto self = ReadWhole("/proc/self/stat");
  ASSERT_TRUE(self.has_value());
  const auto stat = ParseProcessStat(*self);
  ASSERT_TRUE(stat.has_value());

  // Every row names this very terminal; only the unit's own word would do.
  struct Case {
    const char* what;
    PtyRegistration registration;
  };
  const Case cases[] = {
      // This process really holds the master, but it is not qen-unit-sim.
      {"another program that holds the terminal",
       {bridge.slave, static_cast<long>(::getpid()), stat->started, bridge.master}},
      // The process id of a unit that is gone (a child that has ended).
      {"a unit that has ended", {bridge.slave, 0, "1", 3}},
  };
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

  for (auto c : cases) {
    if (c.registration.pid == 0) c.registration.pid = ended;
    std::ofstream(PtyRegistrationPath(Folder(), bridge.slave))
        << FormatPtyRegistration(c.registration);
    ASSERT_TRUE(OpenPort(bridge.slave)) << c.what;
    EXPECT_FALSE(port.IsSimulated()) << c.what;
    port.Close();
  }
}

TEST_F(SimulatedLinePty, AUnitKilledLeavesARegistrationThatNoLongerPasses) {
  std::string slave, registration;
  {
    test::UnitSimProcess unit({"--model=K410"});
    ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";
    slave = unit.Slave();
    registration = PtyRegistrationPath(Folder(), slave);
    const auto text = ReadWhole(registration);
    ASSERT_TRUE(text.has_value()) << "qen-unit-sim registered no terminal";
    const auto r = ParsePtyRegistration(*text);
    ASSERT_TRUE(r.has_value());
    // Killed outright: it has no chance to remove its registration.
    ASSERT_EQ(::kill(static_cast<pid_t>(r->pid), SIGKILL), 0);
    unit.Wait();
  }
  ASSERT_TRUE(ReadWhole(registration).has_value());
  // The next terminal the system hands out is likely the same number; a
  // bridge's terminal there must not inherit the dead unit's word. Point the
  // stale registration at the test's own terminal, whatever its number.
  OwnPty bridge;
  ASSERT_FALSE(bridge.slave.empty());
  auto stale = ParsePtyRegistration(*ReadWhole(registration));
  ASSERT_TRUE(stale.has_value());
  stale->device = bridge.slave;
  std::ofstream(PtyRegistrationPath(Folder(), bridge.slave)) << FormatPtyRegistration(*stale);
  ASSERT_TRUE(OpenPort(bridge.slave));
  EXPECT_FALSE(port.IsSimulated());
}

TEST_F(SimulatedLinePty, AUnitThatQuitsRemovesItsRegistration) {
  std::string registration;
  {
    test::UnitSimProcess unit({"--model=K410"});
    ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";
    registration = PtyRegistrationPath(Folder(), unit.Slave());
    ASSERT_TRUE(ReadWhole(registration).has_value());
    ASSERT_TRUE(unit.Quit());
  }
  EXPECT_FALSE(ReadWhole(registration).has_value());
}

TEST(SimulatedPtyOnLinux, TheUserIsReadFromProcAsWineReadsIt) {
  const auto status = ReadWhole("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(UidFromProcessStatus(*status), std::optional<unsigned long>(::getuid()));
}

}  // namespace
}  // namespace qen

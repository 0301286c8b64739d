// Discovery with the real serial backend in real time, against simulated
// receivers served on pseudo-terminals by the qen-unit-sim program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/ModelSelection.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/UnitDiscovery.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

// A Reporter that keeps every logged message in order, so the test can search for exact lines.
// Status updates are dropped.
class Recorder : public Reporter {
 public:
  void LogMessage(const std::string& text) override { log.push_back(text); }
  void ShowStatus(const std::string&) override {}
  std::vector<std::string> log;
};

using SimProcess = test::UnitSimProcess;

TEST(UnitDiscoveryPty, FindsTheUnitOnAPseudoTerminal) {
  ASSERT_NE(std::getenv("QEN_BINARY_DIR"), nullptr) << "run through ctest";
  // This unit answers with a model name the selection does not support, so discovery has to pass
  // over it to reach the second unit.
  SimProcess unknown({"--model=K999"});
  SimProcess unit({"--model=K420", "--model-code=06", "--pace"});
  ASSERT_FALSE(unknown.Slave().empty()) << "qen-unit-sim did not start";
  ASSERT_FALSE(unit.Slave().empty()) << "qen-unit-sim did not start";

  PollClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  // The surface built from the wizard template backs WindowOperationUi. OperationContext bundles
  // port, clock, report and ui for the discovery.
  MemorySurface surface{WizardTemplate()};
  Recorder report;
  WindowOperationUi ui{surface};
  OperationContext ctx(port, clock, report, ui);
  ModelSelection selection;
  // Port 1 does not exist, port 2 reports a model we do not support.
  const std::string missing = "/dev/null-qen-no-such-port";
  // Candidates are listed in this order: the missing path fails to open, unknown opens but names
  // an unsupported model, and unit comes third. Each model name a unit reports goes to the
  // callback, and the selection's answer decides whether that unit is accepted.
  UnitDiscovery discovery(ctx, {missing, unknown.Slave(), unit.Slave()},
                          [&](const std::string& name) { return selection.SelectModel(name); });

  EXPECT_TRUE(discovery.FindUnit());
  EXPECT_EQ(discovery.modelName, "K420");
  EXPECT_EQ(discovery.portName, unit.Slave());
  // Discovery leaves the port open on the unit it found.
  EXPECT_TRUE(port.IsOpen());
  ASSERT_NE(selection.Current(), nullptr);
  EXPECT_STREQ(selection.Current()->name, "K420");
  auto logged = [&](const std::string& line) {
    return std::find(report.log.begin(), report.log.end(), line) != report.log.end();
  };
  // Lines are compared whole, including the trailing newline, so the log text must match exactly.
  EXPECT_TRUE(logged("Unable to initialize " + missing + "\n"));
  EXPECT_TRUE(logged("Successfully initialized " + unknown.Slave() + "\n"));
  EXPECT_TRUE(logged("Found unit K420 on " + unit.Slave() + ".\n"));
  // The unsupported unit is logged as initialised but never reported as found.
  EXPECT_FALSE(logged("Found unit K999 on " + unknown.Slave() + ".\n"));
  port.Close();
}

// The reasons the page gives are the system's own words for what went
// wrong with each device, and the unit that answered with a model we do
// not support is named.
TEST(UnitDiscoveryPty, WhatHappenedGivesTheSystemsReasons) {
  ASSERT_NE(std::getenv("QEN_BINARY_DIR"), nullptr) << "run through ctest";
  SimProcess unknown({"--model=K999"});
  ASSERT_FALSE(unknown.Slave().empty()) << "qen-unit-sim did not start";
  PollClock clock;
  PosixSerialBackend backend(clock);
  SerialPort port(backend);
  MemorySurface surface{WizardTemplate()};
  Recorder report;
  WindowOperationUi ui{surface};
  OperationContext ctx(port, clock, report, ui);
  ModelSelection selection;
  const std::string missing = "/dev/null-qen-no-such-port";
  // Each candidate fails in a different way: no such file, a device that is not a terminal, and a
  // unit whose model is not known.
  UnitDiscovery discovery(ctx, {missing, "/dev/null", unknown.Slave()},
                          [&](const std::string& name) { return selection.SelectModel(name); });
  EXPECT_FALSE(discovery.FindUnit());
  // WhatHappened gives one reason per candidate joined by the separator given, with none after the
  // last. Open failures carry the system's error text in parentheses.
  EXPECT_EQ(
      discovery.WhatHappened("\n"),
      missing + ": could not be opened (No such file or directory).\n" +
          "/dev/null: could not be opened (Inappropriate ioctl for device: not a serial port).\n" +
          unknown.Slave() +
          ": a unit answered as \"K999\", a model this program does not "
          "know.");
}

}  // namespace
}  // namespace qen

/*
 * Tests how UnitDiscovery finds a unit behind simulated serial ports on virtual time. Each test
 * creates wires by port number, attaches simulated units (some silent, some with unknown names) or
 * injected open failures, and then runs FindUnit, ProbePort, OpenPortNumber, OpenSelectedPort or
 * IdentifyUnit. Results are read back from four places: the backend's open log, the identification
 * queries found in each wire's transcript, the log and status lines the Recorder collects, and the
 * wizard surface. Because the clock is virtual, waits of several seconds take no real time and are
 * checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firmware/ModelSelection.h"
#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/UnitDiscovery.h"
#include "sim/SimUnit.h"
#include "tests/support/ScriptedPeer.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen {
namespace {

using test::Bytes;

// Keeps each log message and each status line as a separate entry, so tests can compare whole
// sequences and count particular lines.
class Recorder : public Reporter {
 public:
  void LogMessage(const std::string& text) override { log.push_back(text); }
  void ShowStatus(const std::string& text) override { status.push_back(text); }
  std::vector<std::string> log;
  std::vector<std::string> status;
};

// Port n is named by its 1-based place in the scan list that Discovery builds.
std::string Dev(int n) {
  return "/dev/ttySIM" + std::to_string(n);
}

// A scan list of simulated ports on virtual time. Port n is Dev(n); a port
// exists once it has a wire, and a wire may have a simulated receiver.
class DiscoveryTest : public ::testing::Test {
 protected:
  // The first call for n creates the wire with a seed that differs per port and registers it with
  // the backend; later calls return the same wire. The map owns the wire, so the pointer handed to
  // the backend stays valid for the fixture's lifetime.
  SimWire& Wire(int n) {
    auto& slot = wires_[n];
    if (!slot) {
      slot = std::make_unique<SimWire>(clock, 0x5eed + n);
      backend.Add(Dev(n), slot.get());
    }
    return *slot;
  }
  // Creates port n's wire if it does not exist yet. A silent unit is attached but never answers,
  // which is what makes the full retry timing measurable.
  sim::SimUnit& Unit(int n, const std::string& model = "K410", bool silent = false) {
    sim::UnitOptions options;
    options.model = model;
    options.faults.silent = silent;
    units_.push_back(std::make_unique<sim::SimUnit>(Wire(n), options));
    return *units_.back();
  }
  // Each call destroys the previous UnitDiscovery, so a reference returned by an earlier call must
  // not be used afterwards. With ports == 0 the scan list is empty. Model names are resolved
  // through selection, which is why a successful search sets selection.Current().
  UnitDiscovery& Discovery(int ports) {
    std::vector<std::string> list;
    for (int n = 1; n <= ports; ++n) list.push_back(Dev(n));
    discovery_ = std::make_unique<UnitDiscovery>(
        ctx, list, [this](const std::string& name) { return selection.SelectModel(name); });
    return *discovery_;
  }
  // The identification queries that reached port n, with their times in ms.
  std::vector<uint64_t> QueryTimesMs(int n) {
    std::vector<uint64_t> times;
    std::string recent;
    for (const WireRecord& r : Wire(n).Transcript()) {
      if (r.dir != WireDir::ToPeer) continue;
      recent += static_cast<char>(r.received);
      if (recent.size() >= 5 && recent.substr(recent.size() - 5) == Bytes({1, 0x14, 0x14, 2, 0xD7}))
        times.push_back(r.timeUs / 1000);
    }
    return times;
  }
  // The open log records every attempt, including failures such as a device that does not exist,
  // so this also reports ports that were tried but never opened.
  bool Opened(int n) const {
    const auto& log = backend.OpenLog();
    return std::find(log.begin(), log.end(), Dev(n)) != log.end();
  }
  bool Logged(const std::string& line) const {
    return std::find(report.log.begin(), report.log.end(), line) != report.log.end();
  }

  // Members are built in declaration order: port needs backend, ui needs surface, and ctx needs
  // port, clock, report and ui. Moving a member above one it uses would pass an object that has
  // not been built yet.
  VirtualClock clock;
  SimSerialBackend backend;
  SerialPort port{backend};
  MemorySurface surface{WizardTemplate()};
  Recorder report;
  WindowOperationUi ui{surface};
  OperationContext ctx{port, clock, report, ui};
  ModelSelection selection;

 private:
  std::map<int, std::unique_ptr<SimWire>> wires_;
  std::vector<std::unique_ptr<sim::SimUnit>> units_;
  std::unique_ptr<UnitDiscovery> discovery_;
};

// The scan walks ports in order: port 1 fails to open, port 2 answers, and ports 3 to 6 are never
// opened, so the K420 on port 5 is never reached.
TEST_F(DiscoveryTest, LowestPortWithAUnitWinsAndLaterPortsAreNotTouched) {
  // Port 1 does not exist, 2 and 5 have units, 3 and 4 have silent wires.
  Unit(2, "K410");
  Wire(3);
  Wire(4);
  Unit(5, "K420");
  UnitDiscovery& d = Discovery(6);
  bool nextEnabledDuringScan = true;
  // This callback runs during the scan's waits and samples the Next button, which must be disabled
  // while the search runs and enabled again afterwards.
  clock.AtMs(100, [&] { nextEnabledDuringScan = surface.IsEnabled(ctl::kNext); });

  EXPECT_TRUE(d.FindUnit());

  EXPECT_EQ(d.portName, Dev(2));
  EXPECT_EQ(d.modelName, "K410");
  ASSERT_NE(selection.Current(), nullptr);
  EXPECT_STREQ(selection.Current()->name, "K410");
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Name(), Dev(2));
  EXPECT_EQ(Wire(2).ClientSettings().baud, 9600u);
  // The failed attempt on Dev(1) is logged too. The success on Dev(2) ends the list.
  EXPECT_EQ(backend.OpenLog(), (std::vector<std::string>{Dev(1), Dev(2)}));
  EXPECT_FALSE(Opened(5));
  EXPECT_FALSE(nextEnabledDuringScan);
  EXPECT_TRUE(surface.IsEnabled(ctl::kNext));

  // The two timed waits of 250 and 100 ms come before the query. That is why queries elsewhere in
  // this file start at 350 ms.
  EXPECT_EQ(report.log, (std::vector<std::string>{
                            "Scanning for units on com ports.\n",
                            "Attempting to initialize " + Dev(1) + "\n",
                            "Unable to initialize " + Dev(1) + "\n",
                            "Attempting to initialize " + Dev(2) + "\n",
                            "Successfully initialized " + Dev(2) + "\n",
                            "Requested Time = 250\tActual Time = 250\n",
                            "Requested Time = 100\tActual Time = 100\n",
                            "Found unit K410 on " + Dev(2) + ".\n",
                        }));
  EXPECT_EQ(report.status, (std::vector<std::string>{
                               "Initializing " + Dev(1),
                               "Cannot open " + Dev(1),
                               "Initializing " + Dev(2),
                               Dev(2) + " opened successfully",
                               "IDing Unit",
                               "Unit ID found",
                           }));
}

// Ports 1 to 9 do not exist, so the scan uses up its nine attempts without reaching port 10.
// forcedPort counts from 1 in the scan list, so setting it to 10 opens Dev(10) directly.
TEST_F(DiscoveryTest, ScanStopsAtTheNinthPort) {
  // Ports 1 to 9 do not exist; the unit on port 10 is only found when forced.
  Unit(10, "K480");
  UnitDiscovery& d = Discovery(10);
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(backend.OpenLog().size(), 9u);
  EXPECT_FALSE(Opened(10));
  d.forcedPort = 10;
  EXPECT_TRUE(d.FindUnit());
  EXPECT_EQ(d.portName, Dev(10));
}

TEST_F(DiscoveryTest, EmptyScanListSaysHowToNameAPort) {
  UnitDiscovery& d = Discovery(0);
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(report.log,
            (std::vector<std::string>{"Scanning for units on com ports.\n",
                                      "No serial ports found; name the port with --port=NAME.\n"}));
  EXPECT_TRUE(surface.IsEnabled(ctl::kNext));
}

// Derivation: the first query goes out at 350 ms (250 + 100). Each attempt ends 1000 ms after its
// query, and the next query goes out 1000 ms after that, giving 350, 2350, 4350 and 6350. The last
// attempt ends at 6350 + 1000 = 7350.
TEST_F(DiscoveryTest, SilentPortCostsSevenThousandThreeHundredFiftyMilliseconds) {
  Unit(1, "K410", /*silent=*/true);
  UnitDiscovery& d = Discovery(1);
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(clock.NowMs(), 7350u);
  EXPECT_FALSE(port.IsOpen());
  // Four queries, each attempt starting at least a second after the last.
  EXPECT_EQ(QueryTimesMs(1), (std::vector<uint64_t>{350, 2350, 4350, 6350}));
  EXPECT_EQ(report.status.back(), "Unable to find unit");
  EXPECT_TRUE(d.portName.empty());
  EXPECT_TRUE(d.modelName.empty());
  EXPECT_EQ(selection.Current(), nullptr);
}

// Only Dev(3) appears in the open log, although the unit on port 1 would have been found first by
// a scan.
TEST_F(DiscoveryTest, ForcedPortIsTheOnlyPortProbed) {
  Unit(1, "K410");
  Unit(3, "K430S");
  UnitDiscovery& d = Discovery(4);
  d.forcedPort = 3;
  EXPECT_TRUE(d.FindUnit());
  EXPECT_EQ(report.log.front(), "Scanning for unit on forced comport.\n");
  EXPECT_EQ(backend.OpenLog(), std::vector<std::string>{Dev(3)});
  EXPECT_EQ(d.portName, Dev(3));
  EXPECT_EQ(d.modelName, "K430S");
  EXPECT_TRUE(Logged("Found unit K430S on " + Dev(3) + ".\n"));
}

TEST_F(DiscoveryTest, ForcedPortWithoutAUnitDoesNotFallBackToScanning) {
  Unit(1, "K410");
  Wire(2);
  UnitDiscovery& d = Discovery(2);
  d.forcedPort = 2;
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(backend.OpenLog(), std::vector<std::string>{Dev(2)});
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(DiscoveryTest, ForcedPortZeroScans) {
  Unit(1, "K490");
  UnitDiscovery& d = Discovery(1);
  d.forcedPort = 0;
  EXPECT_TRUE(d.FindUnit());
  EXPECT_EQ(report.log.front(), "Scanning for units on com ports.\n");
  EXPECT_EQ(d.modelName, "K490");
}

// A forced number beyond the list's three entries is rejected before any open, so the open log
// stays empty and the log explains the list's size.
TEST_F(DiscoveryTest, ForcedPortPastTheScanListSaysSo) {
  UnitDiscovery& d = Discovery(3);
  d.forcedPort = 12;
  EXPECT_FALSE(d.FindUnit());
  EXPECT_TRUE(backend.OpenLog().empty());
  EXPECT_EQ(report.log, (std::vector<std::string>{
                            "Scanning for unit on forced comport.\n",
                            "Attempting to initialize port 12\n",
                            "Unable to initialize port 12\n",
                            "There is no port 12: 3 serial port(s) to choose from; name the "
                            "port with --port=NAME.\n",
                        }));
}

// Each unknown name gets one query and is then judged, with no retries. The status still shows
// "Unit ID found" five times, because all five units answered, but only the K440S produces a
// "Found unit" line.
TEST_F(DiscoveryTest, NameTheCatalogueDoesNotKnowMeansNoUnit) {
  // Exact lookup: case, blanks and unknown names all fail.
  const char* unknown[] = {"K999", "k410", "K410 ", "K41"};
  for (int i = 0; i < 4; ++i) Unit(i + 1, unknown[i]);
  Unit(5, "K440S");
  UnitDiscovery& d = Discovery(5);
  EXPECT_TRUE(d.FindUnit());
  EXPECT_EQ(d.portName, Dev(5));
  EXPECT_EQ(d.modelName, "K440S");
  for (int n = 1; n <= 4; ++n) {
    EXPECT_TRUE(Opened(n));
    EXPECT_EQ(QueryTimesMs(n).size(), 1u) << "one answer is enough to judge port " << n;
  }
  // Each unknown unit answered once; nothing else is logged for it.
  EXPECT_EQ(std::count_if(report.log.begin(), report.log.end(),
                          [](const std::string& l) { return l.rfind("Found unit", 0) == 0; }),
            1);
  EXPECT_EQ(std::count(report.status.begin(), report.status.end(), "Unit ID found"), 5);
}

// Cancel arrives at 3000 ms, inside the attempt whose query went out at 2350 ms. That attempt
// still runs to 3350 ms, no third query follows, and port 2 is never opened.
TEST_F(DiscoveryTest, CancelDuringIdentificationStopsTheScan) {
  Unit(1, "K410", /*silent=*/true);
  Unit(2, "K410");
  UnitDiscovery& d = Discovery(2);
  // In the middle of the second attempt on port 1.
  clock.AtMs(3000, [&] { ctx.cancel = 1; });
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(QueryTimesMs(1), (std::vector<uint64_t>{350, 2350}));
  EXPECT_EQ(clock.NowMs(), 3350u);  // the attempt runs out, no further one starts
  EXPECT_EQ(report.status.back(), "Unable to find unit");
  EXPECT_FALSE(Opened(2));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(surface.IsEnabled(ctl::kNext));
}

// With cancel already set, ProbePort opens the port and then closes it without sending a query.
// Because cancel stays set, the following FindUnit logs only its opening line.
TEST_F(DiscoveryTest, CancelSetWhenAPortHasJustOpenedClosesIt) {
  Unit(2, "K410");
  UnitDiscovery& d = Discovery(2);
  ctx.cancel = 1;
  EXPECT_FALSE(d.ProbePort(2));
  EXPECT_EQ(report.log.back(), "Cancelling looking for unit on " + Dev(2) + ".\n");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(QueryTimesMs(2).empty());

  // And FindUnit stops before the first port.
  report.log.clear();
  EXPECT_FALSE(d.FindUnit());
  EXPECT_EQ(report.log, std::vector<std::string>{"Scanning for units on com ports.\n"});
}

// Busy and Permission failures each add a line saying what to do. The first query on port 3 still
// goes out at 350 ms, so the failed opens used no virtual time.
TEST_F(DiscoveryTest, PortsThatWillNotOpenAddWhatToDo) {
  Wire(1);
  Wire(2);
  backend.FailOpen(Dev(1), OpenError::Permission);
  backend.FailOpen(Dev(2), OpenError::Busy);
  Unit(3, "K460");
  UnitDiscovery& d = Discovery(3);
  EXPECT_TRUE(d.FindUnit());
  EXPECT_EQ(d.portName, Dev(3));
  const std::vector<std::string> expected = {
      "Scanning for units on com ports.\n",
      "Attempting to initialize " + Dev(1) + "\n",
      "Unable to initialize " + Dev(1) + "\n",
      "No permission to use " + Dev(1) +
          ": add your user to the dialout group (sudo usermod -a -G dialout $USER), then log "
          "out and in again.\n",
      "Attempting to initialize " + Dev(2) + "\n",
      "Unable to initialize " + Dev(2) + "\n",
      Dev(2) +
          " is in use by another program (a modem manager, for example): close or stop that "
          "program, then try again.\n",
      "Attempting to initialize " + Dev(3) + "\n",
  };
  ASSERT_GE(report.log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(report.log.begin(), report.log.begin() + expected.size()),
            expected);
  // Ports that cannot be opened cost nothing.
  EXPECT_EQ(QueryTimesMs(3).front(), 350u);
}

// The not-found page says, port by port, why the search came back empty.
TEST_F(DiscoveryTest, WhatHappenedNamesEachPortAndItsFate) {
  Wire(1);
  backend.FailOpen(Dev(1), OpenError::Permission);
  Wire(2);
  backend.FailOpen(Dev(2), OpenError::Busy);
  // Port 3 has no wire: the device does not exist.
  Wire(4);  // a cable with nothing at its end
  // The literal is split because a hex escape takes every hex digit that follows it; written as
  // one literal, the 9 would become part of the escape. The page shows the unprintable byte as
  // '?'.
  Unit(5, std::string("K9\x01"
                      "9"));  // a unit we do not know, odd bytes and all
  Unit(6, "K450S", /*silent=*/true);
  UnitDiscovery& d = Discovery(6);
  const auto logBefore = report.log.size();
  EXPECT_FALSE(d.FindUnit());
  EXPECT_GT(report.log.size(), logBefore);

  // Each entry has the form "name: outcome", separated by the given string. Port 3, which has no
  // wire, is reported as a device that does not exist.
  EXPECT_EQ(d.WhatHappened("\n"),
            Dev(1) + ": could not be opened (permission denied). No permission to use " + Dev(1) +
                ": add your user to the dialout group (sudo usermod -a -G dialout $USER), then "
                "log out and in again.\n" +
                Dev(2) + ": could not be opened (in use). " + Dev(2) +
                " is in use by another program (a modem manager, for example): close or stop "
                "that program, then try again.\n" +
                Dev(3) + ": could not be opened (no such device).\n" + Dev(4) +
                ": opened, but no unit answered.\n" + Dev(5) +
                ": a unit answered as \"K9?9\", a model this program does not know.\n" + Dev(6) +
                ": opened, but no unit answered.");
  // The unknown model adds nothing to the log: only the page names it.
  for (const std::string& line : report.log) EXPECT_EQ(line.find("K9"), std::string::npos) << line;

  // A search that finds a unit leaves nothing to explain for that port, and
  // each search starts its own record.
  Unit(7, "K410");
  // A new UnitDiscovery starts an empty record. The successful forced search on port 7 leaves
  // nothing to explain, so the result is an empty string.
  UnitDiscovery& again = Discovery(7);
  again.forcedPort = 7;
  EXPECT_TRUE(again.FindUnit());
  EXPECT_EQ(again.WhatHappened(), "");
  port.Close();
}

TEST_F(DiscoveryTest, WhatHappenedWithoutAPortToTry) {
  const struct {
    int ports;
    int forced;
    std::string expected;
  } rows[] = {
      {0, -1, "No serial ports found; name the port with --port=NAME."},
      {2, 5,
       "port 5: There is no port 5: 2 serial port(s) to choose from; name the port with "
       "--port=NAME."},
  };
  // With no ports and a forced value of -1, the search ends at the empty-list message. A forced
  // port outside a two-port list gets its message prefixed with "port 5: ".
  for (const auto& row : rows) {
    UnitDiscovery& d = Discovery(row.ports);
    d.forcedPort = row.forced;
    EXPECT_FALSE(d.FindUnit());
    EXPECT_EQ(d.WhatHappened(), row.expected) << row.ports << " ports, forced " << row.forced;
  }
}

TEST_F(DiscoveryTest, InvalidPortNumberIsRefusedWithAMessageBox) {
  Unit(1);
  UnitDiscovery& d = Discovery(1);
  // Both 0 and -1 are refused before any open attempt: each shows one OK message box and adds
  // nothing to the open log or the report log.
  for (int n : {0, -1}) {
    surface.messageBoxes.clear();
    EXPECT_FALSE(d.OpenPortNumber(n));
    ASSERT_EQ(surface.messageBoxes.size(), 1u);
    EXPECT_EQ(surface.messageBoxes[0].text, "Invalid port number");
    EXPECT_EQ(surface.messageBoxes[0].buttons, MbButtons::Ok);
  }
  EXPECT_TRUE(backend.OpenLog().empty());
  EXPECT_TRUE(report.log.empty());
}

TEST_F(DiscoveryTest, OpenSelectedPortOpensTheHandPickedPort) {
  Unit(2);
  UnitDiscovery& d = Discovery(2);
  d.portName = Dev(2);
  EXPECT_TRUE(d.OpenSelectedPort());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(Wire(2).ClientSettings().baud, 9600u);
  // A hand-picked port uses different log and status wording from the scan, and it opens at 9600
  // baud like the scan does.
  EXPECT_EQ(report.log, (std::vector<std::string>{"Attempting to initialize " + Dev(2) + "\n",
                                                  "Successfully initialized " + Dev(2) + "\n"}));
  EXPECT_EQ(report.status,
            (std::vector<std::string>{"Initialize COM Port", "Comport Initialized Successfully"}));
  EXPECT_TRUE(surface.messageBoxes.empty());
}

TEST_F(DiscoveryTest, OpenSelectedPortFailureShowsTheMessageBox) {
  struct Case {
    OpenError error;
    size_t logLines;  // the two own lines, and one more for what to do
  };
  // Each pass reuses port 1's wire and replaces the injected error. NotFound adds no extra log
  // line, while Busy and Permission add one line saying what to do, making three.
  for (const Case& c :
       {Case{OpenError::NotFound, 2}, Case{OpenError::Busy, 3}, Case{OpenError::Permission, 3}}) {
    report.log.clear();
    surface.messageBoxes.clear();
    Wire(1);
    backend.FailOpen(Dev(1), c.error);
    UnitDiscovery& d = Discovery(1);
    d.portName = Dev(1);
    EXPECT_FALSE(d.OpenSelectedPort());
    ASSERT_EQ(surface.messageBoxes.size(), 1u);
    EXPECT_EQ(surface.messageBoxes[0].text, "Error opening RS-232 port.");
    EXPECT_EQ(surface.messageBoxes[0].buttons, MbButtons::Ok);
    ASSERT_EQ(report.log.size(), c.logLines);
    EXPECT_EQ(report.log[1], "Unable to initialize " + Dev(1) + "\n");
  }
}

// A scripted far end shows the attempts: the unit stays quiet twice and
// answers the third query.
TEST_F(DiscoveryTest, IdentifyUnitRetriesUntilTheUnitAnswers) {
  test::ScriptedPeer peer(Wire(1));
  const std::string query = Bytes({1, 0x14, 0x14, 2, 0xD7});
  std::string name = "K450";
  // The checksum is the complement of 0x28 plus every name byte, modulo 256. For "K450": 0x28 +
  // 0x4B + 0x34 + 0x35 + 0x30 = 0x10C, which becomes 0x0C after truncation, and ~0x0C = 0xF3.
  uint8_t sum = 0x28;
  for (char c : name) sum = static_cast<uint8_t>(sum + c);
  peer.On(query, "").On(query, "").On(
      query, Bytes({1, 0x14, 0x14}) + name + Bytes({2, static_cast<uint8_t>(~sum)}));
  UnitDiscovery& d = Discovery(1);
  ASSERT_TRUE(d.OpenPortNumber(1));
  char out[UnitDiscovery::kNameBufferSize];
  EXPECT_TRUE(d.IdentifyUnit(out));
  EXPECT_STREQ(out, "K450");
  // The third query goes out at 4350 ms (350, 2350, 4350) and is answered at once, so IdentifyUnit
  // returns at that moment.
  EXPECT_EQ(clock.NowMs(), 4350u);
  EXPECT_EQ(report.status.back(), "Unit ID found");
}

// The longest name the 100-byte reply buffer takes: 96 characters. A
// payload of 99 bytes reaches the receive limit and is dropped.
TEST_F(DiscoveryTest, LongestReportedNameFitsTheBuffer) {
  for (size_t length : {96u, 97u}) {
    SCOPED_TRACE(length);
    // Each pass starts with an empty transcript and a new scripted peer on the same wire.
    Wire(1).ClearTranscript();
    test::ScriptedPeer peer(Wire(1));
    const std::string name(length, 'N');
    uint8_t sum = 0x28;
    for (char c : name) sum = static_cast<uint8_t>(sum + c);
    peer.On(Bytes({1, 0x14, 0x14, 2, 0xD7}),
            Bytes({1, 0x14, 0x14}) + name + Bytes({2, static_cast<uint8_t>(~sum)}));
    UnitDiscovery& d = Discovery(1);
    ASSERT_TRUE(d.OpenPortNumber(1));
    char out[UnitDiscovery::kNameBufferSize];
    if (length == 96) {
      EXPECT_TRUE(d.IdentifyUnit(out));
      EXPECT_EQ(std::string(out), name);
    } else {
      EXPECT_FALSE(d.IdentifyUnit(out));
    }
    // Closing is required because a second Open on an open port fails, which would break the next
    // pass's OpenPortNumber.
    port.Close();
  }
}

}  // namespace
}  // namespace qen

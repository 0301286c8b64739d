// Every kind of injected fault does what it says, reproducibly from its seed.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

const std::string kIdQuery = B({0x01, 0x14, 0x14, 0x02, 0xD7});
const std::string kIdReply = B({0x01, 0x14, 0x14, 'K', '4', '1', '0', 0x02, 0xF7});
const std::string kAvrCommand = B({0x01, 0x18, 0xC9, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xEA});

class Faults : public UnitFixture {
 protected:
  void MakeWith(const UnitFaults& f, UnitOptions o = {}, bool pacing = false) {
    o.faults = f;
    Make(o, pacing);
  }
  // A unit whose AVR bootloader has the line, the client at its rate.
  void BootloaderWith(const UnitFaults& f, bool pacing = false) {
    MakeWith(f, AvrInBootloader(), pacing);
    SetBaud(kBootloaderBaud);
  }
};

TEST_F(Faults, DropCorruptAndDelayAtGivenPositions) {
  UnitFaults f;
  f.dir = FaultDir::ToClient;
  f.dropAt = {3};     // 'K'
  f.corruptAt = {5};  // '1'
  MakeWith(f);
  Send(kIdQuery);
  const std::string got = Read(9, 1100);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got.substr(0, 3), kIdReply.substr(0, 3));
  EXPECT_EQ(got[3], '4');
  EXPECT_NE(got[4], '1');
  EXPECT_EQ(got.substr(5), kIdReply.substr(6));

  UnitFaults d;
  d.dir = FaultDir::ToUnit;
  d.delayAt = {4};
  d.delayUs = 400000;
  MakeWith(d);
  const uint64_t t0 = clock.NowUs();
  Send(kIdQuery);
  EXPECT_EQ(Read(9, 1100), kIdReply);
  EXPECT_GE(clock.NowUs() - t0, 400000u);
}

TEST_F(Faults, ProbabilisticFaultsAreReproducibleFromTheSeed) {
  auto run = [&](uint64_t seed) {
    UnitFaults f;
    f.seed = seed;
    f.dropProbability = 0.05;
    f.corruptProbability = 0.05;
    BootloaderWith(f);
    wire.ClearTranscript();
    std::string all;
    for (int i = 0; i < 40; ++i) {
      Send(":020000050000F9");
      all += Read(20, 100);
    }
    std::string transcript;
    for (const auto& r : wire.Transcript()) {
      transcript += static_cast<char>(r.received);
      transcript += r.dropped ? 'd' : '-';
    }
    return transcript;
  };
  const std::string a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Some characters were dropped, and not all.
  size_t dropped = 0;
  for (size_t i = 1; i < a.size(); i += 2) dropped += a[i] == 'd';
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(dropped, a.size() / 4);
}

TEST_F(Faults, SilentUnitHearsButNeverAnswers) {
  UnitFaults f;
  f.silent = true;
  MakeWith(f);
  Send(kIdQuery);
  EXPECT_EQ(Read(1, 1500), "");
  // It still acts on what it hears.
  Send(kAvrCommand);
  Idle(6000);
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  SetBaud(kBootloaderBaud);
  Send("U");
  EXPECT_EQ(Read(1, 1500), "");
}

TEST_F(Faults, CablePulledAtATime) {
  UnitFaults f;
  f.cablePullAtMs = 3000;
  MakeWith(f);
  Send(kIdQuery);
  EXPECT_EQ(Read(9, 1100), kIdReply);
  Idle(3000);
  EXPECT_FALSE(wire.Connected());
  EXPECT_FALSE(unit->CableConnected());
  Send(kIdQuery);
  EXPECT_EQ(Read(1, 1500), "");
  // Plugged back in, the unit answers again.
  unit->SetCableConnected(true);
  Send(kIdQuery);
  EXPECT_EQ(Read(9, 1100), kIdReply);
}

TEST_F(Faults, CablePulledAtARecordLosesThatRecordsReply) {
  UnitFaults f;
  f.cablePullAtRecord = 3;
  BootloaderWith(f, /*pacing=*/true);
  EXPECT_EQ(Record(":020000050000F9"), "58.\r\n");
  EXPECT_EQ(Record(":020000050002F7"), "EC.\r\n");
  Send(":0100000307F5");
  // Most of the echo came back before the last character reached the unit;
  // the rest and the reply are lost.
  const size_t echoed = Read(13, 1000).size();
  EXPECT_GT(echoed, 8u);
  EXPECT_LT(echoed, 13u);
  EXPECT_EQ(Read(1, 3000), "");
  EXPECT_FALSE(wire.Connected());
  EXPECT_EQ(unit->RecordsReceived(), 3u);
}

TEST_F(Faults, PowerLostAtARecordLeavesTheFlashAsItWas) {
  UnitFaults f;
  f.powerLossAtRecord = 2;
  f.powerRestoreMs = 1000;
  BootloaderWith(f);
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  Send(":1000000002003012345678901234567890123456CE");
  Read(43, 1000);
  EXPECT_EQ(Read(1, 500), "");
  EXPECT_FALSE(unit->Powered());
  EXPECT_EQ(unit->Flash(Chip::Avr)[0], 0xFF);  // never written
  Idle(1000);
  EXPECT_TRUE(unit->Powered());
  EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
}

TEST_F(Faults, PowerLostAtATimeStaysOffWithoutRestore) {
  UnitFaults f;
  f.powerLossAtMs = 2000;
  MakeWith(f);
  Idle(1999);
  EXPECT_TRUE(unit->Powered());
  Idle(2);
  EXPECT_FALSE(unit->Powered());
  Idle(60000);
  EXPECT_FALSE(unit->Powered());
}

TEST_F(Faults, RefusedRecordsInAWindow) {
  UnitFaults f;
  f.refuseFromRecord = 2;
  f.refuseCount = 2;
  BootloaderWith(f);
  EXPECT_EQ(Record(":020000050000F9"), "58.\r\n");
  EXPECT_EQ(Record(":020000050000F9"), "P\r\n");
  EXPECT_EQ(Record(":0100000307F5"), "P\r\n");
  EXPECT_NE(unit->Flash(Chip::Avr)[0], 0xFF);  // the refused erase did nothing
  EXPECT_EQ(Record(":020000050000F9"), "58.\r\n");
}

TEST_F(Faults, SynchronisationAnswersOnlyOnTheKthAttempt) {
  UnitFaults f;
  f.syncAnswersOnAttempt = 3;
  BootloaderWith(f);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    Send("U");
    EXPECT_EQ(Read(1, 1500), attempt >= 3 ? "U" : "") << "attempt " << attempt;
  }
}

TEST_F(Faults, EraseAndBlankCheckFailuresPerChip) {
  UnitFaults f;
  f.failErase[static_cast<int>(Chip::Avr)] = true;
  BootloaderWith(f);
  EXPECT_EQ(Record(":0100000307F5"), "P\r\n");
  EXPECT_NE(unit->Flash(Chip::Avr)[0], 0xFF);

  UnitFaults v;
  v.failErase[static_cast<int>(Chip::Vfd)] = true;  // the other chip: no effect here
  v.failBlankCheck[static_cast<int>(Chip::Avr)] = true;
  BootloaderWith(v);
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  EXPECT_EQ(Record(":050000040000FFFF01F8"), "0000\r\n");
}

TEST_F(Faults, FaultsCanBeChangedWhileRunning) {
  Make();
  Send(kIdQuery);
  EXPECT_EQ(Read(9, 1100), kIdReply);
  UnitFaults f;
  f.silent = true;
  unit->SetFaults(f);
  Send(kIdQuery);
  EXPECT_EQ(Read(1, 1500), "");
  unit->SetFaults({});
  Send(kIdQuery);
  EXPECT_EQ(Read(9, 1100), kIdReply);
}

// Flipped data bits per direction over many characters: about 8 * n * rate
// where a rate is set, none where it is not; the same seed the same bits.
TEST(BitErrors, EachDirectionAtItsOwnRateReproducibly) {
  constexpr int kChars = 200000;
  const struct {
    const char* what;
    double toUnit, toClient;
  } rows[] = {
      {"to the unit only", 1.0 / 1600, 0},
      {"to the client only", 0, 1.0 / 1600},
      {"both ways, different rates", 1.0 / 16000, 1.0 / 800},
      {"a clean line", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto run = [&](uint64_t seed, std::vector<uint64_t>& where) {
      UnitFaults f;
      f.seed = seed;
      f.bitErrorsToUnit = row.toUnit;
      f.bitErrorsToClient = row.toClient;
      LineFaultFilter filter(f);
      EXPECT_EQ(filter.Active(), row.toUnit > 0 || row.toClient > 0);
      uint64_t flipped[2] = {0, 0};
      for (int i = 0; i < kChars; ++i) {
        for (WireDir dir : {WireDir::ToPeer, WireDir::ToClient}) {
          const uint8_t sent = static_cast<uint8_t>(i * 37);
          const ByteFate fate = filter.Decide(dir, sent);
          EXPECT_FALSE(fate.drop);
          const int bits = __builtin_popcount(static_cast<unsigned>(fate.value ^ sent));
          flipped[static_cast<int>(dir)] += static_cast<uint64_t>(bits);
          if (bits > 0) where.push_back(static_cast<uint64_t>(i) * 2 + static_cast<uint64_t>(dir));
        }
      }
      return std::make_pair(flipped[0], flipped[1]);
    };
    std::vector<uint64_t> a, b, c;
    const auto counts = run(5, a);
    run(5, b);
    run(6, c);
    const double expected[2] = {8.0 * kChars * row.toUnit, 8.0 * kChars * row.toClient};
    const uint64_t got[2] = {counts.first, counts.second};
    for (int d = 0; d < 2; ++d) {
      EXPECT_NEAR(static_cast<double>(got[d]), expected[d], 0.1 * expected[d]) << "direction " << d;
    }
    EXPECT_EQ(a, b);
    if (!a.empty()) {
      EXPECT_NE(a, c);
    }
  }
}

// Bit errors come on top of the other faults: the characters dropped for a
// seed stay the same whether or not the line is noisy too.
TEST(BitErrors, LeaveTheOtherFaultsOfASeedAsTheyWere) {
  auto dropped = [](double bitErrors) {
    UnitFaults f;
    f.seed = 11;
    f.dropProbability = 0.01;
    f.bitErrorsToUnit = f.bitErrorsToClient = bitErrors;
    LineFaultFilter filter(f);
    std::vector<int> where;
    for (int i = 0; i < 20000; ++i) {
      if (filter.Decide(i % 3 ? WireDir::ToClient : WireDir::ToPeer, 0x55).drop) where.push_back(i);
    }
    return where;
  };
  const auto clean = dropped(0);
  EXPECT_GT(clean.size(), 100u);
  EXPECT_EQ(dropped(0.01), clean);
}

// On the wire, at the extreme rate every data bit flips: the bootloader's
// echo of "U" (0x55) comes back as 0xAA, and a "U" that reaches the unit as
// 0xAA is not the synchronisation character at all.
TEST_F(Faults, BitErrorsGarbleTheLineInTheirDirection) {
  UnitFaults toClient;
  toClient.bitErrorsToClient = 1;
  BootloaderWith(toClient);
  Send("U");
  EXPECT_EQ(HexOf(Read(1, 100)), "AA");
  UnitFaults toUnit;
  toUnit.bitErrorsToUnit = 1;
  BootloaderWith(toUnit);
  Send("U");
  EXPECT_EQ(Read(1, 100), "");
  EXPECT_NE(toUnit.Describe().find("bit errors to unit p=1"), std::string::npos);
}

TEST(RandomFault, SameSeedSameFaultAndTheWholeMenuIsReached) {
  std::set<std::string> kinds;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    const UnitFaults a = RandomFault(seed, 500, 30000);
    const UnitFaults b = RandomFault(seed, 500, 30000);
    EXPECT_EQ(a.Describe(), b.Describe());
    EXPECT_TRUE(a.Any()) << a.Describe();
    EXPECT_LE(a.cablePullAtRecord, 500u);
    EXPECT_LT(a.powerLossAtMs, 30000);
    // The kind of fault: the description without numbers.
    std::string kind;
    for (char c : a.Describe().substr(a.Describe().find(':'))) {
      if (!(c >= '0' && c <= '9') && c != '.') kind += c;
    }
    kinds.insert(kind);
  }
  EXPECT_GE(kinds.size(), 14u);
}

}  // namespace
}  // namespace qen::sim::test

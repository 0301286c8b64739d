// The chips' ROM bootloaders as the client sees them at 57600 baud: every
// fixed record the program sends, with the reply it must get, written from
// the record table and the reply formats, not from the program's encoder.
#include <gtest/gtest.h>

#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

std::string ProgramRecord(uint16_t address, const std::vector<uint8_t>& data) {
  return RecordText({static_cast<int>(data.size()), address >> 8, address & 0xFF, 0x00}, data);
}

std::string DisplayRecord(uint16_t from, uint16_t to, int mode = 0) {
  return RecordText({5, 0, 0, 4, from >> 8, from & 0xFF, to >> 8, to & 0xFF, mode});
}

class Bootloader : public UnitFixture {
 protected:
  void Start(ChipKind kind = ChipKind::AtmelEd2, UnitOptions o = AvrInBootloader()) {
    o.avr.kind = kind;
    Make(o);
    SetBaud(kBootloaderBaud);
    ASSERT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  }
};

struct FixedCase {
  const char* what;
  ChipKind kind;
  const char* text;
  const char* reply;
};

// Replies to the fixed records of the record table on a chip just out of
// reset with its factory firmware and boot status 0.
const FixedCase kFixed[] = {
    {"manufacturer, Atmel", ChipKind::AtmelEd2, ":020000050000F9", "58.\r\n"},
    {"manufacturer, Philips", ChipKind::Philips, ":020000050000F9", "15.\r\n"},
    {"device id ED2", ChipKind::AtmelEd2, ":020000050002F7", "EC.\r\n"},
    {"device id RB2 16K", ChipKind::AtmelRb2_16K, ":020000050002F7", "FB.\r\n"},
    {"device id RB2 32K", ChipKind::AtmelRb2_32K, ":020000050002F7", "F7.\r\n"},
    {"device id T89C51RD2", ChipKind::AtmelT89Rd2, ":020000050002F7", "FC.\r\n"},
    {"device id unknown Atmel", ChipKind::AtmelUnknown, ":020000050002F7", "12.\r\n"},
    {"boot status", ChipKind::AtmelEd2, ":020000050701F1", "00.\r\n"},
    {"oscillator on Philips", ChipKind::Philips, ":0100000214E9", ".\r\n"},
    {"oscillator on Atmel: not its record", ChipKind::AtmelEd2, ":0100000214E9", "P\r\n"},
    {"erase", ChipKind::AtmelEd2, ":0100000307F5", ".\r\n"},
    {"blank check 64K, programmed chip", ChipKind::AtmelEd2, ":050000040000FFFF01F8", "0000\r\n"},
    {"blank check 16K, programmed chip", ChipKind::AtmelRb2_16K, ":0500000400003FFF01B8",
     "0000\r\n"},
    {"blank check to FBFF, programmed chip", ChipKind::AtmelT89Rd2, ":050000040000FBFF01FC",
     "0000\r\n"},
    {"blank check 64K past a 16K chip", ChipKind::AtmelRb2_16K, ":050000040000FFFF01F8", "P\r\n"},
    {"write boot status 00", ChipKind::AtmelEd2, ":03000003060000F4", ".\r\n"},
    {"erase boot vector and status", ChipKind::AtmelEd2, ":020000030400F7", ".\r\n"},
    {"write boot vector FC", ChipKind::AtmelEd2, ":030000030601FCF7", ".\r\n"},
    {"bad checksum", ChipKind::AtmelEd2, ":020000050000F8", "X\r\n"},
    {"unknown record type", ChipKind::AtmelEd2, ":0100000907EF", "P\r\n"},
    {"read of an unknown value", ChipKind::AtmelEd2, ":020000050900F0", "P\r\n"},
};

TEST_F(Bootloader, FixedRecordsGetTheirReplies) {
  for (const auto& c : kFixed) {
    SCOPED_TRACE(c.what);
    Start(c.kind);
    EXPECT_EQ(Record(c.text), c.reply);
  }
}

TEST_F(Bootloader, PhilipsRefusesWorkUntilItsClockIsSetButAnswersReads) {
  Start(ChipKind::Philips);
  EXPECT_EQ(Record(":0100000307F5"), "P\r\n");          // erase before the frequency
  EXPECT_EQ(Record(":020000050000F9"), "15.\r\n");      // reads still answer
  EXPECT_EQ(Record(":0100000214E9"), ".\r\n");          // frequency 20
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");          // now it erases
  EXPECT_EQ(Record(":050000040000FBFF01FC"), ".\r\n");  // blank to the boot ROM
  // Erase status and vector, then the vector: what the client does for boot status.
  EXPECT_EQ(Record(":020000030400F7"), ".\r\n");
  EXPECT_EQ(unit->BootVector(Chip::Avr), 0x00);
  EXPECT_EQ(Record(":030000030601FCF7"), ".\r\n");
  EXPECT_EQ(unit->BootVector(Chip::Avr), 0xFC);
  EXPECT_EQ(unit->BootStatus(Chip::Avr), 0x00);
  // The boot ROM is not user flash.
  EXPECT_EQ(Record(ProgramRecord(0xFBF0, std::vector<uint8_t>(16, 0))), ".\r\n");
  EXPECT_EQ(Record(ProgramRecord(0xFC00, std::vector<uint8_t>(16, 0))), "P\r\n");
}

// A full-chip erase takes the boot status and boot vector of an Atmel part
// with the flash (to FF and FC); a Philips part keeps them, and so does an
// Atmel part of a unit set to keep them, or an erase that fails.
TEST_F(Bootloader, FullChipEraseAndTheBootBytes) {
  const struct {
    const char* what;
    ChipKind kind;
    AtmelErase rule;
    bool eraseFails;
    uint8_t status, vector;  // after the erase, from C9 and 00
  } rows[] = {
      {"ED2", ChipKind::AtmelEd2, AtmelErase::ResetsBootBytes, false, 0xFF, 0xFC},
      {"RB2 16K", ChipKind::AtmelRb2_16K, AtmelErase::ResetsBootBytes, false, 0xFF, 0xFC},
      {"RB2 32K", ChipKind::AtmelRb2_32K, AtmelErase::ResetsBootBytes, false, 0xFF, 0xFC},
      {"T89C51RD2", ChipKind::AtmelT89Rd2, AtmelErase::ResetsBootBytes, false, 0xFF, 0xFC},
      {"unknown Atmel", ChipKind::AtmelUnknown, AtmelErase::ResetsBootBytes, false, 0xFF, 0xFC},
      {"Philips", ChipKind::Philips, AtmelErase::ResetsBootBytes, false, 0xC9, 0x00},
      {"ED2, erase keeps them", ChipKind::AtmelEd2, AtmelErase::KeepsBootBytes, false, 0xC9, 0x00},
      {"ED2, erase fails", ChipKind::AtmelEd2, AtmelErase::ResetsBootBytes, true, 0xC9, 0x00},
  };
  static const char* h = "0123456789ABCDEF";
  auto hex2 = [](uint8_t v) { return std::string{h[v >> 4], h[v & 15]}; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UnitOptions o = AvrInBootloader();
    o.avr.bootStatus = 0xC9;
    o.avr.bootVector = 0x00;
    o.atmelErase = row.rule;
    o.faults.failErase[static_cast<int>(Chip::Avr)] = row.eraseFails;
    Start(row.kind, o);
    if (row.kind == ChipKind::Philips) {
      EXPECT_EQ(Record(":0100000214E9"), ".\r\n");  // its clock first
    }
    EXPECT_EQ(Record(":0100000307F5"), row.eraseFails ? "P\r\n" : ".\r\n");
    EXPECT_EQ(unit->BootStatus(Chip::Avr), row.status);
    EXPECT_EQ(unit->BootVector(Chip::Avr), row.vector);
    // What the client reads back over the line.
    EXPECT_EQ(Record(":020000050701F1"), hex2(row.status) + ".\r\n");
    EXPECT_EQ(Record(":020000050702F0"), hex2(row.vector) + ".\r\n");
    // Either way the chip is still in its bootloader after a power cycle
    // without the jumper: a status that is not 0 keeps it there.
    unit->SetJumper(Chip::Avr, false);
    unit->PowerCycle();
    EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  }
}

TEST_F(Bootloader, EraseBlankCheckProgramAndDisplayAgree) {
  Start();
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  EXPECT_EQ(Record(":050000040000FFFF01F8"), ".\r\n");
  EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
  std::vector<uint8_t> data;
  for (int i = 0; i < 16; ++i) data.push_back(static_cast<uint8_t>(0xA0 + i));
  // A program record: echo, then exactly ".\r\n" and nothing more.
  EXPECT_EQ(Record(ProgramRecord(0x1230, data), 3), ".\r\n");
  EXPECT_EQ(Read(1, 50), "");
  // The display of those 16 bytes is exactly the 41-character line.
  const std::string line = Record(DisplayRecord(0x1230, 0x123F), 41);
  EXPECT_EQ(line, "\r\n1230=A0A1A2A3A4A5A6A7A8A9AAABACADAEAF\r\n");
  EXPECT_EQ(line.size(), 41u);
  EXPECT_EQ(Read(1, 50), "");
  EXPECT_EQ(unit->Flash(Chip::Avr)[0x1235], 0xA5);
  // Now the chip is not blank from 0x1230 on.
  EXPECT_EQ(Record(":050000040000FFFF01F8"), "1230\r\n");
}

TEST_F(Bootloader, LongerDisplaysComeAsSeveralLines) {
  Start();
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  EXPECT_EQ(Record(ProgramRecord(0x0010, {0x01, 0x02, 0x03})), ".\r\n");
  EXPECT_EQ(Record(DisplayRecord(0x0008, 0x002F), 200),
            "\r\n0008=FFFFFFFFFFFFFFFF010203FFFFFFFFFF\r\n"
            "0018=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n"
            "0028=FFFFFFFFFFFFFFFF\r\n");
}

TEST_F(Bootloader, DataRecordsOfAnyLengthUpTo128WithinTheFlash) {
  Start(ChipKind::AtmelRb2_16K);
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  std::vector<uint8_t> big(128);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Record(ProgramRecord(0x0100, big)), ".\r\n");
  EXPECT_EQ(unit->Flash(Chip::Avr)[0x017F], 0x7F);
  EXPECT_EQ(Record(ProgramRecord(0x0300, {0x55})), ".\r\n");
  EXPECT_EQ(Record(ProgramRecord(0x0400, std::vector<uint8_t>(129, 0))), "P\r\n");
  EXPECT_EQ(Record(ProgramRecord(0x3FF0, std::vector<uint8_t>(16, 0))), ".\r\n");
  EXPECT_EQ(Record(ProgramRecord(0x3FF8, std::vector<uint8_t>(16, 0))), "P\r\n");  // past 16K
  EXPECT_EQ(Record(DisplayRecord(0x3FF8, 0x4007)), "P\r\n");
  EXPECT_EQ(unit->Flash(Chip::Avr).size(), 0x4000u);
}

// A record is written into the page its address falls in: what runs past
// the page's end lands at its start, as the page buffer's address wraps.
TEST_F(Bootloader, ARecordAcrossAPageWrapsRoundInsideIt) {
  Start();
  EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
  std::vector<uint8_t> data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x40 + i);
  EXPECT_EQ(Record(ProgramRecord(0x0170, data)), ".\r\n");
  const std::vector<uint8_t>& flash = unit->Flash(Chip::Avr);
  EXPECT_EQ(flash[0x017F], 0x4F);
  EXPECT_EQ(flash[0x0100], 0x50);
  EXPECT_EQ(flash[0x010F], 0x5F);
  EXPECT_EQ(flash[0x0180], 0xFF);
}

// A bootloader told to take only 16-byte program records echoes a longer
// one and answers it as it was told, writing nothing; 16 bytes and other
// records it takes as ever.
TEST_F(Bootloader, ABootloaderOfShortRecordsOnlyAnswersALongOneAsToldAndWritesNothing) {
  const struct {
    LongRecords answer;
    const char* reply;
  } cases[] = {{LongRecords::Refused, "P\r\n"},
               {LongRecords::Checksum, "X\r\n"},
               {LongRecords::Ignored, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    UnitOptions o = AvrInBootloader();
    o.avr.longRecords = c.answer;
    Start(ChipKind::AtmelEd2, o);
    EXPECT_EQ(Record(":0100000307F5"), ".\r\n");
    EXPECT_EQ(Record(ProgramRecord(0x0200, std::vector<uint8_t>(17, 0x11)), 64, 1000), c.reply);
    EXPECT_EQ(Record(ProgramRecord(0x0300, std::vector<uint8_t>(16, 0x22))), ".\r\n");
    EXPECT_EQ(unit->Flash(Chip::Avr)[0x0200], 0xFF);
    EXPECT_EQ(unit->Flash(Chip::Avr)[0x030F], 0x22);
  }
}

TEST_F(Bootloader, WritingUnerasedFlashOnlyClearsBits) {
  Start();
  // Factory firmware is still there: programming over it gives old AND new,
  // so a skipped erase shows up in verification.
  const uint8_t before = unit->Flash(Chip::Avr)[0x40];
  EXPECT_EQ(Record(ProgramRecord(0x0040, {0x0F})), ".\r\n");
  EXPECT_EQ(unit->Flash(Chip::Avr)[0x40], before & 0x0F);
}

TEST_F(Bootloader, LowerCaseHexIsTakenAndTheEchoIsWhatWasSent) {
  Start();
  EXPECT_EQ(Record(":020000050002f7"), "EC.\r\n");
}

TEST_F(Bootloader, TestRecordGetsOnlyItsEchoAndANewColonStartsAfresh) {
  Start();
  // Its length byte asks for 85 data bytes, so the bootloader waits for more.
  EXPECT_EQ(Record(":5590DC6D6D4FA683", 8, 1000), "");
  EXPECT_EQ(Record(":020000050000F9"), "58.\r\n");
}

TEST_F(Bootloader, NonHexCharacterInARecordIsAChecksumError) {
  Start();
  EXPECT_EQ(Record(":02G"), "X\r\n");
  EXPECT_EQ(Record(":020000050000F9"), "58.\r\n");
}

TEST_F(Bootloader, SynchronisationCharacterIsEchoedAndNoiseIgnored) {
  Start();
  Send("U");
  EXPECT_EQ(Read(1), "U");
  Send(B({0x00, 0x7E, 0x11}));
  EXPECT_EQ(Read(1, 500), "");
  // At the firmware's rate the bootloader hears garbage, never "U".
  SetBaud(kFirmwareBaud);
  Send("U");
  SetBaud(kBootloaderBaud);
  EXPECT_EQ(Read(1, 500), "");
}

TEST_F(Bootloader, SoftResetRepliesWithE0AtIndex15AndHandsTheLineBack) {
  UnitOptions o;
  o.jumperJ2 = false;
  Make(o);
  // Hand the VFD chip over with the K410 command, program boot status 0.
  Send(B({0x01, 0x18, 0xCA, 0x5E, 0x45, 0x7C, 0xB3, 0x02, 0xE9}));
  Idle(6000);
  SetBaud(kBootloaderBaud);
  ASSERT_EQ(unit->Owner(), LineOwner::VfdBootloader);
  EXPECT_EQ(Record(":03000003060000F4"), ".\r\n");
  // The reset text and a zero byte, raw; 19 bytes come back within 2000 ms.
  Send(std::string(":020000030300F8") + '\0');
  const std::string reply = Read(19, 2000);
  ASSERT_EQ(reply.size(), 19u);
  EXPECT_EQ(reply.substr(0, 15), ":020000030300F8");
  EXPECT_EQ(static_cast<uint8_t>(reply[15]), 0xE0);
  Idle(500);
  EXPECT_EQ(unit->Owner(), LineOwner::AvrFirmware);
  EXPECT_FALSE(unit->InBootloader(Chip::Vfd));
  // Back at 9600 the firmware answers again.
  SetBaud(kFirmwareBaud);
  Send(B({0x01, 0x14, 0x14, 0x02, 0xD7}));
  EXPECT_EQ(Read(9), B({0x01, 0x14, 0x14, 'K', '4', '1', '0', 0x02, 0xF7}));
}

TEST_F(Bootloader, SoftResetIsRefusedWhereTheChipHasNone) {
  for (ChipKind k : {ChipKind::AtmelT89Rd2, ChipKind::Philips}) {
    Start(k);
    if (k == ChipKind::Philips) {
      ASSERT_EQ(Record(":0100000214E9"), ".\r\n");
    }
    EXPECT_EQ(Record(":020000030300F8"), "P\r\n") << KindInfo(k).description;
    EXPECT_EQ(unit->Owner(), LineOwner::AvrBootloader);
  }
}

TEST_F(Bootloader, OperationsTakeTheirConfiguredTimes) {
  UnitOptions o = AvrInBootloader();
  o.timing.eraseMs = 7000;  // a slow erase, still inside the 8000 ms the client allows
  o.timing.blankCheckMs = 3000;
  Make(o);
  SetBaud(kBootloaderBaud);
  Send(":0100000307F5");
  EXPECT_EQ(Read(13), ":0100000307F5");
  const uint64_t sent = clock.NowUs();
  EXPECT_EQ(Read(3, 6900), "");
  EXPECT_EQ(Read(3, 200), ".\r\n");
  EXPECT_GE(clock.NowUs() - sent, 7000000u);
  Send(":050000040000FFFF01F8");
  Read(21);
  EXPECT_EQ(Read(3, 2900), "");
  EXPECT_EQ(Read(3, 200), ".\r\n");
}

TEST_F(Bootloader, ReplyTimingWithPacingIsTheLineRatePlusTheChipsWork) {
  Make(AvrInBootloader(), /*pacing=*/true);
  SetBaud(kBootloaderBaud);
  const uint64_t t0 = clock.NowUs();
  EXPECT_EQ(Record(":020000050000F9", 5), "58.\r\n");
  // 15 characters out, their echoes and 5 reply characters back at 57600
  // (174 us each, echo overlapping the sending), plus 1 ms of work.
  const uint64_t took = clock.NowUs() - t0;
  EXPECT_GE(took, 20u * 174 + 1000);
  EXPECT_LE(took, 22u * 174 + 1000);
}

}  // namespace
}  // namespace qen::sim::test

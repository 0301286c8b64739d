// The whole two-chip upgrade of a K450S through the wizard's own flow, on
// the simulated unit paced at the true line rate, in virtual time: the
// dialog starts, its posted start runs, "Next >" is pressed until the
// window shows "Programming complete.", and a power-cycle prompt between
// the chips is answered by cycling the simulated unit's power.
//
// Two front-panel chips are run: an AT89C51ED2 (soft reset, so the AVR
// stage follows the VFD stage at once) and a T89C51RD2 (no soft reset: the
// user is asked to cycle the power). Each runs against two units: one that
// answers at once (no erase, write or reply time of its own), so that only
// the wire and the flow's own waits remain, and one with the simulated
// unit's realistic processing times. Each of those runs twice: with
// today's exchange of 16-byte program records (--short-records), and with
// records of a whole page on the chips whose bootloader takes them (the
// AT89C51ED2; the T89C51RD2 keeps 16-byte records).
//
// What a run prints, all from the run itself:
//   total     virtual time from the dialog's start to "Programming complete."
//   wire      the time the line carries a character in either direction:
//             each character of SimWire::Transcript() occupies the 10 bit
//             times before its arrival at the rate its sender used (9600
//             for unit frames, 57600 for bootloader records), and the two
//             directions overlap (an echo runs under the record it echoes),
//             so this is the union of those intervals, not their sum
//   waits     the waits the flow mandates: every "Requested Time = N" line
//             that WaitPumping writes to the status pane, taken as the N ms
//             before the moment the line was written; counted only where
//             the wire is idle (the union of both, minus the wire)
//   unit      idle time that ends with the unit starting to send: the
//             unit's own erase, write and reply times (0 for the instant
//             unit)
//   overhead  everything else: idle time that ends with the client sending
//             or starting a wait (time-outs, rounding of waits)
//   program   the program records the client sent, read off the wire (the
//             characters at 57600 baud from ":" to the checksum), against
//             those the images need: for each chip, records of the size
//             its type takes (ChipTypeFacts::maxProgramRecord, or 16),
//             page-aligned, up to the image's end rounded up to 16 bytes,
//             each 2 * (4 + data bytes) + 3 characters. The run fails
//             unless they are the same, so the wire time below holds no
//             program record the images did not need (no resend, no fall
//             back to short records)
//   ratio     total / (wire + waits + unit); for the instant unit this is
//             total / (wire bound + mandated waits). Target: at most 1.02.
//             With the unit's own times, total / (wire + waits) is printed
//             too: how much longer the run is for the unit's own work.
//
// The run fails (exit status 1) unless both chips hold the model's library
// images from address 0 with 0xFF beyond, both boot statuses are 0 and the
// window shows "Programming complete." after no message box.
//
// Each case runs four ways: today's exchange (16-byte records, no backup);
// with a backup of each chip before its erase (the unit's chips hold an older
// program of 4 KB); with backup and long records; and a unit that already
// holds the images (backups on, long records), where nothing is written.
//
//   wizard_upgrade            every case
//   wizard_upgrade --totals   the totals only, the four side by side
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipTypes.h"
#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "services/StringTable.h"
#include "sim/SimUnit.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace {

using qen::VirtualClock;
namespace sim = qen::sim;

// "Successfully programmed VFD Chip." (cycle the power)
constexpr int kVfdDoneText = qen::str::kVfdDone;

struct Interval {
  uint64_t from;
  uint64_t to;
};

// Sorts and merges in place; returns the covered length.
uint64_t Merge(std::vector<Interval>& v) {
  std::sort(v.begin(), v.end(), [](const Interval& a, const Interval& b) {
    return a.from < b.from || (a.from == b.from && a.to < b.to);
  });
  std::vector<Interval> out;
  for (const Interval& i : v) {
    if (!out.empty() && i.from <= out.back().to) {
      out.back().to = std::max(out.back().to, i.to);
    } else {
      out.push_back(i);
    }
  }
  v.swap(out);
  uint64_t length = 0;
  for (const Interval& i : v) length += i.to - i.from;
  return length;
}

// The status pane as an in-memory control that also notes, with the
// virtual time, every wait the flow reports ("Requested Time = N").
class WaitRecordingSurface : public qen::MemorySurface {
 public:
  WaitRecordingSurface(const qen::DialogTemplate& t, VirtualClock& clock)
      : MemorySurface(t), clock_(clock) {}

  void SetText(int id, const std::string& text) override {
    if (id == qen::ctl::kStatusPane) Note(text);
    MemorySurface::SetText(id, text);
  }

  // The mandated part of each wait: the requested time up to the moment
  // its line was written.
  std::vector<Interval> waits;
  uint64_t requestedMs = 0;

 private:
  void Note(const std::string& text) {
    // The pane's text only grows, except after the status is cleared.
    const bool grew = text.size() >= shown_.size() && text.compare(0, shown_.size(), shown_) == 0;
    const size_t from = grew ? shown_.size() : 0;
    static const std::string kKey = "Requested Time = ";
    for (size_t at = text.find(kKey, from); at != std::string::npos; at = text.find(kKey, at + 1)) {
      const uint64_t ms = std::strtoull(text.c_str() + at + kKey.size(), nullptr, 10);
      const uint64_t now = clock_.NowUs();
      waits.push_back({now > ms * 1000 ? now - ms * 1000 : 0, now});
      requestedMs += ms;
    }
    shown_ = text;
  }

  VirtualClock& clock_;
  std::string shown_;
};

// What each character on the wire was sent at. The wire consults its
// filter once for every character when it is sent, in order in each
// direction; the transcript then holds those that arrived, in the same
// order. Installed only on a unit without faults, so it replaces nothing.
struct RateLog {
  std::vector<uint32_t> rates[2];  // by WireDir
  void Install(qen::SimWire& wire) {
    wire.SetFilter([this, &wire](qen::WireDir dir, uint8_t value, uint64_t) {
      rates[static_cast<int>(dir)].push_back(
          dir == qen::WireDir::ToPeer ? wire.ClientSettings().baud : wire.PeerBaud());
      return qen::ByteFate{false, value, 0};
    });
  }
};

struct Figures {
  bool ok = false;
  std::string failure;
  bool powerCycled = false;
  int presses = 0;
  uint64_t totalUs = 0;
  uint64_t wireUs = 0;
  uint64_t waitsUs = 0;  // only where the wire is idle
  uint64_t requestedMs = 0;
  uint64_t unitUs = 0;
  uint64_t overheadUs = 0;
  size_t characters[2] = {0, 0};
  size_t programRecords = 0;
  uint64_t programChars = 0;
  uint64_t neededProgramChars = 0;
  double hostSeconds = 0;
};

// The client's chip type for each kind of chip the bench runs.
qen::ChipType TypeOf(sim::ChipKind kind) {
  return kind == sim::ChipKind::AtmelT89Rd2 ? qen::ChipType::T89C51RD2 : qen::ChipType::AT89C51ED2;
}

// The characters of the program records an image needs on a chip that
// takes records of up to recordBytes data bytes within a page of that size.
uint64_t NeededProgramChars(uint32_t imageBytes, uint32_t recordBytes) {
  const uint32_t end = (imageBytes + 15) / 16 * 16;
  uint64_t chars = 0;
  for (uint32_t at = 0; at < end; at += recordBytes) {
    chars += 2 * (4 + std::min(recordBytes, end - at)) + 3;
  }
  return chars;
}

bool Holds(const sim::SimUnit& unit, sim::Chip chip, const qen::FirmwareImage& image) {
  const std::vector<uint8_t>& flash = unit.Flash(chip);
  if (flash.size() < image.size) return false;
  if (!std::equal(image.data, image.data + image.size, flash.begin())) return false;
  return std::all_of(flash.begin() + image.size, flash.end(), [](uint8_t b) { return b == 0xFF; });
}

// Splits [0, total) into the wire, the mandated waits, the unit's own time
// and the rest, from the transcript and the recorded waits.
void Account(const qen::SimWire& wire, const RateLog& rates,
             const std::vector<Interval>& recordedWaits, Figures& f) {
  std::vector<Interval> busy;
  // Starts of the unit's characters: an idle stretch that ends in one of
  // them was the unit's to end.
  std::vector<uint64_t> unitStarts;
  size_t next[2] = {0, 0};
  for (const qen::WireRecord& r : wire.Transcript()) {
    const int d = static_cast<int>(r.dir);
    if (next[d] >= rates.rates[d].size()) {
      f.failure = "the transcript holds characters the wire never sent";
      return;
    }
    const uint64_t charUs = qen::SimWire::CharTimeUs(rates.rates[d][next[d]++]);
    const uint64_t start = r.timeUs > charUs ? r.timeUs - charUs : 0;
    busy.push_back({start, r.timeUs});
    if (r.dir == qen::WireDir::ToClient) unitStarts.push_back(start);
    ++f.characters[d];
  }
  // Characters purged before they went out are sent but never arrive; had
  // any been, the pairing above would be off.
  if (next[0] != rates.rates[0].size() || next[1] != rates.rates[1].size()) {
    f.failure = "characters were sent that never arrived: the rates cannot be paired";
    return;
  }
  for (Interval& i : busy) i.to = std::min(i.to, f.totalUs);
  f.wireUs = Merge(busy);

  std::vector<Interval> covered = busy;
  for (const Interval& w : recordedWaits) covered.push_back({w.from, std::min(w.to, f.totalUs)});
  f.waitsUs = Merge(covered) - f.wireUs;

  // The idle stretches left, each given to whoever ended it.
  std::sort(unitStarts.begin(), unitStarts.end());
  uint64_t at = 0;
  covered.push_back({f.totalUs, f.totalUs});
  for (const Interval& c : covered) {
    if (c.from > at) {
      const bool unitEnded = std::binary_search(unitStarts.begin(), unitStarts.end(), c.from);
      (unitEnded ? f.unitUs : f.overheadUs) += c.from - at;
    }
    at = std::max(at, c.to);
  }
}

// The program records (type 00) among the characters the client sent at the
// bootloader's rate: how many, and their characters.
void CountProgramRecords(const qen::SimWire& wire, const RateLog& rates, Figures& f) {
  std::string sent;
  size_t next = 0;
  for (const qen::WireRecord& r : wire.Transcript()) {
    if (r.dir != qen::WireDir::ToPeer) continue;
    if (next < rates.rates[0].size() && rates.rates[0][next] == sim::kBootloaderBaud) {
      sent += static_cast<char>(r.sent);
    }
    ++next;
  }
  for (size_t at = sent.find(':'); at != std::string::npos; at = sent.find(':', at + 1)) {
    if (at + 9 > sent.size() || sent.compare(at + 7, 2, "00") != 0) continue;
    const unsigned long length = std::strtoul(sent.substr(at + 1, 2).c_str(), nullptr, 16);
    ++f.programRecords;
    f.programChars += 2 * (4 + length) + 3;
  }
}

// What a run does besides programming.
enum class Exchange {
  Today,              // 16-byte records, no backup
  Backup,             // 16-byte records, each chip read back and saved first
  BackupLongRecords,  // the same with long records where the chip takes them
  UpToDate,           // backups on, long records, a unit that already holds the images
};
constexpr Exchange kExchanges[] = {Exchange::Today, Exchange::Backup, Exchange::BackupLongRecords,
                                   Exchange::UpToDate};
const char* ExchangeName(Exchange e) {
  switch (e) {
    case Exchange::Today:
      return "today's exchange (16-byte records)";
    case Exchange::Backup:
      return "with backup (16-byte records)";
    case Exchange::BackupLongRecords:
      return "with backup and long records";
    case Exchange::UpToDate:
      return "a unit already up to date";
  }
  return "";
}

// A folder of its own for the backups of one run, removed after it.
struct BackupFolder {
  BackupFolder() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("qen-bench-backups-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~BackupFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

Figures Upgrade(sim::ChipKind vfdKind, bool instantUnit, Exchange exchange) {
  const bool shortRecords = exchange == Exchange::Today || exchange == Exchange::Backup;
  const bool upToDate = exchange == Exchange::UpToDate;
  Figures f;
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (model == nullptr) {
    f.failure = "K450S is not in the catalogue";
    return f;
  }
  const auto hostStart = std::chrono::steady_clock::now();

  VirtualClock clock;
  qen::VirtualScheduler scheduler{clock};
  qen::SimWire wire{clock};
  sim::UnitOptions options;
  options.model = "K450S";
  options.modelCode = 0x88;
  options.vfd.kind = vfdKind;
  // Each chip holds an older program of 4 KB (the simulated unit's own), or
  // already the model's images.
  if (upToDate) {
    const qen::FirmwareImage vfd = model->Image(qen::Chip::Vfd), avr = model->Image(qen::Chip::Avr);
    options.vfd.flash = std::vector<uint8_t>(vfd.data, vfd.data + vfd.size);
    options.avr.flash = std::vector<uint8_t>(avr.data, avr.data + avr.size);
  }
  if (instantUnit) {
    // The hand-over stays: the flow's own wait after the unit command
    // covers it.
    options.timing.firmwareReplyMs = 0;
    options.timing.eraseMs = 0;
    options.timing.blankCheckMs = 0;
    options.timing.writeRecordMs = 0;
    options.timing.bootStatusMs = 0;
    options.timing.resultMs = 0;
    options.timing.resetMs = 0;
  }
  sim::SimUnit unit(wire, options, /*pacing=*/true);
  RateLog rates;
  rates.Install(wire);

  qen::SimSerialBackend backend;
  backend.Add("/dev/ttyUSB0", &wire);
  WaitRecordingSurface surface{qen::WizardTemplate(), clock};
  qen::UpgradeDialog dialog(0, surface, clock, scheduler, backend);
  dialog.SetPortNames({"/dev/ttyUSB0"});
  dialog.Context().shortRecords = shortRecords;
  BackupFolder backups;
  if (exchange != Exchange::Today) dialog.SetBackupFolder(backups.path.string());

  const std::string complete = qen::LoadString(qen::str::kProgrammingComplete).value_or("?");
  const std::string vfdDone = qen::LoadString(kVfdDoneText).value_or("?");
  // The finished page may end with a note (a chip that already held its
  // firmware).
  auto shows = [&](const std::string& text) {
    return surface.Text(qen::ctl::kInstructions).rfind(text, 0) == 0;
  };

  // The posted start shows the start page; then each press runs until the
  // flow waits for the user again.
  dialog.OnInitDialog();
  clock.Pump();
  for (int press = 0; press < 4 && !shows(complete); ++press) {
    if (shows(vfdDone)) {
      unit.PowerCycle();
      f.powerCycled = true;
    }
    dialog.OnCommand(qen::ctl::kNext);
    ++f.presses;
  }
  f.totalUs = clock.NowUs();
  f.hostSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
  f.requestedMs = surface.requestedMs;

  if (!shows(complete)) {
    f.failure = "the window shows \"" + surface.Text(qen::ctl::kInstructions) + "\"";
  } else if (!surface.messageBoxes.empty()) {
    f.failure = "a message box was shown: " + surface.messageBoxes.front().text;
  } else if (!Holds(unit, sim::Chip::Vfd, model->Image(qen::Chip::Vfd)) ||
             unit.BootStatus(sim::Chip::Vfd) != 0) {
    f.failure = "the VFD chip does not hold its image with boot status 0";
  } else if (!Holds(unit, sim::Chip::Avr, model->Image(qen::Chip::Avr)) ||
             unit.BootStatus(sim::Chip::Avr) != 0) {
    f.failure = "the AVR chip does not hold its image with boot status 0";
  } else {
    f.ok = true;
  }
  Account(wire, rates, surface.waits, f);
  CountProgramRecords(wire, rates, f);
  const auto recordBytes = [&](sim::ChipKind kind) {
    return shortRecords ? qen::kShortRecordBytes : qen::Facts(TypeOf(kind)).maxProgramRecord;
  };
  f.neededProgramChars =
      upToDate ? 0
               : NeededProgramChars(model->Image(qen::Chip::Vfd).size, recordBytes(vfdKind)) +
                     NeededProgramChars(model->Image(qen::Chip::Avr).size,
                                        recordBytes(options.avr.kind));
  if (f.failure.empty() && exchange != Exchange::Today) {
    const size_t saved = std::distance(std::filesystem::directory_iterator(backups.path),
                                       std::filesystem::directory_iterator());
    if (saved != (upToDate ? 0u : 2u)) {
      f.failure = std::to_string(saved) + " backups were saved";
    }
  }
  if (f.failure.empty() && f.programChars != f.neededProgramChars) {
    f.failure = "the program records took " + std::to_string(f.programChars) +
                " characters where the images need " + std::to_string(f.neededProgramChars);
  }
  if (!f.failure.empty()) f.ok = false;
  return f;
}

bool Report(const char* label, const Figures& f) {
  std::printf("%s\n", label);
  if (!f.ok) {
    std::printf("  FAILED: %s\n", f.failure.c_str());
    return false;
  }
  const double bound = static_cast<double>(f.wireUs + f.waitsUs + f.unitUs);
  std::printf("  both chips programmed and verified; Next pressed %d time(s) after the start, %s\n",
              f.presses, f.powerCycled ? "power cycled between the chips" : "no power cycle");
  std::printf("  total virtual time        %10.3f s\n", f.totalUs / 1e6);
  std::printf("  wire-time bound           %10.3f s  (%zu characters sent, %zu received)\n",
              f.wireUs / 1e6, f.characters[0], f.characters[1]);
  std::printf("  program records           %10zu    (%llu characters; the images need %llu)\n",
              f.programRecords, static_cast<unsigned long long>(f.programChars),
              static_cast<unsigned long long>(f.neededProgramChars));
  std::printf("  mandated waits            %10.3f s  (requested %.3f s, less overlap with wire)\n",
              f.waitsUs / 1e6, f.requestedMs / 1e3);
  std::printf("  unit's own time           %10.3f s\n", f.unitUs / 1e6);
  std::printf("  other (client) time       %10.3f ms\n", f.overheadUs / 1e3);
  std::printf(
      "  ratio total / bound       %10.5f  (bound: wire + waits + unit's own time; "
      "target at most 1.02)\n",
      f.totalUs / bound);
  if (f.unitUs != 0) {
    std::printf("  total / (wire + waits)    %10.5f  (the unit's own time left out of the bound)\n",
                f.totalUs / static_cast<double>(f.wireUs + f.waitsUs));
  }
  std::printf("  host time                 %10.3f s\n", f.hostSeconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool totalsOnly = argc > 1 && std::string(argv[1]) == "--totals";
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (model == nullptr) return 1;
  std::printf("K450S: VFD image %u bytes, AVR image %u bytes; paced at the line rate\n\n",
              model->Image(qen::Chip::Vfd).size, model->Image(qen::Chip::Avr).size);
  struct Case {
    const char* label;
    sim::ChipKind vfd;
    bool instant;
  };
  const Case cases[] = {
      {"VFD AT89C51ED2 (soft reset), unit answers at once", sim::ChipKind::AtmelEd2, true},
      {"VFD T89C51RD2 (power cycle), unit answers at once", sim::ChipKind::AtmelT89Rd2, true},
      {"VFD AT89C51ED2 (soft reset), unit's own times", sim::ChipKind::AtmelEd2, false},
      {"VFD T89C51RD2 (power cycle), unit's own times", sim::ChipKind::AtmelT89Rd2, false},
  };
  bool ok = true;
  struct Row {
    const char* label;
    Figures figures[std::size(kExchanges)];
  };
  std::vector<Row> rows;
  for (const Case& c : cases) {
    Row row{c.label, {}};
    for (size_t e = 0; e < std::size(kExchanges); ++e) {
      row.figures[e] = Upgrade(c.vfd, c.instant, kExchanges[e]);
      const std::string label = std::string(c.label) + ", " + ExchangeName(kExchanges[e]);
      if (totalsOnly) {
        ok = row.figures[e].ok && ok;
      } else {
        ok = Report(label.c_str(), row.figures[e]) && ok;
        std::printf("\n");
      }
    }
    rows.push_back(row);
  }
  std::printf("Totals (virtual time; ratio to each run's own bound)\n");
  std::printf("  %-50s %18s %18s %18s %18s\n", "", "today", "backup", "backup+long", "up to date");
  for (const Row& row : rows) {
    std::printf("  %-50s", row.label);
    for (const Figures& f : row.figures) {
      const double bound = static_cast<double>(f.wireUs + f.waitsUs + f.unitUs);
      if (f.ok) {
        std::printf("  %8.3f s (%.4f)", f.totalUs / 1e6, f.totalUs / bound);
      } else {
        std::printf("  %18s", "FAILED");
      }
    }
    std::printf("\n");
  }
  return ok ? 0 : 1;
}

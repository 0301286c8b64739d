/*
 * Keeps a text journal per model of one unit's upgrade. Each line has four fields separated by two
 * spaces: time, model, chip ("-" for the unit) and event. Each Add appends a line to lines_,
 * replays it through Apply into the per-chip state in chips_, and rewrites the whole file. Begin
 * either continues an interrupted journal by reloading and replaying it, or moves an existing file
 * aside and starts a new one. Close writes the closing line and clears modelName_, after which
 * nothing more is saved until the next Begin.
 */
#include "wizard/UnitJournal.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Format.h"
#include "platform/ReplaceFile.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

// Fields of a line: time, model, chip ("-" for the unit), event.
constexpr const char* kGap = "  ";
constexpr const char* kUnit = "-";
constexpr const char* kMet = "met: ";
// Apply and Interrupted compare against these exact texts, so changing one makes journals already
// written replay differently.
constexpr const char* kClosed = "closed: both chips verified";
constexpr const char* kFinished = "upgrade finished: its image verified, boot status 0";
constexpr const char* kHandedOver = "handed over: it answered after its unit command";
constexpr const char* kCommandGoesOut = "unit command goes out";
// Written after a command that nothing answered, before the command was
// journalled as it went out.
constexpr const char* kCommandSentEarlier = "unit command sent: nothing answered";

std::string LocalTime() {
  return LocalTimeText(TimeStamp::Text);
}

// A string shorter than the prefix compares unequal.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Splits a line into its four fields; false for a line of another shape.
bool Fields(const std::string& line, std::string& time, std::string& model, std::string& chip,
            std::string& event) {
  // Splits at the first three two-space gaps, and everything after the third is the event.
  // Example: "t  M  VFD  erase begins" gives time t, model M, chip VFD and event "erase begins".
  const size_t a = line.find(kGap);
  if (a == std::string::npos) return false;
  const size_t b = line.find(kGap, a + 2);
  if (b == std::string::npos) return false;
  const size_t c = line.find(kGap, b + 2);
  if (c == std::string::npos) return false;
  time = line.substr(0, a);
  model = line.substr(a + 2, b - a - 2);
  chip = line.substr(b + 2, c - b - 2);
  event = line.substr(c + 2);
  return true;
}

// Strips a trailing carriage return and drops empty lines. A missing file yields no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string UnitJournal::SameUnitQuestion(const std::string& model, const std::string& when) {
  return std::string(kSameUnitQuestionStart) + model + " was interrupted (last step " + when +
         ").\n\nIs this the same unit?\n\nAnswer Yes only if it is the very unit that was being "
         "upgraded then: the program then uses what it saw of its chips and what it did to "
         "them. If you are not sure, answer No.";
}

// Without a clock, the local time text stamps each line.
UnitJournal::UnitJournal(std::string folder, std::function<std::string()> clock)
    : folder_(std::move(folder)), clock_(clock ? std::move(clock) : LocalTime) {}

// An empty folder disables the journal, and every path is then empty.
std::string UnitJournal::PathOf(const std::string& model) const {
  if (folder_.empty()) return std::string();
  return (fs::path(folder_) / ("journal-" + model + ".txt")).string();
}

// Returns the last line's time when the model's journal ends on anything but the closing line. It
// returns nothing for the model already being journalled, when there is no folder, for an empty or
// missing file, or when the last line has another shape.
std::optional<std::string> UnitJournal::Interrupted(const std::string& model) const {
  if (folder_.empty() || model == modelName_) return std::nullopt;
  const std::vector<std::string> lines = ReadLines(PathOf(model));
  if (lines.empty()) return std::nullopt;
  std::string time, m, chip, event;
  if (!Fields(lines.back(), time, m, chip, event) || event == kClosed) return std::nullopt;
  return time;
}

// Repeated calls for the model in progress change nothing. Continuing needs both the owner's yes
// and an interrupted journal.
void UnitJournal::Begin(const std::string& model, bool sameUnit) {
  if (model == modelName_) return;
  lines_.clear();
  chips_.Fill(JournalChip{});
  writeError_.clear();
  const bool continued = sameUnit && Interrupted(model).has_value();
  if (continued) Load(model);
  if (!continued && !folder_.empty()) {
    // The journal of another unit, or of a finished upgrade: kept beside
    // the new one for a technician, but it says nothing of this unit.
    std::error_code ec;
    const std::string path = PathOf(model);
    if (fs::exists(path, ec)) fs::rename(path, path + ".previous", ec);
  }
  modelName_ = model;
  // This first line is what creates the new file through Save.
  Add(kUnit, continued ? "continued: the owner confirmed that this is the same unit"
                       : "begun: a new upgrade of this unit");
}

// Lines are kept verbatim and replayed in order, so chips_ ends as the last events left it. Lines
// of another shape are dropped.
void UnitJournal::Load(const std::string& model) {
  for (const std::string& line : ReadLines(PathOf(model))) {
    std::string time, m, chip, event;
    if (!Fields(line, time, m, chip, event)) continue;
    lines_.push_back(line);
    Apply(chip, event);
  }
}

void UnitJournal::Apply(const std::string& chipName, const std::string& event) {
  const std::optional<Chip> chip = ChipNamed(chipName);
  if (!chip) return;
  JournalChip& c = chips_[*chip];
  if (StartsWith(event, kMet)) {
    unsigned type = 0, status = 0;
    // Parses the forms Met writes. Example: "met: chip type 5, boot status 0x1F, first rows 0A FF"
    // gives type 5, status 0x1F and start {0x0A, 0xFF}.
    std::istringstream in(event.substr(event.find("chip type ") + 10));
    in >> type;
    const size_t at = event.find("boot status 0x");
    if (at != std::string::npos) status = std::stoul(event.substr(at + 14, 2), nullptr, 16);
    // What the chip held when first met; what this program did to it and
    // the jumper asked for are entries of their own.
    c.start.clear();
    c.met = true;
    c.chipType = static_cast<uint8_t>(type);
    c.bootStatus = static_cast<uint8_t>(status);
    const size_t rows = event.find("first rows ");
    if (rows != std::string::npos) {
      std::istringstream hex(event.substr(rows + 11));
      for (std::string byte; hex >> byte;) {
        c.start.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
      }
    }
  } else if (event == "erase begins") {
    c.deed = ChipDeed::Changing;
  } else if (event == kFinished) {
    // A finished upgrade clears both command marks, so a later unit command is journalled again.
    c.deed = ChipDeed::Finished;
    c.handedOver = false;
    c.commandSent = false;
  } else if (event == "jumper asked") {
    c.jumperAsked = true;
  } else if (event == "jumper off") {
    c.jumperAsked = false;
  } else if (event == kHandedOver) {
    // Being handed over implies the command went out.
    c.handedOver = true;
    c.commandSent = true;
  } else if (event == kCommandGoesOut || event == kCommandSentEarlier) {
    c.commandSent = true;
  }
}

// Before Begin, the model field is "?". Every line is applied, then saved.
void UnitJournal::Add(const char* chip, const std::string& text) {
  lines_.push_back(clock_() + kGap + (modelName_.empty() ? "?" : modelName_) + kGap + chip + kGap +
                   text);
  Apply(chip, text);
  Save();
}

// Rewrites the whole file from lines_. Nothing is written with no folder or no model, that is
// before Begin or after Close. A failed write is kept in writeError_ and not raised.
void UnitJournal::Save() {
  if (folder_.empty() || modelName_.empty()) return;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  std::string error;
  if (!ReplaceFileWith(PathOf(modelName_), text, error)) writeError_ = error;
}

void UnitJournal::Met(Chip chip, uint8_t chipType, uint8_t bootStatus,
                      std::span<const uint8_t> start) {
  // Only the first meeting with each chip is written, and only after Begin.
  if (chips_[chip].met || !Begun()) return;
  std::string rows;
  for (const uint8_t b : start) rows += Format(" %02X", b);
  Add(ChipName(chip),
      Format("%schip type %d, boot status 0x%02X, first rows", kMet, chipType, bootStatus) + rows);
}

void UnitJournal::Begins(Chip chip, const std::string& step) {
  Add(ChipName(chip), step + " begins");
}

void UnitJournal::Ended(Chip chip, const std::string& step, const char* result) {
  Add(ChipName(chip), step + " ended: " + result);
}

void UnitJournal::Finished(Chip chip) {
  Add(ChipName(chip), kFinished);
}

void UnitJournal::JumperAsked(Chip chip, bool asked) {
  // Written only when the jumper state changes.
  if (chips_[chip].jumperAsked == asked) return;
  Add(ChipName(chip), asked ? "jumper asked" : "jumper off");
}

void UnitJournal::CommandGoesOut(Chip chip) {
  // The command-sent and handed-over lines are each written once until Finished clears them.
  if (!chips_[chip].commandSent) Add(ChipName(chip), kCommandGoesOut);
}

void UnitJournal::HandedOver(Chip chip) {
  if (!chips_[chip].handedOver) Add(ChipName(chip), kHandedOver);
}

void UnitJournal::Close() {
  Add(kUnit, kClosed);
  // Whatever follows (the page that asks for a jumper to come off) is no
  // longer written: a closed journal stays closed, and the next upgrade of
  // the model begins a new one.
  modelName_.clear();
}

}  // namespace qen

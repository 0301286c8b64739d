// The unit's state file: what survives between runs of the pseudo-terminal
// program, so a unit left half-programmed is still half-programmed next time.
#include <fstream>
#include <sstream>

#include "sim/UnitModel.h"

namespace qen::sim {

// Layout: a text header line per chip ("VFD <kind> <status> <vector> <size>")
// followed by that many raw flash bytes and a newline.
bool UnitModel::SaveState(const std::string& path, std::string& error) const {
  // Truncates so an older, longer state never leaves trailing bytes, and opens in binary so the
  // raw flash bytes are written unchanged.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  // LoadState refuses any file whose first line is not exactly this text.
  out << "qen-unit-state 1\n";
  // Chips go out in kUnitChips order, which is the order LoadState expects and checks by name.
  for (Chip c : kUnitChips) {
    const ChipState& st = State(c);
    // The boot bytes are cast to int so they print as decimal numbers, not as raw characters that
    // could break the header line.
    out << ChipName(c) << ' ' << KindInfo(options_.chip(c).kind).name << ' '
        << static_cast<int>(st.bootStatus) << ' ' << static_cast<int>(st.bootVector) << ' '
        << st.flash.size() << '\n';
    // The header's size tells LoadState how many raw bytes to read, and the newline after them
    // lets it check that the flash ended where it should.
    out.write(reinterpret_cast<const char*>(st.flash.data()),
              static_cast<std::streamsize>(st.flash.size()));
    out << '\n';
  }
  // Flushes before the final check so a failed buffered write shows up as an error here.
  out.flush();
  if (!out) {
    error = "error writing " + path;
    return false;
  }
  return true;
}

bool UnitModel::LoadState(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != "qen-unit-state 1") {
    error = path + " is not a unit state file";
    return false;
  }
  // Everything is read into this scratch array first, so a file that fails part way leaves the
  // unit's chips as they were.
  ChipState loaded[kUnitChipCount];
  for (Chip c : kUnitChips) {
    std::string name, kind;
    int status = -1, vector = -1;
    size_t size = 0;
    if (!std::getline(in, line)) {
      error = path + ": the " + ChipName(c) + " chip is missing";
      return false;
    }
    std::istringstream header(line);
    // Any field that fails to parse leaves the stream failed, and the check below catches it.
    header >> name >> kind >> status >> vector >> size;
    const ChipKindInfo& info = Info(c);
    // The boot bytes are checked against 0..255 because they are narrowed to uint8_t below.
    if (!header || name != ChipName(c) || status < 0 || status > 255 || vector < 0 ||
        vector > 255) {
      error = path + ": bad line for the " + ChipName(c) + " chip: " + line;
      return false;
    }
    // Both the kind and the flash size must match this unit's configured chip: a file from a unit
    // with other chips is refused, not resized to fit.
    if (kind != info.name || size != info.flashSize) {
      error = path + ": the " + ChipName(c) + " chip there is a " + kind + ", this unit has a " +
              info.name;
      return false;
    }
    ChipState& st = loaded[static_cast<int>(c)];
    st.flash.resize(size);
    in.read(reinterpret_cast<char*>(st.flash.data()), static_cast<std::streamsize>(size));
    // A short read (gcount below size) or anything other than the newline after the bytes means
    // the file ends early or is out of step.
    if (static_cast<size_t>(in.gcount()) != size || in.get() != '\n') {
      error = path + ": the " + ChipName(c) + " flash is cut short";
      return false;
    }
    st.bootStatus = static_cast<uint8_t>(status);
    st.bootVector = static_cast<uint8_t>(vector);
  }
  // Only the flash and boot bytes are copied; inBootloader and oscillatorSet stay as they are, so
  // the chips act on the loaded state at their next power-on.
  for (int i = 0; i < 2; ++i) {
    chips_[i].flash = std::move(loaded[i].flash);
    chips_[i].bootStatus = loaded[i].bootStatus;
    chips_[i].bootVector = loaded[i].bootVector;
  }
  return true;
}

}  // namespace qen::sim

// The wizard in god mode on virtual time: the dialog on an in-memory surface
// that records the file questions, a simulated receiver on the wire of the
// port the panel names, and HEX files written by srec_cat, an Intel HEX
// writer from elsewhere.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "sim/SimUnit.h"
#include "tests/support/FlowRig.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardFlags.h"

namespace qen::test {

class PanelSurface : public MemorySurface {
 public:
  PanelSurface() : MemorySurface(WizardTemplate()) {}
  std::optional<std::string> AskOpenFile(const std::string& initialName,
                                         const std::string& filter) override {
    fileQuestions.emplace_back(initialName, filter);
    return MemorySurface::AskOpenFile(initialName, filter);
  }
  void SetText(int id, const std::string& text) override {
    if (id == ctl::kInstructions) instructions.push_back(text);
    MemorySurface::SetText(id, text);
  }
  std::vector<std::pair<std::string, std::string>> fileQuestions;
  std::vector<std::string> instructions;  // every text the instruction box was given
};

// A folder of its own for each test's files, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("qen-advanced-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = File(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // bytes from address 0 as an Intel HEX file, written by srec_cat; empty
  // when srec_cat failed. Windows has no srec_cat: there the records are
  // written here, 16 bytes each as srec_cat writes them (never by the
  // program's own code, so a fault cannot hide on both sides).
  std::string Hex(const std::string& name, const std::vector<uint8_t>& bytes) const {
#ifdef _WIN32
    const std::string hex = File(name + ".hex");
    if (bytes.size() > 0x10000) return std::string();  // no extended addresses here
    std::string text;
    char field[16];
    for (size_t at = 0; at < bytes.size(); at += 16) {
      const size_t n = std::min<size_t>(16, bytes.size() - at);
      unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
      std::snprintf(field, sizeof field, ":%02X%04X00", static_cast<unsigned>(n),
                    static_cast<unsigned>(at));
      text += field;
      for (size_t i = 0; i < n; ++i) {
        std::snprintf(field, sizeof field, "%02X", bytes[at + i]);
        text += field;
        sum += bytes[at + i];
      }
      std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
      text += field;
    }
    text += ":00000001FF\n";
    Write(name + ".hex", text);
    return hex;
#else
    const std::string bin = Write(name + ".bin", std::string(bytes.begin(), bytes.end()));
    const std::string hex = File(name + ".hex");
    const std::string cmd =
        "srec_cat " + bin + " -binary -o " + hex + " -intel -output_block_size=16 >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? hex : std::string();
#endif
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> LibraryImage(const std::string& model, qen::Chip chip) {
  const FirmwareImage image = FindModel(model.c_str())->Image(chip);
  return std::vector<uint8_t>(image.data, image.data + image.size);
}

// Firmware no library holds: what a technician brings on a HEX file.
inline std::vector<uint8_t> OwnFirmware(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  bytes[0] = 0x02;  // a jump at the reset vector: a valid program to the unit
  return bytes;
}

template <class Backend = SimSerialBackend>
struct PanelRigOf {
  static constexpr const char* kPort = "/dev/ttyUSB0";

  explicit PanelRigOf(sim::UnitOptions options = Unit()) : unit(wire, std::move(options)) {
    if constexpr (std::is_same_v<Backend, SimSerialBackend>) backend.Add(kPort, &wire);
    dialog = std::make_unique<UpgradeDialog>(flags::kGodMode | flags::kStatus, surface, clock,
                                             scheduler, backend);
    dialog->SetPortNames({kPort});
    dialog->OnInitDialog();
    ChooseModel(unit.Options().model);
    surface.SetText(ctl::kPortCombo, kPort);
  }
  template <class... Args>
  PanelRigOf(sim::UnitOptions options, Args&&... backendArgs)
      : backend(std::forward<Args>(backendArgs)...), unit(wire, std::move(options)) {
    dialog = std::make_unique<UpgradeDialog>(flags::kGodMode | flags::kStatus, surface, clock,
                                             scheduler, backend);
    dialog->SetPortNames({kPort});
    dialog->OnInitDialog();
    ChooseModel(unit.Options().model);
    surface.SetText(ctl::kPortCombo, kPort);
  }

  void ChooseModel(const std::string& model) {
    const auto models = surface.Items(ctl::kModelCombo);
    for (size_t i = 0; i < models.size(); ++i) {
      if (models[i] == model) surface.SelectItem(ctl::kModelCombo, static_cast<int>(i));
    }
  }
  void Press(int id) { dialog->OnCommand(id); }
  // Chooses a file through the chip's "..." button.
  void Browse(qen::Chip chip, std::optional<std::string> answer) {
    surface.fileAnswers.push_back(std::move(answer));
    Press(chip == qen::Chip::Vfd ? ctl::kBrowseVfd : ctl::kBrowseAvr);
  }
  void Check(int id, bool on) { surface.SetChecked(id, on); }

  const std::string& Status() { return dialog->Status().StatusText(); }
  bool Logged(const std::string& line) { return Status().find(line) != std::string::npos; }
  std::vector<int> Progress() { return surface.ProgressHistory(ctl::kOverallProgress); }

  std::string ToUnit() const {
    std::string s;
    for (const auto& r : wire.Transcript()) {
      if (r.dir == WireDir::ToPeer) s += static_cast<char>(r.sent);
    }
    return s;
  }
  int CommandsSent(sim::Chip chip) const {
    const uint8_t* c = FindModel(unit.Options().model.c_str())
                           ->Command(static_cast<qen::Chip>(sim::ChipByte(chip)));
    const std::string command(reinterpret_cast<const char*>(c), 9);
    const std::string sent = ToUnit();
    int n = 0;
    for (size_t at = sent.find(command); at != std::string::npos; at = sent.find(command, at + 1)) {
      ++n;
    }
    return n;
  }
  // The chip's flash holds bytes from address 0 and 0xFF beyond.
  bool Holds(sim::Chip chip, const std::vector<uint8_t>& bytes) const {
    const std::vector<uint8_t>& flash = unit.Flash(chip);
    if (flash.size() < bytes.size()) return false;
    for (size_t i = 0; i < flash.size(); ++i) {
      if (flash[i] != (i < bytes.size() ? bytes[i] : 0xFF)) return false;
    }
    return true;
  }

  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  SimWire wire{clock};
  Backend backend;
  PanelSurface surface;
  sim::SimUnit unit;
  std::unique_ptr<UpgradeDialog> dialog;
};

using PanelRig = PanelRigOf<>;

}  // namespace qen::test

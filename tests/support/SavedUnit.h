// A way to look at the state file that qen-unit-sim saves.
#pragma once

#include <string>

#include "sim/UnitModel.h"
#include "tests/support/UnitSimProcess.h"

namespace qen::test {

// Reads a state file that qen-unit-sim saved, into a model that is never
// powered, so its flashes and boot statuses can be looked at.
class SavedUnit {
 public:
  explicit SavedUnit(sim::UnitOptions options) : model_(link_, Unpowered(std::move(options))) {}
  bool Load(const std::string& path, std::string& error) { return model_.LoadState(path, error); }
  const sim::UnitModel& Unit() const { return model_; }

 private:
  struct NoLink : sim::UnitLink {
    uint64_t NowUs() override { return 0; }
    void SetBaud(uint32_t) override {}
    void Send(const uint8_t*, size_t) override {}
    TimerId After(uint64_t, std::function<void()>) override { return 0; }
    void Cancel(TimerId) override {}
    void SetConnected(bool) override {}
  };
  static sim::UnitOptions Unpowered(sim::UnitOptions o) {
    o.poweredOn = false;
    return o;
  }
  NoLink link_;
  sim::UnitModel model_;
};

}  // namespace qen::test

/*
 * Puts a UnitModel on a SimWire. The SimUnitParts base builds the wire's link before the model is
 * constructed with it; the constructor attaches the unit as the wire's peer, and SetFaults
 * rebuilds the fault filter that the wire consults for each character. The destructor detaches
 * both.
 */
#include "sim/SimUnit.h"

namespace qen::sim {

SimUnit::SimUnit(SimWire& w, UnitOptions options, bool pacing)
    : detail::SimUnitParts(w), UnitModel(link, std::move(options)) {
  wire.SetPacing(pacing);
  wire.AttachPeer(this);
  SetFaults(Options().faults);
}

SimUnit::~SimUnit() {
  wire.AttachPeer(nullptr);
  wire.SetFilter(nullptr);
}

void SimUnit::SetFaults(const UnitFaults& faults) {
  UnitModel::SetFaults(faults);
  filter_ = std::make_unique<LineFaultFilter>(faults);
  if (!filter_->Active()) {
    wire.SetFilter(nullptr);
    return;
  }
  LineFaultFilter* f = filter_.get();
  wire.SetFilter([f](WireDir dir, uint8_t value, uint64_t) { return f->Decide(dir, value); });
}

}  // namespace qen::sim

// The simulated receiver on the in-process wire (SimWire), on virtual time:
// what the tests, the fault campaign and the benchmarks talk to.
//
//   VirtualClock clock;
//   SimWire wire(clock);
//   sim::UnitOptions options;            // K410, two AT89C51ED2 chips, factory firmware
//   options.avr.kind = sim::ChipKind::Philips;
//   sim::SimUnit unit(wire, options);    // powered on, AVR firmware owns the line at 9600
//   clock.AtMs(3000, [&] { unit.PowerCycle(); });
//   ... the client opens wire.OpenClient() or a SimSerialBackend port ...
//   EXPECT_EQ(unit.BootStatus(sim::Chip::Vfd), 0);
//
// Every control and query of UnitModel is available on SimUnit. The line
// faults of UnitFaults are installed as the wire's filter; the wire's
// Transcript() records every character either way with its time.
#pragma once

#include <memory>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "sim/UnitModel.h"

namespace qen::sim {

// The model's link on a SimWire: virtual time, the wire's own garbling and
// pacing.
class SimWireLink : public UnitLink {
 public:
  explicit SimWireLink(SimWire& wire) : wire_(wire) {}
  uint64_t NowUs() override { return wire_.clock().NowUs(); }
  void SetBaud(uint32_t baud) override { wire_.SetPeerBaud(baud); }
  void Send(const uint8_t* data, size_t count) override { wire_.PeerSend(data, count); }
  TimerId After(uint64_t delayUs, std::function<void()> fn) override {
    return wire_.clock().After(delayUs, std::move(fn));
  }
  void Cancel(TimerId id) override { wire_.clock().Cancel(id); }
  void SetConnected(bool connected) override { wire_.SetConnected(connected); }

 private:
  SimWire& wire_;
};

namespace detail {
// Built before the model, which needs the link at construction.
struct SimUnitParts : WirePeer {
  explicit SimUnitParts(SimWire& w) : wire(w), link(w) {}
  SimWire& wire;
  SimWireLink link;
};
}  // namespace detail

class SimUnit : private detail::SimUnitParts, public UnitModel {
 public:
  // Attaches to the wire (replacing any other peer) and installs the line
  // fault filter. pacing: characters take their real time on the wire.
  explicit SimUnit(SimWire& wire, UnitOptions options = {}, bool pacing = false);
  ~SimUnit() override;

  SimWire& Wire() { return wire; }
  // Replaces the faults, the wire's filter included.
  void SetFaults(const UnitFaults& faults) override;

 private:
  void OnByte(uint8_t byte) override { UnitModel::OnByte(byte); }
  std::unique_ptr<LineFaultFilter> filter_;
};

}  // namespace qen::sim

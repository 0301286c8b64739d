// A serial backend on the simulated wire whose lines do not say they are
// simulated: to the program, a port that may lead to a real receiver. The
// stand-in guard's tests use it.
#pragma once

#include <memory>
#include <string>

#include "platform/SimWire.h"

namespace qen::test {

class RealLookingBackend : public SerialBackend {
 public:
  explicit RealLookingBackend(SimWire& wire) : wire_(wire) {}
  std::unique_ptr<SerialLine> Open(const std::string&, OpenError& error) override {
    auto inner = wire_.OpenClient();
    if (!inner) {
      error = OpenError::Busy;
      return nullptr;
    }
    return std::make_unique<Line>(std::move(inner));
  }

 private:
  class Line : public SerialLine {
   public:
    explicit Line(std::unique_ptr<SerialLine> inner) : inner_(std::move(inner)) {}
    bool GetSettings(LineSettings& out) override { return inner_->GetSettings(out); }
    bool ApplySettings(const LineSettings& s) override { return inner_->ApplySettings(s); }
    bool Write(const uint8_t* d, uint32_t n, uint32_t& w) override {
      return inner_->Write(d, n, w);
    }
    bool Read(uint8_t* b, uint32_t n, uint32_t& r, uint32_t t) override {
      return inner_->Read(b, n, r, t);
    }
    bool Purge(uint32_t flags) override { return inner_->Purge(flags); }

   private:
    std::unique_ptr<SerialLine> inner_;
  };
  SimWire& wire_;
};

}  // namespace qen::test

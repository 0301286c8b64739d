// The current model, chosen by name: an exact catalogue lookup that makes
// the model current, 1 when the name is known and 0 (current model
// unchanged) when not. It serves as unit discovery's select-model call
// where no wizard runs; the wizard's step machine has a SelectModel of its
// own, which also fills its stage table from the record.
#pragma once

#include <string>

#include "firmware/ModelCatalogue.h"

namespace qen {

class ModelSelection {
 public:
  int SelectModel(const std::string& name) {
    const ModelRecord* record = FindModel(name.c_str());
    if (record == nullptr) return 0;
    current_ = record;
    return 1;
  }
  // Null until a model was selected.
  const ModelRecord* Current() const { return current_; }

 private:
  const ModelRecord* current_ = nullptr;
};

}  // namespace qen

// The supported models in display order: the model combo box is filled
// from this list (it sorts them itself) and the supported-units text lists
// them as they stand here.
#pragma once

#include <array>

namespace qen {

inline constexpr std::array<const char*, 12> kModelList = {
    "K410", "K420",  "K430",  "K440",  "K450", "K460",
    "K470", "K430S", "K450S", "K440S", "K480", "K490",
};

}  // namespace qen

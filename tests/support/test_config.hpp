#pragma once
// The configuration the tests start the engine and the programs with.

#include <cstdint>

#include "core/config.hpp"

namespace testsupport {

// The defaults, with one pad map for every test.
inline void setTestDefaults(ConfigInf& config) {
    const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    config.setDefaults(padMap);
}

}  // namespace testsupport

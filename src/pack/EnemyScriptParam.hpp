#pragma once
// The fixed values of enemy-script files that the game and the script
// assembler share: the include area's two markers and bounds, and the key
// of the card names stored scrambled in the card instructions. A file
// written with other values does not read back.
//
// This header stands alone (no includes beyond <cstdint>) so that the tools
// can share it.

#include <cstdint>

namespace eclparam {

// Include area: "ANIM", count, names; zero fill to a multiple of 4 from the
// area's start; "ECLI", count, names.
inline constexpr char kAnimMagic[4] = {'A', 'N', 'I', 'M'};
inline constexpr char kScriptMagic[4] = {'E', 'C', 'L', 'I'};
// Animation files go to sprite slots 8-11: four names at most count.
inline constexpr int32_t kMaxIncludeAnims = 4;
// Included files that include files in turn, at most this deep.
inline constexpr int32_t kMaxIncludeDepth = 8;

// Card names: byte k of the stored text is XORed with key k, where key 0 is
// kCardKeyStart, key k + 1 = key k + step k and step k + 1 = step k +
// kCardKeyStepGrowth (all modulo 256), step 0 being kCardKeyStep.
inline constexpr uint8_t kCardKeyStart = 0x5B;
inline constexpr uint8_t kCardKeyStep = 0x21;
inline constexpr uint8_t kCardKeyStepGrowth = 0x07;
// The longest card name kept (with its terminating zero).
inline constexpr int32_t kCardNameSize = 64;

// Scrambles or unscrambles n bytes in place (the operation is its own
// inverse).
inline void scrambleCardName(uint8_t* bytes, uint32_t n) {
    uint8_t key = kCardKeyStart;
    uint8_t step = kCardKeyStep;
    for (uint32_t k = 0; k < n; ++k) {
        bytes[k] = static_cast<uint8_t>(bytes[k] ^ key);
        key = static_cast<uint8_t>(key + step);
        step = static_cast<uint8_t>(step + kCardKeyStepGrowth);
    }
}

}  // namespace eclparam

#pragma once
// The text layer's file of the sample data ("ascii.anm"), drawn in code:
// its glyphs in every font, a few sprites of its own and their scripts.

#include <cstdint>
#include <vector>

namespace sampleascii {

// The file's bytes; empty when the DejaVu Sans Mono face is missing.
std::vector<uint8_t> asciiAnm();

}  // namespace sampleascii

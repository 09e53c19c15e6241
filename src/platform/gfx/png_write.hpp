#pragma once
// PNG files of pictures read back from a window or a surface.

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height RGBA pixels, top row first. True when written.
bool writePngFile(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace platform

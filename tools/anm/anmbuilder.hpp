#pragma once
// Builds animation files (.anm) in memory: entries with their texture
// (embedded texels in any format index, generated "@" names, image-file
// names), sprite rectangles and scripts given as instruction lists.
//
//   anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
//   e.sprites = {{0, 0, 32, 32}};
//   e.scripts = {{anmbuild::instr(3, 0, {anmbuild::i(0)}), anmbuild::instr(-1, 10)}};
//   std::vector<uint8_t> bytes = anmbuild::build({e}).bytes;

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sprtanimfmt.hpp"

namespace anmbuild {

// One 4-byte instruction parameter; `variable` sets its bit in the mask.
struct Param {
    uint32_t bits = 0;
    bool variable = false;
};
Param i(int32_t v);
Param f(float v);
// A parameter that names script variable n, for an integer parameter ...
Param var(int32_t n);
// ... and for a float parameter (the number stored as a float).
Param varF(int32_t n);

struct Instr {
    int16_t opcode = 0;
    int16_t time = 0;
    std::vector<Param> params;
};
inline Instr instr(int16_t opcode, int16_t time, std::vector<Param> params = {}) {
    return Instr{opcode, time, std::move(params)};
}
using Script = std::vector<Instr>;
// Byte offset of instruction `index` from its script's start: what jump
// instructions take as their target.
int32_t offsetOf(const Script& script, size_t index);

struct Sprite {
    float x = 0, y = 0, width = 0, height = 0;
};

struct Texels {
    uint16_t format = anm::kFormatA8R8G8B8;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> bytes;  // width x height x bytes per texel of format

    // Every texel the same value, stored in the format's own byte width
    // (little-endian; 3 bytes for R8G8B8).
    static Texels fill(uint16_t format, uint16_t width, uint16_t height, uint32_t value);
};

struct Entry {
    uint32_t version = anm::kVersion;
    std::string name;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t format = anm::kFormatA8R8G8B8;
    int16_t imageX = 0;
    int16_t imageY = 0;
    std::optional<Texels> texels;
    std::vector<Sprite> sprites;
    std::vector<Script> scripts;

    // A texture with its own texels; the entry takes the block's size.
    static Entry embedded(uint16_t format, Texels texels, std::string name = "embedded");
    // A generated texture ("@R..." render target, any other "@" name empty).
    static Entry generated(std::string name, uint16_t width, uint16_t height,
                           uint16_t format = anm::kFormatA8R8G8B8);
    // A texture read from an image file, cut at (x, y).
    static Entry imageFile(std::string path, uint16_t width, uint16_t height,
                           uint16_t format = anm::kFormatA8R8G8B8, int16_t x = 0, int16_t y = 0);
};

// The file and where its parts went, so that tests can damage single fields.
struct Built {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> entryStart;   // file offset of each entry
    std::vector<uint32_t> scriptStart;  // file offset of each script, across the file
    std::vector<uint32_t> spriteStart;  // file offset of each sprite record
    std::vector<uint32_t> texelStart;   // file offset of each entry's texel block, 0 when none
};

Built build(const std::vector<Entry>& entries);

// A file of one 64 x 64 texture whose `scripts` scripts all show its one
// 16 x 16 sprite and wait for ever (no labels, so interrupts leave them
// waiting): whatever script number below that a manager asks for exists.
std::vector<uint8_t> waitingFile(int scripts);

// Builds and writes the file (by replacement, see output/tooloutput.hpp);
// 0 when written, -1 otherwise.
int writeAnmFile(const std::string& path, const std::vector<Entry>& entries);

}  // namespace anmbuild

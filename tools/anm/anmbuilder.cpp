/*
 * Turns entries described in memory into the bytes of one animation file. The parameter helpers
 * and entry factories only fill plain structs; build() then makes one forward pass, appending each
 * part to a growing buffer and going back to fill in offsets once they are known. Offsets stored
 * in the file count from their entry's start, while those returned in Built count from the file's
 * start. Nothing here checks that the description makes sense, so a test can build an odd file.
 */
#include "anm/anmbuilder.hpp"

#include <cstdio>
#include <cstring>

#include "core/sprtlib.hpp"
#include "output/tooloutput.hpp"

namespace anmbuild {

using namespace anm;

Param i(int32_t v) { return Param{static_cast<uint32_t>(v), false}; }

Param f(float v) {
    // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000, not 1.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Param{bits, false};
}

Param var(int32_t n) { return Param{static_cast<uint32_t>(n), true}; }

// Variable 10 is stored as the bits of 10.0f, 0x41200000, with the flag set.
Param varF(int32_t n) {
    Param p = f(static_cast<float>(n));
    p.variable = true;
    return p;
}

// Adds up the same sizes that build() writes, so the two must change together. After one
// instruction with a single parameter, index 1 gives the header size plus 4. An index past the end
// gives the length of the whole script.
int32_t offsetOf(const Script& script, size_t index) {
    size_t at = 0;
    for (size_t k = 0; k < index && k < script.size(); ++k) at += kInstrHeaderSize + 4 * script[k].params.size();
    return static_cast<int32_t>(at);
}

Texels Texels::fill(uint16_t format, uint16_t width, uint16_t height, uint32_t value) {
    Texels t;
    t.format = format;
    t.width = width;
    t.height = height;
    // An unknown format index counts as 4 bytes per texel.
    const size_t bpt = format < kFormatCount ? kBytesPerTexel[format] : 4;
    // Widened first, since the product of two 16-bit sizes can overflow int.
    t.bytes.resize(size_t{width} * height * bpt);
    // With 2 bytes per texel, 0x1234 is laid down as 34 12 34 12.
    for (size_t k = 0; k < t.bytes.size(); ++k) t.bytes[k] = static_cast<uint8_t>(value >> (8 * (k % bpt)));
    return t;
}

// The format given here goes into the entry header, the texels' own into the block header; they
// may differ.
Entry Entry::embedded(uint16_t format, Texels texels, std::string name) {
    Entry e;
    e.name = std::move(name);
    e.width = texels.width;
    e.height = texels.height;
    e.format = format;
    // Moved last, after the size has been read from it.
    e.texels = std::move(texels);
    return e;
}

Entry Entry::generated(std::string name, uint16_t width, uint16_t height, uint16_t format) {
    Entry e;
    e.name = std::move(name);
    e.width = width;
    e.height = height;
    e.format = format;
    return e;
}

Entry Entry::imageFile(std::string path, uint16_t width, uint16_t height, uint16_t format, int16_t x,
                       int16_t y) {
    Entry e;
    e.name = std::move(path);
    e.width = width;
    e.height = height;
    e.format = format;
    e.imageX = x;
    e.imageY = y;
    return e;
}

namespace {

void align4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// Returns an index, not a pointer, because a later resize may move the buffer.
size_t grow(std::vector<uint8_t>& out, size_t n) {
    size_t at = out.size();
    out.resize(at + n, 0);
    return at;
}

}  // namespace

Built build(const std::vector<Entry>& entries) {
    Built b;
    std::vector<uint8_t>& out = b.bytes;
    size_t previousHeader = SIZE_MAX;
    for (const Entry& e : entries) {
        align4(out);
        const size_t start = out.size();
        // The earlier header is already complete, so this patch is not overwritten. With entries
        // at 0, 200 and 260, the first stores 200 and the second 60.
        if (previousHeader != SIZE_MAX) put32(&out[previousHeader + kOffNextOffset], uint32_t(start - previousHeader));
        previousHeader = start;
        b.entryStart.push_back(uint32_t(start));

        EntryHeader h;
        h.version = e.version;
        h.spriteCount = uint16_t(e.sprites.size());
        h.scriptCount = uint16_t(e.scripts.size());
        h.width = e.width;
        h.height = e.height;
        h.format = e.format;
        h.imageX = e.imageX;
        h.imageY = e.imageY;
        h.hasTexels = e.texels ? 1 : 0;
        grow(out, kEntryHeaderSize);
        const size_t spriteTable = grow(out, kSpriteOffsetSize * e.sprites.size());
        const size_t scriptTable = grow(out, kScriptRowSize * e.scripts.size());

        for (size_t k = 0; k < e.sprites.size(); ++k) {
            const size_t at = grow(out, kSpriteRecordSize);
            put32(&out[spriteTable + 4 * k], uint32_t(at - start));
            // Numbers run on through the whole file: if the first entry has two sprites, the next
            // entry's first is number 2. Scripts are numbered the same way.
            put32(&out[at], uint32_t(b.spriteStart.size()));
            putF32(&out[at + 4], e.sprites[k].x);
            putF32(&out[at + 8], e.sprites[k].y);
            putF32(&out[at + 12], e.sprites[k].width);
            putF32(&out[at + 16], e.sprites[k].height);
            b.spriteStart.push_back(uint32_t(at));
        }

        for (size_t k = 0; k < e.scripts.size(); ++k) {
            const size_t at = out.size();
            put32(&out[scriptTable + 8 * k], uint32_t(b.scriptStart.size()));
            put32(&out[scriptTable + 8 * k + 4], uint32_t(at - start));
            b.scriptStart.push_back(uint32_t(at));
            for (const Instr& in : e.scripts[k]) {
                const size_t size = kInstrHeaderSize + 4 * in.params.size();
                const size_t p = grow(out, size);
                uint16_t mask = 0;
                for (size_t q = 0; q < in.params.size(); ++q) {
                    // The mask has 16 bits, so a later parameter is written without its variable
                    // flag.
                    if (in.params[q].variable && q < 16) mask = uint16_t(mask | (1u << q));
                    put32(&out[p + kInstrOffParams + 4 * q], in.params[q].bits);
                }
                put16(&out[p + kInstrOffOpcode], uint16_t(in.opcode));
                put16(&out[p + kInstrOffSize], uint16_t(size));
                put16(&out[p + kInstrOffTime], uint16_t(in.time));
                put16(&out[p + kInstrOffVarMask], mask);
            }
        }

        h.nameOffset = uint32_t(out.size() - start);
        const size_t name = grow(out, e.name.size() + 1);
        std::memcpy(&out[name], e.name.c_str(), e.name.size() + 1);

        if (e.texels) {
            // The name before it can have any length, so the block needs its own padding.
            align4(out);
            const Texels& t = *e.texels;
            const size_t at = grow(out, kTexelHeaderSize + t.bytes.size());
            h.texelOffset = uint32_t(at - start);
            put16(&out[at + kTexOffFormat], t.format);
            put16(&out[at + kTexOffWidth], t.width);
            put16(&out[at + kTexOffHeight], t.height);
            if (!t.bytes.empty()) std::memcpy(&out[at + kTexelHeaderSize], t.bytes.data(), t.bytes.size());
            b.texelStart.push_back(uint32_t(at));
        } else {
            // Keeps the list in step with the entries.
            b.texelStart.push_back(0);
        }
        // Comes last because the name and texel offsets are known only now.
        writeEntryHeader(&out[start], h);
    }
    return b;
}

int writeAnmFile(const std::string& path, const std::vector<Entry>& entries) {
    const Built b = build(entries);
    return toolout::writeFile(path, b.bytes);
}

std::vector<uint8_t> waitingFile(int scripts) {
    Entry e = Entry::generated("@", 64, 64);
    e.sprites.push_back({0, 0, 16, 16});
    // Sprite 0 is the file's only one. A count of zero or less gives no scripts.
    for (int n = 0; n < scripts; ++n) e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
    return build({e}).bytes;
}

}  // namespace anmbuild

// The .anm parser over any bytes: it must refuse or accept without reading
// outside the image, and what it accepts must be safe to walk the way the
// reader walks it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/sprtanim.hpp"
#include "fuzz_seeds.hpp"

namespace {

// A valid file of three entries (embedded texels, an image name, a render
// target) that inputs damage, so that even random bytes reach deep checks.
const std::vector<uint8_t>& sample() {
    static const std::vector<uint8_t> bytes = [] {
        using namespace anmbuild;
        Entry a = Entry::embedded(anm::kFormatA1R5G5B5, Texels::fill(anm::kFormatA1R5G5B5, 8, 4, 0x8001));
        a.sprites = {{0, 0, 4, 4}, {4, 0, 4, 4}};
        a.scripts = {{instr(3, 0, {i(0)}), instr(-1, 4)}};
        Entry b = Entry::imageFile("data/b.png", 16, 16, anm::kFormatR5G6B5, 2, 3);
        b.sprites = {{1, 1, 2, 2}};
        b.scripts = {{instr(63, 0)}, {instr(-1, 0)}};
        Entry c = Entry::generated("@R", 4, 4);
        return build({a, b, c}).bytes;
    }();
    return bytes;
}

void walk(const std::vector<uint8_t>& image) {
    AnimLayout layout;
    if (parseAnimImage(image.data(), image.size(), layout) != 0) return;
    float sum = 0;
    for (const AnimEntryInfo& entry : layout.entries) {
        const uint8_t* e = image.data() + entry.start;
        const anm::EntryHeader& h = entry.header;
        const uint8_t* table = e + anm::kEntryHeaderSize;
        for (uint32_t k = 0; k < h.spriteCount; ++k) {
            const uint8_t* rec = e + anm::get32(table + 4 * k);
            for (int f = 0; f < 5; ++f) sum += anm::getF32(rec + 4 * f);
        }
        const uint8_t* scripts = table + 4 * h.spriteCount;
        for (uint32_t k = 0; k < h.scriptCount; ++k) {
            const uint8_t* ins = e + anm::get32(scripts + 8 * k + 4);
            sum += anm::get16(ins + anm::kInstrOffSize);
        }
        if (h.hasTexels) {
            const uint8_t* block = e + h.texelOffset;
            const size_t bytes = size_t{anm::get16(block + anm::kTexOffWidth)} * anm::get16(block + anm::kTexOffHeight) *
                                 anm::kBytesPerTexel[anm::get16(block + anm::kTexOffFormat)];
            if (bytes) sum += block[anm::kTexelHeaderSize + bytes - 1];
        } else {
            sum += static_cast<float>(std::strlen(reinterpret_cast<const char*>(e + h.nameOffset)));
        }
    }
    volatile float sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input itself, copied to exactly `size` bytes so that the
    // sanitizers see any read past the end.
    walk(std::vector<uint8_t>(data, data + size));
    // The sample with (offset, value) patches from the input, cut short when
    // the first byte says so.
    std::vector<uint8_t> image = sample();
    for (size_t k = 1; k + 2 < size; k += 3) image[anm::get16(data + k) % image.size()] = data[k + 2];
    if (size > 0 && (data[0] & 1)) image.resize(image.size() - data[0] % image.size());
    walk(image);
    return 0;
}

std::vector<FuzzSeed> fuzzSeeds() { return {{"three_entries.anm", sample()}}; }

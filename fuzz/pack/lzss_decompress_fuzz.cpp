// lzssDecompress over any bytes: the first two bytes choose the output size,
// the rest is the stream. Input and output are exactly sized heap blocks, so
// the sanitizers report any access outside them. The same bytes, packed and
// unpacked again, must come back unchanged, and packed exactly as the plain
// tree search packs them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.hpp"
#include "lzss_reference_packer.hpp"
#include "pack/LzssUtil.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const uint32_t outSize = (uint32_t(data[0]) << 8 | data[1]) * 4;
    const uint32_t inLength = static_cast<uint32_t>(size - 2);
    auto* in = static_cast<uint8_t*>(std::malloc(inLength ? inLength : 1));
    if (inLength) std::memcpy(in, data + 2, inLength);

    uint32_t produced = 0;
    uint8_t* out = lzssDecompress(in, inLength, outSize, nullptr, &produced);
    if (!out || produced > outSize) std::abort();
    for (uint32_t i = produced; i < outSize; ++i) {
        if (out[i] != 0) std::abort();  // the unwritten tail is zero
    }
    std::free(out);

    uint32_t packedLength = 0;
    uint8_t* packed = lzssCompress(in, inLength, &packedLength);
    if (!packed || packedLength < 1 || packedLength > (inLength ? 2 * inLength : 2)) std::abort();
    const std::vector<uint8_t> expected = lzssref::referenceCompress(in, inLength);
    if (expected.size() != packedLength || std::memcmp(expected.data(), packed, packedLength) != 0) std::abort();
    uint8_t* back = lzssDecompress(packed, packedLength, inLength, nullptr, &produced);
    if (!back || produced != inLength || (inLength && std::memcmp(back, in, inLength) != 0)) std::abort();
    std::free(back);
    std::free(packed);
    std::free(in);
    return 0;
}

// Streams of the game's packer: output size (in fours) in bytes 0-1, then
// the packed bytes of text with repeats and of a run; and the text as it is.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    const auto seedOf = [&](const char* name, std::vector<uint8_t> plain) {
        plain.resize((plain.size() + 3) / 4 * 4, ' ');
        uint32_t packedSize = 0;
        uint8_t* packed = lzssCompress(plain.data(), static_cast<uint32_t>(plain.size()), &packedSize);
        const uint32_t fours = static_cast<uint32_t>(plain.size() / 4);
        std::vector<uint8_t> stream(packed, packed + (packed ? packedSize : 0));
        std::free(packed);
        stream.insert(stream.begin(), {static_cast<uint8_t>(fours >> 8), static_cast<uint8_t>(fours)});
        seeds.push_back({name, stream});
    };
    std::string text;
    for (int i = 0; i < 40; ++i) text += "stage " + std::to_string(i % 7) + " enemy wave, bullets " + std::to_string(i) + "\n";
    seedOf("text.lz", std::vector<uint8_t>(text.begin(), text.end()));
    seedOf("run.lz", std::vector<uint8_t>(3000, 0x55));
    // The plain text itself as the stream: its bytes, packed, hold many
    // equally long matches for the packer to choose between.
    seeds.push_back({"text.plain", std::vector<uint8_t>(text.begin(), text.end())});
    return seeds;
}

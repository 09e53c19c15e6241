// The scramble pair round trip with fuzzed parameters: bytes 0-5 give the
// start key, the step, the block size and the limit; the rest is the buffer.
// Scrambling then unscrambling, and the reverse, give the buffer back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.hpp"
#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1u << 20)) return 0;
    const uint8_t start = data[0], step = data[1];
    // Block sizes up to 4096 (0 included, which must leave the buffer alone),
    // limits of either sign.
    const int32_t block = (int32_t(data[2]) << 8 | data[3]) % 4097;
    const int32_t limit = static_cast<int16_t>(uint16_t(data[4]) << 8 | data[5]);
    const uint32_t n = static_cast<uint32_t>(size - 6);
    auto* buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(buf, data + 6, n);

    scrambleData(start, buf, n, step, block, limit);
    unscrambleData(start, buf, n, step, block, limit);
    if (n && std::memcmp(buf, data + 6, n) != 0) std::abort();
    unscrambleData(start, buf, n, step, block, limit);
    scrambleData(start, buf, n, step, block, limit);
    if (n && std::memcmp(buf, data + 6, n) != 0) std::abort();
    std::free(buf);
    return 0;
}

// The parameters of every scrambled format over a buffer of a few blocks.
std::vector<FuzzSeed> fuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    const ScrambleParamInf params[] = {ARC_HEADER_PARAM, ARC_DIR_PARAM, ARC_ENTRY_PARAM[0], ARC_ENTRY_PARAM[5],
                                       REPLAY_PARAM_A, REPLAY_PARAM_B, SCORE_PARAM_C};
    int n = 0;
    for (const ScrambleParamInf& p : params) {
        // The fuzz input carries a 16-bit limit: larger ones become "whole".
        const int32_t limit = p.m_limit > 0x7FFF ? 0x7FFF : p.m_limit;
        FuzzSeed s{"param" + std::to_string(n++) + ".bin",
                   {p.m_start, p.m_step, static_cast<uint8_t>(p.m_blockSize >> 8), static_cast<uint8_t>(p.m_blockSize),
                    static_cast<uint8_t>(limit >> 8), static_cast<uint8_t>(limit)}};
        for (int i = 0; i < 3 * p.m_blockSize + 7; ++i) s.bytes.push_back(static_cast<uint8_t>(i * 7));
        seeds.push_back(std::move(s));
    }
    return seeds;
}

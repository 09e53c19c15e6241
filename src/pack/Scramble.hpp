#pragma once
// The scramble pair: reorders a buffer block by block and XORs it with a
// running key byte. scrambleData and unscrambleData are exact inverses for
// equal parameters. Both work in place, on the buffer and a temporary copy of
// their own, so they may run on any thread at the same time.

#include <cstdint>

#include "pack/ScrambleParam.hpp"

// Both return buf. The length is not changed; bytes outside the processed
// region keep their values. When the temporary copy cannot be allocated, or
// the block size is not positive, the buffer is returned unchanged.
uint8_t* scrambleData(uint8_t start, uint8_t* buf, uint32_t length, uint8_t step, int32_t blockSize,
                      int32_t limit);
uint8_t* unscrambleData(uint8_t start, uint8_t* buf, uint32_t length, uint8_t step, int32_t blockSize,
                        int32_t limit);

// The same with a parameter record and its own limit.
inline uint8_t* scrambleData(const ScrambleParamInf& p, uint8_t* buf, uint32_t length) {
    return scrambleData(p.m_start, buf, length, p.m_step, p.m_blockSize, p.m_limit);
}
inline uint8_t* unscrambleData(const ScrambleParamInf& p, uint8_t* buf, uint32_t length) {
    return unscrambleData(p.m_start, buf, length, p.m_step, p.m_blockSize, p.m_limit);
}

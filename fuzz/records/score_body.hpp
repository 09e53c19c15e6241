#pragma once
// The unpacked body of a fresh score file, as the game writes it: the seed
// and the starting point of the score fuzz targets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/score.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"

inline std::vector<uint8_t> defaultScoreBody() {
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    uint32_t size = 0;
    uint8_t* image = s->buildImage(&size);
    ScoreFileHeaderInf h;
    std::memcpy(&h, image, sizeof h);
    unscrambleData(SCORE_PARAM_C, image + SCORE_HEADER_SIZE, h.m_packedSize);
    uint8_t* body = lzssDecompress(image + SCORE_HEADER_SIZE, h.m_packedSize, h.m_unpackedSize, nullptr);
    std::vector<uint8_t> out(body, body + h.m_unpackedSize);
    std::free(body);
    std::free(image);
    return out;
}

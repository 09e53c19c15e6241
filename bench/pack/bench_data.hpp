#pragma once
// The benchmark data: 1 MiB of game-like bytes in 64 KiB pieces, two of text
// (script and dialogue-like lines), two of sprite texels (32-bit pixels of
// shaded discs on transparent ground) and one of zeros, in turn; and 1 MiB
// each of the inputs that make a packer's search work hardest: runs,
// counters and random bytes.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace packbench {

inline std::vector<uint8_t> gameMix() {
    constexpr size_t kTotal = 1 << 20, kPiece = 64 << 10;
    static const char* words[] = {"the", "enemy", "fires", "a", "ring", "of", "bullets", "at", "player", "when",
                                  "its", "timer", "reaches", "stage", "boss", "card", "bonus", "laser", "item",
                                  "power", "score", "graze", "bomb", "speed", "angle", "wait", "move", "to"};
    std::mt19937 rng(2024);
    std::vector<uint8_t> out;
    out.reserve(kTotal);
    for (int piece = 0; out.size() < kTotal; ++piece) {
        const size_t end = std::min(out.size() + kPiece, kTotal);
        switch (piece % 5) {
        case 0:
        case 2:  // text
            while (out.size() < end) {
                std::string line;
                for (int w = 3 + static_cast<int>(rng() % 9); w > 0; --w) {
                    line += words[rng() % (sizeof words / sizeof *words)];
                    line += rng() % 6 == 0 ? ", " : " ";
                }
                line += std::to_string(rng() % 1000) + ".\r\n";
                out.insert(out.end(), line.begin(), line.end());
            }
            break;
        case 1:
        case 3: {  // texels: 64x64 sprites, blue lowest, alpha highest
            while (out.size() < end) {
                const int cx = 16 + static_cast<int>(rng() % 32), cy = 16 + static_cast<int>(rng() % 32);
                const int r = 8 + static_cast<int>(rng() % 16);
                const uint8_t hue[3] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                        static_cast<uint8_t>(rng())};
                for (int y = 0; y < 64; ++y) {
                    for (int x = 0; x < 64; ++x) {
                        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        if (d2 > r * r) {
                            out.insert(out.end(), 4, 0);
                            continue;
                        }
                        const int shade = 255 - d2 * 160 / (r * r);
                        for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(hue[c] * shade / 255));
                        out.push_back(d2 > (r - 1) * (r - 1) ? 0x80 : 0xFF);
                    }
                }
            }
            break;
        }
        default: out.insert(out.end(), end - out.size(), 0);
        }
        out.resize(end);
    }
    return out;
}

// Runs of 1 to 300 bytes of four values.
inline std::vector<uint8_t> runs() {
    std::mt19937 rng(6);
    std::vector<uint8_t> out;
    while (out.size() < (1 << 20)) out.insert(out.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4));
    out.resize(1 << 20);
    return out;
}

// Little-endian counters of width bytes: 0, 1, 2, ...
inline std::vector<uint8_t> counters(int width) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; out.size() < (1 << 20); ++i)
        for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(i >> (8 * k)));
    out.resize(1 << 20);
    return out;
}

inline std::vector<uint8_t> randomBytes() {
    std::mt19937 rng(5);
    std::vector<uint8_t> out(1 << 20);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace packbench

/*
 * Turns code page 932 bytes into UTF-32 by sorting each byte into lead or single, then looking
 * pairs up in a table indexed by lead and trail. The table is built through iconv at the first
 * well-formed pair, once for the process, and is only read afterwards, so later decoding needs no
 * converter.
 */
#include "platform/text/cp932.hpp"

#include <iconv.h>

#include <array>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

int leadIndex(uint8_t b) {
    if (b >= 0x81 && b <= 0x9F) return b - 0x81;
    // The second lead range follows the first without a gap: 0xE0 gives 31 and 0xFC gives 59, the
    // last of the 60 rows.
    if (b >= 0xE0 && b <= 0xFC) return b - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
}

bool isTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Every double-byte character, filled once from the C library's converter
// (0 where a pair is no character). Single bytes need no converter.
struct PairTable {
    std::array<std::array<char16_t, 256>, kLeadCount> chars{};
};

const PairTable& pairTable() {
    static std::unique_ptr<PairTable> table;
    static std::once_flag once;
    std::call_once(once, [] {
        table = std::make_unique<PairTable>();
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        // Without a converter the table stays zero, and every pair then decodes to the replacement
        // character.
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            const int li = leadIndex(static_cast<uint8_t>(lead));
            if (li < 0) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(static_cast<uint8_t>(trail))) continue;
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char out[8] = {};
                char* inPtr = in;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t inLeft = 2, outLeft = sizeof out;
                // Resets the converter, so a pair that failed leaves no state behind for the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
                // Keeps a pair only if both bytes were used and gave exactly one 4-byte character.
                if (inLeft != 0 || sizeof out - outLeft != 4) continue;
                const uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
                if (cp > 0 && cp <= 0xFFFF) table->chars[li][trail] = static_cast<char16_t>(cp);
            }
        }
        iconv_close(cd);
    });
    return *table;
}

char32_t singleByte(uint8_t b) {
    if (b < 0x80) return b;
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);  // half-width katakana
    return kReplacementChar;
}

}  // namespace

bool isCp932LeadByte(uint8_t b) { return leadIndex(b) >= 0; }

void decodeCp932(const char* bytes, size_t length, std::u32string& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        const int li = leadIndex(p[i]);
        if (li < 0) {
            out.push_back(singleByte(p[i]));
            continue;
        }
        if (i + 1 >= length || !isTrailByte(p[i + 1])) {
            out.push_back(kReplacementChar);
            continue;
        }
        const char16_t c = pairTable().chars[li][p[i + 1]];
        // An unmapped pair still uses up both bytes and gives one replacement character.
        out.push_back(c ? c : kReplacementChar);
        ++i;
    }
}

}  // namespace platform

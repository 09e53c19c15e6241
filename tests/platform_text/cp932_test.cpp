#include "platform/text/cp932.hpp"

#include <gtest/gtest.h>

namespace {

using platform::decodeCp932;
using platform::kReplacementChar;

TEST(Cp932Test, DecodesSingleAndDoubleByteCharacters) {
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    const Case cases[] = {
        {"Stage 1", U"Stage 1"},
        {"\x5C\x7E", U"\\~"},                                  // ASCII kept as it is
        {"\xB1\xDF\xA1", U"\uFF71\uFF9F\uFF61"},               // half-width katakana
        {"\x82\xA0\x83\x41", U"\u3042\u30A2"},                 // hiragana a, katakana a
        {"\x81\x5F\x81\x60", U"\uFF3C\uFF5E"},                 // pairs with an ASCII-range trail byte
        {"\x88\x9F" "A", U"\u4E9C" "A"},                       // a kanji, then ASCII
        {"\xFA\x40", U"\u2170"},                               // an extension row
        {"A\x82", U"A\uFFFD"},                                 // lead byte at the end
        {"\x82\x31", U"\uFFFD" "1"},                           // a lead byte before a non-trail byte
        {"\x80\xA0\xFD", U"\uFFFD\uFFFD\uFFFD"},               // bytes that are no character
        {"\x85\x40", U"\uFFFD"},                               // an unassigned pair is one character
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},  // the length decides, not a NUL
    };
    for (const Case& c : cases) {
        std::u32string out;
        decodeCp932(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(out, c.chars) << "bytes of length " << c.bytes.size() << " starting 0x" << std::hex
                                << (c.bytes.empty() ? 0 : int(static_cast<uint8_t>(c.bytes[0])));
    }
    EXPECT_EQ(kReplacementChar, U'\uFFFD');
}

}  // namespace

#pragma once
// How the record file fuzz targets (replay and score) make a file image of
// an input, and pack a body into a file as the game writes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pack/LzssUtil.hpp"

namespace recordfuzz {

using Bytes = std::vector<uint8_t>;

// The body as an LZSS stream of literals alone (a set bit and the byte,
// most significant bit first), then the end code. The reader takes it as it
// takes the packer's stream, and it is made in one pass: packing a large
// body for every input would cost a target most of its time.
inline Bytes literalStream(const Bytes& body) {
    Bytes out((body.size() * 9 + 14 + 7) / 8 + 4, 0);
    // Eight literals fill nine bytes exactly: seven make the first 63 bits,
    // the eighth's flag the 64th and its byte the ninth.
    const size_t groups = body.size() / 8;
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* b = body.data() + 8 * g;
        uint64_t word = 0;
        for (int k = 0; k < 7; ++k) word = word << 9 | 0x100u | b[k];
        word = word << 1 | 1;
        uint8_t* o = out.data() + 9 * g;
        for (int k = 0; k < 8; ++k) o[k] = static_cast<uint8_t>(word >> (56 - 8 * k));
        o[8] = b[7];
    }
    size_t bit = 72 * groups;
    for (size_t at = 8 * groups; at < body.size(); ++at) {
        const uint32_t code = 0x100u | body[at];  // 9 bits
        for (int k = 8; k >= 0; --k, ++bit)
            if (code >> k & 1) out[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
    }
    bit += 14;  // the end code: a clear bit and position 0
    out.resize((bit + 7) / 8);
    return out;
}

// A record file: its header, tagged `tag` at `version` with the packed and
// unpacked sizes filled in and then `finish(header)` for the rest, followed
// by `body` packed and put through `scramble(packed, packedSize)`; empty
// where the packer fails. `asTheGameDoes` packs with the game's packer,
// else the body is stored as literals (literalStream).
template <typename Header, typename Scramble, typename Finish>
Bytes packedFile(const Bytes& body, const char* tag, uint16_t version, Scramble scramble, Finish finish,
                 bool asTheGameDoes = false) {
    uint32_t packedSize = 0;
    uint8_t* packed = nullptr;
    if (asTheGameDoes) {
        packed = lzssCompress(body.data(), static_cast<uint32_t>(body.size()), &packedSize);
    } else {
        const Bytes literals = literalStream(body);
        packedSize = static_cast<uint32_t>(literals.size());
        packed = static_cast<uint8_t*>(std::malloc(literals.size()));
        if (packed) std::memcpy(packed, literals.data(), literals.size());
    }
    if (!packed) return {};
    scramble(packed, packedSize);
    Header h{};
    std::memcpy(h.m_tag, tag, 4);
    h.m_version = version;
    h.m_packedSize = packedSize;
    h.m_unpackedSize = static_cast<uint32_t>(body.size());
    finish(h);
    Bytes file(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    file.insert(file.end(), packed, packed + packedSize);
    std::free(packed);
    return file;
}

// Byte 0 % 3 chooses how the rest is taken: 0 the whole file image as it
// is, 1 an unpacked body that `fileOf` packs, 2 `changedBody(rest,
// restSize)`, a body of our own changed by the input, that `fileOf` packs.
// The image is in a block of exactly its size. The input has at least its
// mode byte.
template <typename FileOf, typename ChangedBody>
Bytes recordImage(const uint8_t* data, size_t size, FileOf fileOf, ChangedBody changedBody) {
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    Bytes image;
    switch (data[0] % 3) {
    case 0:
        image.assign(rest, rest + restSize);
        break;
    case 1:
        image = fileOf(Bytes(rest, rest + restSize));
        break;
    default:
        image = fileOf(changedBody(rest, restSize));
        break;
    }
    image.shrink_to_fit();
    return image;
}

}  // namespace recordfuzz

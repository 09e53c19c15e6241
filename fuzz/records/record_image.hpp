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

// A record file: its header, tagged `tag` at `version` with the packed and
// unpacked sizes filled in and then `finish(header)` for the rest, followed
// by `body` packed and put through `scramble(packed, packedSize)`; empty
// where the packer fails.
template <typename Header, typename Scramble, typename Finish>
Bytes packedFile(const Bytes& body, const char* tag, uint16_t version, Scramble scramble, Finish finish) {
    uint32_t packedSize = 0;
    uint8_t* packed = lzssCompress(body.data(), static_cast<uint32_t>(body.size()), &packedSize);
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

// The score file reader over fuzzed files, in a block of exactly their size.
//
// Byte 0 chooses how the rest is taken:
//   0  the whole file image as it is (header and size checks);
//   1  an unpacked body, packed and scrambled under a valid file header
//      (the chunk walk over arbitrary heads);
//   2  a complete body of our own whose bytes are changed by the input's
//      (offset, value) pairs; bit 2 of byte 0 then puts right checksums on
//      the changed chunks, so that chunks with odd heads are accepted too.
// Whatever was read from a recognised file must survive a write (of its
// body) and a second read unchanged. Bodies are packed as literals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_seeds.hpp"
#include "game/score.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/Scramble.hpp"
#include "record_image.hpp"
#include "score_body.hpp"

namespace {

using recordfuzz::Bytes;

Bytes fileOf(const Bytes& body) {
    return recordfuzz::packedFile<ScoreFileHeaderInf>(
        body, "QVS1", SCORE_VERSION,
        [](uint8_t* packed, uint32_t packedSize) { scrambleData(SCORE_PARAM_C, packed, packedSize); },
        [](ScoreFileHeaderInf& h) { h.m_fileSize = h.m_packedSize + SCORE_HEADER_SIZE; });
}

// The file of our own body (mode 2), made once: the body packed as literals
// and scrambled. An input's changes then go into a copy byte by byte rather
// than packing and scrambling 126 KB again. Scrambling moves and masks each
// byte by its place alone, never by its value, so the file byte that holds
// stream byte j is found once, by scrambling bytes marked with their index.
class ChangedFile {
public:
    ChangedFile() : m_body(defaultScoreBody()), m_stream(recordfuzz::literalStream(m_body)), m_file(fileOf(m_body)) {
        const size_t n = m_stream.size();
        Bytes zero(n, 0), marks[3];
        scrambleData(SCORE_PARAM_C, zero.data(), static_cast<uint32_t>(n));
        for (int k = 0; k < 3; ++k) {
            marks[k].resize(n);
            for (size_t j = 0; j < n; ++j) marks[k][j] = static_cast<uint8_t>(j >> (8 * k));
            scrambleData(SCORE_PARAM_C, marks[k].data(), static_cast<uint32_t>(n));
        }
        m_place.resize(n);
        for (size_t t = 0; t < n; ++t) {
            size_t j = 0;
            for (int k = 0; k < 3; ++k) j |= static_cast<size_t>(marks[k][t] ^ zero[t]) << (8 * k);
            m_place[j] = static_cast<uint32_t>(t);
        }
    }

    // The file of the body changed by the input's (offset, value) pairs;
    // `fixSums` puts right checksums on the changed chunks.
    Bytes make(const uint8_t* rest, size_t restSize, bool fixSums) const {
        Bytes body = m_body, stream = m_stream, file = m_file;
        bool changed[kScoreCrCount + 1] = {};
        for (size_t i = 0; i + 3 < restSize; i += 4) {
            const size_t at = (static_cast<size_t>(rest[i]) << 16 | static_cast<size_t>(rest[i + 1]) << 8 | rest[i + 2]) %
                              body.size();
            set(body, stream, file, at, rest[i + 3]);
            changed[at / SCORE_CR_SIZE] = true;
        }
        if (fixSums) {
            for (int c = 0; c <= kScoreCrCount; ++c) {
                if (!changed[c]) continue;
                const size_t at = static_cast<size_t>(c) * SCORE_CR_SIZE;
                uint32_t chunkSize = 0;
                std::memcpy(&chunkSize, &body[at + 8], 4);
                if (chunkSize < SCORE_CHUNK_HEAD_SIZE || chunkSize > body.size() - at) continue;
                const uint32_t sum = ScoreChunkInf::calcChecksum(&body[at], chunkSize);
                for (int k = 0; k < 4; ++k) set(body, stream, file, at + 4 + k, static_cast<uint8_t>(sum >> (8 * k)));
            }
        }
        return file;
    }

private:
    // Body byte `at` becomes v: its 8 bits follow its literal's flag bit,
    // within the two stream bytes from j (the end code always follows).
    void set(Bytes& body, Bytes& stream, Bytes& file, size_t at, uint8_t v) const {
        body[at] = v;
        const size_t bit = 9 * at + 1;
        const size_t j = bit >> 3;
        const unsigned shift = 8 - static_cast<unsigned>(bit & 7);
        const uint32_t old = static_cast<uint32_t>(stream[j]) << 8 | stream[j + 1];
        const uint32_t next = (old & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift;
        for (size_t k = 0; k < 2; ++k) {
            const uint8_t b = static_cast<uint8_t>(next >> (8 - 8 * k));
            file[SCORE_HEADER_SIZE + m_place[j + k]] ^= static_cast<uint8_t>(stream[j + k] ^ b);
            stream[j + k] = b;
        }
    }

    Bytes m_body, m_stream, m_file;
    std::vector<uint32_t> m_place;  // where stream byte j lies past the header
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    static const ChangedFile kChanged;
    const Bytes image = mode % 3 == 2 ? kChanged.make(data + 1, size - 1, (mode & 4) != 0)
                                      : recordfuzz::recordImage(data, size, fileOf, [](const uint8_t*, size_t) {
                                            return Bytes{};  // mode 2 is made above
                                        });

    const uint8_t* begin = image.empty() ? nullptr : image.data();
    auto first = std::make_unique<ScoreInf>(begin, static_cast<uint32_t>(image.size()));
    if (first->m_header.m_unpackedSize == 0) return 0;  // a fresh header: nothing was read
    // The written body read again. Its packing is the packer's own round
    // trip (fuzz_lzss_decompress, the score tests), which would cost this
    // target most of its time for a body of 126 KB.
    uint32_t writtenSize = 0;
    uint8_t* written = first->buildBody(&writtenSize);
    if (!written) return 0;
    auto second = std::make_unique<ScoreInf>(nullptr, 0);
    second->readChunks(written, writtenSize);
    std::free(written);
    if (std::memcmp(first->m_cr, second->m_cr, sizeof first->m_cr) != 0 ||
        std::memcmp(&first->m_st, &second->m_st, sizeof first->m_st) != 0) {
        std::abort();
    }
    return 0;
}

// A fresh score file as the game writes it (mode 0), its body (mode 1) and
// changes to it with checksums put right (mode 2 with bit 2: 5).
std::vector<FuzzSeed> fuzzSeeds() {
    auto s = std::make_unique<ScoreInf>(nullptr, 0);
    uint32_t size = 0;
    uint8_t* image = s->buildImage(&size);
    const Bytes file(image, image + size);
    std::free(image);
    return {fuzzSeed("scorekiro.dat", 0, file), fuzzSeed("body.bin", 1, defaultScoreBody()),
            fuzzSeed("changes.bin", 5, {0, 0, 16, 3, 0, 70, 0, 9, 1, 0x2F, 0, 0})};
}

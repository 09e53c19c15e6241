#pragma once
// The layout of the patch data the installer carries: one record per file or
// archive entry it changes and one per file it extracts. The installer's
// engine reads these records and the payload builder (tools/patch) writes
// them, both through this header.
//
// This header stands alone (no includes beyond <cstdint>) so that the
// installer and the builder tools share it.

#include <cstdint>

// One byte-level patch. The stream is a sequence of operations read most
// significant bit first; numbers are 7-bit groups, most significant group
// first, each followed by a continue bit (1: another group follows):
//   0, L = 0            end of the stream
//   0, L > 0, O         copy L bytes: from the source at O when O is below the
//                       source size, else from the result at O - source size,
//                       byte by byte forward (so a copy may repeat what it
//                       has just written)
//   1, L, L bytes       insert the L bytes
// The stream also ends where its bits run out.
struct PatchRecordInf {
    const char* m_name;        // base name of the file or archive entry
    const uint8_t* m_stream;   // the coded patch
    uint32_t m_streamLength;   // bytes of m_stream
    uint32_t m_sourceSize;     // exact length of the file the patch applies to
    uint32_t m_targetSize;     // length of the result
    uint32_t m_sourceChecksum; // patchChecksum of the source bytes
};

// One file to extract: an LZSS stream that unpacks to m_size bytes.
struct ExtractRecordInf {
    const char* m_name;
    const uint8_t* m_data;
    uint32_t m_size;        // unpacked
    uint32_t m_packedSize;  // bytes of m_data
};

// A table of records with its count.
struct PatchTableInf {
    const PatchRecordInf* m_records;
    int m_count;
};

struct ExtractTableInf {
    const ExtractRecordInf* m_records;
    int m_count;
};

// Everything one installer carries: the two programs' patches (in the order
// they are applied), the archive entries' patches (sorted by name in byte
// order, as strcmp gives, so that they are searched by halving) and the
// files to extract.
struct PatchPayloadInf {
    PatchTableInf m_filePatches;
    PatchTableInf m_archivePatches;
    ExtractTableInf m_extractFiles;
};

// The checksum of a patch's source: with a the running sum of the bytes and
// s the running sum of the successive values of a, both from 0, s modulo
// 2^24 after the last byte.
inline uint32_t patchChecksum(const uint8_t* data, uint32_t size) {
    uint32_t a = 0, s = 0;
    for (uint32_t i = 0; i < size; ++i) {
        a += data[i];
        s += a;
    }
    return s & 0xFFFFFFu;
}

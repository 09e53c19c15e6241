#pragma once
// Builds patch payloads for the installer (patcher/patch_records.hpp): patch
// streams from a source and a target, the tables of a payload, and the C++
// source that carries a payload into the program. It also defines the
// sample payload and writes the inputs it applies to, so that the sample
// build of the installer has a folder to patch.
//
//   patchbuild::Payload p;
//   p.addFilePatch("custom.exe", oldBytes, newBytes);
//   p.addArchivePatch("front.anm", oldEntry, newEntry);
//   p.addExtract("QVSpatial.ttf", fontBytes);
//   setPatchPayload(p.tables());

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "patch_records.hpp"

namespace patchbuild {

using Bytes = std::vector<uint8_t>;

// Writes the operations of one patch stream, bits most significant first.
class StreamWriter {
public:
    void copy(uint64_t length, uint64_t offset);  // from the source when offset < source size, else the result
    void insert(const uint8_t* bytes, size_t n);
    void insert(const Bytes& bytes) { insert(bytes.data(), bytes.size()); }
    void end();                                   // the end operation
    void number(uint64_t n);                      // one number as 7-bit groups
    void bits(int n, uint32_t value);             // raw bits
    // The bytes so far; a partial last byte is padded with zero bits.
    Bytes bytes() const;

private:
    Bytes m_out;
    uint32_t m_acc = 0;
    int m_count = 0;
};

// A stream that turns source into target (ending with the end operation):
// copies from the source where runs match, insertions elsewhere.
Bytes diffStream(const Bytes& source, const Bytes& target);

// Everything one payload holds; tables() points into it, so it must outlive
// the use of the tables.
class Payload {
public:
    // Programs, applied in the order added.
    void addFilePatch(const std::string& name, const Bytes& source, const Bytes& target);
    // Archive entries; tables() gives them sorted by name in byte order.
    void addArchivePatch(const std::string& name, const Bytes& source, const Bytes& target);
    // A record with fields of the caller's choosing (for records that do not
    // fit their source).
    void addRawFilePatch(const std::string& name, const Bytes& stream, uint32_t sourceSize, uint32_t targetSize,
                         uint32_t checksum);
    void addRawArchivePatch(const std::string& name, const Bytes& stream, uint32_t sourceSize, uint32_t targetSize,
                            uint32_t checksum);
    // A file to extract, packed with the game's LZSS packer.
    void addExtract(const std::string& name, const Bytes& data);
    void addRawExtract(const std::string& name, const Bytes& packed, uint32_t size);

    const PatchPayloadInf& tables();

    struct Record {
        std::string name;
        Bytes stream;
        uint32_t sourceSize, targetSize, checksum;
    };
    struct Extract {
        std::string name;
        Bytes packed;
        uint32_t size;
    };
    const std::deque<Record>& filePatches() const { return m_files; }
    const std::deque<Record>& archivePatches() const { return m_archive; }
    const std::deque<Extract>& extracts() const { return m_extracts; }

private:
    std::deque<Record> m_files, m_archive;
    std::deque<Extract> m_extracts;
    std::vector<PatchRecordInf> m_fileTable, m_archiveTable;
    std::vector<ExtractRecordInf> m_extractTable;
    PatchPayloadInf m_tables{};
};

// C++ source that defines builtInPayload() (patcher/patch_payload.hpp) with
// the payload's bytes.
std::string payloadSource(Payload& payload);

// ---- the sample ----
struct NamedBytes {
    std::string name;
    Bytes bytes;
};

struct Sample {
    std::vector<NamedBytes> archiveSource;  // entries of kiro.dat, in directory order
    std::vector<NamedBytes> archiveTarget;  // the same entries as kiroe.dat should hold them
    std::vector<NamedBytes> fileSource;     // custom.exe, kiro.exe
    std::vector<NamedBytes> fileTarget;     // the same names, patched
    NamedBytes extract;                     // QVSpatial.ttf
};

// The names of the 88 archive entries the installer patches, in byte order.
std::vector<std::string> archivePatchNames();

// The sample's inputs and expected outputs; the same every time.
const Sample& sample();
// The payload that turns the sample's sources into its targets.
void buildSamplePayload(Payload& payload);
// Writes kiro.dat, custom.exe and kiro.exe of the sample into folder. 0, or
// -1 with a reason in *error.
int writeSampleInputs(const std::string& folder, std::string* error);

}  // namespace patchbuild

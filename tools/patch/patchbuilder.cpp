#include "patchbuilder.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/arcwriter.hpp"
#include "output/tooloutput.hpp"
#include "pack/LzssUtil.hpp"

namespace patchbuild {

// ---------------------------------------------------------------------------
// Patch streams.

void StreamWriter::bits(int n, uint32_t value) {
    for (int i = n - 1; i >= 0; --i) {
        m_acc = (m_acc << 1) | ((value >> i) & 1);
        if (++m_count == 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc));
            m_acc = 0;
            m_count = 0;
        }
    }
}

void StreamWriter::number(uint64_t n) {
    // Most significant group first; each group is followed by its continue
    // bit.
    int groups = 1;
    while (groups < 10 && (n >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g) {
        bits(7, static_cast<uint32_t>((n >> (7 * g)) & 0x7F));
        bits(1, g > 0 ? 1 : 0);
    }
}

void StreamWriter::copy(uint64_t length, uint64_t offset) {
    bits(1, 0);
    number(length);
    number(offset);
}

void StreamWriter::insert(const uint8_t* bytes, size_t n) {
    bits(1, 1);
    number(n);
    for (size_t i = 0; i < n; ++i) bits(8, bytes[i]);
}

void StreamWriter::end() {
    bits(1, 0);
    number(0);
}

Bytes StreamWriter::bytes() const {
    Bytes out = m_out;
    if (m_count) out.push_back(static_cast<uint8_t>(m_acc << (8 - m_count)));
    return out;
}

namespace {

constexpr size_t kKey = 8;         // bytes a source position is indexed by
constexpr size_t kMinCopy = 6;     // shorter runs are inserted
constexpr int kTableBits = 20;

uint32_t keyHash(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kTableBits));
}

size_t runLength(const Bytes& a, size_t i, const Bytes& b, size_t j) {
    size_t n = 0;
    while (i + n < a.size() && j + n < b.size() && a[i + n] == b[j + n]) ++n;
    return n;
}

}  // namespace

Bytes diffStream(const Bytes& source, const Bytes& target) {
    // The last source position of each 8-byte key.
    std::vector<uint32_t> table(size_t(1) << kTableBits, UINT32_MAX);
    for (size_t s = 0; s + kKey <= source.size(); ++s) table[keyHash(&source[s])] = static_cast<uint32_t>(s);

    StreamWriter w;
    Bytes pending;
    int64_t delta = 0;  // source position minus target position of the last copy
    size_t t = 0;
    while (t < target.size()) {
        // First the alignment of the last copy (an edit in place keeps it),
        // then the indexed position.
        size_t bestLen = 0, bestPos = 0;
        const int64_t aligned = int64_t(t) + delta;
        if (aligned >= 0 && size_t(aligned) < source.size()) {
            bestLen = runLength(source, size_t(aligned), target, t);
            bestPos = size_t(aligned);
        }
        if (bestLen < kMinCopy && t + kKey <= target.size()) {
            const uint32_t s = table[keyHash(&target[t])];
            if (s != UINT32_MAX) {
                const size_t n = runLength(source, s, target, t);
                if (n > bestLen) {
                    bestLen = n;
                    bestPos = s;
                }
            }
        }
        if (bestLen >= kMinCopy) {
            if (!pending.empty()) {
                w.insert(pending);
                pending.clear();
            }
            w.copy(bestLen, bestPos);
            delta = int64_t(bestPos) - int64_t(t);
            t += bestLen;
        } else {
            pending.push_back(target[t++]);
        }
    }
    if (!pending.empty()) w.insert(pending);
    w.end();
    return w.bytes();
}

// ---------------------------------------------------------------------------
// Payloads.

void Payload::addFilePatch(const std::string& name, const Bytes& source, const Bytes& target) {
    m_files.push_back({name, diffStream(source, target), static_cast<uint32_t>(source.size()),
                       static_cast<uint32_t>(target.size()),
                       patchChecksum(source.data(), static_cast<uint32_t>(source.size()))});
}

void Payload::addArchivePatch(const std::string& name, const Bytes& source, const Bytes& target) {
    m_archive.push_back({name, diffStream(source, target), static_cast<uint32_t>(source.size()),
                         static_cast<uint32_t>(target.size()),
                         patchChecksum(source.data(), static_cast<uint32_t>(source.size()))});
}

void Payload::addRawFilePatch(const std::string& name, const Bytes& stream, uint32_t sourceSize,
                              uint32_t targetSize, uint32_t checksum) {
    m_files.push_back({name, stream, sourceSize, targetSize, checksum});
}

void Payload::addRawArchivePatch(const std::string& name, const Bytes& stream, uint32_t sourceSize,
                                 uint32_t targetSize, uint32_t checksum) {
    m_archive.push_back({name, stream, sourceSize, targetSize, checksum});
}

void Payload::addExtract(const std::string& name, const Bytes& data) {
    uint32_t length = 0;
    uint8_t* packed = lzssCompress(data.data(), static_cast<uint32_t>(data.size()), &length);
    Bytes p;
    if (packed) p.assign(packed, packed + length);
    std::free(packed);
    m_extracts.push_back({name, p, static_cast<uint32_t>(data.size())});
}

void Payload::addRawExtract(const std::string& name, const Bytes& packed, uint32_t size) {
    m_extracts.push_back({name, packed, size});
}

const PatchPayloadInf& Payload::tables() {
    std::sort(m_archive.begin(), m_archive.end(),
              [](const Record& a, const Record& b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    auto record = [](const Record& r) {
        return PatchRecordInf{r.name.c_str(), r.stream.data(), static_cast<uint32_t>(r.stream.size()),
                              r.sourceSize, r.targetSize, r.checksum};
    };
    m_fileTable.clear();
    m_archiveTable.clear();
    m_extractTable.clear();
    for (const Record& r : m_files) m_fileTable.push_back(record(r));
    for (const Record& r : m_archive) m_archiveTable.push_back(record(r));
    for (const Extract& e : m_extracts)
        m_extractTable.push_back({e.name.c_str(), e.packed.data(), e.size, static_cast<uint32_t>(e.packed.size())});
    m_tables = {{m_fileTable.data(), static_cast<int>(m_fileTable.size())},
                {m_archiveTable.data(), static_cast<int>(m_archiveTable.size())},
                {m_extractTable.data(), static_cast<int>(m_extractTable.size())}};
    return m_tables;
}

namespace {

void appendArray(std::string& out, const std::string& id, const Bytes& bytes) {
    out += "const uint8_t " + id + "[] = {";
    if (bytes.empty()) out += "0";
    char hex[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out += "\n   ";
        std::snprintf(hex, sizeof hex, " %u,", bytes[i]);
        out += hex;
    }
    out += "\n};\n";
}

// A name as a C string literal: printable ASCII as it is, the rest escaped.
std::string literal(const std::string& s) {
    std::string out = "\"";
    char esc[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

void appendRecords(std::string& out, const std::string& prefix, const std::deque<Payload::Record>& records) {
    for (size_t i = 0; i < records.size(); ++i) appendArray(out, prefix + std::to_string(i), records[i].stream);
    out += "const PatchRecordInf " + prefix + "Table[] = {\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const Payload::Record& r = records[i];
        out += "    {" + literal(r.name) + ", " + prefix + std::to_string(i) + ", " + std::to_string(r.stream.size()) +
               ", " + std::to_string(r.sourceSize) + ", " + std::to_string(r.targetSize) + ", " +
               std::to_string(r.checksum) + "},\n";
    }
    if (records.empty()) out += "    {\"\", nullptr, 0, 0, 0, 0},\n";
    out += "};\n";
}

}  // namespace

std::string payloadSource(Payload& payload) {
    payload.tables();  // sorts the archive records
    std::string out =
        "// Generated by make_patch_sample from the payload builder; do not edit.\n"
        "#include \"patch_payload.hpp\"\n\n"
        "namespace {\n\n";
    appendRecords(out, "s_file", payload.filePatches());
    appendRecords(out, "s_archive", payload.archivePatches());
    const auto& extracts = payload.extracts();
    for (size_t i = 0; i < extracts.size(); ++i) appendArray(out, "s_extract" + std::to_string(i), extracts[i].packed);
    out += "const ExtractRecordInf s_extractTable[] = {\n";
    for (size_t i = 0; i < extracts.size(); ++i)
        out += "    {" + literal(extracts[i].name) + ", s_extract" + std::to_string(i) + ", " +
               std::to_string(extracts[i].size) + ", " + std::to_string(extracts[i].packed.size()) + "},\n";
    if (extracts.empty()) out += "    {\"\", nullptr, 0, 0},\n";
    out += "};\n\n";
    out += "const PatchPayloadInf s_payload = {\n";
    out += "    {s_fileTable, " + std::to_string(payload.filePatches().size()) + "},\n";
    out += "    {s_archiveTable, " + std::to_string(payload.archivePatches().size()) + "},\n";
    out += "    {s_extractTable, " + std::to_string(extracts.size()) + "},\n";
    out += "};\n\n}  // namespace\n\n";
    out += "const PatchPayloadInf& builtInPayload() { return s_payload; }\n";
    return out;
}

// ---------------------------------------------------------------------------
// The sample.

std::vector<std::string> archivePatchNames() {
    std::vector<std::string> names = {"ascii.anm"};
    char buf[32];
    for (int i = 0; i <= 6; ++i) {
        std::snprintf(buf, sizeof buf, "e%02d.msg", i);
        names.push_back(buf);
    }
    for (const char* n : {"e07.anm", "e07.msg", "e08.anm", "e08.msg", "e09.msg", "e10.anm", "e10.msg", "e11.anm",
                          "e11.msg", "front.anm", "musiccmt.txt", "sig.anm"})
        names.push_back(n);
    for (int st = 1; st <= 7; ++st) {
        for (const char* part : {"00a", "00b", "01a", "01b", "02a", "02b"}) {
            std::snprintf(buf, sizeof buf, "st%02d_%s.msg", st, part);
            names.push_back(buf);
        }
        std::snprintf(buf, sizeof buf, "st%02dlogo.anm", st);
        names.push_back(buf);
    }
    names.push_back("staff.anm");
    for (int st = 1; st <= 7; ++st) {
        std::snprintf(buf, sizeof buf, "stage%02d.ecl", st);
        names.push_back(buf);
    }
    names.push_back("stage07boss.ecl");
    for (int st = 1; st <= 7; ++st) {
        std::snprintf(buf, sizeof buf, "stgenm%02d.anm", st);
        names.push_back(buf);
    }
    for (const char* n : {"text.anm", "title.anm", "title_v.anm"}) names.push_back(n);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a < b; });
    return names;
}

namespace {

// A small deterministic generator (xorshift), seeded from a name.
struct Rng {
    uint64_t s;
    explicit Rng(const std::string& seed) : s(0x243F6A8885A308D3ull) {
        for (unsigned char c : seed) s = (s ^ c) * 0x100000001B3ull;
        if (!s) s = 1;
    }
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Bytes that look like a data file: runs of words and numbers with some
// structure, so that they pack and diff like real files.
Bytes fakeData(const std::string& seed, size_t size) {
    static const char* const kWords[] = {"tama", "hoshi", "kaze", "sora", "yume", "hikari", "kage", "mizu",
                                         "\x82\xa0", "\x82\xa2", "\x82\xa4", "\x81\x40"};
    Rng rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const uint32_t kind = rng.below(10);
        if (kind < 6) {
            const char* w = kWords[rng.below(sizeof kWords / sizeof kWords[0])];
            out.insert(out.end(), w, w + std::strlen(w));
            out.push_back(' ');
        } else if (kind < 9) {
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(rng.next()));
        } else {
            out.push_back('\r');
            out.push_back('\n');
        }
    }
    out.resize(size);
    return out;
}

// The translated form: a few regions replaced by English text of another
// length, the rest kept.
Bytes translate(const std::string& name, const Bytes& source) {
    Rng rng("translate:" + name);
    Bytes out;
    size_t pos = 0;
    const int edits = 1 + static_cast<int>(rng.below(4));
    for (int e = 0; e < edits && pos < source.size(); ++e) {
        const size_t keep = rng.below(static_cast<uint32_t>(source.size() / edits + 1));
        const size_t end = std::min(source.size(), pos + keep);
        out.insert(out.end(), source.begin() + static_cast<long>(pos), source.begin() + static_cast<long>(end));
        pos = end;
        const size_t drop = std::min<size_t>(source.size() - pos, rng.below(40));
        pos += drop;
        char text[96];
        std::snprintf(text, sizeof text, "[English line %d of %s] ", e, name.c_str());
        out.insert(out.end(), text, text + std::strlen(text));
    }
    out.insert(out.end(), source.begin() + static_cast<long>(pos), source.end());
    return out;
}

Sample makeSample() {
    Sample s;
    // Entries the installer patches and a few it carries over as they are.
    std::vector<std::string> names = archivePatchNames();
    for (const char* other : {"kiro_0100b.ver", "bgm.fmt", "se_shot.wav", "stage01.std", "demo0.rpy"})
        names.push_back(other);
    std::sort(names.begin(), names.end());
    const std::vector<std::string> patched = archivePatchNames();
    for (const std::string& n : names) {
        const Bytes src = fakeData(n, 200 + Rng(n).below(3000));
        const bool isPatched = std::binary_search(patched.begin(), patched.end(), n);
        s.archiveSource.push_back({n, src});
        s.archiveTarget.push_back({n, isPatched ? translate(n, src) : src});
    }

    // The programs: custom.exe grows by 512 bytes, kiro.exe keeps its size.
    Bytes custom = fakeData("custom.exe", 90112);
    Bytes customNew = custom;
    const Bytes added = fakeData("custom.exe:new", 512);
    customNew.insert(customNew.begin() + 40000, added.begin(), added.end());
    for (size_t i = 1000; i < 1010; ++i) customNew[i] ^= 0x5A;
    Bytes kiro = fakeData("kiro.exe", 737280);
    Bytes kiroNew = kiro;
    Rng rng("kiro.exe:edits");
    for (int e = 0; e < 200; ++e) {
        const size_t at = rng.below(static_cast<uint32_t>(kiroNew.size() - 64));
        const char* text = "English";
        std::memcpy(&kiroNew[at], text, std::strlen(text));
    }
    s.fileSource = {{"custom.exe", custom}, {"kiro.exe", kiro}};
    s.fileTarget = {{"custom.exe", customNew}, {"kiro.exe", kiroNew}};
    s.extract = {"QVSpatial.ttf", fakeData("QVSpatial.ttf", 75020)};
    return s;
}

}  // namespace

const Sample& sample() {
    static const Sample s = makeSample();
    return s;
}

void buildSamplePayload(Payload& payload) {
    const Sample& s = sample();
    for (size_t i = 0; i < s.fileSource.size(); ++i)
        payload.addFilePatch(s.fileSource[i].name, s.fileSource[i].bytes, s.fileTarget[i].bytes);
    for (size_t i = 0; i < s.archiveSource.size(); ++i)
        if (s.archiveSource[i].bytes != s.archiveTarget[i].bytes)
            payload.addArchivePatch(s.archiveSource[i].name, s.archiveSource[i].bytes, s.archiveTarget[i].bytes);
    payload.addExtract(s.extract.name, s.extract.bytes);
}

int writeSampleInputs(const std::string& folder, std::string* error) {
    const Sample& s = sample();
    std::vector<arcwrite::Entry> entries;
    for (const NamedBytes& e : s.archiveSource) entries.push_back({e.name, e.bytes});
    if (arcwrite::writeArchive(folder + "/kiro.dat", entries, error) != 0) return -1;
    for (const NamedBytes& f : s.fileSource) {
        const std::string path = folder + "/" + f.name;
        if (toolout::writeFile(path, f.bytes, error) != 0) return -1;
    }
    return 0;
}

}  // namespace patchbuild

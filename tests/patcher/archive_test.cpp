// The installer's QVA1 archives: what it writes the game's reader reads, what
// the game's tools write it reads, and damaged files do not open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "archive/arcwriter.hpp"
#include "bitstream.hpp"
#include "datarchive.hpp"
#include "pack/Scramble.hpp"
#include "pack/_ArcMngr.hpp"
#include "patcher_test_util.hpp"
#include "support/test_support.hpp"

using namespace patchtest;
namespace fs = std::filesystem;

namespace {

// The defaulted comparison covers name and data, so comparing two vectors of these checks names,
// contents and order at once.
struct Named {
    std::string name;
    Bytes data;
    bool operator==(const Named&) const = default;
};

// Writes entries into a new archive with the installer's writer.
void installerWrite(const fs::path& path, const std::vector<Named>& entries) {
    // The file is created or emptied and opened for reading as well as writing; datOpen accepts
    // the empty file as an archive without entries. A failed ASSERT here leaves only this helper,
    // and the calling test goes on.
    StreamInf* file = streamOpenFile(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ArchiveInf* a = datOpen(file, 1);
    ASSERT_NE(a, nullptr);
    for (const Named& e : entries) {
        StreamInf* s = archiveOpenEntry(a, e.name.c_str(), 0x16);
        ASSERT_NE(s, nullptr) << e.name;
        // An empty entry gets no write at all; opening and closing it is enough to put it in the
        // directory.
        if (!e.data.empty()) {
            ASSERT_EQ(streamWrite(e.data.data(), 1, e.data.size(), s), e.data.size());
        }
        ASSERT_EQ(streamClose(s), 0);
    }
    // The archive must be closed before its file, since it still has its directory to write. It
    // does not close the file, which stays the caller's to close.
    EXPECT_EQ(archiveClose(a), 0);
    EXPECT_EQ(streamClose(file), 0);
}

// Every entry as the game's reader gives it, in directory order.
std::vector<Named> gameRead(const fs::path& path) {
    ArcMngr arc;
    std::vector<Named> out;
    EXPECT_TRUE(arc.open(path.c_str()));
    for (int i = 0; i < arc.m_count; ++i) {
        const ARCFILE_INFO* e = &arc.m_entries[i];
        // With a null second argument, readEntry returns a buffer of its own, which is freed below
        // once the bytes are copied.
        uint8_t* data = arc.readEntry(e, nullptr);
        EXPECT_NE(data, nullptr) << e->m_name;
        // A failed read is recorded as an empty entry, so the later comparison shows which name
        // went wrong instead of crashing here.
        out.push_back({e->m_name, data ? Bytes(data, data + e->m_size) : Bytes()});
        std::free(data);
    }
    return out;
}

// Every entry as the installer's reader gives it.
std::vector<Named> installerRead(StreamInf* file) {
    // The stream stays open on return, since the caller opened it. Entries are opened in the
    // middle of the walk, so the loop relies on archiveOpenEntry leaving the name cursor where it
    // is.
    std::vector<Named> out;
    ArchiveInf* a = datOpen(file, 1);
    EXPECT_NE(a, nullptr);
    if (!a) return out;
    while (const char* name = archiveNextName(a)) {
        StreamInf* s = archiveOpenEntry(a, name, ARCENTRY_READ);
        EXPECT_NE(s, nullptr) << name;
        Bytes data;
        // An int, so that a data byte 0xFF (255) stays distinct from the negative value that ends
        // the entry.
        int c;
        while (s && (c = streamGetc(s)) >= 0) data.push_back(static_cast<uint8_t>(c));
        streamClose(s);
        out.push_back({name, data});
    }
    archiveClose(a);
    return out;
}

std::vector<Named> installerRead(const fs::path& path) {
    StreamInf* file = streamOpenFile(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    std::vector<Named> out = installerRead(file);
    streamClose(file);
    return out;
}

// The last word is cut to give exactly n bytes. The same size and seed give the same bytes again,
// which lets a test rebuild its expected data instead of keeping it.
Bytes textOf(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    const char* words[] = {"enemy ", "bullet ", "laser ", "item ", "\r\n"};
    while (b.size() < n) {
        const char* w = words[rng() % 5];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

struct Header {
    uint32_t unpacked, packed, count;
};

// Unscrambles the 16 header bytes and reads three little-endian numbers at offsets 4, 8 and 12.
// Each is stored with a constant added, which is subtracted here in unsigned arithmetic, so a sum
// that wrapped when written comes back right.
Header headerOf(const fs::path& path) {
    Bytes b = testsupport::readBytes(path);
    b.resize(16);
    unscrambleData(ARC_HEADER_PARAM, b.data(), 16);
    // Each byte is widened to uint32_t before the shift; as a plain int, a high byte of 0x80 or
    // more would be shifted into the sign bit.
    auto le = [&](int o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
    return {le(4) - ARC_ADDEND_UNPACKED, le(8) - ARC_ADDEND_PACKED, le(12) - ARC_ADDEND_COUNT};
}

// The installer's packed length of data.
size_t packedLength(const Bytes& data) {
    StreamInf* in = memWith(data);
    StreamInf* out = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    lzssPackStream(in, out);
    // The length is taken before the streams are closed, while the output still exists.
    const size_t n = contentOf(out).size();
    streamClose(in);
    streamClose(out);
    return n;
}

}  // namespace

TEST(PatcherArchive, WhatTheInstallerWritesTheGameReads) {
    testsupport::TempDir dir;
    const fs::path path = dir / "kiroe.dat";
    std::vector<Named> entries = {
        {"front.anm", textOf(5000, 1)},       // packs
        {"ab", bytesOf("xy")},                // stored as it is
        {"empty.txt", {}},                    // zero length: stored unpacked
        {"Stage01.ecl", textOf(20000, 2)},
    };
    installerWrite(path, entries);
    EXPECT_EQ(gameRead(path), entries);
    EXPECT_EQ(installerRead(path), entries);

    // Two entries one after the other: the second's data right after the
    // first's, the first at 16.
    ArcMngr arc;
    ASSERT_TRUE(arc.open(path.c_str()));
    EXPECT_EQ(arc.m_entries[0].m_offset, 16u);
    // For example, the second entry must start at 16 plus the stored size of the first, which is
    // its packed size and not its 5000 bytes.
    for (int i = 1; i < arc.m_count; ++i)
        EXPECT_EQ(arc.m_entries[i].m_offset, arc.m_entries[i - 1].m_offset + ArcMngr::storedSize(&arc.m_entries[i - 1]));
    EXPECT_EQ(ArcMngr::storedSize(&arc.m_entries[2]), 0u);
    EXPECT_EQ(ArcMngr::storedSize(&arc.m_entries[1]), 2u);
    EXPECT_LT(ArcMngr::storedSize(&arc.m_entries[0]), 5000u);
}

TEST(PatcherArchive, AnEntryWhosePackedFormIsAsLongIsStoredUnpacked) {
    // A run (which packs well) followed by noise (which grows) of lengths
    // that pack to exactly their own length.
    std::mt19937 rng(3);
    Bytes found;
    // Searches run lengths from 4 to 79 with up to 299 noise bytes each and stops at the first
    // tie. The noise is seeded with its own length, so the search finds the same data each time.
    for (size_t run = 4; run < 80 && found.empty(); ++run) {
        for (size_t noise = 0; noise < 300 && found.empty(); ++noise) {
            Bytes data(run, 'a');
            std::mt19937 r(static_cast<unsigned>(noise));
            for (size_t i = 0; i < noise; ++i) data.push_back(static_cast<uint8_t>(r()));
            if (packedLength(data) == data.size()) found = data;
        }
    }
    // Without a tie there is nothing to test, so an empty result must fail here and not pass
    // quietly.
    ASSERT_FALSE(found.empty());
    testsupport::TempDir dir;
    installerWrite(dir / "a.dat", {{"same.bin", found}});
    ArcMngr arc;
    ASSERT_TRUE(arc.open((dir / "a.dat").c_str()));
    // At a tie the size cannot tell a packed entry from an unpacked one. Reading the entry back
    // below is what shows that the writer stored it in the form the game's reader expects.
    EXPECT_EQ(ArcMngr::storedSize(&arc.m_entries[0]), found.size());
    uint8_t* data = arc.readEntry("same.bin", nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + found.size()), found);
    std::free(data);
}

TEST(PatcherArchive, ADirectoryThatPacksLongerIsScrambledWhole) {
    // Long names of random bytes do not pack: the packed directory is longer
    // than the unpacked one and reaches into a block that starts past the
    // unpacked size. The game unscrambles every block of it.
    std::mt19937 rng(11);
    std::vector<Named> entries;
    for (int i = 0; i < 20; ++i) {
        // Characters run from 1 to 255. A zero would end the name early, since names are handed
        // over as C strings.
        std::string name;
        while (name.size() < 251) name += static_cast<char>(1 + rng() % 255);
        entries.push_back({name, bytesOf("entry " + std::to_string(i))});
    }
    testsupport::TempDir dir;
    const fs::path path = dir / "names.dat";
    installerWrite(path, entries);
    const Header h = headerOf(path);
    const uint32_t block = static_cast<uint32_t>(ARC_DIR_PARAM.m_blockSize);
    // Rounds the unpacked size up to the next block boundary: with a block of 128, a size of 5000
    // would give 5120.
    const uint32_t firstBlockPast = (h.unpacked + block - 1) / block * block;
    // A last piece shorter than a quarter block is left unscrambled, so the packed size must pass
    // the boundary by more than that. Otherwise a writer that stopped at the unpacked size would
    // give the same bytes and the test would prove nothing.
    ASSERT_GT(h.packed, firstBlockPast + block / 4) << "a block starts past the unpacked size";
    EXPECT_EQ(gameRead(path), entries);
    EXPECT_EQ(installerRead(path), entries);
}

TEST(PatcherArchive, ReadsWhatTheGameToolsWrite) {
    testsupport::TempDir dir;
    const std::vector<arcwrite::Entry> entries = {
        {"a", bytesOf("q")}, {"title.anm", textOf(3000, 4)}, {"musiccmt.txt", textOf(100, 5)}};
    ASSERT_EQ(arcwrite::writeArchive((dir / "kiro.dat").string(), entries), 0);
    const std::vector<Named> got = installerRead(dir / "kiro.dat");
    // An ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(got.size(), entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, entries[i].name);
        EXPECT_EQ(got[i].data, entries[i].data);
    }
    // A single short-named entry: the directory packs longer than it is.
    ASSERT_EQ(arcwrite::writeArchive((dir / "one.dat").string(), {{"a", bytesOf("z")}}), 0);
    EXPECT_EQ(installerRead(dir / "one.dat"), (std::vector<Named>{{"a", bytesOf("z")}}));
    // No records at all.
    ASSERT_EQ(arcwrite::writeArchive((dir / "none.dat").string(), {}), 0);
    // An archive without records still opens, as installerRead checks, and its first request for a
    // name returns null.
    EXPECT_TRUE(installerRead(dir / "none.dat").empty());
}

TEST(PatcherArchive, EntryNamesCompareExactlyAndExistingEntriesOnlyRead) {
    testsupport::TempDir dir;
    ASSERT_EQ(arcwrite::writeArchive((dir / "kiro.dat").string(), {{"front.anm", bytesOf("F")}, {"b", bytesOf("B")}}), 0);
    StreamInf* file = streamOpenFile((dir / "kiro.dat").c_str(), "rb");
    ArchiveInf* a = datOpen(file, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(archiveOpenEntry(a, "FRONT.ANM", ARCENTRY_READ), nullptr);  // the game would find it
    // The name exists, so each of these modes is refused, 0x16 among them, which the other tests
    // use to add new entries.
    for (uint32_t mode : {0x2u, 0x3u, 0x9u, 0x11u, 0x16u}) EXPECT_EQ(archiveOpenEntry(a, "front.anm", mode), nullptr) << mode;
    StreamInf* s = archiveOpenEntry(a, "front.anm", ARCENTRY_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(streamPutc('x', s), -1) << "opened for reading only";
    // The refused write did not move the read position, so the first byte is still there to read.
    EXPECT_EQ(streamGetc(s), 'F');
    EXPECT_EQ(streamClose(s), 0);
    EXPECT_EQ(archiveOpenEntry(a, "missing", ARCENTRY_READ), nullptr);

    // The cursor walks the directory.
    EXPECT_EQ(archiveGetCursor(a), 0);
    EXPECT_STREQ(archiveNextName(a), "front.anm");
    EXPECT_STREQ(archiveNextName(a), "b");
    EXPECT_EQ(archiveNextName(a), nullptr);
    // With two entries, index 2 is already past the last one. A successful call returns the new
    // index.
    EXPECT_EQ(archiveSetCursor(a, 2), -1);
    EXPECT_EQ(archiveSetCursor(a, 1), 1);
    EXPECT_STREQ(archiveNextName(a), "b");
    EXPECT_EQ(archiveClose(a), 0);
    streamClose(file);
    // The stream is assigned inside the call so that it can be closed on the next line: when
    // datOpen fails, the stream stays with the caller.
    EXPECT_EQ(datOpen(file = streamOpenFile((dir / "kiro.dat").c_str(), "rb"), 2), nullptr) << "no set 2";
    streamClose(file);
}

TEST(PatcherArchive, CopiesEntriesRawAndScramblesAnewForAnotherName) {
    testsupport::TempDir dir;
    const Bytes big = textOf(4000, 8);
    ASSERT_EQ(arcwrite::writeArchive((dir / "kiro.dat").string(), {{"e01.msg", big}, {"x", bytesOf("xx")}}), 0);
    StreamInf* srcFile = streamOpenFile((dir / "kiro.dat").c_str(), "rb");
    StreamInf* dstFile = streamOpenFile((dir / "out.dat").c_str(), "w+b");
    ArchiveInf* src = datOpen(srcFile, 1);
    ArchiveInf* dst = datOpen(dstFile, 1);
    ASSERT_TRUE(src && dst);
    EXPECT_EQ(archiveCopyEntry(src, dst, "e01.msg", "e01.msg"), 0);
    EXPECT_EQ(archiveCopyEntry(src, dst, "e01.msg", "e01.msg"), -1) << "the destination has it";
    EXPECT_EQ(archiveCopyEntry(src, dst, "nothing", "nothing"), -1);
    // "renamed" takes another per-entry record than "e01.msg".
    ASSERT_NE(&arcEntryParam("renamed"), &arcEntryParam("e01.msg"));
    // A reader picks the scramble record by entry name, so bytes copied unchanged under the new
    // name would be unscrambled with the wrong record.
    EXPECT_EQ(archiveCopyEntry(src, dst, "e01.msg", "renamed"), 0);
    EXPECT_EQ(archiveCopyEntry(src, dst, "x", "x"), 0);
    EXPECT_EQ(archiveClose(dst), 0);
    EXPECT_EQ(streamClose(dstFile), 0);
    archiveClose(src);
    streamClose(srcFile);
    // The exact list also shows that the two refused copies added no entry.
    EXPECT_EQ(gameRead(dir / "out.dat"), (std::vector<Named>{{"e01.msg", big}, {"renamed", big}, {"x", bytesOf("xx")}}));
}

namespace {

// A memory stream whose writes can be made to fail half-way, as a full disk
// does.
bool g_failWrites = false;

// While the flag is set, a write of more than one byte stores its first half and reports zero
// items: of 6000 bytes, 3000 land and 0 are reported. Single-byte writes still succeed. The flag
// is a global because the state pointer must remain the memory stream's own.
size_t flakyWrite(const void* buffer, size_t itemSize, size_t count, void* state) {
    if (g_failWrites && count * itemSize > 1) {
        const size_t half = count * itemSize / 2;
        g_memStreamOps.m_write(buffer, 1, half, state);
        return 0;
    }
    return g_memStreamOps.m_write(buffer, itemSize, count, state);
}

// Only the write is replaced. The other operations come straight from the memory stream's table,
// so the state must be a real MemStreamInf.
const StreamOpsInf kFlakyOps = {g_memStreamOps.m_read, flakyWrite, g_memStreamOps.m_seek, g_memStreamOps.m_tell,
                                g_memStreamOps.m_close};

}  // namespace

TEST(PatcherArchive, AFailedWriteLeavesNoGapBeforeTheDirectory) {
    // A failed entry write leaves bytes past where the next entry goes: the
    // file ends up longer than its entries and directory need.
    auto* state = static_cast<MemStreamInf*>(std::calloc(1, sizeof(MemStreamInf)));
    state->m_flags = MEMSTREAM_READ | MEMSTREAM_WRITE;
    StreamInf* file = streamNew(&kFlakyOps, state);
    ArchiveInf* a = datOpen(file, 1);
    ASSERT_NE(a, nullptr);
    // The flag is raised only around streamClose, so the failure strikes when the finished entry
    // goes out to the archive's file, not while the test hands over its data. It is lowered again
    // at once, so that the next entry and the directory can be written.
    auto add = [&](const char* name, const Bytes& data, bool fail) {
        StreamInf* s = archiveOpenEntry(a, name, 0x16);
        EXPECT_NE(s, nullptr);
        streamWrite(data.data(), 1, data.size(), s);
        g_failWrites = fail;
        const int r = streamClose(s);
        g_failWrites = false;
        return r;
    };
    EXPECT_EQ(add("first", textOf(300, 1), false), 0);
    std::mt19937 rng(5);
    // Random bytes do not pack, so even half of this entry leaves far more behind than the short
    // entry and the directory after it can cover.
    Bytes noise(6000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(add("lost", noise, true), -1);
    EXPECT_EQ(add("last", bytesOf("hello"), false), 0);
    ASSERT_EQ(archiveClose(a), 0);

    testsupport::TempDir dir;
    // The bytes are copied while the stream is still open, because its buffer is not to be used
    // after the close.
    const Bytes image(state->m_data, state->m_data + state->m_size);
    streamClose(file);
    testsupport::writeBytes(dir / "a.dat", image);
    const std::vector<Named> expected = {{"first", textOf(300, 1)}, {"last", bytesOf("hello")}};
    EXPECT_EQ(gameRead(dir / "a.dat"), expected);
    ArcMngr arc;
    ASSERT_TRUE(arc.open((dir / "a.dat").c_str()));
    ASSERT_EQ(arc.m_count, 2);
    EXPECT_EQ(ArcMngr::storedSize(&arc.m_entries[1]), 5u) << "the gap belongs to no entry";
    // A directory of two short names needs nowhere near 1000 bytes. The packed size is this large
    // because it counts everything from the directory's start to the end of the file, leftover
    // bytes included.
    EXPECT_GT(headerOf(dir / "a.dat").packed, 1000u) << "the directory reaches the file's end";
    EXPECT_EQ(installerRead(dir / "a.dat"), expected);
}

TEST(PatcherArchive, DamagedFilesDoNotOpen) {
    auto record = [](Bytes& dir, const std::string& name, uint32_t offset, uint32_t size) {
        arcwrite::appendDirRecord(dir, name, offset, size);
    };
    // Ten bytes, at file offsets 16 to 25, so the directory starts at 26 in each of these files.
    const Bytes body = bytesOf("0123456789");
    struct Case {
        const char* what;
        Bytes file;
        bool opens;
    };
    std::vector<Case> cases;
    {
        Bytes dir;
        record(dir, "a", 16, 5);
        record(dir, "b", 21, 5);
        cases.push_back({"a sound directory", arcwrite::assemble(body, dir, 2), true});
        // The directory is sound and holds two records; only the count of 3 is wrong.
        cases.push_back({"more records than the directory holds", arcwrite::assemble(body, dir, 3), false});
        Bytes bad = arcwrite::assemble(body, dir, 2);
        bad[0] ^= 0xFF;
        cases.push_back({"a wrong magic", bad, false});
        Bytes cut = arcwrite::assemble(body, dir, 2);
        // Twelve bytes are fewer than the 16 the header takes.
        cut.resize(12);
        cases.push_back({"a short header", cut, false});
    }
    {
        Bytes dir;
        record(dir, "a", 21, 5);
        record(dir, "b", 16, 5);
        cases.push_back({"offsets going down", arcwrite::assemble(body, dir, 2), false});
    }
    {
        Bytes dir;
        record(dir, "a", 16, 5);
        // The directory starts at 26, so an entry at 27 would begin inside it.
        record(dir, "b", 27, 5);
        cases.push_back({"the last entry beyond the directory", arcwrite::assemble(body, dir, 2), false});
    }
    {
        // These 16 bytes hold no terminating zero and nothing after the name, so a reader must
        // stop at the directory's end and not run on in search of them.
        Bytes dir = bytesOf("name-without-end");
        cases.push_back({"a name without room for its record", arcwrite::assemble(body, dir, 1), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream takes a pointer to writable bytes while the case is const, so it gets a copy,
        // which must outlive the stream.
        Bytes copy = c.file;
        StreamInf* s = memStreamOpen(copy.data(), copy.size(), MEMSTREAM_READ);
        ArchiveInf* a = datOpen(s, 1);
        EXPECT_EQ(a != nullptr, c.opens);
        if (a) {
            StreamInf* e = archiveOpenEntry(a, "b", ARCENTRY_READ);
            ASSERT_NE(e, nullptr);
            // Eight bytes are asked for and five arrive, as the read stops at the entry's end. The
            // zeros left in the buffer end the string for the comparison. Offset 21 is index 5 of
            // the body, hence "56789".
            char buf[8] = {};
            EXPECT_EQ(streamRead(buf, 1, sizeof buf, e), 5u);
            EXPECT_STREQ(buf, "56789");
            streamClose(e);
            archiveClose(a);
        }
        streamClose(s);
    }
}

TEST(PatcherArchive, PairWithLimitOfAllOnesCoversTheWholeBuffer) {
    Bytes plain = textOf(1000, 9);
    Bytes a(plain.size()), b(plain.size()), back(plain.size());
    // As a signed number this limit is -1, below the start of every block. It must still count as
    // no limit, not as one already reached.
    const ScrambleParamInf unlimited = {0x11, 0x22, 0x40, static_cast<int32_t>(0xFFFFFFFFu)};
    const ScrambleParamInf whole = {0x11, 0x22, 0x40, SCRAMBLE_WHOLE_BUFFER};
    // Unlike scrambleData, this pair writes to a second buffer and leaves its source as it was, so
    // plain can be used again. With blocks of 64, the 1000 bytes make 15 full blocks and a
    // remainder of 40, which is over a quarter block and so is scrambled too.
    datScramble(plain.data(), a.data(), 1000, unlimited);
    datScramble(plain.data(), b.data(), 1000, whole);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, plain);
    datUnscramble(a.data(), back.data(), 1000, unlimited);
    // This check carries the weight: had nothing been written, a and b would both still be zeros
    // and pass the two comparisons above.
    EXPECT_EQ(back, plain);
}

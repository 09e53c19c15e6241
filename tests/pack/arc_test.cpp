/*
 * Builds small archives with arcwrite, opens them through ArcMngr and checks that entries come
 * back byte for byte, or that damaged input is refused. Data passes from byte vectors through the
 * writer to a temporary file, which the Archive fixture opens with its one shared ArcMngr. One
 * test takes the archive from a built-in resource table instead. The later tests bend a valid
 * archive by hand, in its header, directory or entry bytes, to see whether the fault is caught at
 * open or only at read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/arcwriter.hpp"
#include "pack/LzssUtil.hpp"
#include "pack/ResFile.hpp"
#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"
#include "pack/_ArcMngr.hpp"
#include "pack_test_util.hpp"
#include "support/test_support.hpp"

namespace {

using packtest::Block;
using packtest::mixedBytes;
using packtest::randomBytes;
using packtest::toVector;
using testsupport::TempDir;
using testsupport::writeBytes;

// Takes the size first because readEntry returns only a pointer; with a null destination it hands
// back a block of its own, which Block then holds. A failed read gives the two marker bytes rather
// than an empty vector, so it cannot pass for a successful read of an empty entry.
std::vector<uint8_t> readAll(ArcMngr& arc, const char* name) {
    const uint32_t size = arc.getEntrySize(name);
    Block b(arc.readEntry(name, nullptr));
    return b ? toVector(b.get(), size) : std::vector<uint8_t>{0xDE, 0xAD};
}

// The top byte is widened to uint32_t before the shift, since a byte of 0x80 or more promoted to
// int would be shifted into the sign bit. Bytes 10 01 00 00 read as 0x110.
uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32_t(v[at + 3]) << 24);
}

// Declaration order matters: path is initialised from dir, so dir must come first. Destruction
// runs the other way, so arc goes before the directory that holds its file.
class Archive : public ::testing::Test {
protected:
    // Writes the bytes as an archive file and opens it (by absolute path).
    bool openBytes(const std::vector<uint8_t>& bytes) {
        // Each call overwrites the same path, so a test that opens several archives keeps only the
        // latest on disk.
        writeBytes(path, bytes);
        return arc.open(path.c_str());
    }
    bool openEntries(const std::vector<arcwrite::Entry>& entries) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(arcwrite::build(entries, bytes));
        return openBytes(bytes);
    }

    TempDir dir;
    std::string path = (dir / "test.dat").string();
    ArcMngr arc;
};

TEST_F(Archive, ReadsBackEveryEntry) {
    std::vector<arcwrite::Entry> entries;
    for (int i = 0; i < 40; ++i) {
        // Sizes run from 0 for entry 0 through 37 and 148 up to 56277 for entry 39. Every third
        // entry is random noise and the others are mixed bytes, so both unpacked and packed
        // storage are covered.
        const size_t n = static_cast<size_t>(i * i * 37);
        entries.push_back({"entry" + std::to_string(i) + ".bin",
                           i % 3 == 0 ? randomBytes(n, i) : mixedBytes(n, static_cast<uint32_t>(i))});
    }
    ASSERT_TRUE(openEntries(entries));
    ASSERT_EQ(arc.m_count, 40);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(arc.getEntrySize(e.name.c_str()), e.data.size());
        EXPECT_EQ(readAll(arc, e.name.c_str()), e.data);
        // Into the caller's block as well.
        std::vector<uint8_t> out(e.data.size() + 1, 0xEE);
        // The extra byte keeps out.data() non-null even for entry 0, which has no bytes; a null
        // destination would ask readEntry to provide the block itself.
        EXPECT_EQ(arc.readEntry(e.name.c_str(), out.data()), out.data());
        out.pop_back();
        EXPECT_EQ(out, e.data);
    }
    // Offsets run from 16 and the last entry's stored bytes reach the
    // directory's start.
    EXPECT_EQ(arc.m_entries[0].m_offset, 16u);
    const ARCFILE_INFO& last = arc.m_entries[arc.m_count - 1];
    // The table holds one element past m_count as an end mark: its offset is the directory's start
    // and its name is null. It bounds the last entry just as the next entry's offset bounds the
    // others.
    EXPECT_EQ(last.m_offset + ArcMngr::storedSize(&last), arc.m_entries[arc.m_count].m_offset);
    EXPECT_EQ(arc.m_entries[arc.m_count].m_name, nullptr);
}

TEST_F(Archive, LookupIgnoresCaseAndFindsTheFirstOfEqualNames) {
    // Each spelling of the name carries a different byte, so the data read shows which entry was
    // chosen.
    ASSERT_TRUE(openEntries({{"Front.ANM", {1}}, {"zeta", {9}}, {"front.anm", {2}}, {"FRONT.anm", {3}}}));
    for (const char* asked : {"front.anm", "FRONT.ANM", "Front.ANM", "fRoNt.AnM"}) {
        SCOPED_TRACE(asked);
        const ARCFILE_INFO* e = arc.findEntry(asked);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e, &arc.m_entries[0]) << "the first in directory order";
        EXPECT_EQ(readAll(arc, asked), (std::vector<uint8_t>{1}));
    }
    EXPECT_EQ(arc.findEntry("front"), nullptr);
    EXPECT_EQ(arc.findEntry("front.anm "), nullptr);
    EXPECT_EQ(arc.findEntry(""), nullptr);
    // Size 0 is also what an empty entry reports; only the null from readEntry tells a missing
    // name apart.
    EXPECT_EQ(arc.getEntrySize("missing"), 0u);
    EXPECT_EQ(arc.readEntry("missing", nullptr), nullptr);
}

TEST_F(Archive, EntriesAreScrambledWithTheRecordOfTheirDirectoryName) {
    // "ab": bytes 0x61 + 0x62 = 195, record 3. The stored bytes in the file
    // are the entry scrambled with that record; the lookup's spelling does
    // not matter.
    const std::vector<uint8_t> data = randomBytes(3000, 5);  // does not pack: stored as it is
    ASSERT_TRUE(openEntries({{"ab", data}}));
    // Compares addresses, so it proves which record was picked and not merely one with equal
    // values. 195 leaves 3 when divided by 8.
    ASSERT_EQ(&arcEntryParam("ab"), &ARC_ENTRY_PARAM[3]);
    std::vector<uint8_t> expected = data;
    scrambleData(ARC_ENTRY_PARAM[3], expected.data(), static_cast<uint32_t>(expected.size()));
    const std::vector<uint8_t> file = testsupport::readBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.begin() + 16 + 3000), expected);
    EXPECT_EQ(readAll(arc, "AB"), data);

    // Every record is in use: names whose sums hit each residue read back.
    std::vector<arcwrite::Entry> entries;
    // The names "xa" to "xh" sum to 217 up to 224, which leave 1 to 7 and then 0 when divided by
    // 8.
    for (char c = 'a'; c < 'a' + 8; ++c) entries.push_back({std::string("x") + c, mixedBytes(20000, c)});
    ASSERT_TRUE(openEntries(entries));
    for (const auto& e : entries) EXPECT_EQ(readAll(arc, e.name.c_str()), e.data) << e.name;
}

TEST_F(Archive, StoresAnEntryUnpackedWhenPackingWouldNotShrinkIt) {
    const std::vector<uint8_t> noise = randomBytes(777, 1), text = mixedBytes(5000, 2), tiny = {'q'};
    ASSERT_TRUE(openEntries({{"noise", noise}, {"text", text}, {"tiny", tiny}, {"empty", {}}}));
    // The name goes straight from findEntry to storedSize, so ask only for names that are in the
    // archive.
    auto stored = [&](const char* n) { return ArcMngr::storedSize(arc.findEntry(n)); };
    EXPECT_EQ(stored("noise"), noise.size());
    EXPECT_LT(stored("text"), text.size());
    EXPECT_EQ(stored("tiny"), 1u) << "a 1-byte entry packs to 2 bytes";
    EXPECT_EQ(stored("empty"), 0u) << "an empty entry packs to 1 byte";
    EXPECT_EQ(readAll(arc, "noise"), noise);
    EXPECT_EQ(readAll(arc, "text"), text);
    EXPECT_EQ(readAll(arc, "tiny"), tiny);
    // Null is the failure result, so a read of zero bytes still has to return a block.
    Block empty(arc.readEntry("empty", nullptr));
    EXPECT_TRUE(empty) << "an empty entry reads as an empty block";
}

TEST_F(Archive, AnEmptyArchiveOpensAndFindsNothing) {
    ASSERT_TRUE(openEntries({}));
    EXPECT_EQ(arc.m_count, 0);
    EXPECT_EQ(arc.findEntry("anything"), nullptr);
    EXPECT_EQ(arc.readEntry("anything", nullptr), nullptr);
}

TEST_F(Archive, OpenAndCloseFollowTheirLifecycle) {
    ASSERT_TRUE(openEntries({{"one", {1}}}));
    EXPECT_STREQ(arc.m_fileName, path.c_str());
    const std::string second = (dir / "second.dat").string();
    // writeArchive reports success as 0, unlike build, which returns true.
    ASSERT_EQ(arcwrite::writeArchive(second, {{"two", {2}}}), 0);
    ASSERT_TRUE(arc.open(second.c_str())) << "a second open replaces the first";
    EXPECT_EQ(arc.findEntry("one"), nullptr);
    EXPECT_EQ(readAll(arc, "two"), (std::vector<uint8_t>{2}));
    arc.close();
    EXPECT_EQ(arc.m_count, 0);
    EXPECT_EQ(arc.m_file, nullptr);
    // The name was readable just before close, so this shows that a closed archive answers lookups
    // with null.
    EXPECT_EQ(arc.readEntry("two", nullptr), nullptr);
    arc.close();  // closing a closed archive does nothing
    EXPECT_FALSE(arc.open((dir / "absent.dat").c_str()));
    EXPECT_FALSE(arc.open(nullptr));
}

TEST_F(Archive, OpensFromAResourceBuiltIntoTheProgram) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(arcwrite::build({{"inside.txt", {'o', 'k'}}}, bytes));
    const Vrel::ResourceInf table[] = {{"DATA", bytes.data(), static_cast<uint32_t>(bytes.size())}};
    // The table's entry points into bytes, a local vector, which therefore has to stay alive and
    // unchanged while the resource is in use.
    Vrel::setResourceTable(table, 1);
    ASSERT_TRUE(arc.openResource("DATA"));
    EXPECT_EQ(readAll(arc, "inside.txt"), (std::vector<uint8_t>{'o', 'k'}));
    arc.close();
    EXPECT_FALSE(arc.openResource("OTHER"));
    // Clears the table before bytes and table go out of scope, so no later test in the process can
    // reach them through it.
    Vrel::setResourceTable(nullptr, 0);
}

// Archives that lie about themselves. Each must be refused by open (or,
// for damage inside an entry, by the read), and leave the archive closed.
TEST_F(Archive, RefusesCorruptDirectories) {
    using arcwrite::appendDirRecord;
    // Records are written in the order given, named e0, e1 and so on, with no sorting or checking,
    // which is what lets the cases below describe impossible layouts.
    auto dirOf = [](std::initializer_list<std::pair<uint32_t, uint32_t>> records) {
        std::vector<uint8_t> d;
        int i = 0;
        for (auto [off, size] : records) appendDirRecord(d, "e" + std::to_string(i++), off, size);
        return d;
    };
    const std::vector<uint8_t> body(10, 0);  // entries' bytes: offsets 16..26, directory from 26
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    // The record count is passed apart from the directory, so later cases can claim a number that
    // the bytes do not match. Here offsets 16 and 21 with five bytes each fill the body exactly up
    // to 26.
    const std::vector<uint8_t> good = arcwrite::assemble(body, dirOf({{16, 5}, {21, 5}}), 2);
    ASSERT_TRUE(openBytes(good)) << "the unchanged archive opens";
    arc.close();

    cases.push_back({"empty file", {}});
    cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15)});
    {
        std::vector<uint8_t> f = good;
        f[0] ^= 1;
        cases.push_back({"wrong magic", f});
    }
    // The directory lies at the end of the file, so dropping the last byte cuts into it.
    cases.push_back({"truncated directory", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"more records than the directory holds", arcwrite::assemble(body, dirOf({{16, 5}}), 2)});
    cases.push_back({"a huge record count", arcwrite::assemble(body, dirOf({{16, 5}}), 0x10000000)});
    // An entry's stored bytes run up to the next offset, so 21 followed by 16 would give a
    // negative length.
    cases.push_back({"offsets going down", arcwrite::assemble(body, dirOf({{21, 5}, {16, 5}}), 2)});
    cases.push_back({"an offset inside the header", arcwrite::assemble(body, dirOf({{8, 5}, {21, 5}}), 2)});
    cases.push_back({"an offset past the directory's start", arcwrite::assemble(body, dirOf({{16, 5}, {27, 5}}), 2)});
    {
        // Two records claimed; after the first only 4 zero bytes remain.
        std::vector<uint8_t> d;
        appendDirRecord(d, "twelve_chars", 16, 5);
        // The four zeros could pass for an empty name but leave no room for an offset and a size.
        d.insert(d.end(), 4, 0);
        cases.push_back({"a record reaching past the directory", arcwrite::assemble(body, d, 2)});
    }
    {
        std::vector<uint8_t> d(20, 'n');  // a name without its NUL
        cases.push_back({"a name without its NUL", arcwrite::assemble(body, d, 1)});
    }
    {
        // The header claims more unpacked directory bytes than the stream
        // gives.
        std::vector<uint8_t> f = good;
        // The header is stored scrambled, so a field can be changed meaningfully only by
        // unscrambling all 16 bytes, editing, and scrambling them again.
        unscrambleData(ARC_HEADER_PARAM, f.data(), 16);
        // Adding to the field as it is stored raises the claimed size by four, whatever addend it
        // carries.
        const uint32_t u = le32(f, 4) + 4;
        for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(u >> (8 * i));
        scrambleData(ARC_HEADER_PARAM, f.data(), 16);
        cases.push_back({"a directory that unpacks short", f});
    }
    {
        // A packed directory size larger than the file.
        std::vector<uint8_t> f = good;
        unscrambleData(ARC_HEADER_PARAM, f.data(), 16);
        // The addend is included so that the field decodes to the file's full length. With 16 of
        // those bytes taken by the header, such a directory cannot fit.
        const uint32_t p = static_cast<uint32_t>(f.size()) + ARC_ADDEND_PACKED;
        for (int i = 0; i < 4; ++i) f[8 + i] = static_cast<uint8_t>(p >> (8 * i));
        scrambleData(ARC_HEADER_PARAM, f.data(), 16);
        cases.push_back({"a directory larger than the file", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(openBytes(c.file));
        EXPECT_EQ(arc.m_count, 0);
        EXPECT_EQ(arc.m_file, nullptr);
    }
}

TEST_F(Archive, RefusesDamagedEntriesOnRead) {
    const std::vector<uint8_t> text = mixedBytes(4000, 3);
    std::vector<uint8_t> stored = arcwrite::storeEntry("t", text);
    // The entry must really be packed, or cutting it would not leave a stream that ends early.
    ASSERT_LT(stored.size(), text.size());
    std::vector<uint8_t> dir;
    // A packed entry cut short: its stream ends before the unpacked size.
    std::vector<uint8_t> cut(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2));
    // The size is that of the whole text, while the next record's offset leaves only the cut half
    // as stored bytes.
    arcwrite::appendDirRecord(dir, "t", 16, static_cast<uint32_t>(text.size()));
    // An unpacked size no stream of that length can give.
    arcwrite::appendDirRecord(dir, "u", 16 + static_cast<uint32_t>(cut.size()), 0x7FFFFFFF);
    std::vector<uint8_t> body = cut;
    body.insert(body.end(), {1, 2, 3});
    // The directory itself is consistent, so open succeeds and the damage shows only when an entry
    // is read.
    ASSERT_TRUE(openBytes(arcwrite::assemble(body, dir, 2)));
    EXPECT_EQ(arc.readEntry("t", nullptr), nullptr);
    std::vector<uint8_t> out(text.size());
    EXPECT_EQ(arc.readEntry("t", out.data()), nullptr);
    EXPECT_EQ(arc.readEntry("u", nullptr), nullptr);
}

TEST_F(Archive, RandomDamageIsRefusedOrReadSafely) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(arcwrite::build({{"a.txt", mixedBytes(3000, 1)}, {"b.bin", randomBytes(500, 2)},
                                 {"c.txt", mixedBytes(100, 3)}},
                                good));
    // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> f = good;
        // One to four hits per round. The XOR value lies between 1 and 255, never 0, so each hit
        // changes the byte it lands on.
        for (int k = 0; k < 1 + round % 4; ++k) f[rng() % f.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (!openBytes(f)) continue;
        for (int i = 0; i < arc.m_count; ++i) {
            // Reads by entry pointer, so entries with damaged or equal names are reached too. Any
            // result is accepted, null included; the round checks only that reading completes, and
            // Block takes whatever was returned.
            Block b(arc.readEntry(&arc.m_entries[i], nullptr));
        }
    }
}

}  // namespace

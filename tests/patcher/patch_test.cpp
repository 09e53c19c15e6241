// The patch engine: patch records applied to streams, output names, and the
// whole job over a folder (programs, archive, extraction, summary).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "archive/arcwriter.hpp"
#include "bitstream.hpp"
#include "pack/_ArcMngr.hpp"
#include "patch_payload.hpp"
#include "patchbuilder.hpp"
#include "patcher_test_util.hpp"
#include "support/test_support.hpp"

using namespace patchtest;
namespace fs = std::filesystem;

namespace {

// The record holds a bare pointer into stream, so the vector passed here must outlive every use of
// the record; callers keep it in a named local. The length and checksum come from source, the file
// the patch expects, while target is the length of the result.
PatchRecordInf recordFor(const Bytes& stream, const Bytes& source, uint32_t target) {
    return {"x", stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(source.size()), target,
            patchChecksum(source.data(), static_cast<uint32_t>(source.size()))};
}

// Applies a record to source; the result code and what was written.
int apply(const PatchRecordInf& rec, const Bytes& source, Bytes& out, ProgressInf* progress = nullptr) {
    StreamInf* in = memWith(source);
    StreamInf* o = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    const int r = applyPatch(o, in, &rec, progress);
    // The content is taken before the stream is closed, and it replaces what out held, so one
    // vector can serve several calls in a row.
    out = contentOf(o);
    streamClose(in);
    streamClose(o);
    return r;
}

}  // namespace

TEST(PatcherPatch, ChecksumAndNumbers) {
    // The checksum is a sum of running sums: 97, then 97 + 98 = 195, then 195 + 99 = 294, and 97 +
    // 195 + 294 = 586.
    EXPECT_EQ(patchChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 586u);
    EXPECT_EQ(patchChecksum(nullptr, 0), 0u);
    const Bytes big(100000, 0xFF);
    uint64_t a = 0, s = 0;
    // The same double sum kept in 64 bits. It reaches 1,275,012,750,000 here, far past 32 bits,
    // and only its low 24 bits are compared, so this input covers the wrap that "abc" is too short
    // to reach.
    for (uint8_t b : big) s += (a += b);
    EXPECT_EQ(patchChecksum(big.data(), 100000), s % (1u << 24));

    patchbuild::StreamWriter w;
    // The values sit on the edges of the encoding: 127 is the largest that fits one group of seven
    // bits, 128 the first that needs two, and 2^35 no longer fits 32 bits.
    for (uint64_t n : {0ull, 1ull, 127ull, 128ull, 300ull, 737280ull, 1ull << 35}) w.number(n);
    w.bits(7, 5);  // a number whose next group is missing
    // The set bit after the seven value bits promises another group, but the stream ends here. The
    // reader must then answer -1 and not the 5 it already has.
    w.bits(1, 1);
    StreamInf* s2 = memWith(w.bytes());
    BitStreamInf* bits = bitStreamNew(s2);
    // One reader takes all the numbers in turn, so a number decoded with the wrong length also
    // spoils those after it.
    for (int64_t n : {0ll, 1ll, 127ll, 128ll, 300ll, 737280ll, 1ll << 35}) EXPECT_EQ(readVarint(bits), n);
    EXPECT_EQ(readVarint(bits), -1);
    bitStreamFree(bits);
    streamClose(s2);
}

TEST(PatcherPatch, OperationsCopyInsertAndRepeat) {
    // Source of 10 bytes; insert x y; copy 4 bytes from offset 10 (the
    // result's start): x y x y x y.
    const Bytes source = bytesOf("0123456789");
    patchbuild::StreamWriter w;
    w.insert(bytesOf("xy"));
    // Copy offsets count through the source first and then the result, so with 10 source bytes
    // offset 10 is the first result byte. Only "xy" exists when the copy starts; its last two
    // bytes are ones the same copy has just written, so it has to go forward byte by byte.
    w.copy(4, 10);
    w.copy(3, 2);  // from the source
    // The lengths add up to the target: 2 inserted, 4 repeated and 3 from the source make 9. What
    // follows the end mark must leave no trace in the result.
    w.end();
    w.insert(bytesOf("never"));
    const Bytes stream = w.bytes();
    Bytes out;
    EXPECT_EQ(apply(recordFor(stream, source, 9), source, out), PATCH_APPLIED);
    EXPECT_EQ(out, bytesOf("xyxyxy234"));
}

TEST(PatcherPatch, OperationsAreCutToTheirBounds) {
    const Bytes source = bytesOf("0123456789");
    struct Case {
        const char* what;
        std::function<void(patchbuild::StreamWriter&)> ops;
        uint32_t target;
        std::string result;  // zero bytes shown as '.'
    };
    // Operations are clipped, never refused. Copying 8 from offset 6 finds only "6789" in the
    // source and does not run on into the result; the target's other two bytes stay zero. With
    // "ab" produced, offset 13 is result position 3, which does not exist yet, so nothing useful
    // is copied. The copy of 2^50 bytes takes up no room in the target, since the next copy still
    // delivers "89" at its start.
    const Case cases[] = {
        {"a copy past the source's end", [](auto& w) { w.copy(8, 6); }, 6, "6789.."},
        {"a copy past the target", [](auto& w) { w.copy(10, 0); }, 4, "0123"},
        {"a copy from the result beyond what was produced", [](auto& w) { w.insert(bytesOf("ab")); w.copy(3, 13); },
         4, "ab.."},
        {"an insertion past the target", [](auto& w) { w.insert(bytesOf("abcdef")); w.copy(2, 0); }, 3, "abc"},
        {"huge numbers", [](auto& w) { w.copy(1ull << 50, 1ull << 50); w.copy(2, 8); }, 2, "89"},
        {"a stream whose bits run out", [](auto& w) { w.insert(bytesOf("ab")); w.bits(1, 0); w.bits(7, 3); }, 3, "ab."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        patchbuild::StreamWriter w;
        c.ops(w);
        const Bytes stream = w.bytes();
        Bytes out;
        // Clipping is no error: even a stream that runs out of bits counts as applied, and the
        // output still has the record's full target length.
        EXPECT_EQ(apply(recordFor(stream, source, c.target), source, out), PATCH_APPLIED);
        std::string shown;
        for (uint8_t b : out) shown += b ? static_cast<char>(b) : '.';
        EXPECT_EQ(shown, c.result);
    }
}

TEST(PatcherPatch, AWrongSourceIsWrittenUnchanged) {
    const Bytes source = bytesOf("original");
    const Bytes stream = patchbuild::diffStream(source, bytesOf("patched!"));
    Bytes out;
    ProgressLog log;
    PatchRecordInf rec = recordFor(stream, source, 8);
    // "origina1" ends in the digit one and has the same 8 bytes of length as the expected source,
    // so only the checksum can tell them apart.
    EXPECT_EQ(apply(rec, bytesOf("origina1"), out, log.get()), PATCH_WRONG_SOURCE) << "checksum";
    EXPECT_EQ(out, bytesOf("origina1"));
    // The plain copy of a wrong source reports progress too: a range is set and the last position
    // reaches its end, 8.
    EXPECT_EQ(log.ranges, std::vector<uint32_t>{8});
    EXPECT_EQ(log.positions.back(), 8u);
    // Here the length alone differs from the record: nine bytes where eight are expected. All nine
    // must come out, not just the eight of the target.
    EXPECT_EQ(apply(rec, bytesOf("original+"), out), PATCH_WRONG_SOURCE) << "length";
    EXPECT_EQ(out, bytesOf("original+"));
    // The same record still works after two refusals, which shows that the failures came from the
    // sources and not from the record or its stream.
    EXPECT_EQ(apply(rec, source, out), PATCH_APPLIED);
    EXPECT_EQ(out, bytesOf("patched!"));
}

TEST(PatcherPatch, ProgressMovesInHundredthsAndAShortWriteFails) {
    Bytes source(1000, 'a');
    Bytes target;
    for (int i = 0; i < 10000; ++i) target.push_back(static_cast<uint8_t>(i * 7));
    const Bytes stream = patchbuild::diffStream(source, target);
    ProgressLog log;
    Bytes out;
    EXPECT_EQ(apply(recordFor(stream, source, 10000), source, out, log.get()), PATCH_APPLIED);
    EXPECT_EQ(out, target);
    // The loop and back() below need at least one position; back() on an empty vector is
    // undefined.
    ASSERT_FALSE(log.positions.empty());
    // One hundredth of the 10000 target bytes is 100. The final report is held to the same step,
    // so the one before 10000 can be at 9900 at the latest.
    for (size_t i = 1; i < log.positions.size(); ++i) EXPECT_GE(log.positions[i], log.positions[i - 1] + 100);
    EXPECT_EQ(log.positions.back(), 10000u);

    // An output that takes nothing.
    static const StreamOpsInf kFull = {nullptr, nullptr, nullptr, nullptr, nullptr};
    StreamInf* full = streamNew(&kFull, nullptr);
    StreamInf* in = memWith(source);
    // The source matches this record, so the result must be the write failure and cannot be a
    // refusal for length or checksum.
    const PatchRecordInf rec = recordFor(stream, source, 10000);
    EXPECT_EQ(applyPatch(full, in, &rec, nullptr), PATCH_WRITE_FAILED);
    streamClose(in);
    streamClose(full);
}

TEST(PatcherPatch, OutputNamesAndRecordLookup) {
    // The mark goes before the first dot, hence setup_e.tar.gz. In these rows a stem ending in m,
    // o, e, p or y gets "_e", while one ending in a, a digit or a capital, or an empty stem, gets
    // a bare "e".
    const std::pair<const char*, const char*> names[] = {
        {"custom.exe", "custom_e.exe"}, {"kiro.exe", "kiro_e.exe"},    {"data.bin", "datae.bin"},
        {"readme", "readme_e"},         {"setup.tar.gz", "setup_e.tar.gz"}, {"setup2.exe", "setup2e.exe"},
        {"Z.exe", "Ze.exe"},            {"y", "y_e"},                 {".hidden", "e.hidden"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(makeOutputName(in), out) << in;

    // A plain name stays inside the folder: the empty name, the two dot names and anything with a
    // separator are refused. The backslash counts as a separator here although POSIX allows it in
    // a file name.
    for (const char* bad : {"", ".", "..", "../kiro.exe", "sub/kiro.exe", "/etc/passwd", "a\\b"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    EXPECT_TRUE(isPlainFileName("custom.exe"));

    // The rows stand in byte order of their names: st01logo.anm comes before stage01.ecl because
    // '0' sorts before 'a'.
    const PatchRecordInf table[] = {{"a.anm", nullptr, 0, 0, 0, 0}, {"b.msg", nullptr, 0, 0, 0, 0},
                                    {"e01.msg", nullptr, 0, 0, 0, 0}, {"st01logo.anm", nullptr, 0, 0, 0, 0},
                                    {"stage01.ecl", nullptr, 0, 0, 0, 0}};
    // The loop variable has to be a reference, because the lookup returns a pointer into the table
    // and it is the row's own address that is compared.
    for (const PatchRecordInf& r : table) EXPECT_EQ(findPatchRecord(table, 5, r.m_name), &r);
    // Names are matched with their case. The next two lookups cover a name that would fall between
    // two rows and a count of 0, where even the first row's name must not be found.
    EXPECT_EQ(findPatchRecord(table, 5, "E01.msg"), nullptr);
    EXPECT_EQ(findPatchRecord(table, 5, "c"), nullptr);
    EXPECT_EQ(findPatchRecord(table, 0, "a.anm"), nullptr);
    EXPECT_EQ(patchbuild::archivePatchNames().size(), 88u);
}

namespace {

// A game folder with small inputs and the payload that patches them.
struct JobFixture {
    // The flag makes the temporary folder the current directory. The job is given no folder and
    // works on bare names, so it depends on this.
    testsupport::TempDir dir{true};
    patchbuild::Payload payload;
    // The new custom program is longer than the old one and the new kiro program has the same
    // length as the old. The sizes matter to the disk-full test below: 63 bytes for customNew and
    // 33 for kiroNew.
    Bytes custom = bytesOf("custom program, version 1.00, Japanese menus");
    Bytes customNew = bytesOf("custom program, version 1.00, English menus, with a longer tail");
    Bytes kiro = bytesOf("kiro program body: text text text");
    Bytes kiroNew = bytesOf("kiro program body: TEXT text text");
    Bytes font = bytesOf(std::string(3000, 'F') + "font tables");
    std::vector<arcwrite::Entry> archive = {
        {"bgm.fmt", bytesOf("music index")},
        {"e01.msg", bytesOf("dialogue one, original")},
        {"front.anm", Bytes(2000, 'A')},
        {"kiro_0100b.ver", bytesOf("version")},
        {"text.anm", bytesOf("text sprites")},
    };
    // This list pairs with archive index by index, with the same names in the same order. One
    // entry grows, two shrink and two stay the same, so a rebuilt archive cannot keep its old
    // offsets.
    std::vector<arcwrite::Entry> patchedArchive = {
        {"bgm.fmt", bytesOf("music index")},
        {"e01.msg", bytesOf("dialogue one, translated and longer")},
        {"front.anm", Bytes(1990, 'B')},
        {"kiro_0100b.ver", bytesOf("version")},
        {"text.anm", bytesOf("TEXT")},
    };
    StreamInf* log = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    ProgressLog progress;

    // Only the payload is prepared here. The folder stays empty until writeInputs is called, which
    // the test of opening failures uses to run a job without any inputs.
    JobFixture() {
        payload.addFilePatch("custom.exe", custom, customNew);
        payload.addFilePatch("kiro.exe", kiro, kiroNew);
        // Entries whose bytes do not change get no record, which makes the job copy them and gives
        // them the "Copying" status.
        for (size_t i = 0; i < archive.size(); ++i)
            if (archive[i].data != patchedArchive[i].data)
                payload.addArchivePatch(archive[i].name, archive[i].data, patchedArchive[i].data);
        payload.addExtract("QVSpatial.ttf", font);
    }
    ~JobFixture() {
        streamClose(log);
        // The installed tables come from payload, so they are withdrawn here, before that member
        // is destroyed.
        setPatchPayload(PatchPayloadInf{});
    }

    void writeInputs() {
        testsupport::writeBytes(dir / "custom.exe", custom);
        testsupport::writeBytes(dir / "kiro.exe", kiro);
        // A failing ASSERT returns from this function only; the test that called it goes on.
        ASSERT_EQ(arcwrite::writeArchive((dir / "kiro.dat").string(), archive), 0);
    }
    int run() {
        setPatchPayload(payload.tables());
        // The short banner format takes the place of the installer's large one, so that tests can
        // compare the whole log. Each run appends to the same log stream.
        return runPatchJob(log, "BANNER %s\n", progress.get());
    }
    std::string logText() {
        const Bytes b = contentOf(log);
        return std::string(b.begin(), b.end());
    }
    std::vector<arcwrite::Entry> gameArchive(const char* name) {
        std::vector<arcwrite::Entry> out;
        ArcMngr arc;
        EXPECT_TRUE(arc.open((dir / name).c_str()));
        for (int i = 0; i < arc.m_count; ++i) {
            // With no buffer passed, readEntry returns a block that the caller frees. A failed
            // read is recorded and then kept as an entry without bytes, so the comparison that
            // follows fails instead of the test crashing.
            uint8_t* d = arc.readEntry(&arc.m_entries[i], nullptr);
            EXPECT_NE(d, nullptr);
            out.push_back({arc.m_entries[i].m_name, d ? Bytes(d, d + arc.m_entries[i].m_size) : Bytes()});
            std::free(d);
        }
        return out;
    }
};

bool sameEntries(const std::vector<arcwrite::Entry>& a, const std::vector<arcwrite::Entry>& b) {
    if (a.size() != b.size()) return false;
    // Order counts as well as content: the same entries in another order are not equal.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
}

}  // namespace

TEST(PatcherJob, PatchesProgramsRebuildsTheArchiveAndExtracts) {
    JobFixture f;
    f.writeInputs();
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(f.logText(),
              "Patching external files...\nPatching DAT file...\nExtracting files...\nPatch successful!\n");
    EXPECT_EQ(testsupport::readBytes(f.dir / "custom_e.exe"), f.customNew);
    EXPECT_EQ(testsupport::readBytes(f.dir / "kiro_e.exe"), f.kiroNew);
    EXPECT_EQ(testsupport::readBytes(f.dir / "QVSpatial.ttf"), f.font);
    EXPECT_TRUE(sameEntries(f.gameArchive("kiroe.dat"), f.patchedArchive));
    // The sources stay as they were.
    EXPECT_EQ(testsupport::readBytes(f.dir / "custom.exe"), f.custom);
    EXPECT_TRUE(sameEntries(f.gameArchive("kiro.dat"), f.archive));

    // The statuses follow the order of work: programs, then archive entries in archive order, then
    // the extraction. Archive entries carry the archive's name before a colon.
    const std::vector<std::string> statuses = {
        "Patching custom.exe...",       "Patching kiro.exe...",         "Copying kiro.dat:bgm.fmt...",
        "Patching kiro.dat:e01.msg...", "Patching kiro.dat:front.anm...", "Copying kiro.dat:kiro_0100b.ver...",
        "Patching kiro.dat:text.anm...", "Finalizing kiro.dat...",      "Extracting QVSpatial.ttf...",
        "Done"};
    EXPECT_EQ(f.progress.statuses, statuses);

    // A second run over its own outputs reads the untouched sources again.
    streamClose(f.log);
    // The fixture's destructor closes this new stream. The progress log is not replaced and keeps
    // the first run's statuses, so they are compared before this point.
    f.log = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(testsupport::readBytes(f.dir / "custom_e.exe"), f.customNew);
    EXPECT_TRUE(sameEntries(f.gameArchive("kiroe.dat"), f.patchedArchive));
}

TEST(PatcherJob, ReportsMissingAndMismatchedFilesAndGoesOn) {
    JobFixture f;
    f.writeInputs();
    fs::remove(f.dir / "custom.exe");
    testsupport::writeBytes(f.dir / "kiro.exe", bytesOf("kiro program body: already patched"));
    // An entry with a record is missing from the source archive; another has
    // the wrong bytes.
    std::vector<arcwrite::Entry> arc = f.archive;
    // Index 2 goes first, which leaves e01.msg at index 1 for the next line. The four entries left
    // are bgm.fmt, e01.msg, kiro_0100b.ver and text.anm.
    arc.erase(arc.begin() + 2);  // front.anm
    arc[1].data = bytesOf("dialogue one, other version");
    ASSERT_EQ(arcwrite::writeArchive((f.dir / "kiro.dat").string(), arc), 0);

    // The result is 1 for a job with errors, not the number of affected files, which is 4 here:
    // custom.exe, kiro.exe, e01.msg and front.anm.
    EXPECT_EQ(f.run(), 1);
    EXPECT_EQ(f.logText(),
              "Patching external files...\n"
              "Error patching the following file(s):\n"
              "custom.exe (missing)\n"
              "kiro.exe\n"
              "Patching DAT file...\n"
              "Error patching file(s) in kiro.dat:\n"
              "e01.msg\n"
              "front.anm (missing)\n"
              "Extracting files...\n"
              "BANNER Error patching/extracting file(s).\n"
              "4 file(s) affected.\n");
    // The mismatched inputs are carried over unchanged.
    EXPECT_EQ(testsupport::readBytes(f.dir / "kiro_e.exe"), bytesOf("kiro program body: already patched"));
    const auto out = f.gameArchive("kiroe.dat");
    // This has to stop the test, since the lines below index into the list.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].data, arc[1].data);
    // With front.anm gone, text.anm is at index 3 here but still at index 4 in the full list. It
    // is patched although entries before it failed.
    EXPECT_EQ(out[3].data, f.patchedArchive[4].data);
}

// A folder in place of a program is not a file to patch: it counts as
// missing (its "size" once made the reader try to allocate 2^63 bytes).
TEST(PatcherJob, AFolderInPlaceOfAProgramCountsAsMissing) {
    JobFixture f;
    f.writeInputs();
    // The program written by writeInputs has to go first, or the folder could not take its name.
    fs::remove(f.dir / "kiro.exe");
    fs::create_directory(f.dir / "kiro.exe");
    EXPECT_EQ(f.run(), 1);
    EXPECT_NE(f.logText().find("kiro.exe (missing)\n"), std::string::npos) << f.logText();
    EXPECT_TRUE(fs::is_directory(f.dir / "kiro.exe"));
}

TEST(PatcherJob, OpeningFailuresOfThePhases) {
    {
        JobFixture f;  // nothing in the folder
        EXPECT_EQ(f.run(), 1);
        EXPECT_NE(f.logText().find("Error opening source DAT file.\n"), std::string::npos);
        // An archive that cannot be opened counts as one file: custom.exe, kiro.exe and kiro.dat
        // make 3. The font is extracted and adds nothing.
        EXPECT_NE(f.logText().find("3 file(s) affected.\n"), std::string::npos);
        EXPECT_EQ(testsupport::readBytes(f.dir / "QVSpatial.ttf"), f.font) << "the extraction still runs";
    }
    {
        JobFixture f;
        f.writeInputs();
        // This file opens but does not read as an archive, which gives a different message from a
        // missing one, and the job must stop before it leaves an output archive.
        testsupport::writeBytes(f.dir / "kiro.dat", bytesOf("not an archive"));
        EXPECT_EQ(f.run(), 1);
        EXPECT_NE(f.logText().find("Error reading source DAT file.\n"), std::string::npos);
        EXPECT_FALSE(fs::exists(f.dir / "kiroe.dat"));
    }
    {
        JobFixture f;
        f.writeInputs();
        fs::create_directory(f.dir / "kiroe.dat");  // cannot be opened as a file
        fs::create_directory(f.dir / "custom_e.exe");
        EXPECT_EQ(f.run(), 1);
        // The first heading differs from the one printed when a program is missing, because here
        // the source is fine and the output fails. The count of 2 is custom.exe and the archive;
        // kiro.exe and the font go through.
        EXPECT_EQ(f.logText(),
                  "Patching external files...\n"
                  "Error patching file(s):\n"
                  "custom.exe\n"
                  "Patching DAT file...\n"
                  "Error opening destination DAT file.\n"
                  "Extracting files...\n"
                  "BANNER Error patching/extracting file(s).\n"
                  "2 file(s) affected.\n");
    }
}

TEST(PatcherJob, NamesThatLeaveTheFolderAndBadPackedDataAreErrors) {
    JobFixture f;
    f.writeInputs();
    fs::create_directory(f.dir / "sub");
    testsupport::writeBytes(f.dir / "sub" / "x.exe", bytesOf("outside"));
    patchbuild::Payload p;
    // The file exists, and its length of 7 and its checksum match the record, so the only thing
    // left to refuse is the name.
    p.addRawFilePatch("sub/x.exe", {}, 7, 7, patchChecksum(reinterpret_cast<const uint8_t*>("outside"), 7));
    p.addRawExtract("../QVSpatial.ttf", {0x00}, 0);
    p.addRawExtract("short.ttf", {0xb0, 0xd8, 0xac, 0x60, 0x00, 0x00}, 10);  // "abc", not 10 bytes
    setPatchPayload(p.tables());
    // The job is called directly because run() would install the fixture's own payload again. It
    // also runs without a progress receiver.
    EXPECT_EQ(runPatchJob(f.log, "BANNER %s\n", nullptr), 1);
    EXPECT_FALSE(fs::exists(f.dir / "sub" / "x_e.exe"));
    const std::string text = f.logText();
    EXPECT_NE(text.find("Error patching file(s):\nsub/x.exe\n"), std::string::npos);
    EXPECT_NE(text.find("Error extracting file(s):\n../QVSpatial.ttf\nshort.ttf\n"), std::string::npos);
    // The three are sub/x.exe and the two extractions; this payload has no archive records that
    // could fail.
    EXPECT_NE(text.find("3 file(s) affected.\n"), std::string::npos);
}

TEST(PatcherJob, TheSamplePayloadPatchesTheSampleInputs) {
    testsupport::TempDir dir(true);
    std::string error;
    ASSERT_EQ(patchbuild::writeSampleInputs(dir.path().string(), &error), 0) << error;
    setPatchPayload(builtInPayload());
    EXPECT_EQ(builtInPayload().m_archivePatches.m_count, 88);
    StreamInf* log = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    EXPECT_EQ(runPatchJob(log, "%s", nullptr), 0);
    const Bytes text = contentOf(log);
    EXPECT_NE(std::string(text.begin(), text.end()).find("Patch successful!"), std::string::npos);
    streamClose(log);
    // No fixture is used here, so the test itself has to withdraw the payload for the tests after
    // it.
    setPatchPayload(PatchPayloadInf{});

    const patchbuild::Sample& s = patchbuild::sample();
    EXPECT_EQ(testsupport::readBytes(dir / "custom_e.exe"), s.fileTarget[0].bytes);
    EXPECT_EQ(testsupport::readBytes(dir / "kiro_e.exe"), s.fileTarget[1].bytes);
    EXPECT_EQ(testsupport::readBytes(dir / "QVSpatial.ttf"), s.extract.bytes);
    ArcMngr arc;
    ASSERT_TRUE(arc.open((dir / "kiroe.dat").c_str()));
    // The counts must agree before the loop, which uses the same index in both lists.
    ASSERT_EQ(arc.m_count, static_cast<int>(s.archiveTarget.size()));
    for (int i = 0; i < arc.m_count; ++i) {
        SCOPED_TRACE(s.archiveTarget[i].name);
        EXPECT_EQ(arc.m_entries[i].m_name, s.archiveTarget[i].name);
        uint8_t* d = arc.readEntry(&arc.m_entries[i], nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Bytes(d, d + arc.m_entries[i].m_size), s.archiveTarget[i].bytes);
        std::free(d);
    }
}

namespace {

// The names in the folder besides the inputs: the outputs, and any file a
// job left behind.
std::set<std::string> namesIn(const fs::path& dir) {
    // A set makes the comparison independent of the order in which the directory lists its
    // entries.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// A job that cannot write its outputs (a full disk) leaves those of the
// earlier run as they were, whole, and no partial file beside them.
TEST(PatcherJob, AFailedRunKeepsTheOutputsOfTheRunBefore) {
    JobFixture f;
    f.writeInputs();
    const Bytes earlierCustom = bytesOf("custom_e.exe of an earlier run");
    const Bytes earlierFont = bytesOf("QVSpatial.ttf of an earlier run");
    const std::vector<arcwrite::Entry> earlierArchive = {{"old.anm", bytesOf("an earlier run's archive")}};
    testsupport::writeBytes(f.dir / "custom_e.exe", earlierCustom);
    testsupport::writeBytes(f.dir / "QVSpatial.ttf", earlierFont);
    ASSERT_EQ(arcwrite::writeArchive((f.dir / "kiroe.dat").string(), earlierArchive), 0);
    // Taken once the inputs and the earlier outputs are in place. The folder has no kiro_e.exe
    // yet, so that is the one name the run may add.
    const std::set<std::string> before = namesIn(f.dir.path());
    {
        // Room for the small kiro_e.exe only.
        testsupport::FileSizeLimit full(f.kiroNew.size() + 1);
        // The limit is 33 + 1 = 34 bytes. The new kiro program fits; the new custom program with
        // 63 bytes and the font with 3011 do not. The limit ends with this block.
        EXPECT_EQ(f.run(), 1);
    }
    EXPECT_EQ(testsupport::readBytes(f.dir / "custom_e.exe"), earlierCustom);
    EXPECT_EQ(testsupport::readBytes(f.dir / "QVSpatial.ttf"), earlierFont);
    EXPECT_TRUE(sameEntries(f.gameArchive("kiroe.dat"), earlierArchive));
    EXPECT_EQ(testsupport::readBytes(f.dir / "kiro_e.exe"), f.kiroNew) << "what could be written is in place";
    std::set<std::string> expected = before;
    expected.insert("kiro_e.exe");
    // Comparing all names, not just the known outputs, also catches a temporary file under
    // whatever name the job gave it.
    EXPECT_EQ(namesIn(f.dir.path()), expected);
    // The next phase's heading must follow custom.exe directly, which shows that kiro.exe is not
    // listed as failed.
    const std::string text = f.logText();
    EXPECT_NE(text.find("Error patching file(s):\ncustom.exe\nPatching DAT file"), std::string::npos) << text;
    EXPECT_NE(text.find("Error extracting file(s):\nQVSpatial.ttf\n"), std::string::npos) << text;

    // Without an earlier output, a failed extraction leaves no font file at
    // all (an empty one would pass for the font).
    fs::remove(f.dir / "QVSpatial.ttf");
    {
        testsupport::FileSizeLimit full(f.kiroNew.size() + 1);
        EXPECT_EQ(f.run(), 1);
    }
    EXPECT_FALSE(fs::exists(f.dir / "QVSpatial.ttf"));
}

// A source too large to be held (the lack of memory for its copy) heads the
// phase's errors as a listed file, and its earlier output stays.
TEST(PatcherJob, ASourceThatCannotBeHeldIsListedAndKeepsItsOutput) {
    JobFixture f;
    f.writeInputs();
    const Bytes earlier = bytesOf("custom_e.exe of an earlier run");
    testsupport::writeBytes(f.dir / "custom_e.exe", earlier);
    // A sparse file past the 32-bit sizes of the records: no disk space used.
    fs::resize_file(f.dir / "custom.exe", (uintmax_t{1} << 32) + 1);
    // The size is 4294967297 bytes; cut to 32 bits it would read as 1. The job must report the
    // file and carry on.
    EXPECT_EQ(f.run(), 1);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // log begins.
    EXPECT_EQ(f.logText().rfind("Patching external files...\n"
                                "Error patching the following file(s):\n"
                                "custom.exe\n"
                                "Patching DAT file...\n",
                                0),
              0u)
        << f.logText();
    // Unlike a source with the wrong bytes, which is carried over unchanged, this one must not
    // replace the output at all.
    EXPECT_EQ(testsupport::readBytes(f.dir / "custom_e.exe"), earlier);
}

// The installer's streams: memory streams, file streams, the text helpers
// and the log view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logview.hpp"
#include "patcher_test_util.hpp"
#include "platform/dialog/scripted_host.hpp"
#include "support/test_support.hpp"

using namespace patchtest;

// Nine bytes hold two whole items of 4, so asking for 10 items returns 2 and leaves the position
// at 2 x 4 = 8. The ninth byte isn't swallowed by the partial third item.
TEST(PatcherMemStream, ReadTakesOnlyWholeItems) {
    Bytes data(9, 'x');
    StreamInf* s = memStreamOpen(data.data(), data.size(), MEMSTREAM_READ);
    uint8_t out[40];
    EXPECT_EQ(streamRead(out, 4, 10, s), 2u);
    EXPECT_EQ(streamTell(s), 8);
    EXPECT_EQ(streamGetc(s), 'x');  // the one byte left
    EXPECT_EQ(streamGetc(s), -1);
    streamClose(s);
}

// A failed seek can still move the position: a target before the start gives -1 and position 0,
// and one past the end of a read-only stream gives -1 and position 10. Only an unknown origin
// leaves the position at 3.
TEST(PatcherMemStream, SeekRules) {
    struct Case {
        const char* what;
        uint32_t flags;
        size_t size;      // content before the seek
        int64_t start;    // position before the seek
        int64_t offset;
        int origin;
        int result;
        int64_t pos;      // position after
        size_t sizeAfter;
    };
    const Case cases[] = {
        {"writable empty stream to 100 grows with zeros", MEMSTREAM_READ | MEMSTREAM_WRITE, 0, 0, 100, 0, 0, 100, 100},
        {"before the start", MEMSTREAM_READ, 10, 4, -5, 0, -1, 0, 10},
        {"before the start from the current position", MEMSTREAM_READ | MEMSTREAM_WRITE, 10, 4, -5, 1, -1, 0, 10},
        {"forward from the current position", MEMSTREAM_READ, 10, 2, 5, 1, 0, 7, 10},
        {"from the end", MEMSTREAM_READ, 10, 0, -3, 2, 0, 7, 10},
        {"past the end of a read-only stream", MEMSTREAM_READ, 10, 2, 20, 0, -1, 10, 10},
        {"past the end of a writable stream", MEMSTREAM_WRITE, 10, 2, 4, 2, 0, 14, 14},
        {"another origin", MEMSTREAM_READ, 10, 3, 0, 3, -1, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.size, 'a');
        StreamInf* s = memStreamOpen(data.data(), data.size(), c.flags);
        // The starting position must lie within the content, or this seek would itself fail or
        // grow the stream.
        ASSERT_EQ(streamSeek(s, c.start, 0), 0);
        EXPECT_EQ(streamSeek(s, c.offset, c.origin), c.result);
        EXPECT_EQ(streamTell(s), c.pos);
        Bytes content = contentOf(s);
        EXPECT_EQ(content.size(), c.sizeAfter);
        // Runs only for the rows that grew: bytes 0 to 99 of the empty stream, and bytes 10 to 13
        // of the row that seeks 4 past its end.
        for (size_t i = c.size; i < content.size(); ++i) ASSERT_EQ(content[i], 0) << i;
        streamClose(s);
    }
}

// The write starts at 2 and ends at 5, one byte beyond the block of 4. The stream must then hold
// its own storage, and even bytes 2 and 3, which would have fitted, stay unchanged in the caller's
// block.
TEST(PatcherMemStream, WritesGrowACopyAndLeaveTheCallersBlock) {
    char block[4] = {'a', 'b', 'c', 'd'};
    StreamInf* s = memStreamOpen(block, sizeof block, MEMSTREAM_READ | MEMSTREAM_WRITE);
    ASSERT_EQ(streamSeek(s, 2, 0), 0);
    EXPECT_EQ(streamWrite("XYZ", 1, 3, s), 3u);
    EXPECT_EQ(contentOf(s), bytesOf("abXYZ"));
    EXPECT_EQ(std::string(block, 4), "abcd");
    // Many writes keep growing.
    std::string more(5000, 'q');
    // The result counts items, not bytes: 50 items of 100 bytes follow the 5 bytes already there,
    // which gives 5005.
    EXPECT_EQ(streamWrite(more.data(), 100, 50, s), 50u);
    EXPECT_EQ(contentOf(s).size(), 5005u);
    streamClose(s);

    StreamInf* ro = memStreamOpen(block, sizeof block, MEMSTREAM_READ);
    EXPECT_EQ(streamWrite("x", 1, 1, ro), 0u);
    EXPECT_EQ(streamPutc('x', ro), -1);
    streamClose(ro);
    StreamInf* wo = memStreamNew(MEMSTREAM_WRITE);
    uint8_t b;
    streamPutc('x', wo);
    // Without the rewind the read would start at the end and return 0 for that reason, not because
    // the stream is write-only.
    streamSeek(wo, 0, 0);
    EXPECT_EQ(streamRead(&b, 1, 1, wo), 0u);
    EXPECT_EQ(memStreamBuffer(wo, nullptr)[0], 'x');
    streamClose(wo);
}

// A buffer of 8 takes at most 7 bytes and the terminator. The second line is therefore split into
// "two and" and " more\n", the line feed stays in the text, and a last line without one is still
// returned before the null.
TEST(PatcherStream, GetsReadsLinesAndNeedsRoomForOne) {
    StreamInf* s = memWith(bytesOf("one\ntwo and more\nx"));
    char buf[8];
    EXPECT_EQ(streamGets(buf, 1, s), nullptr);
    EXPECT_EQ(streamTell(s), 0) << "nothing is read for a buffer of 1";
    ASSERT_NE(streamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "one\n");
    ASSERT_NE(streamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "two and");  // n - 1 bytes
    ASSERT_NE(streamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, " more\n");
    ASSERT_NE(streamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(streamGets(buf, sizeof buf, s), nullptr);
    streamClose(s);
}

TEST(PatcherStream, PrintfWritesOneItemAndEmptyOperationsReportFailure) {
    StreamInf* s = memStreamNew(MEMSTREAM_READ | MEMSTREAM_WRITE);
    EXPECT_EQ(streamPrintf(s, "%s=%d;", "n", 42), 5);
    EXPECT_EQ(streamPuts("end", s), 0);
    EXPECT_EQ(contentOf(s), bytesOf("n=42;end"));
    streamClose(s);

    // With every operation null, each helper has to report its own failure value: 0 items for read
    // and write, -1 for seek, tell and printf. Closing still succeeds, and memStreamBuffer gives
    // null for a stream that isn't a memory stream.
    static const StreamOpsInf kEmpty = {nullptr, nullptr, nullptr, nullptr, nullptr};
    StreamInf* e = streamNew(&kEmpty, nullptr);
    char c;
    EXPECT_EQ(streamRead(&c, 1, 1, e), 0u);
    EXPECT_EQ(streamWrite(&c, 1, 1, e), 0u);
    EXPECT_EQ(streamSeek(e, 0, 0), -1);
    EXPECT_EQ(streamTell(e), -1);
    EXPECT_EQ(streamPrintf(e, "x"), -1);
    EXPECT_EQ(memStreamBuffer(e, nullptr), nullptr);
    EXPECT_EQ(streamClose(e), 0);
}

TEST(PatcherFileStream, OpensWithModeStringsAndWrapsStdio) {
    testsupport::TempDir dir;
    const std::string path = (dir / "f.bin").string();
    EXPECT_EQ(streamOpenFile((dir / "missing").string().c_str(), "rb"), nullptr);
    StreamInf* w = streamOpenFile(path.c_str(), "w+b");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(streamPuts("hello", w), 0);
    // C stdio needs a repositioning between writing and reading on an update stream, so this seek
    // does more than choose the byte to read.
    EXPECT_EQ(streamSeek(w, 1, 0), 0);
    EXPECT_EQ(streamGetc(w), 'e');
    EXPECT_EQ(streamSeek(w, 0, 2), 0);
    EXPECT_EQ(streamTell(w), 5);
    // Closing flushes the text to disk before the file is opened again for reading.
    EXPECT_EQ(streamClose(w), 0);
    StreamInf* r = streamOpenFile(path.c_str(), "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(streamPutc('x', r), -1);
    char buf[16];
    EXPECT_STREQ(streamGets(buf, sizeof buf, r), "hello");
    streamClose(r);
}

namespace {

// A log view over the log edit of a dialog shown by the headless host.
struct LogViewFixture {
    // The destructor's body closes the log before any member is destroyed, so the host and its
    // dialog still exist at that moment.
    platform::ScriptedDialogHost host;
    platform::Dialog* dialog = nullptr;
    StreamInf* log = nullptr;

    LogViewFixture() {
        platform::DialogTemplate t;
        t.title = "log";
        t.width = 100;
        t.height = 100;
        t.controls = {{1002, platform::ControlKind::LogEdit, 0, 0, 100, 100, ""}};
        dialog = host.createModeless(t, nullptr);
        // The id must match the log edit in the template above; shown() reads the same control.
        log = logViewOpen(dialog, 1002);
    }
    ~LogViewFixture() { streamClose(log); }
    std::string shown() const { return dialog->text(1002); }
};

}  // namespace

// The return value counts the caller's bytes, not the characters shown: "a\nb" returns 3 though
// the view holds 4. Each write scrolls once, whatever its number of lines.
TEST(PatcherLogView, LineFeedsBecomeCrLfAndTheViewScrolls) {
    LogViewFixture f;
    EXPECT_EQ(streamWrite("a\nb", 1, 3, f.log), 3u);
    EXPECT_EQ(f.shown(), "a\r\nb");
    EXPECT_EQ(f.dialog->snapshot()[0].scrollSerial, 1u);
    EXPECT_EQ(streamPrintf(f.log, "%d\n", 7), 2);
    EXPECT_EQ(f.shown(), "a\r\nb7\r\n");
    EXPECT_EQ(f.dialog->snapshot()[0].scrollSerial, 2u);
    // A log view only writes.
    char c;
    EXPECT_EQ(streamRead(&c, 1, 1, f.log), 0u);
    EXPECT_EQ(streamSeek(f.log, 0, 0), -1);
}

TEST(PatcherLogView, ALongWriteWithoutLineFeedsKeepsItsLastPiece) {
    LogViewFixture f;
    std::string text;
    // The letters repeat every 26, so the text after 4096 starts at 'o' (4096 % 26 = 14) and a
    // piece cut at the wrong place shows up in the comparison.
    for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
    // All 5000 bytes are reported as written although only the last 5000 - 4096 = 904 remain
    // visible.
    EXPECT_EQ(streamWrite(text.data(), 1, text.size(), f.log), text.size());
    EXPECT_EQ(f.shown(), text.substr(4096));
    EXPECT_EQ(f.shown().size(), 904u);
}

TEST(PatcherLogView, FullViewDropsWholeLinesFromTheFront) {
    LogViewFixture f;
    // 40 lines of 99 characters and a line feed: 4040 characters shown.
    for (int i = 0; i < 40; ++i) {
        char line[128];
        // Two digits, 97 dots and the line feed are 100 bytes, which fit in the buffer with the
        // terminator. Shown with a carriage return, each line takes 101 characters.
        std::snprintf(line, sizeof line, "%02d%s\n", i, std::string(97, '.').c_str());
        streamPuts(line, f.log);
    }
    ASSERT_EQ(f.shown().size(), 4040u);
    streamPuts(std::string(150, '+').c_str(), f.log);
    // 94 characters too many: the first line goes, and only it.
    const std::string shown = f.shown();
    EXPECT_EQ(shown.substr(0, 2), "01");
    // 4040 + 150 = 4190 exceeds 4096 by 94. Dropping just 94 characters would leave a torn line,
    // so all 101 of the first go and 4089 remain.
    EXPECT_EQ(shown.size(), 4040u - 101u + 150u);
}

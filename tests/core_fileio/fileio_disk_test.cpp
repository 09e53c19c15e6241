/*
 * Exercises loadFile, writeFile and the open, chunk and close calls on real files in a temporary
 * folder. An open sequential file is shared state: a successful open takes the file lock and holds
 * it until closeFile or a short write, and whole-file loads take the same lock. The tests
 * therefore follow m_lockDepth as closely as the bytes, and every test must end with it at zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "support/test_support.hpp"

namespace {

using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

// The file lock is real only while the supervisor's locks are live.
class FileIo : public ::testing::Test {
protected:
    void SetUp() override { g_mother.initLocks(); }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave its file open, so it is closed first;
        // otherwise the depth check would fail too and the locks would be deleted while held.
        closeFile();
        EXPECT_EQ(g_mother.m_lockDepth[LOCK_FILE], 0) << "file lock left held";
        g_mother.deleteLocks();
    }
    int lockDepth() const { return g_mother.m_lockDepth[LOCK_FILE]; }
    TempDir dir;
};

TEST_F(FileIo, LoadFromDiskGivesBytesAndSize) {
    std::vector<uint8_t> bytes{1, 2, 3, 0, 255};
    writeBytes(dir / "a.bin", bytes);
    uint32_t size = 99;
    Block b(loadFile((dir / "a.bin").c_str(), &size, true));
    ASSERT_TRUE(b);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(b.get(), b.get() + size), bytes);
    // The size out is optional.
    Block again(loadFile((dir / "a.bin").c_str(), nullptr, true));
    EXPECT_TRUE(again);
}

TEST_F(FileIo, LoadFromDiskEdgeCases) {
    writeBytes(dir / "empty.bin", {});
    uint32_t size = 99;
    // Unlike an empty archive entry, which loads as null, an empty disk file gives a block, so
    // null here means failure.
    Block empty(loadFile((dir / "empty.bin").c_str(), &size, true));
    EXPECT_TRUE(empty) << "an empty file is a file";
    EXPECT_EQ(size, 0u);

    size = 99;
    EXPECT_EQ(loadFile((dir / "missing.bin").c_str(), &size, true), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(loadFile(dir.path().c_str(), &size, true), nullptr) << "a folder is not a file";
    EXPECT_EQ(loadFile(nullptr, &size, true), nullptr);
    EXPECT_EQ(lockDepth(), 0);
}

TEST_F(FileIo, IsFileExist) {
    writeBytes(dir / "here.txt", {'x'});
    EXPECT_EQ(isFileExist((dir / "here.txt").c_str()), 1);
    EXPECT_EQ(isFileExist((dir / "gone.txt").c_str()), 0);
    EXPECT_EQ(isFileExist(dir.path().c_str()), 0);
}

TEST_F(FileIo, WriteFileReplacesAndReportsFailures) {
    auto path = dir / "out.bin";
    writeBytes(path, std::vector<uint8_t>(100, 0xAA));
    const uint8_t data[3] = {7, 8, 9};
    ASSERT_EQ(writeFile(path.c_str(), data, 3), 0);
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{7, 8, 9})) << "a longer old file is cut to count bytes";

    // A null source is accepted with a count of zero and leaves an empty file.
    ASSERT_EQ(writeFile(path.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(readBytes(path).empty());

    EXPECT_EQ(writeFile((dir / "no/such/folder.bin").c_str(), data, 3), -1);
    EXPECT_EQ(writeFile(dir.path().c_str(), data, 3), -1) << "a folder in the file's place stays";
    EXPECT_EQ(lockDepth(), 0);
}

TEST_F(FileIo, AFailedWriteKeepsTheFileWrittenBefore) {
    auto path = dir / "kiro.cfg";
    const std::vector<uint8_t> before(60, 0x5A);
    writeBytes(path, before);
    const std::vector<uint8_t> data(60, 0x11);
    {
        // A full disk half-way through the new bytes.
        testsupport::FileSizeLimit full(30);
        // Only 30 of the 60 bytes fit, which gives -2, where a path that cannot take the file
        // gives -1. The old 60 bytes can survive only if the new ones go somewhere else first.
        EXPECT_EQ(writeFile(path.c_str(), data.data(), 60), -2);
    }
    EXPECT_EQ(readBytes(path), before);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no partial file is left beside it";
    EXPECT_EQ(lockDepth(), 0);
}

TEST_F(FileIo, SequentialWriteThenRead) {
    auto path = dir / "seq.bin";
    ASSERT_EQ(openWriteFile(path.c_str()), 0);
    EXPECT_EQ(lockDepth(), 1) << "the open keeps the file lock";
    const uint8_t a[2] = {1, 2}, b[3] = {3, 4, 5};
    EXPECT_EQ(writeFileChunk(a, 2), 0);
    EXPECT_EQ(writeFileChunk(b, 3), 0);
    EXPECT_EQ(closeFile(), 0);
    EXPECT_EQ(lockDepth(), 0);
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    ASSERT_EQ(openReadFile(path.c_str()), 0);
    Block first(readFileChunk(3));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::vector<uint8_t>(first.get(), first.get() + 3), (std::vector<uint8_t>{1, 2, 3}));
    // Two bytes are left of the five. The call still gives a full block of four, so the caller
    // cannot learn from it where the file ended.
    Block rest(readFileChunk(4));
    ASSERT_TRUE(rest);
    EXPECT_EQ(std::vector<uint8_t>(rest.get(), rest.get() + 4), (std::vector<uint8_t>{4, 5, 0, 0}))
        << "bytes past the end are zero";
    EXPECT_EQ(writeFileChunk(a, 2), -2) << "a file opened for reading takes no writes";
    EXPECT_EQ(closeFile(), 0);
}

TEST_F(FileIo, SequentialCallsWithoutAnOpenFile) {
    const uint8_t a[1] = {1};
    EXPECT_EQ(writeFileChunk(a, 1), -1);
    EXPECT_EQ(readFileChunk(4), nullptr);
    EXPECT_EQ(closeFile(), 0);

    // A failed open has already released the lock.
    EXPECT_EQ(openReadFile((dir / "missing.bin").c_str()), -1);
    EXPECT_EQ(openWriteFile((dir / "no/folder/x.bin").c_str()), -1);
    EXPECT_EQ(lockDepth(), 0);
}

TEST_F(FileIo, ShortChunkWriteClosesAtOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(openWriteFile("/dev/full"), 0);
    const uint8_t a[4] = {1, 2, 3, 4};
    // /dev/full opens normally but refuses the data, so the failure has to show in this call and
    // not wait in a buffer until closeFile.
    EXPECT_EQ(writeFileChunk(a, 4), -2);
    EXPECT_EQ(lockDepth(), 0) << "the short write released the lock";
    EXPECT_EQ(writeFileChunk(a, 4), -1) << "the file is already closed";
    EXPECT_EQ(closeFile(), 0);
    EXPECT_EQ(lockDepth(), 0);
}

TEST_F(FileIo, SecondOpenWhileOneIsOpenIsRefused) {
    ASSERT_EQ(openWriteFile((dir / "one.bin").c_str()), 0);
    // These opens come from the thread that already holds the lock: they must return -1 at once,
    // not block, and leave the depth at 1 for the first file.
    EXPECT_EQ(openWriteFile((dir / "two.bin").c_str()), -1);
    EXPECT_EQ(openReadFile((dir / "one.bin").c_str()), -1);
    EXPECT_EQ(lockDepth(), 1);
    const uint8_t a[1] = {9};
    EXPECT_EQ(writeFileChunk(a, 1), 0) << "the first file is still the open one";
    EXPECT_EQ(closeFile(), 0);
    EXPECT_EQ(readBytes(dir / "one.bin"), (std::vector<uint8_t>{9}));
}

TEST_F(FileIo, LoadWaitsWhileAnotherThreadHoldsTheSequentialFile) {
    writeBytes(dir / "data.bin", {1});
    ASSERT_EQ(openWriteFile((dir / "seq.bin").c_str()), 0);
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        Block b(loadFile((dir / "data.bin").c_str(), nullptr, true));
        loaded = b != nullptr;
    });
    // Gives the loader time to reach the lock. A loader that starts late has not loaded either, so
    // a slow machine cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(loaded) << "the loader must wait for closeFile";
    // The lock must be released before the join, or the two threads would wait for each other.
    closeFile();
    loader.join();
    EXPECT_TRUE(loaded);
}

}  // namespace

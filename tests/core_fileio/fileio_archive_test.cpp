/*
 * Packs three entries into a temporary archive, opens it as the global g_arcFile, and asks
 * loadFile for them with the disk flag false. The locks are made before the archive is opened;
 * TearDown closes it, checks that the loads left the file lock at depth zero, and only then
 * deletes the locks. One test turns the flag on to show that a disk load does not fall back on the
 * archive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "archive/arcwriter.hpp"
#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "pack/_ArcMngr.hpp"
#include "support/test_support.hpp"

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

// The game's archive g_arcFile, opened over a small archive of our own.
class ArchiveLoad : public ::testing::Test {
protected:
    void SetUp() override {
        g_mother.initLocks();
        const std::string path = (dir / "kiroe.dat").string();
        std::vector<arcwrite::Entry> entries = {
            {"qvbgm.fmt", {'f', 'm', 't', 1, 2, 3}},
            {"empty.bin", {}},
            {"text.txt", std::vector<uint8_t>(3000, 'x')},
        };
        ASSERT_EQ(arcwrite::writeArchive(path, entries), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }
    void TearDown() override {
        g_arcFile.close();
        EXPECT_EQ(g_mother.m_lockDepth[LOCK_FILE], 0);
        g_mother.deleteLocks();
    }
    testsupport::TempDir dir;
};

TEST_F(ArchiveLoad, OnlyTheBaseNameCountsAndCaseDoesNot) {
    for (const char* name : {"qvbgm.fmt", "../../bgm/qvbgm.fmt", "data\\qvbgm.fmt", "QVBGM.FMT", "a/b\\QvBgm.fmt"}) {
        SCOPED_TRACE(name);
        uint32_t size = 0;
        Block b(loadFile(name, &size, false));
        ASSERT_TRUE(b);
        ASSERT_EQ(size, 6u);
        EXPECT_EQ(std::vector<uint8_t>(b.get(), b.get() + 6), (std::vector<uint8_t>{'f', 'm', 't', 1, 2, 3}));
    }
    uint32_t size = 0;
    Block packed(loadFile("text.txt", &size, false));
    ASSERT_TRUE(packed);
    EXPECT_EQ(std::vector<uint8_t>(packed.get(), packed.get() + size), std::vector<uint8_t>(3000, 'x'));
}

TEST_F(ArchiveLoad, EmptyAndMissingEntriesLoadAsNone) {
    // The third name ends in a separator, so its base name is as empty as the fourth. The size
    // starts at 99 to show that failure writes zero.
    for (const char* name : {"empty.bin", "missing.bin", "qvbgm.fmt/", ""}) {
        SCOPED_TRACE(name);
        uint32_t size = 99;
        EXPECT_EQ(loadFile(name, &size, false), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(ArchiveLoad, NothingLoadsFromAClosedArchive) {
    // TearDown closes the archive again, so close must accept one already closed.
    g_arcFile.close();
    uint32_t size = 99;
    EXPECT_EQ(loadFile("qvbgm.fmt", &size, false), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ArchiveLoad, DiskAndArchiveAreSeparate) {
    // A disk load takes the name as a path; the archive's entries are not
    // on disk.
    EXPECT_EQ(loadFile("qvbgm.fmt", nullptr, true), nullptr);
    // This file has one byte and the entry six, so the size tells which one was loaded.
    testsupport::writeBytes(dir / "qvbgm.fmt", {7});
    uint32_t size = 0;
    Block b(loadFile((dir / "qvbgm.fmt").c_str(), &size, true));
    ASSERT_TRUE(b);
    EXPECT_EQ(size, 1u);
}

}  // namespace

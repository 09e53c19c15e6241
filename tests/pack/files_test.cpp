#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "archive/arcwriter.hpp"
#include "pack/File.hpp"
#include "pack/Launch.hpp"
#include "pack/MemFile.hpp"
#include "pack/Mount.hpp"
#include "pack/ResFile.hpp"
#include "pack_test_util.hpp"
#include "platform/system/files.hpp"
#include "support/test_support.hpp"

namespace {

using packtest::Block;
using packtest::toVector;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

std::vector<uint8_t> readAllOf(Vrel::IFile& f) {
    std::vector<uint8_t> v(static_cast<size_t>(f.getSize()) + 8);
    v.resize(f.read(v.data(), static_cast<uint32_t>(v.size())));
    return v;
}

TEST(File, ModeStringPicksTheAccess) {
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    writeBytes(path, {1, 2, 3});
    struct Case {
        const char* mode;
        bool opens;
    } cases[] = {{"rb", true}, {"r", true}, {"br+", true}, {"x", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        Vrel::File f;
        EXPECT_EQ(f.open(path.c_str(), c.mode), c.opens) << (c.mode ? c.mode : "(null)");
    }
}

TEST(File, AccessDecidesWhatWorks) {
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    Vrel::File f;
    ASSERT_TRUE(f.open(path.c_str(), "wb"));
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_TRUE(f.write(data, 4));
    uint8_t buf[4];
    EXPECT_EQ(f.read(buf, 4), 0u) << "a file opened for writing reads nothing";
    f.close();

    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    EXPECT_FALSE(f.write(data, 4)) << "a file opened for reading takes no writes";
    EXPECT_EQ(f.getSize(), 4);
    EXPECT_TRUE(f.seek(2, 0));
    EXPECT_EQ(f.tell(), 2);
    EXPECT_EQ(f.read(buf, 4), 2u);
    EXPECT_TRUE(f.seek(-1, 2));
    EXPECT_EQ(f.read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 4);
    f.close();
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.getSize(), 0);
    EXPECT_FALSE(f.seek(0, 0)) << "seek fails only when closed";
    f.close();  // closing a closed file does nothing

    // a appends at the end; w starts the file anew.
    ASSERT_TRUE(f.open(path.c_str(), "ab"));
    EXPECT_TRUE(f.write(data, 2));
    f.close();
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2}));
    ASSERT_TRUE(f.open(path.c_str(), "w"));
    f.close();
    EXPECT_TRUE(readBytes(path).empty());

    // w deletes a file of that name, never a folder.
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(f.open(folder.c_str(), "w"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(File, ReadAllKeepsThePositionAndRespectsTheLimit) {
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    writeBytes(path, {5, 6, 7, 8});
    Vrel::File f;
    ASSERT_TRUE(f.open(path.c_str(), "r"));
    EXPECT_EQ(f.readAll(3), nullptr) << "larger than the limit";
    Block all(f.readAll(4));
    ASSERT_TRUE(all);
    EXPECT_EQ(toVector(all.get(), 4), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(f.tell(), 0);
}

TEST(File, NamesResolveAgainstTheProgramFolder) {
    // A relative name is found beside the program, not in the current
    // directory. Test processes run in parallel, so the name is unique.
    const std::string name = "pack-test-" + std::to_string(getpid()) + ".dat";
    const std::string besideProgram = platform::programDir() + name;
    writeBytes(besideProgram, {42});
    {
        TempDir elsewhere(true);
        Vrel::File f;
        ASSERT_TRUE(f.open(name.c_str(), "rb"));
        EXPECT_EQ(readAllOf(f), (std::vector<uint8_t>{42}));

        // An absolute name and a name with a drive colon are used unchanged
        // (the latter is a plain file name here, in the current directory).
        writeBytes(elsewhere / "abs.bin", {1});
        EXPECT_TRUE(f.open((elsewhere / "abs.bin").c_str(), "rb"));
        writeBytes("C:\\data\\x.dat", {2});
        ASSERT_TRUE(f.open("C:\\data\\x.dat", "rb"));
        EXPECT_EQ(readAllOf(f), (std::vector<uint8_t>{2}));
    }
    std::remove(besideProgram.c_str());

    Vrel::File f;
    EXPECT_FALSE(f.open(("/" + std::string(300, 'a')).c_str(), "w")) << "paths past 260 characters fail";
}

// MemFile is abstract (open belongs to the kinds of memory file); ResFile is
// the one the library has.
TEST(MemFile, SeekAcceptsOnlyPositionsInsideTheBlock) {
    static const uint8_t data[4] = {10, 20, 30, 40};
    static const Vrel::ResourceInf table[] = {{"BLOB", data, 4}};
    Vrel::setResourceTable(table, 1);
    Vrel::ResFile f;
    ASSERT_TRUE(f.open("blob", nullptr)) << "resource names ignore case";
    EXPECT_EQ(f.getSize(), 4);
    EXPECT_FALSE(f.write(data, 1));

    struct Case {
        int64_t start, offset;
        int origin;
        bool ok;
        int64_t after;
    } cases[] = {
        {0, 0, 0, true, 0},   {0, 3, 0, true, 3},   {0, 4, 0, false, 0}, {0, -1, 0, false, 0},
        {2, 1, 1, true, 3},   {2, -2, 1, true, 0},  {2, 2, 1, false, 2}, {2, -3, 1, false, 2},
        {1, 0, 2, true, 4},   {1, -4, 2, false, 1}, {1, -3, 2, true, 1}, {1, 1, 2, false, 1},
        {1, 0, 3, false, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.seek(c.start, 0));
        EXPECT_EQ(f.seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(f.tell(), c.after);
    }
    // At the end (origin 2, offset 0) read gives nothing.
    ASSERT_TRUE(f.seek(0, 2));
    uint8_t b[4];
    EXPECT_EQ(f.read(b, 4), 0u);
    ASSERT_TRUE(f.seek(2, 0));
    EXPECT_EQ(f.read(b, 4), 2u);
    EXPECT_EQ(b[0], 30);

    EXPECT_FALSE(f.open("missing", nullptr));
    EXPECT_EQ(f.getSize(), 0) << "a failed open leaves the file closed";
    Vrel::setResourceTable(nullptr, 0);
}

TEST(MemFile, OpenFileReadsFromDiskAndFromMountedArchives) {
    TempDir dir;
    const std::string loose = (dir / "loose.txt").string();
    writeBytes(loose, {'h', 'i'});
    Vrel::ResFile f;
    ASSERT_TRUE(f.openFile(loose.c_str()));
    EXPECT_EQ(readAllOf(f), (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_FALSE(f.openFile((dir / "none.txt").c_str()));

    // An archive mounted as <name>.dat serves "<name>/<entry>". A relative
    // archive name lies beside the program; the name is unique because test
    // processes run in parallel.
    const std::string stem = "pack-test-mount-" + std::to_string(getpid());
    const std::string arc = platform::programDir() + stem + ".dat";
    ASSERT_EQ(arcwrite::writeArchive(arc, {{"track.wav", {1, 2, 3}}}), 0);
    ASSERT_EQ(Vrel::mountArchive((stem + ".dat").c_str()), 0);
    ASSERT_TRUE(f.openFile((stem + "/track.wav").c_str()));
    EXPECT_EQ(readAllOf(f), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(f.openFile((stem + "/absent.wav").c_str()));
    EXPECT_TRUE(f.openFile(loose.c_str())) << "other paths still come from disk";

    // Twenty slots, then no more.
    for (int i = 1; i < Vrel::kMaxMounts; ++i) ASSERT_EQ(Vrel::mountArchive((stem + ".dat").c_str()), 0);
    EXPECT_EQ(Vrel::mountArchive((stem + ".dat").c_str()), -1);
    Vrel::unmountAll();
    EXPECT_FALSE(f.openFile((stem + "/track.wav").c_str())) << "unmounted: read from disk, where it is not";
    EXPECT_EQ(Vrel::mountArchive((dir / "none.dat").c_str()), -1);
    std::remove(arc.c_str());
}

TEST(Launch, StartsProgramsWithArgumentsAsAList) {
    // The argument reaches the program as one word, shell characters and all.
    const char* literal = "a b; touch injected";
    const char* check[] = {"/bin/sh", "-c", "test \"$1\" = \"a b; touch injected\"", "sh", literal, nullptr};
    EXPECT_EQ(Vrel::launchProgram(check, true), 0);
    const char* code[] = {"sh", "-c", "exit 7", nullptr};
    EXPECT_EQ(Vrel::launchProgram(code, true), 7) << "searched for on PATH";
    const char* missing[] = {"/no/such/program", nullptr};
    EXPECT_EQ(Vrel::launchProgram(missing, true), -1);
    const char* noWait[] = {"true", nullptr};
    EXPECT_EQ(Vrel::launchProgram(noWait, false), 0);
    EXPECT_EQ(Vrel::launchProgram(nullptr, true), -1);
}

}  // namespace

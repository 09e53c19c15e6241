/*
 * Runs the archive pack and dump programs as child processes and judges them by exit code and by
 * the files they leave in a temporary folder. The first test packs a folder, dumps it again, and
 * then tries the listing, a single named entry and a list of files. The second builds an archive
 * by hand with names the dump program must refuse, because the check needs names chosen byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/arcwriter.hpp"
#include "pack/Launch.hpp"
#include "pack_test_util.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using packtest::mixedBytes;
using packtest::randomBytes;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// The pointers in argv refer to the strings of the argument list, which live until the call is
// over. The closing null ends the array.
int run(std::initializer_list<std::string> args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return Vrel::launchProgram(argv.data(), true);
}

TEST(ArchiveTools, PackAndDumpRoundTripAFolder) {
    TempDir dir;
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(in / "sub");  // folders inside are not entries
    // The contents range from mixed data and noise to an empty file, a single byte and one long
    // run, so both packable and unpackable entries occur.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"front.anm", mixedBytes(40000, 1)}, {"Noise.BIN", randomBytes(3000, 2)},
        {"empty.txt", {}},                   {"one", {'x'}},
        {"se_ok00.wav", std::vector<uint8_t>(9000, 0x80)},
    };
    for (const auto& [name, bytes] : files) writeBytes(in / name, bytes);
    const std::string arc = (dir / "kiroe.dat").string();

    ASSERT_EQ(run({ARCPACK_PATH, arc, in.string()}), 0);
    ASSERT_EQ(run({ARCDUMP_PATH, arc, "-x", out.string()}), 0);
    for (const auto& [name, bytes] : files) EXPECT_EQ(readBytes(out / name), bytes) << name;
    // The exact count shows that nothing else was written, the folder "sub" included.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), long(files.size()));

    // The listing names every entry with its offset and sizes.
    const std::string list = (dir / "list.txt").string();
    // The shell is there only to redirect the output: $0 is the dump program, $1 the archive and
    // $2 the list file. The quotes keep paths with spaces whole.
    ASSERT_EQ(run({"/bin/sh", "-c", "\"$0\" \"$1\" > \"$2\"", ARCDUMP_PATH, arc, list}), 0);
    const std::vector<uint8_t> text = readBytes(list);
    const std::string listing(text.begin(), text.end());
    for (const auto& [name, bytes] : files) EXPECT_NE(listing.find(name), std::string::npos) << name;
    // The spaces around 16 keep it from matching inside a longer number.
    EXPECT_NE(listing.find(" 16 "), std::string::npos) << "the first entry's offset";

    // One named entry, found without regard to case; a list of files packs
    // in the order given.
    const fs::path one = dir / "one";
    ASSERT_EQ(run({ARCDUMP_PATH, arc, "-x", one.string(), "FRONT.ANM"}), 0);
    // The file appears under the name stored in the archive, not under the spelling given on the
    // command line.
    EXPECT_EQ(readBytes(one / "front.anm"), files[0].second);
    const std::string arc2 = (dir / "two.dat").string();
    ASSERT_EQ(run({ARCPACK_PATH, arc2, (in / "one").string(), (in / "front.anm").string()}), 0);
    ASSERT_EQ(run({ARCDUMP_PATH, arc2, "-x", (dir / "two").string()}), 0);
    // The inputs were given with their full paths, yet the entry is named by the file name alone.
    EXPECT_EQ(readBytes(dir / "two" / "one"), (std::vector<uint8_t>{'x'}));

    EXPECT_NE(run({ARCDUMP_PATH, (dir / "absent.dat").string()}), 0);
    EXPECT_NE(run({ARCPACK_PATH, arc}), 0) << "no inputs";
}

TEST(ArchiveTools, DumpRefusesNamesThatLeaveTheFolder) {
    TempDir dir;
    // Names no writer of ours puts in an archive, but a damaged or hostile
    // one may hold.
    std::vector<uint8_t> body, d;
    const std::string names[] = {"../evil", "a/b", "..", "ok.txt", "c\\d"};
    for (const std::string& n : names) {
        std::vector<uint8_t> stored = arcwrite::storeEntry(n, {'!'});
        // Data begins at 16, after the header, so each one-byte entry's offset is 16 plus the
        // bytes already in the body.
        arcwrite::appendDirRecord(d, n, 16 + static_cast<uint32_t>(body.size()), 1);
        body.insert(body.end(), stored.begin(), stored.end());
    }
    const std::string arc = (dir / "bad.dat").string();
    writeBytes(arc, arcwrite::assemble(body, d, 5));
    // Two levels deep, so that "../evil" would land in "deep", still inside the temporary folder,
    // where the check below looks for it.
    const fs::path out = dir / "deep" / "out";
    // A refused name makes the exit code 1 even though the other entry is written.
    EXPECT_EQ(run({ARCDUMP_PATH, arc, "-x", out.string()}), 1);
    EXPECT_EQ(readBytes(out / "ok.txt"), (std::vector<uint8_t>{'!'})) << "the safe entry is still written";
    EXPECT_FALSE(fs::exists(dir / "deep" / "evil"));
    EXPECT_FALSE(fs::exists(out / "a"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/system/files.hpp"
#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

TEST(Files, WholeFileWriteReplacesAndReadsBack) {
    testsupport::TempDir dir;
    std::string path = (dir / "a.bin").string();
    ASSERT_EQ(writeWholeFile(path, "0123456789", 10), 0);
    ASSERT_EQ(writeWholeFile(path, "abc", 3), 0);  // replaces the longer file
    std::vector<uint8_t> got;
    ASSERT_EQ(readWholeFile(path, got), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), "abc");
    EXPECT_EQ(fileSize(path), 3);

    ASSERT_EQ(writeWholeFile(path, "", 0), 0);
    ASSERT_EQ(readWholeFile(path, got), 0);
    EXPECT_TRUE(got.empty());
}

TEST(Files, MissingPathsFail) {
    testsupport::TempDir dir;
    std::vector<uint8_t> got;
    EXPECT_EQ(readWholeFile((dir / "none").string(), got), -1);
    EXPECT_EQ(fileSize((dir / "none").string()), -1);
    EXPECT_EQ(writeWholeFile((dir / "no/such/x.bin").string(), "x", 1), -1);
    EXPECT_EQ(readWholeFile(dir.path().string(), got), -1);  // a folder is no file
}

TEST(Files, CreateDirAcceptsExistingFolderOnly) {
    testsupport::TempDir dir;
    std::string sub = (dir / "snapshot").string();
    EXPECT_EQ(createDir(sub), 0);
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(createDir(sub), 0);
    ASSERT_EQ(writeWholeFile((dir / "file").string(), "x", 1), 0);
    EXPECT_EQ(createDir((dir / "file").string()), -1);
    EXPECT_EQ(createDir((dir / "a/b").string()), -1);  // no parents made
}

TEST(Files, PatternMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.ecl", "stage1.ecl", true},   {"*.ECL", "Stage1.ecl", true},
        {"*.ecl", "stage1.ecl2", false}, {"*.ecl", ".ecl", true},
        {"kiro_ud????.rpy", "kiro_udabcd.rpy", true},
        {"kiro_ud????.rpy", "kiro_udabc.rpy", false},
        {"kiro_ud????.rpy", "KIRO_UD1234.RPY", true},
        {"*", "", true},                 {"?", "", false},
        {"a*b*c", "axxbyyc", true},      {"a*b*c", "axxbyy", false},
        {"*a*", "bab", true},            {"", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Files, ListDirFiltersAndSortsWithoutCase) {
    testsupport::TempDir dir;
    for (const char* name : {"b.ecl", "A.ecl", "c.ECL", "a.txt", "B.ecl"})
        ASSERT_EQ(writeWholeFile((dir / name).string(), "x", 1), 0);
    std::vector<std::string> want = {"A.ecl", "B.ecl", "b.ecl", "c.ECL"};
    EXPECT_EQ(listDir(dir.path().string(), "*.ecl"), want);
    EXPECT_TRUE(listDir((dir / "none").string(), "*").empty());
}

TEST(Files, FileHandleModes) {
    testsupport::TempDir dir;
    std::string path = (dir / "seq.bin").string();
    FileHandle f;
    char buf[16] = {};

    ASSERT_TRUE(f.open(path, FileHandle::kWrite));
    EXPECT_EQ(f.read(buf, 4), 0u);  // not opened for reading
    EXPECT_EQ(f.write("hello", 5), 5u);
    EXPECT_EQ(f.tell(), 5);

    ASSERT_TRUE(f.open(path, FileHandle::kAppend));  // closes the first
    EXPECT_EQ(f.tell(), 5);
    EXPECT_EQ(f.write(" world", 6), 6u);

    ASSERT_TRUE(f.open(path, FileHandle::kRead));
    EXPECT_EQ(f.write("x", 1), 0u);  // not opened for writing
    EXPECT_EQ(f.size(), 11);
    EXPECT_TRUE(f.seek(-5, 2));
    EXPECT_EQ(f.read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::memcmp(buf, "world", 5), 0);
    EXPECT_TRUE(f.seek(0, 0));
    EXPECT_TRUE(f.seek(2, 1));
    EXPECT_EQ(f.read(buf, 3), 3u);
    EXPECT_EQ(std::memcmp(buf, "llo", 3), 0);
    EXPECT_FALSE(f.seek(-1, 0));
    EXPECT_FALSE(f.seek(0, 3));
    EXPECT_EQ(f.read(buf, 0), 0u);

    f.close();
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.size(), 0);
    EXPECT_FALSE(f.seek(0, 0));
    EXPECT_FALSE(f.open((dir / "missing").string(), FileHandle::kRead));
}

TEST(Files, ProgramAndCurrentFolders) {
    std::string prog = programDir();
    ASSERT_FALSE(prog.empty());
    EXPECT_EQ(prog.back(), '/');
    EXPECT_TRUE(fs::exists(prog + "test_platform_system"));

    testsupport::TempDir dir(true);
    EXPECT_EQ(fs::canonical(currentDir()), fs::canonical(dir.path()));
}

TEST(Files, LocalDateTimeInRange) {
    LocalDateTime t = localDateTime();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.weekday >= 0 && t.weekday <= 6);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.milliseconds >= 0 && t.milliseconds <= 999);
}

// Reads take regular files only, and nothing waits on a FIFO: opening one for
// reading or writing with no other end would block for ever.
TEST(Files, SpecialFilesAreRefusedWithoutWaiting) {
    testsupport::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(platform::openRegularFile(fifo), nullptr);
    EXPECT_EQ(platform::openRegularFile(dir.path().string()), nullptr);
    EXPECT_EQ(platform::openRegularFile("/dev/zero"), nullptr);
    EXPECT_EQ(platform::createFileForWriting(fifo), nullptr);
    platform::FileHandle f;
    EXPECT_FALSE(f.open(fifo, platform::FileHandle::kRead));
    EXPECT_FALSE(f.open(fifo, platform::FileHandle::kWrite));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::readWholeFile("/dev/zero", bytes), -1);

    const std::string file = (dir / "file").string();
    ASSERT_EQ(platform::writeWholeFile(file, "abc", 3), 0);
    std::FILE* r = platform::openRegularFile(file);
    ASSERT_NE(r, nullptr);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 3, r), 3u);
    EXPECT_STREQ(got, "abc");
    std::fclose(r);
    // Devices can still be written (a full disk is tried that way).
    std::FILE* w = platform::createFileForWriting("/dev/null");
    ASSERT_NE(w, nullptr);
    std::fclose(w);
}

TEST(Files, ReplaceFileWritesWhereAPlainWriteWould) {
    testsupport::TempDir dir;
    const std::string path = (dir / "record").string();
    const platform::FilePiece pieces[] = {{"ab", 2}, {"cd", 2}};
    ASSERT_EQ(platform::replaceFile(path, pieces, 2), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::readWholeFile(path, bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");

    // A folder or a link in the way stays, and so does the link's target.
    ASSERT_EQ(platform::replaceFile(dir.path().string(), pieces, 1), -1);
    ASSERT_EQ(platform::writeWholeFile((dir / "target").string(), "t", 1), 0);
    std::filesystem::create_symlink(dir / "target", dir / "link");
    EXPECT_EQ(platform::replaceFile((dir / "link").string(), pieces, 2), -1);
    ASSERT_EQ(platform::readWholeFile((dir / "target").string(), bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "t");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process and waits for it: its exit status.
int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A writer killed before its rename leaves its temporary; the next write of
// that file removes it. The temporary of a writer still at work (in another
// process or in this one) stays, and so does every other file.
TEST(Files, StaleTemporariesOfAFileGoBeforeItIsWritten) {
    testsupport::TempDir dir;
    const std::string path = (dir / "record").string();
    ASSERT_EQ(platform::writeWholeFile(path, "old", 3), 0);
    // A writer that dies half way.
    ASSERT_EQ(inChild([&] {
                  ReplacementFile f;
                  if (f.open(path) != 0) return 1;
                  std::fputs("partial", f.file());
                  std::fflush(f.file());
                  _exit(0);  // as a kill: no destructor runs
              }),
              0);
    const std::vector<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 2u) << "its temporary is there";

    // Files the sweep must not take: names like a temporary's but not of
    // this file or not of that form, a link and a folder named as one.
    const std::vector<std::string> others = {"record.XXXXXX", "record2", "other" + left[1].substr(6),
                                             left[1].substr(0, left[1].size() - 1)};
    for (const std::string& n : others) ASSERT_EQ(platform::writeWholeFile((dir / n).string(), "x", 1), 0);
    // The link and the folder differ from the temporary in its last letter,
    // which is random and may itself be the letter chosen.
    const auto sibling = [&](char letter) {
        return left[1].substr(0, left[1].size() - 1) + (left[1].back() == letter ? char(letter + 1) : letter);
    };
    const std::string linkName = sibling('L');
    const std::string folderName = sibling('D');
    fs::create_symlink(dir / "record2", dir / linkName);
    fs::create_directory(dir / folderName);

    // A writer at work in another process, and one in this process.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(release[1]);
        ReplacementFile f;
        char c = f.open(path) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ReplacementFile mine;
    ASSERT_EQ(mine.open(path), 0);
    std::fputs("mine", mine.file());

    const platform::FilePiece piece{"new", 3};
    ASSERT_EQ(platform::replaceFile(path, &piece, 1), 0);
    std::vector<std::string> want = others;
    want.insert(want.end(), {"record", linkName, folderName});
    std::vector<std::string> now = namesIn(dir.path());
    EXPECT_EQ(now.size(), want.size() + 2) << "the two writers at work keep their temporaries";
    EXPECT_EQ(std::count(now.begin(), now.end(), left[1]), 0) << left[1];
    for (const std::string& kept : want) EXPECT_EQ(std::count(now.begin(), now.end(), kept), 1) << kept;

    EXPECT_EQ(mine.commit(), 0);
    close(release[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    close(ready[0]);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::readWholeFile(path, bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mine");
    // The other process's writer ended without a rename: the next write
    // takes what it left.
    ASSERT_EQ(platform::replaceFile(path, &piece, 1), 0);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(namesIn(dir.path()), want);
}

// A program that ends at once removes the temporaries of its writers first,
// whichever thread writes them; the files they were to replace stay, and a
// write after that fails.
TEST(Files, RemovingOwnTemporariesEndsEveryWriteUnfinished) {
    testsupport::TempDir dir;
    const std::string a = (dir / "a").string();
    ASSERT_EQ(platform::writeWholeFile(a, "old", 3), 0);
    EXPECT_EQ(inChild([&] {
                  static ReplacementFile first, second;
                  if (first.open(a) != 0) return 1;
                  int opened = -1;
                  std::thread([&] { opened = second.open((dir / "b").string()); }).join();
                  if (opened != 0) return 2;
                  std::fputs("new", first.file());
                  platform::removeOwnTemporaries();
                  if (first.commit() != -2) return 3;
                  const platform::FilePiece piece{"late", 4};
                  if (platform::replaceFile((dir / "c").string(), &piece, 1) == 0) return 4;
                  _exit(0);
              }),
              0);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a"});
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::readWholeFile(a, bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
}

// A reader of a bounded record asks for its first bytes only.
TEST(Files, AWholeFileReadStopsAtItsLimit) {
    testsupport::TempDir dir;
    const std::string path = (dir / "f").string();
    ASSERT_EQ(platform::writeWholeFile(path, "abcdef", 6), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::readWholeFile(path, bytes, 4), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
    ASSERT_EQ(platform::readWholeFile(path, bytes, 7), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
}

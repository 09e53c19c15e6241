#pragma once
// Helpers shared by the test executables.

#include <filesystem>
#include <string>
#include <vector>
#include <cstdint>

namespace testsupport {

// A fresh empty folder for one test, removed again when the object goes.
// With `enter` the process's current directory moves into it for the
// object's lifetime (the game reads and writes files relative to it).
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
    bool m_entered = false;
};

// Folder where tests leave files for a person to look at (pictures):
// test-output/ in the build folder, or $KIRO_TEST_OUTPUT.
std::filesystem::path outputDir();

// While it lives, no file this process writes may grow past `bytes`: a
// longer write fails as on a full disk (also for the superuser, whom a
// read-only folder does not stop). SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t m_soft = 0;
    void (*m_handler)(int) = nullptr;
};

// Makes `file` (created when missing) `bytes` long without writing the
// rest: a sparse file, which takes no room on the disk. True when made.
bool growSparse(const std::filesystem::path& file, uint64_t bytes);

// The most memory this process has had resident so far, in KiB.
long peakMemoryKiB();

std::vector<uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace testsupport

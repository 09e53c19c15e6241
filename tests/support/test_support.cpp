/*
 * Gives tests scoped control of process-wide state, with raw file access beside it. Two classes
 * save a setting in the constructor and put it back in the destructor, so objects of one class
 * that overlap must end in the reverse order of their creation. The SDL driver variables are set
 * by a static object instead, during static initialization.
 */
#include "support/test_support.hpp"

#include <csignal>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

// The signal is ignored before the limit drops, because its default action would kill the process
// where a write should merely fail. Only the soft limit moves, so the destructor can raise it
// again without privileges.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    m_soft = lim.rlim_cur;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = m_soft;
    setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, m_handler);
}

TempDir::TempDir(bool enter) {
    std::string pattern = (fs::temp_directory_path() / "kiro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    if (enter) {
        m_previous = fs::current_path();
        fs::current_path(m_path);
        m_entered = true;
    }
}

// Leaves the folder before deleting it, and the error_code overloads keep a failed step from
// throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    if (m_entered) fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

namespace {
// Every test runs headless unless the caller chose other drivers: SDL's
// offscreen video driver (a real OpenGL context on Mesa) and dummy audio.
struct HeadlessEnvironment {
    HeadlessEnvironment() {
        // The final 0 keeps a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} g_headless;
}  // namespace

fs::path outputDir() {
    const char* env = std::getenv("KIRO_TEST_OUTPUT");
    fs::path dir = env ? fs::path(env) : fs::path(KIRO_TEST_OUTPUT_DIR);
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport

namespace testsupport {

bool growSparse(const std::filesystem::path& file, uint64_t bytes) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    close(fd);
    return ok;
}

long peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace testsupport

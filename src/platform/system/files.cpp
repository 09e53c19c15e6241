#include "platform/system/files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Writes all bytes, retrying partial writes and interruptions.
size_t writeAll(int fd, const void* data, size_t count) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The folder part of a path, "." when it has none.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

size_t readAll(int fd, void* data, size_t count) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

std::string programDir() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
    buf.resize(static_cast<size_t>(n));
    size_t slash = buf.rfind('/');
    if (slash == std::string::npos) return {};
    return buf.substr(0, slash + 1);
}

std::string currentDir() {
    std::string buf(4096, '\0');
    if (!getcwd(buf.data(), buf.size())) return {};
    buf.resize(buf.find('\0'));
    return buf;
}

int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    FileHandle f;
    if (!f.open(path, FileHandle::kRead)) return -1;
    int64_t size = f.size();
    if (size < 0) return -1;
    out.resize(static_cast<uint64_t>(size) < limit ? static_cast<size_t>(size) : limit);
    size_t got = size > 0 ? f.read(out.data(), out.size()) : 0;
    out.resize(got);  // a file that shrank meanwhile gives what was there
    return 0;
}

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int writeWholeFile(const std::string& path, const void* data, size_t count) {
    FileHandle f;
    if (!f.open(path, FileHandle::kWrite)) return -1;
    return f.write(data, count) == count ? 0 : -2;
}

int64_t fileSize(const std::string& path) {
    FileHandle f;
    if (!f.open(path, FileHandle::kRead)) return -1;
    return f.size();
}

int createDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    struct stat st;
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return -1;
}

bool matchPattern(const std::string& pattern, const std::string& name) {
    // Iterative match with one backtrack point for the latest '*'.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> listDir(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (matchPattern(pattern, name)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            int ca = lower(a[i]), cb = lower(b[i]);
            if (ca != cb) return ca < cb;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    return names;
}

LocalDateTime localDateTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
                         t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
}

namespace {

// Opens without blocking (a FIFO without a writer or reader would hold the
// open for ever), then checks what was opened: reading takes only regular
// files; writing refuses folders, FIFOs and sockets. Back to blocking I/O
// once it is known to be a file.
int openChecked(const std::string& path, int flags, bool regularOnly) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 &&
                    (regularOnly ? S_ISREG(st.st_mode)
                                 : !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode));
    if (!ok || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::FILE* openRegularFile(const std::string& path) {
    const int fd = openChecked(path, O_RDONLY, true);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

std::FILE* createFileForWriting(const std::string& path) {
    const int fd = openChecked(path, O_WRONLY | O_CREAT | O_TRUNC, false);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// Flushes a folder's entries (a rename into it) to the disk. Some file
// systems cannot sync a folder; the rename has been made all the same.
void syncFolderOf(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace {

// A temporary's name: the file's name, this marker and six random
// characters, so that one left by a crash is known as ours and as that
// file's.
constexpr char kTempMarker[] = ".kirotmp-";
constexpr size_t kTempSuffix = 6;

// The temporaries this process has made and not yet renamed or removed,
// so that an abrupt end can remove them first (removeOwnTemporaries). The
// lock also keeps a temporary's creation and its entry here in one step.
std::mutex g_ownTempsLock;
std::set<std::string> g_ownTemps;
bool g_ending = false;

// Removes a temporary of ours when no writer holds it: every writer keeps
// its temporary locked from creation to rename or removal, and the lock ends
// with the writer's process, however it ends.
void removeIfStale(const std::string& temp) {
    struct stat named;
    if (::lstat(temp.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held;
    // Still the same file under the name once it is locked: a writer only
    // renames or removes it while it holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(temp.c_str());
    ::close(fd);
}

bool isTemporaryName(const std::string& name, const std::string& of) {
    const size_t marker = sizeof kTempMarker - 1;
    if (name.size() != of.size() + marker + kTempSuffix) return false;
    return name.compare(0, of.size(), of) == 0 && name.compare(of.size(), marker, kTempMarker) == 0;
}

}  // namespace

void removeStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    const std::string dir = folderOf(path);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
        if (isTemporaryName(e->d_name, name)) found.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& f : found) removeIfStale(dir + "/" + f);
}

void removeOwnTemporaries() {
    std::lock_guard<std::mutex> hold(g_ownTempsLock);
    g_ending = true;
    for (const std::string& temp : g_ownTemps) ::unlink(temp.c_str());
    g_ownTemps.clear();
}

namespace {

// Creates the locked temporary beside path: -1 when it cannot be made.
int createTemporary(const std::string& path, std::string& temp) {
    std::lock_guard<std::mutex> hold(g_ownTempsLock);
    if (g_ending) {
        errno = ECANCELED;
        return -1;
    }
    // A stale-temporary sweep of another process may take the new name in
    // the moment before it is locked; then it is made again.
    for (int tries = 0; tries < 8; ++tries) {
        temp = path + kTempMarker + std::string(kTempSuffix, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat held, named;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            g_ownTemps.insert(temp);
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Unlinks a temporary of this process (not yet renamed) and forgets it.
void removeOwnTemporary(const std::string& temp) {
    std::lock_guard<std::mutex> hold(g_ownTempsLock);
    if (g_ownTemps.erase(temp) != 0) ::unlink(temp.c_str());
}

}  // namespace

int ReplacementFile::open(const std::string& path) {
    discard();
    mode_t mode = 0644;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EPERM;
            return -1;
        }
        // Opened, not truncated: only the test that a plain write could go there.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return -1;
        ::close(probe);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -1;
    }

    // What an earlier run left when it ended before its rename.
    removeStaleTemporaries(path);
    std::string temp;
    const int fd = createTemporary(path, temp);
    if (fd < 0) return -1;
    std::FILE* f = ::fchmod(fd, mode) == 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!f) {
        const int err = errno;
        removeOwnTemporary(temp);
        ::close(fd);
        errno = err;
        return -1;
    }
    m_file = f;
    m_path = path;
    m_temp = temp;
    return 0;
}

int ReplacementFile::commit() {
    if (!m_file) {
        errno = EBADF;
        return -2;
    }
    // The data reaches the disk before the name does: a crash after the
    // rename must not leave an empty or partial file under the old name.
    // The file stays open (and locked) until it has its name, so that no
    // sweep takes it for a stale one.
    bool ok = std::fflush(m_file) == 0 && ::fsync(fileno(m_file)) == 0;
    int err = errno;
    if (ok) {
        std::lock_guard<std::mutex> hold(g_ownTempsLock);
        if (g_ownTemps.count(m_temp) == 0) {
            ok = false;  // removed by removeOwnTemporaries: the program is ending
            err = ECANCELED;
        } else if (::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            ok = false;
            err = errno;
        } else {
            g_ownTemps.erase(m_temp);
        }
    }
    if (!ok) removeOwnTemporary(m_temp);
    // After fsync and the rename a failing close loses nothing.
    std::fclose(m_file);
    m_file = nullptr;
    m_temp.clear();
    if (!ok) {
        errno = err;
        return -2;
    }
    syncFolderOf(m_path);
    return 0;
}

void ReplacementFile::discard() {
    const int err = errno;
    if (!m_temp.empty()) removeOwnTemporary(m_temp);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_temp.clear();
    errno = err;
}

int replaceFile(const std::string& path, const FilePiece* pieces, size_t count) {
    ReplacementFile out;
    if (out.open(path) != 0) return -1;
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].size == 0) continue;
        if (std::fwrite(pieces[i].data, 1, pieces[i].size, out.file()) != pieces[i].size) {
            out.discard();
            return -2;
        }
    }
    return out.commit();
}

bool FileHandle::open(const std::string& path, Mode mode) {
    close();
    int flags = 0;
    switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kAppend: flags |= O_WRONLY | O_CREAT; break;
    }
    const int fd = openChecked(path, flags, mode == kRead);
    if (fd < 0) return false;
    if (mode == kAppend) lseek(fd, 0, SEEK_END);
    m_fd = fd;
    m_mode = mode;
    return true;
}

void FileHandle::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

size_t FileHandle::read(void* buffer, size_t count) {
    if (!canRead() || count == 0) return 0;
    return readAll(m_fd, buffer, count);
}

size_t FileHandle::write(const void* buffer, size_t count) {
    if (!canWrite() || count == 0) return 0;
    return writeAll(m_fd, buffer, count);
}

int64_t FileHandle::tell() const {
    if (m_fd < 0) return 0;
    off_t pos = lseek(m_fd, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

int64_t FileHandle::size() const {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool FileHandle::seek(int64_t offset, int origin) {
    if (m_fd < 0) return false;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return false;
    }
    return lseek(m_fd, static_cast<off_t>(offset), whence) >= 0;
}

}  // namespace platform

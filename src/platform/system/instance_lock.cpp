#include "platform/system/instance_lock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string InstanceLock::lockPath(const std::string& name, const std::string& dir) {
    // The name may hold any character; keep it one file name.
    std::string file = name;
    for (char& c : file)
        if (c == '/') c = '_';
    if (!dir.empty()) return dir + "/" + file + ".lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/" + file + ".lock";
    return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

int InstanceLock::acquire(const std::string& name, const std::string& dir) {
    if (m_fd >= 0) return 0;
    // O_NOFOLLOW: in a shared folder such as /tmp a planted symlink must not
    // make us create or lock another file.
    int fd;
    do {
        fd = ::open(lockPath(name, dir).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? 1 : -1;
    }
    m_fd = fd;
    return 0;
}

void InstanceLock::release() {
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace platform

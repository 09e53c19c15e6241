#pragma once
// The single-instance lock: a per-user lock file held with flock for the
// life of the process, so that a second start of the program sees it taken.
// The kernel drops the lock when the process ends, however it ends.

#include <string>

namespace platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // 0 when this process now holds the lock (or already held it), 1 when
    // another holder has it, -1 when the lock file cannot be opened. dir
    // overrides the folder of the lock file (tests); by default it is
    // $XDG_RUNTIME_DIR, else /tmp with the user id in the file name.
    int acquire(const std::string& name, const std::string& dir = {});
    void release();
    bool held() const { return m_fd >= 0; }

    static std::string lockPath(const std::string& name, const std::string& dir = {});

private:
    int m_fd = -1;
};

}  // namespace platform

#include "output/tooloutput.hpp"

#include <cerrno>
#include <cstring>

#include "platform/system/files.hpp"

namespace toolout {

int writeFile(const std::string& path, const void* data, size_t size, std::string* error) {
    const platform::FilePiece piece{data, size};
    errno = 0;
    const int r = platform::replaceFile(path, &piece, 1);
    if (r == 0) return 0;
    if (error) {
        // replaceFile refuses a path held by anything but a writable regular
        // file without setting errno.
        std::string reason = r == -2 ? "the write failed" : "";
        if (errno != 0) reason += (reason.empty() ? "" : ": ") + std::string(std::strerror(errno));
        if (reason.empty()) reason = "not a regular file that can be replaced";
        *error = "cannot write " + path + ": " + reason;
    }
    return -1;
}

int writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    return writeFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace toolout

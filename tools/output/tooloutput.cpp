/*
 * Runs a text-to-binary tool from its arguments to its exit code and writes output files through
 * platform::replaceFile. textToolMain reads the input, hands it to the caller's maker and passes
 * the finished bytes to writeFile, whose error text it prints.
 */
#include "output/tooloutput.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/system/files.hpp"

namespace toolout {

int writeFile(const std::string& path, const void* data, size_t size, std::string* error) {
    const platform::FilePiece piece{data, size};
    // Cleared so that a nonzero value after the call is not left over from earlier work; the
    // message below depends on that.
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

int textToolMain(int argc, char** argv, const std::string& name, const std::string& usage, const TextMaker& make) {
    if (argc != 3) {
        std::fprintf(stderr, "%s\n", usage.c_str());
        return 2;
    }
    // Binary mode keeps line endings as they are in the file.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", name.c_str(), argv[1]);
        return 1;
    }
    std::stringstream text;
    // An empty input sets the fail state on text, but str() still returns an empty string for the
    // maker.
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    // A rejected text returns before the output path is touched.
    if (!make(text.str(), &bytes, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", name.c_str(), argv[1], error.c_str());
        return 1;
    }
    if (writeFile(argv[2], bytes, &error) != 0) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace toolout

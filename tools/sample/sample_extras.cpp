// The sample data's music comments and hint file (see sample_extras.hpp).
#include "sample/sample_extras.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sampleextras {

namespace {

bool readSource(const char* name, std::string* out) {
    const std::string path = std::string(KIRO_SAMPLE_DATA_DIR) + "/extras/" + name;
    // Binary mode keeps the line endings as they are on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sample extras: %s: cannot read\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    // An empty source inserts nothing and sets only this stream's fail bit, so it still gives an
    // empty string and true.
    text << in.rdbuf();
    *out = text.str();
    return true;
}

}  // namespace

bool musicComments(std::string* out) { return readSource("musiccmt.txt", out); }
bool hintFile(std::string* out) { return readSource("hint_user.txt", out); }

int addFiles(std::vector<arcwrite::Entry>& entries, const std::string& folder) {
    std::string comments, hints;
    // Both sources are read before anything is changed, so a failed read leaves the entry list and
    // the disk untouched.
    if (!musicComments(&comments) || !hintFile(&hints)) return -1;
    entries.push_back({"musiccmt.txt", std::vector<uint8_t>(comments.begin(), comments.end())});
    std::error_code ec;
    // With the error code this does not throw; a folder that could not be made shows up as the
    // failed open below.
    std::filesystem::create_directories(folder + "/hint", ec);
    const std::string path = folder + "/hint/hint_user.txt";
    std::ofstream out(path, std::ios::binary);
    out << hints;
    if (!out) {
        std::fprintf(stderr, "sample extras: %s: cannot write\n", path.c_str());
        return -1;
    }
    return 0;
}

}  // namespace sampleextras

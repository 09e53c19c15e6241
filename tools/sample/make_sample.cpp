// make_sample <folder>: writes the sample data set into folder.
//
// The game's own pictures, scripts and music are not part of this project.
// The sample set holds what the engine needs to start on data of its own:
// the data-version entry that start-up checks for.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The data-version entry's name: version 0x100, letter b.
std::string versionEntryName() {
    char name[32];
    std::snprintf(name, sizeof name, "kiro_%.4x%c.ver", 0x100, 'b');
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    std::vector<arcwrite::Entry> entries;
    entries.push_back({versionEntryName(), bytesOf("sample data set\r\n")});

    std::string error;
    const std::string archive = folder + "/kiroe.dat";
    if (arcwrite::writeArchive(archive, entries, &error) != 0) {
        std::fprintf(stderr, "make_sample: %s: %s\n", archive.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// arcpack: packs a folder, or a list of files, into a data archive.
//
//   arcpack <archive> <folder>      every regular file of the folder, sorted
//   arcpack <archive> <file>...     the files in the order given
//
// Entries are named by their base names. Each entry is packed with the
// game's LZSS packer, or stored as it is when packing would not shrink it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/arcwriter.hpp"
#include "platform/system/files.hpp"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: arcpack <archive> <folder>\n"
                 "       arcpack <archive> <file>...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string archive = argv[1];

    std::vector<fs::path> inputs;
    std::error_code ec;
    if (argc == 3 && fs::is_directory(argv[2], ec)) {
        for (const fs::directory_entry& e : fs::directory_iterator(argv[2], ec)) {
            if (e.is_regular_file(ec)) inputs.push_back(e.path());
        }
        if (ec) {
            std::fprintf(stderr, "arcpack: %s: %s\n", argv[2], ec.message().c_str());
            return 1;
        }
        std::sort(inputs.begin(), inputs.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    } else {
        for (int i = 2; i < argc; ++i) inputs.emplace_back(argv[i]);
    }

    std::vector<arcwrite::Entry> entries;
    for (const fs::path& p : inputs) {
        arcwrite::Entry e;
        e.name = p.filename().string();
        if (platform::readWholeFile(p.string(), e.data) != 0) {
            std::fprintf(stderr, "arcpack: %s: cannot be read\n", p.c_str());
            return 1;
        }
        entries.push_back(std::move(e));
    }

    std::string error;
    if (arcwrite::writeArchive(archive, entries, &error) != 0) {
        std::fprintf(stderr, "arcpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu entries\n", archive.c_str(), entries.size());
    return 0;
}

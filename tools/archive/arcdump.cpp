// arcdump: lists or extracts the entries of a data archive.
//
//   arcdump <archive>                          name, offset, stored and
//                                              unpacked size of each entry
//   arcdump <archive> -x <folder> [name...]    extracts every entry, or the
//                                              named ones, into the folder
//
// The archive is read with the game's own reader. Only base names are
// written, inside the target folder: a name with a path separator, or "." or
// "..", is refused, and a link, folder or device already in the folder is
// left alone (see output/tooloutput.hpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "output/tooloutput.hpp"
#include "pack/_ArcMngr.hpp"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: arcdump <archive>\n"
                 "       arcdump <archive> -x <folder> [name...]\n");
    return 2;
}

bool isSafeName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

void list(const ArcMngr& arc) {
    std::printf("%-40s %10s %10s %10s\n", "name", "offset", "stored", "size");
    for (int i = 0; i < arc.m_count; ++i) {
        const ARCFILE_INFO* e = &arc.m_entries[i];
        std::printf("%-40s %10u %10u %10u\n", e->m_name, e->m_offset, ArcMngr::storedSize(e), e->m_size);
    }
}

// 0 written, 1 refused or failed.
int extract(ArcMngr& arc, const ARCFILE_INFO* e, const fs::path& folder) {
    if (!isSafeName(e->m_name)) {
        std::fprintf(stderr, "arcdump: refused entry name \"%s\"\n", e->m_name);
        return 1;
    }
    uint8_t* data = arc.readEntry(e, nullptr);
    if (!data) {
        std::fprintf(stderr, "arcdump: %s: damaged entry\n", e->m_name);
        return 1;
    }
    std::string error;
    const int r = toolout::writeFile((folder / e->m_name).string(), data, e->m_size, &error);
    std::free(data);
    if (r != 0) {
        std::fprintf(stderr, "arcdump: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc > 2 && (argc < 4 || std::strcmp(argv[2], "-x") != 0))) return usage();

    // The reader takes a relative name as relative to its own program's
    // folder; a tool means the current directory.
    std::error_code ec;
    const std::string path = fs::absolute(argv[1], ec).string();
    ArcMngr arc;
    if (ec || !arc.open(path.c_str())) {
        std::fprintf(stderr, "arcdump: %s: not a readable archive\n", argv[1]);
        return 1;
    }
    if (argc == 2) {
        list(arc);
        return 0;
    }

    const fs::path folder = argv[3];
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "arcdump: %s: not a folder\n", argv[3]);
        return 1;
    }
    int failures = 0;
    if (argc == 4) {
        for (int i = 0; i < arc.m_count; ++i) failures += extract(arc, &arc.m_entries[i], folder);
    } else {
        for (int i = 4; i < argc; ++i) {
            const ARCFILE_INFO* e = arc.findEntry(argv[i]);
            if (!e) {
                std::fprintf(stderr, "arcdump: %s: no such entry\n", argv[i]);
                ++failures;
                continue;
            }
            failures += extract(arc, e, folder);
        }
    }
    return failures ? 1 : 0;
}

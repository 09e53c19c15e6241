#pragma once
// An archive of a benchmark's files in a temporary folder of its own (the
// process id in its name, so that runs side by side do not meet), opened as
// the game's archive; closed and removed again at the end.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "archive/arcwriter.hpp"
#include "pack/_ArcMngr.hpp"

namespace bench {

struct TempArchive {
    std::filesystem::path dir;

    // Writes `files` to <temp>/<name>_<pid>/<file> and opens it.
    bool open(const char* name, const std::vector<arcwrite::Entry>& files, const char* file = "kiroe.dat") {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec) / (std::string(name) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir, ec);
        const std::string path = (dir / file).string();
        return arcwrite::writeArchive(path, files) == 0 && g_arcFile.open(path.c_str());
    }

    void close() {
        g_arcFile.close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace bench

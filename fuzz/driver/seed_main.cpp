// Writes a fuzz target's seeds into a folder. Usage: <target>_seeds FOLDER
#include <cstdio>
#include <string>

#include "fuzz_seeds.hpp"
#include "output/tooloutput.hpp"
#include "platform/system/files.hpp"

// Exits with 2 on wrong usage and 1 at the first folder or file that fails, leaving the seeds
// written before it in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (platform::createDir(folder) != 0) {
        std::fprintf(stderr, "%s: cannot make %s\n", argv[0], folder.c_str());
        return 1;
    }
    for (const FuzzSeed& s : fuzzSeeds()) {
        std::string error;
        // The seed's name is joined to the folder unchanged, so names must be unique within a
        // target or two seeds share one path.
        if (toolout::writeFile(folder + "/" + s.name, s.bytes, &error) != 0) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
    }
    return 0;
}

// make_patch_sample payload <file.cpp>: writes the source of the sample
// payload that the installer's sample build carries.
// make_patch_sample inputs <folder>: writes the files that payload applies
// to (kiro.dat, custom.exe, kiro.exe), for trying the installer out.
#include <cstdio>
#include <cstring>
#include <string>

#include "patchbuilder.hpp"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "payload") != 0 && std::strcmp(argv[1], "inputs") != 0)) {
        std::fprintf(stderr, "usage: make_patch_sample payload <file.cpp> | inputs <folder>\n");
        return 2;
    }
    if (std::strcmp(argv[1], "inputs") == 0) {
        std::string error;
        if (patchbuild::writeSampleInputs(argv[2], &error) != 0) {
            std::fprintf(stderr, "make_patch_sample: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    patchbuild::Payload payload;
    patchbuild::buildSamplePayload(payload);
    const std::string source = patchbuild::payloadSource(payload);
    // Written beside, then renamed, so a failed run leaves no half file.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(source.data(), 1, source.size(), f) == source.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "make_patch_sample: cannot write %s\n", argv[2]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}

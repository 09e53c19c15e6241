// make_patch_sample payload <file.cpp>: writes the source of the sample
// payload that the installer's sample build carries.
// make_patch_sample inputs <folder>: writes the files that payload applies
// to (kiro.dat, custom.exe, kiro.exe), for trying the installer out.
#include <cstdio>
#include <cstring>
#include <string>

#include "output/tooloutput.hpp"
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
    std::string error;
    if (toolout::writeFile(argv[2], source.data(), source.size(), &error) != 0) {
        std::fprintf(stderr, "make_patch_sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

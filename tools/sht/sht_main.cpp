// sht-build <description.txt> <out.sht>: writes a shot-data file from its
// text form (see shtbuilder.hpp).

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sht/shtbuilder.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sht-build <description.txt> <out.sht>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "sht-build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    shtbuild::ShtFile file;
    std::string error;
    if (!shtbuild::parse(text.str(), &file, &error)) {
        std::fprintf(stderr, "sht-build: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = shtbuild::build(file);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "sht-build: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

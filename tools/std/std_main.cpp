// std-build DESCRIPTION OUTPUT: writes the stage file of a text description.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "std/stdbuilder.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: std-build DESCRIPTION.txt OUTPUT.std\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "std-build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    stdbuild::Stage stage;
    std::string error;
    if (stdbuild::parseText(text.str(), stage, &error) != 0) {
        std::fprintf(stderr, "std-build: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> image = stdbuild::build(stage);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "std-build: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

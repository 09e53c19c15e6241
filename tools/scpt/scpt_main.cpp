// scpt-asm: assembles the text form of a script file (see scptasm.hpp) into
// an SCPT image. Usage: scpt-asm INPUT.txt OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "output/tooloutput.hpp"
#include "scpt/scptasm.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    scpt::File file;
    std::string error;
    if (!scpt::parseText(text.str(), &file, &error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }
    const scpt::Image img = scpt::build(file, &error);
    if (img.bytes.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }
    if (toolout::writeFile(argv[2], img.bytes, &error) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}

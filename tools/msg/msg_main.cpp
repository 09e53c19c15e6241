// msg-build: the text form of a dialogue file to the .msg file.
//
//   msg-build dialogue.txt msg1.dat
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "msg/msgbuilder.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: msg-build <text form> <output .msg>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "msg-build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<msgbuild::Script> scripts;
    std::string error;
    if (msgbuild::parse(text.str(), &scripts, &error) != 0) {
        std::fprintf(stderr, "msg-build: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const msgbuild::Built built = msgbuild::build(scripts);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
    if (!out) {
        std::fprintf(stderr, "msg-build: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

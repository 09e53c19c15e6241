// scpt-asm: assembles the text form of a script file (see scptasm.hpp) into
// an SCPT image. Usage: scpt-asm INPUT.txt OUTPUT
#include <string>

#include "output/tooloutput.hpp"
#include "scpt/scptasm.hpp"

int main(int argc, char** argv) {
    const std::string name = argc > 0 && argv[0] ? argv[0] : "scpt-asm";
    return toolout::textToolMain(argc, argv, name, "usage: " + name + " INPUT OUTPUT",
                                 [](const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
                                     scpt::File file;
                                     if (!scpt::parseText(text, &file, error)) return false;
                                     scpt::Image img = scpt::build(file, error);
                                     if (img.bytes.empty()) return false;
                                     *bytes = std::move(img.bytes);
                                     return true;
                                 });
}

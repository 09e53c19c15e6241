// sht-build <description.txt> <out.sht>: writes a shot-data file from its
// text form (see shtbuilder.hpp).
#include "output/tooloutput.hpp"
#include "sht/shtbuilder.hpp"

int main(int argc, char** argv) {
    return toolout::textToolMain(argc, argv, "sht-build", "usage: sht-build <description.txt> <out.sht>",
                                 [](const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
                                     shtbuild::ShtFile file;
                                     if (!shtbuild::parse(text, &file, error)) return false;
                                     *bytes = shtbuild::build(file);
                                     return true;
                                 });
}

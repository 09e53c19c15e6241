// msg-build: the text form of a dialogue file to the .msg file.
//
//   msg-build dialogue.txt msg1.dat
#include "msg/msgbuilder.hpp"
#include "output/tooloutput.hpp"

int main(int argc, char** argv) {
    return toolout::textToolMain(argc, argv, "msg-build", "usage: msg-build <text form> <output .msg>",
                                 [](const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
                                     std::vector<msgbuild::Script> scripts;
                                     if (msgbuild::parse(text, &scripts, error) != 0) return false;
                                     *bytes = msgbuild::build(scripts).bytes;
                                     return true;
                                 });
}

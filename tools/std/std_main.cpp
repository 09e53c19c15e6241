// std-build DESCRIPTION OUTPUT: writes the stage file of a text description.
#include "output/tooloutput.hpp"
#include "std/stdbuilder.hpp"

// Runs the shared text-tool main with a callback that parses the stage text and hands back the
// built bytes. parseText returns 0 for success, which becomes the callback's true; on failure
// bytes is left alone.
int main(int argc, char** argv) {
    return toolout::textToolMain(argc, argv, "std-build", "usage: std-build DESCRIPTION.txt OUTPUT.std",
                                 [](const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
                                     stdbuild::Stage stage;
                                     if (stdbuild::parseText(text, stage, error) != 0) return false;
                                     *bytes = stdbuild::build(stage);
                                     return true;
                                 });
}

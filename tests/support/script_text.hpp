#pragma once
// Enemy-script files from the assembler's text form, for the tests of the
// enemies and of the stage objects they drive.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scpt/scptasm.hpp"

namespace testsupport {

// The file of the text; the test fails when it does not parse or build.
inline std::vector<uint8_t> assemble(const std::string& text) {
    scpt::File file;
    std::string error;
    EXPECT_TRUE(scpt::parseText(text, &file, &error)) << error;
    scpt::Image img = scpt::build(file, &error);
    EXPECT_FALSE(img.bytes.empty()) << error;
    return img.bytes;
}

}  // namespace testsupport

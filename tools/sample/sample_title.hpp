#pragma once
// The title screens' sprite files of the sample data, drawn in code with
// the platform's text service: "title.anm" (menus, labels, digits, the
// cursor bars, the background and the logo, at the script numbers the title
// object uses) and "title_v.anm" (the version line).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sampletitle {

// Empty when no font can be opened.
std::vector<uint8_t> titleAnm();
std::vector<uint8_t> titleVAnm();
// Both, by their archive names.
std::vector<std::pair<std::string, std::vector<uint8_t>>> titleFiles();

}  // namespace sampletitle

#pragma once
// The music room's comment file and the hint file of the sample data. Their
// readable sources are data/extras/musiccmt.txt and data/extras/hint_user.txt
// of the source tree.

#include <string>
#include <vector>

#include "archive/arcwriter.hpp"

namespace sampleextras {

// The sources as they are; false after a message on stderr.
bool musicComments(std::string* out);
bool hintFile(std::string* out);

// Puts "musiccmt.txt" into the archive's entry list and writes the hint
// file as <folder>/hint/hint_user.txt (hint files are read from disk). 0, or
// -1 after a message on stderr.
int addFiles(std::vector<arcwrite::Entry>& entries, const std::string& folder);

}  // namespace sampleextras

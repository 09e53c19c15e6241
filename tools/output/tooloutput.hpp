#pragma once
// Output files of the tools (archives, animation files, scripts, payload
// sources, fuzz seeds). Each is written whole by platform::replaceFile: a
// failed run leaves no cut-off file, and whatever stands at the path that a
// plain write could not replace (a link, a folder, a device node, a
// read-only file) is left alone and the write fails. A tool reports the
// failure and exits non-zero, so a make rule or script never takes a
// missing output for a written one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolout {

// 0 written; -1 with *error (when given) naming the path and the reason.
int writeFile(const std::string& path, const void* data, size_t size, std::string* error = nullptr);
int writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

// Makes a file's bytes from its text form: false with *error when the text
// is wrong.
using TextMaker = std::function<bool(const std::string& text, std::vector<uint8_t>* bytes, std::string* error)>;

// The whole of a tool run as `name INPUT OUTPUT` that turns the text form in
// INPUT into the file OUTPUT, written as writeFile writes. Messages go to
// stderr, each starting with name. Returns the exit code: 0 written, 1 an
// input it cannot read, a wrong text or an output it cannot write, 2 wrong
// arguments (usage, a whole line, is printed).
int textToolMain(int argc, char** argv, const std::string& name, const std::string& usage, const TextMaker& make);

}  // namespace toolout

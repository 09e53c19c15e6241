// make_bgm <source folder> <output folder>: synthesises every track of the
// source folder (NAME.txt, the text form of bgmsynth.hpp) and writes the
// tracks back to back as qvbgm.dat and their index, record NAME.wav each in
// name order, as qvbgm.fmt into the output folder.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bgm/bgmsynth.hpp"
#include "core/mekwave.hpp"
#include "output/tooloutput.hpp"
#include "platform/system/files.hpp"

// Nothing is written until every track has been parsed and synthesised, so a bad source file
// leaves the output folder as it was. The exit code is 2 for wrong arguments and 1 for a failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bgm <source folder> <output folder>\n");
        return 2;
    }
    const std::string source = argv[1], folder = argv[2];
    std::vector<std::string> names = platform::listDir(source, "*.txt");
    // The sort fixes the order of the records and the offsets of the tracks, whatever order the
    // folder is listed in.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "make_bgm: %s: no tracks\n", source.c_str());
        return 1;
    }
    std::vector<uint8_t> data;
    std::vector<bgm::Placed> placed;
    for (const std::string& file : names) {
        const std::string path = source + "/" + file;
        std::vector<uint8_t> bytes;
        if (platform::readWholeFile(path, bytes) != 0) {
            std::fprintf(stderr, "make_bgm: %s: cannot read\n", path.c_str());
            return 1;
        }
        bgm::Track track;
        std::string error;
        if (!bgm::parse(std::string(bytes.begin(), bytes.end()), &track, &error)) {
            std::fprintf(stderr, "make_bgm: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        const std::string name = file.substr(0, file.size() - 4) + ".wav";
        // musicIndex would cut a longer name silently, and the record would then carry another
        // name.
        if (name.size() > kBgmNameSize) {
            std::fprintf(stderr, "make_bgm: %s: the name %s is longer than %u characters\n", path.c_str(),
                         name.c_str(), kBgmNameSize);
            return 1;
        }
        const bgm::Pcm pcm = bgm::synthesise(track);
        // The offset is the data's size before this track is added, so the record must be made
        // first. The loop positions count from the track's own start, not from the start of
        // qvbgm.dat.
        placed.push_back({name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(pcm.bytes.size()),
                          pcm.loopStart, pcm.loopEnd});
        data.insert(data.end(), pcm.bytes.begin(), pcm.bytes.end());
    }
    std::string error;
    // The index is written only after the data has succeeded; if the index then fails, the data
    // file is already written.
    if (toolout::writeFile(folder + "/qvbgm.dat", data, &error) != 0 ||
        toolout::writeFile(folder + "/qvbgm.fmt", bgm::musicIndex(placed), &error) != 0) {
        std::fprintf(stderr, "make_bgm: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

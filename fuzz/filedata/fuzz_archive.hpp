#pragma once
// The data archive of a fuzz target that writes it again for every input:
// the fixed files (sprite files, pictures) are packed once when it is made;
// the input's own files are stored as they are (the reader takes an entry
// whose two sizes agree as stored), since packing is what a run would
// otherwise spend its time on (the packer has targets of its own). The
// file is written plainly, not by replacement: it is this process's own.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "pack/Scramble.hpp"
#include "pack/ScrambleParam.hpp"
#include "platform/system/files.hpp"

class FuzzArchive {
public:
    explicit FuzzArchive(const std::vector<arcwrite::Entry>& fixed) {
        for (const arcwrite::Entry& e : fixed) add(m_body, m_dir, e);
        m_count = static_cast<uint32_t>(fixed.size());
    }

    // Writes the fixed files and then `extra` to path: 0, or -1.
    int write(const std::string& path, const std::vector<arcwrite::Entry>& extra) const {
        std::vector<uint8_t> body = m_body;
        std::vector<uint8_t> dir = m_dir;
        for (const arcwrite::Entry& e : extra) add(body, dir, e, false);
        const std::vector<uint8_t> file =
            arcwrite::assemble(body, dir, m_count + static_cast<uint32_t>(extra.size()));
        return platform::writeWholeFile(path, file.data(), file.size()) == 0 ? 0 : -1;
    }

private:
    // Entries start after the 16-byte header.
    static void add(std::vector<uint8_t>& body, std::vector<uint8_t>& dir, const arcwrite::Entry& e, bool packed = true) {
        std::vector<uint8_t> stored = e.data;
        if (packed) {
            stored = arcwrite::storeEntry(e.name, e.data);
        } else {
            scrambleData(arcEntryParam(e.name.c_str()), stored.data(), static_cast<uint32_t>(stored.size()));
        }
        arcwrite::appendDirRecord(dir, e.name, 16 + static_cast<uint32_t>(body.size()), static_cast<uint32_t>(e.data.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }

    std::vector<uint8_t> m_body;
    std::vector<uint8_t> m_dir;
    uint32_t m_count = 0;
};

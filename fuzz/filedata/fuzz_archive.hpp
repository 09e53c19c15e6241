#pragma once
// The data archive of a fuzz target that writes it again for every input:
// the fixed files (sprite files, pictures) are packed once when it is made,
// only the input's own files for each write, since packing the fixed ones
// is what a run would otherwise spend its time on. The file is the one
// arcwrite::writeArchive would write for the same entries in this order.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "output/tooloutput.hpp"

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
        for (const arcwrite::Entry& e : extra) add(body, dir, e);
        const std::vector<uint8_t> file =
            arcwrite::assemble(body, dir, m_count + static_cast<uint32_t>(extra.size()));
        return toolout::writeFile(path, file, nullptr) == 0 ? 0 : -1;
    }

private:
    // Entries start after the 16-byte header.
    static void add(std::vector<uint8_t>& body, std::vector<uint8_t>& dir, const arcwrite::Entry& e) {
        const std::vector<uint8_t> stored = arcwrite::storeEntry(e.name, e.data);
        arcwrite::appendDirRecord(dir, e.name, 16 + static_cast<uint32_t>(body.size()), static_cast<uint32_t>(e.data.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }

    std::vector<uint8_t> m_body;
    std::vector<uint8_t> m_dir;
    uint32_t m_count = 0;
};

#pragma once
// The reader of the data archive (format QVA1).
//
// Layout, integers little-endian:
//   0        16 bytes  header, scrambled with ARC_HEADER_PARAM:
//                      "QVA1", U + A1, P + A2, N + A3
//   16       ...       the stored bytes of every entry, in directory order
//   size-P   P bytes   the directory, scrambled with ARC_DIR_PARAM (limit P),
//                      an LZSS stream of U bytes holding N records:
//                      name, NUL, zeros to the next multiple of 4; offset;
//                      unpacked size; a reserved word
// An entry's stored size is the next record's offset (the directory's start
// for the last) minus its own. Its stored bytes are scrambled with the
// per-entry record of its name (ScrambleParam.hpp); once unscrambled they are
// the entry itself when the stored size equals the unpacked size, else an
// LZSS stream of the unpacked size.

#include <cstdint>

#include "pack/IFile.hpp"

// One directory entry. The reader keeps one more than the directory has: a
// closing record without a name whose offset is the directory's start, so
// that the next offset minus the own gives every entry's stored size.
struct ARCFILE_INFO {
    char* m_name;        // owned copy, null in the closing record
    uint32_t m_offset;   // file offset of the stored bytes
    uint32_t m_size;     // unpacked size
    uint32_t m_reserved;
};

class ArcMngr {
public:
    ArcMngr() = default;
    ~ArcMngr() { close(); }
    ArcMngr(const ArcMngr&) = delete;
    ArcMngr& operator=(const ArcMngr&) = delete;

    // Closes whatever was open, then opens the archive file (a name without
    // a drive colon or leading '/' lies in the program's folder), reads and
    // checks its directory and keeps the file open for reading until close.
    // False leaves the archive closed.
    bool open(const char* fileName);
    // The same over a resource built into the program (Vrel::ResFile).
    bool openResource(const char* resName);
    // Frees the directory and the file object. Closing a closed archive does
    // nothing.
    void close();

    // The first entry in directory order whose name equals name without
    // regard to ASCII case, or none.
    const ARCFILE_INFO* findEntry(const char* name) const;
    // The entry's unpacked size, 0 when it is absent.
    uint32_t getEntrySize(const char* name) const;
    // The entry's unpacked bytes in out (which must hold the unpacked size),
    // or in a new malloc'd block the caller frees when out is null. None when
    // the archive is closed, the entry is absent, or its bytes cannot be read
    // or do not unpack to the unpacked size.
    uint8_t* readEntry(const char* name, uint8_t* out);
    // The same for an entry of this archive's directory (m_entries[0] to
    // m_entries[m_count - 1]).
    uint8_t* readEntry(const ARCFILE_INFO* entry, uint8_t* out);

    // Bytes the entry takes in the file.
    static uint32_t storedSize(const ARCFILE_INFO* entry) { return entry[1].m_offset - entry[0].m_offset; }

    ARCFILE_INFO* m_entries = nullptr;  // m_count + 1 records while open
    int m_count = 0;
    char* m_fileName = nullptr;         // the name the archive was opened by
    Vrel::IFile* m_file = nullptr;

private:
    bool readDirectory(Vrel::IFile* file, const char* name);
    void freeDirectory();

    // Entry numbers sorted by name without regard to case, equal names in
    // directory order: a lookup is a binary search that still finds the
    // first entry of a name.
    uint32_t* m_index = nullptr;
};

// The game's archive, opened at start-up and closed at shut-down.
extern ArcMngr g_arcFile;

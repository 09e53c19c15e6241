#pragma once
// A set of loaded script files of one kind and the table of all their subs,
// sorted by name, through which calls, context starts and enemy creation
// find the code of a sub.
//
// The images are used in place: names and addresses in the table point into
// them. The owner of the resource allocates the images, keeps them alive as
// long as the resource and every script running from it, and frees them.

#include <cstdint>

struct SptSubEntryInf {
    const char* name;        // the sub's name inside its image
    const uint8_t* address;  // the sub (its 16-byte header) inside its image
    int32_t file;            // index of the image among the resource's files
    uint32_t offset;         // the sub's offset from the start of its image
};

class SptResourceInf {
public:
    static constexpr int MAX_FILES = 32;

    SptResourceInf() = default;
    // Frees the sub table only; the images belong to the owner.
    virtual ~SptResourceInf();
    SptResourceInf(const SptResourceInf&) = delete;
    SptResourceInf& operator=(const SptResourceInf&) = delete;

    // Adds one file image of size bytes. Returns the index it got among the
    // file images, or -1 when it is no valid script file (or the resource is
    // full); a refused image leaves the resource as it was. The header, the
    // include area, the sub offsets and the names are checked against size
    // before anything is used. Files with an include area have it parsed
    // after their subs entered the table, so that files it adds get higher
    // indexes; the result of parseIncludes does not change this result.
    virtual int addScript(const void* image, uint32_t size);

    // Reads the include area of a file just added (size bytes, not 0).
    // The base kind has none to read: 0. 0 success, -1 failure.
    virtual int parseIncludes(const uint8_t* area, uint32_t size);

    // Address of the first instruction of the named sub (16 bytes behind the
    // sub's start), or null when no sub has that name.
    const uint8_t* findSub(const char* name) const;
    // The table entry of the named sub, or null.
    const SptSubEntryInf* findSubEntry(const char* name) const;

    int fileCount() const { return m_fileCount; }
    int subCount() const { return m_subCount; }
    // Entry i of the sorted table (0 to subCount - 1), else null.
    const SptSubEntryInf* subEntry(int i) const;
    // The image with index i and its size; null and 0 outside the files.
    const uint8_t* image(int i) const;
    uint32_t imageSize(int i) const;

protected:
    int32_t m_fileCount = 0;
    int32_t m_subCount = 0;
    const uint8_t* m_images[MAX_FILES] = {};
    uint32_t m_imageSizes[MAX_FILES] = {};
    SptSubEntryInf* m_subTable = nullptr;
};

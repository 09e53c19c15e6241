// The sprite manager (pool, lists, families, ids, layers and their tasks) and
// animation files (reading, checking, textures, printing and screen grabs).
#include "core/sprtanim.hpp"

#include "platform/system/thread.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/fileio.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtfunc.hpp"
#include "core/sprtlib.hpp"
#include "core/textrender.hpp"
#include "platform/gfx/image.hpp"
#include "platform/system/clock.hpp"

// Loads animation files into numbered slots and runs the sprites that play their scripts. A file
// is read and checked without the device, published in its slot, and then given its textures one
// entry at a time by pollAnimLoad or loadAnim. New sprites come from a pool or the heap, run their
// script's first step and are linked into the world or interface list, where they get the id that
// handles refer to. The calc passes step those lists and rebuild the layer chains that the draw
// tasks walk. Outside code deletes by setting a flag, which the next calc pass carries out under
// LOCK_SPRITE.
SprtCtrlInf* g_sprtCtrl = nullptr;

using namespace anm;

namespace {

// Screen position of the play field's top-left corner: field point (0, 0) is screen point (224,
// 16), and (100, 50) is (324, 66).
constexpr float kFieldOriginX = 224.0f;
constexpr float kFieldOriginY = 16.0f;

platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + kFieldOriginX, p.y + kFieldOriginY, p.z}; }

// ---------------------------------------------------------------------------
// What the supervisor provides: the configuration's 16-bit option, the
// camera selection of the layer passes and its fog cache.

bool use16BitTextures() { return g_mother.m_config.hasOption(CFG_OPT_16BIT_COLOR); }
void selectPixelCamera(int n) { g_mother.selectPixelCamera(n); }
// Only a fog that is known to be on is switched off; an unknown state is
// left for the next draw that sets it.
void disableFogForLayers() {
    if (g_mother.m_fogState == FOG_ON) g_mother.disableFog();
}
void clearCamera2Offset() {
    g_mother.m_cameras[2].m_offsetX = 0.0f;
    g_mother.m_cameras[2].m_offsetY = 0.0f;
}

// The flags are a plain word that several threads look at, hence the atomic_ref. Relaxed order is
// enough because the bit only ends the wait in preloadAnim; no other data is handed over with it.
bool closeRequested() {
    return (std::atomic_ref<uint32_t>(g_mother.m_flags).load(std::memory_order_relaxed) &
            MOTHER_CLOSE_REQUEST) != 0;
}

// ---------------------------------------------------------------------------
// The text renderer draws into a sprite's texture from here.

void drawSpriteText(bool plain, int fontSlot, const char* text, int x, const platform::Rect& rect, int size,
                    uint32_t color, uint32_t outlineColor, platform::Texture* texture, int spacing) {
    // The two renderers take the same values in a different order, so the calls cannot be merged.
    // The plain one gets neither outline colour nor spacing; both are dropped here.
    if (plain) drawTextPlain(fontSlot, rect, x, size, color, text, texture);
    else drawTextOutlined(fontSlot, text, x, rect, size, color, outlineColor, texture, spacing);
}

// ---------------------------------------------------------------------------
// Formats

// With 16-bit textures, textures made from texels or image files use
// A4R4G4B4 in place of 32-bit formats and R5G6B5 in place of R8G8B8.
uint16_t apply16BitRule(uint16_t index) {
    // Formats that already have 16 bits or fewer pass through unchanged. The result is an index of
    // the same table, so callers use it for kBytesPerTexel as well as for the device format.
    if (!use16BitTextures()) return index;
    if (index == kFormatUnknown || index == kFormatA8R8G8B8) return kFormatA4R4G4B4;
    if (index == kFormatR8G8B8) return kFormatR5G6B5;
    return index;
}

// Channel layout of the formats with alpha, for the transparent-texel fill.
struct AlphaLayout {
    // A shift is the position of a channel's lowest bit and bits its width: A1R5G5B5 has its one
    // alpha bit at 15 and five red bits from 10.
    platform::Format format;
    uint32_t bytes;
    uint32_t aShift, aBits, rShift, rBits, gShift, gBits, bShift, bBits;
};

// Formats without alpha have no row here; fillTransparentTexels takes a missing row as the sign
// that there is nothing to fill.
constexpr AlphaLayout kAlphaLayouts[] = {
    {platform::Format::A8R8G8B8, 4, 24, 8, 16, 8, 8, 8, 0, 8},
    {platform::Format::A1R5G5B5, 2, 15, 1, 10, 5, 5, 5, 0, 5},
    {platform::Format::A4R4G4B4, 2, 12, 4, 8, 4, 4, 4, 0, 4},
    {platform::Format::A8R3G3B2, 2, 8, 8, 5, 3, 2, 3, 0, 2},
};

// The A4R4G4B4 texel 0x0F30 gives alpha 0, red 15, green 3 and blue 0. The width must stay below
// 32, since a shift by 32 is undefined.
uint32_t field(uint32_t texel, uint32_t shift, uint32_t bits) { return (texel >> shift) & ((1u << bits) - 1); }

// Gives every fully transparent texel the average colour of its opaque
// neighbours (left, right, above, below), so that filtering at the edge of
// a shape does not bleed in the colour hidden under transparent texels.
// Opaque texels never change, so the order of the scan does not matter.
void fillTransparentTexels(platform::Texture& texture) {
    // Failures here are silent: the fill only improves edges, and a texture that cannot be
    // described or locked is still usable without it.
    platform::SurfaceDesc desc;
    if (texture.levelDesc(0, desc) != 0) return;
    const AlphaLayout* layout = nullptr;
    for (const AlphaLayout& l : kAlphaLayouts)
        if (l.format == desc.format) layout = &l;
    if (!layout || desc.width == 0 || desc.height == 0) return;
    platform::LockedRect locked;
    if (texture.lock(0, locked, nullptr, 0) != 0) return;
    auto* base = static_cast<uint8_t*>(locked.bits);
    const AlphaLayout& L = *layout;
    // Rows are found by the pitch, which may be larger than width times texel size. The casts to
    // size_t keep the product from wrapping in 32 bits.
    auto at = [&](uint32_t x, uint32_t y) { return base + size_t(y) * locked.pitch + size_t(x) * L.bytes; };
    auto read = [&](uint32_t x, uint32_t y) -> uint32_t {
        const uint8_t* p = at(x, y);
        return L.bytes == 4 ? get32(p) : get16(p);
    };
    for (uint32_t y = 0; y < desc.height; ++y) {
        for (uint32_t x = 0; x < desc.width; ++x) {
            const uint32_t texel = read(x, y);
            // Opaque here means any alpha other than 0; a texel with alpha 1 of 255 keeps its
            // colour and also counts as a neighbour.
            if (field(texel, L.aShift, L.aBits) != 0) continue;
            uint32_t r = 0, g = 0, b = 0, found = 0;
            auto take = [&](uint32_t nx, uint32_t ny) {
                const uint32_t n = read(nx, ny);
                // A transparent neighbour adds nothing, even if this scan has already given it a
                // colour, because filled texels keep alpha 0. Colour therefore spreads by exactly
                // one texel.
                if (field(n, L.aShift, L.aBits) == 0) return;
                r += field(n, L.rShift, L.rBits);
                g += field(n, L.gShift, L.gBits);
                b += field(n, L.bShift, L.bBits);
                ++found;
            };
            if (x > 0) take(x - 1, y);
            if (x + 1 < desc.width) take(x + 1, y);
            if (y > 0) take(x, y - 1);
            if (y + 1 < desc.height) take(x, y + 1);
            // With one neighbour the sum is already the average, and with none it stays 0, which
            // makes the texel black; this also avoids a division by zero. The division truncates:
            // reds of 10 and 13 give 11.
            if (found >= 2) {
                r /= found;
                g /= found;
                b /= found;
            }
            // The alpha bits are left at 0, so the texel stays invisible. An average cannot exceed
            // the channel's maximum, so no channel spills into the next one.
            const uint32_t out = (r << L.rShift) | (g << L.gShift) | (b << L.bShift);
            uint8_t* p = at(x, y);
            if (L.bytes == 4) put32(p, out);
            else put16(p, static_cast<uint16_t>(out));
        }
    }
    texture.unlock(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

int parseAnimImage(const uint8_t* image, size_t size, AnimLayout& out) {
    // On failure the entries found so far stay in the list while both totals are 0, so a caller
    // must go by the return value and not by the contents of out.
    out = AnimLayout{};
    // The upper limit matters because entry starts are stored as 32-bit values.
    if (!image || size < kEntryHeaderSize || size > UINT32_MAX) return -1;
    // Offsets are summed in 64 bits. The file holds 32-bit offsets, and a sum such as 0xFFFFFFF0 +
    // 0x20 would wrap to 0x10 in 32 bits and pass the size checks.
    uint64_t start = 0;
    int64_t sprites = 0;
    int64_t scripts = 0;
    for (;;) {
        // This must come before the header is read; for a second or later entry the start comes
        // from the file's own nextOffset.
        if (start + kEntryHeaderSize > size) return -1;
        const uint8_t* e = image + start;
        const EntryHeader h = readEntryHeader(e);
        // An entry is its header, then one offset per sprite, then one row per script. The total
        // is both the range that must fit and the smallest distance to the next entry.
        const uint64_t tables = kEntryHeaderSize + uint64_t{h.spriteCount} * kSpriteOffsetSize +
                                uint64_t{h.scriptCount} * kScriptRowSize;
        if (start + tables > size) return -1;
        const uint8_t* spriteTable = e + kEntryHeaderSize;
        // Sprite offsets count from the start of their entry, not of the file. The whole record
        // must fit, because makeEntryTexture later reads it without another check.
        for (uint32_t k = 0; k < h.spriteCount; ++k)
            if (start + get32(spriteTable + kSpriteOffsetSize * k) + kSpriteRecordSize > size) return -1;
        const uint8_t* scriptTable = spriteTable + kSpriteOffsetSize * h.spriteCount;
        // The offset of a script is the second 32-bit word of its row. Only the first instruction
        // header is checked; how long the script runs is not known here.
        for (uint32_t k = 0; k < h.scriptCount; ++k)
            if (start + get32(scriptTable + kScriptRowSize * k + 4) + kInstrHeaderSize > size) return -1;
        if (h.hasTexels) {
            // Both format numbers, the entry's and the block's, later index kBytesPerTexel and so
            // must lie inside the table.
            if (h.format >= kFormatCount) return -1;
            const uint64_t block = start + h.texelOffset;
            if (block + kTexelHeaderSize > size) return -1;
            const uint16_t format = get16(image + block + kTexOffFormat);
            if (format >= kFormatCount) return -1;
            // Width and height are 16-bit values, so the byte count can pass 32 bits: 65535 x
            // 65535 texels of 4 bytes are about 17 billion bytes.
            const uint64_t bytes = uint64_t{get16(image + block + kTexOffWidth)} *
                                   get16(image + block + kTexOffHeight) * kBytesPerTexel[format];
            if (block + kTexelHeaderSize + bytes > size) return -1;
        } else {
            const uint64_t name = start + h.nameOffset;
            // The name must end with a zero byte inside the image, since readEntryImage and
            // makeEntryTexture use it as a C string.
            if (name >= size || !std::memchr(image + name, 0, size - name)) return -1;
            // A render target takes the format of the back buffer, so the format number of such an
            // entry is never looked up and may be out of range.
            const bool renderTarget = std::strncmp(reinterpret_cast<const char*>(image + name),
                                                   kRenderTargetPrefix, 2) == 0;
            if (!renderTarget && h.format >= kFormatCount) return -1;
        }
        sprites += h.spriteCount;
        scripts += h.scriptCount;
        out.entries.push_back({static_cast<uint32_t>(start), h});
        // An offset of 0 marks the last entry. The header is already in the list by now, so a
        // parsed file has at least one entry.
        if (h.nextOffset == 0) break;
        // Entries follow one another: the next one starts after this one's
        // tables. Overlapping entries could otherwise claim far more sprites
        // than the file holds.
        if (h.nextOffset < tables) return -1;
        // The step is at least one header long, so the walk moves forward each time and must end
        // at the size check at the latest.
        start += h.nextOffset;
    }
    // The totals are summed in 64 bits and narrowed only here, because the file record counts
    // sprites and scripts in int32_t.
    if (sprites > INT32_MAX || scripts > INT32_MAX) return -1;
    out.spriteCount = static_cast<int32_t>(sprites);
    out.scriptCount = static_cast<int32_t>(scripts);
    return 0;
}

platform::Format anmDeviceFormat(uint16_t index) {
    using platform::Format;
    // The position in the table is the format number used in the files, so the order must not
    // change and must agree with the kFormat constants and kBytesPerTexel.
    static constexpr Format kTable[kFormatCount] = {
        Format::Unknown,  Format::A8R8G8B8, Format::A1R5G5B5, Format::R5G6B5, Format::R8G8B8,
        Format::A4R4G4B4, Format::A8R3G3B2, Format::A8,       Format::R3G3B2,
    };
    return index < kFormatCount ? kTable[index] : Format::Unknown;
}

bool isSafeImagePath(const char* name) {
    // An empty name is refused first, which also makes name[1] readable below: at worst it is the
    // terminating zero.
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name[1] == ':') return false;  // a drive letter
    const char* p = name;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        // Only a part that is exactly two dots is refused: "a/../b" fails at its second part,
        // while "a..b/c" passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        // Steps over one separator or stays on the terminating zero. A doubled separator gives an
        // empty part, which is accepted.
        p = *end ? end + 1 : end;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Animation files

SprtGroupTexInf::~SprtGroupTexInf() { std::free(m_imageData); }

SprtGroupInf::~SprtGroupInf() {
    // A record without an image was never published or never filled. discardUnpublished relies on
    // this exit to keep away from the sprite lists; the smart pointers still free their arrays.
    if (!m_image) return;
    // The sprites go at the next calc, before anything draws them.
    if (g_sprtCtrl) g_sprtCtrl->deleteSprtsOfAnim(this);
    // Sprite records point to the textures and the script table points into the image, so the
    // image that the other parts lean on goes last.
    m_textures.reset();
    m_sprites.reset();
    m_scripts.reset();
    std::free(m_image);
    m_image = nullptr;
}

namespace {

// Frees a record that was never published; no sprite can use it, so the
// sprite lists are not touched (the reader may be a loader thread).
void discardUnpublished(std::unique_ptr<SprtGroupInf>& file) {
    // Clearing the pointer before the reset is what makes the destructor return early; otherwise
    // it would walk the sprite lists from this thread.
    std::free(file->m_image);
    file->m_image = nullptr;
    file.reset();
}

// The checks and disk reads of one entry that need no device.
int readEntryImage(SprtGroupInf& file, int32_t entry) {
    // An entry gets its picture in one of four ways: texels in the file, a generated texture, a
    // render target or an image file. Only those that need an image file go on to the disk.
    SprtGroupTexInf& tex = file.m_textures[entry];
    const uint8_t* e = file.m_image + tex.m_entryOffset;
    const EntryHeader h = readEntryHeader(e);
    if (h.version != kVersion) {
        g_log.printError("Animation version is invalid.\r\n");
        return -1;
    }
    if (h.hasTexels) return 0;
    const char* name = reinterpret_cast<const char*>(e + h.nameOffset);
    if (name[0] == kGeneratedPrefix) return 0;
    // The name comes from the data: only a relative path inside the current
    // folder is opened; anything else fails like a missing image.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (isSafeImagePath(name)) {
        // The path is copied because the name lies inside the file image, which must stay as it
        // was read; makeEntryTexture reads the name again.
        std::string path(name);
        for (char& c : path)
            if (c == '\\') c = '/';
        data = loadFile(path.c_str(), &size, true);
    }
    // A refused path and a failed read both end here with data still null, and so give the same
    // message.
    if (!data) {
        g_log.printError("Texture %s cannot be read. Data lost or corrupt.\r\n", name);
        return -1;
    }
    // The buffer now belongs to the entry, whose destructor frees it. If a later entry of the file
    // fails, the buffers read so far go with the discarded record.
    tex.m_imageData = data;
    tex.m_imageSize = size;
    return 0;
}

}  // namespace

// Null stands for both an empty slot and a slot number out of range, so callers need no range
// check of their own.
SprtGroupInf* SprtCtrlInf::anim(int32_t slot) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return m_anim[slot].load();
}

// Builds the whole record out of sight and stores it in the slot as the last step, so other
// threads see either nothing or a filled record. It does not touch the device and may run on a
// loader thread; the caller starts the texture steps by setting m_pendingStep to 1.
SprtGroupInf* SprtCtrlInf::readAnim(const char* name, int32_t slot) {
    if (slot < 0 || slot >= kSlotCount) {
        g_log.printError("Insufficient texture memory.\r\n");
        return nullptr;
    }
    // A slot in use keeps its file; nothing is read.
    if (SprtGroupInf* loaded = m_anim[slot].load()) return loaded;

    auto file = std::make_unique<SprtGroupInf>();
    // A null name becomes an empty one, and a name longer than the field is cut. The cut name is
    // also the one that is opened.
    std::snprintf(file->m_name, sizeof file->m_name, "%s", name ? name : "");
    uint32_t size = 0;
    uint8_t* image = loadFile(file->m_name, &size, false);
    // The record has no image yet, so its destructor returns early and a plain return is enough;
    // from here on discardUnpublished is needed.
    if (!image) return nullptr;
    file->m_slot = slot;
    file->m_image = image;
    file->m_imageSize = size;

    AnimLayout layout;
    if (parseAnimImage(image, size, layout) != 0) {
        g_log.printError("Animation cannot be read. Data lost or corrupt.\r\n");
        discardUnpublished(file);
        return nullptr;
    }
    file->m_entryCount = static_cast<int32_t>(layout.entries.size());
    file->m_spriteCount = layout.spriteCount;
    file->m_scriptCount = layout.scriptCount;
    file->m_textures = std::make_unique<SprtGroupTexInf[]>(layout.entries.size());
    file->m_sprites = std::make_unique<SprtDataInf[]>(layout.spriteCount);
    file->m_scripts = std::make_unique<uint8_t*[]>(layout.scriptCount);
    // Sprite and script numbers run through the whole file. With entries of 10 and 5 sprites the
    // bases are 0 and 10, and sprite 12 of the file is sprite 2 of the second entry.
    int32_t spriteBase = 0;
    int32_t scriptBase = 0;
    for (size_t k = 0; k < layout.entries.size(); ++k) {
        SprtGroupTexInf& tex = file->m_textures[k];
        tex.m_entryOffset = layout.entries[k].start;
        tex.m_spriteBase = spriteBase;
        tex.m_scriptBase = scriptBase;
        spriteBase += layout.entries[k].header.spriteCount;
        scriptBase += layout.entries[k].header.scriptCount;
    }
    // One entry that cannot be read gives up the whole file, so a published file has passed these
    // checks for all its entries.
    for (int32_t k = 0; k < file->m_entryCount; ++k) {
        if (readEntryImage(*file, k) != 0) {
            discardUnpublished(file);
            return nullptr;
        }
    }
    // The slot takes over ownership as a raw pointer; releaseAnim takes it out again. The atomic
    // store comes after all fields are written, so a thread that loads the pointer also sees them.
    SprtGroupInf* published = file.release();
    m_anim[slot].store(published);
    return published;
}

// For loader threads: reads the file here, then waits while the main thread makes the textures
// through pollAnimLoad. Called on the polling thread it would wait for itself until a close
// request. The step also falls to 0 when a texture fails, so a non-null result does not mean that
// all textures exist.
SprtGroupInf* SprtCtrlInf::preloadAnim(int32_t slot, const char* name) {
    // A file already in the slot is returned at once, without waiting for texture steps that may
    // still be running.
    if (SprtGroupInf* loaded = anim(slot)) return loaded;
    SprtGroupInf* file = readAnim(name, slot);
    if (!file) return nullptr;
    // This store hands the file to the polling thread; until then pollAnimLoad passes over it.
    file->m_pendingStep.store(1);
    while (file->m_pendingStep.load() != 0 && !closeRequested()) platform::sleepMs(1);
    return file;
}

// Makes at most one texture per call, for the lowest slot with work left, so that a large file is
// spread over many calls. Returns -1 when that texture fails.
int SprtCtrlInf::pollAnimLoad() {
    // Files let go by loader threads are destroyed here, before the slots are looked at, since
    // their textures belong to this thread.
    freeWorkerReleases();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        SprtGroupInf* file = m_anim[slot].load();
        if (file && file->m_pendingStep.load() != 0) return postloadAnim(file) ? 0 : -1;
    }
    return 0;
}

SprtGroupInf* SprtCtrlInf::postloadAnim(SprtGroupInf* file) {
    if (!file) return nullptr;
    // The step is the number of the entry to make plus one, and 0 means that nothing is pending. A
    // file of three entries goes 1, 2, 3, 0.
    const int32_t step = file->m_pendingStep.load();
    if (step <= 0 || step > file->m_entryCount || makeEntryTexture(file, step - 1) != 0) {
        // One failure ends the load: the remaining entries are not tried, and the step of 0
        // releases a thread waiting in preloadAnim.
        file->m_pendingStep.store(0);
        return nullptr;
    }
    file->m_pendingStep.store(step >= file->m_entryCount ? 0 : step + 1);
    return file;
}

// Does the read and all texture steps on the calling thread, so it must be called where the device
// may be used. The loop also ends on failure, because postloadAnim then sets the step to 0. A slot
// in use is left as it is.
void SprtCtrlInf::loadAnim(int32_t slot, const char* name) {
    if (anim(slot)) return;
    SprtGroupInf* file = readAnim(name, slot);
    if (!file) return;
    file->m_pendingStep.store(1);
    while (file->m_pendingStep.load() != 0) postloadAnim(file);
}

void SprtCtrlInf::releaseAnim(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    // The exchange gives the pointer to one caller only; a second release of the same slot finds
    // null and does nothing.
    SprtGroupInf* file = m_anim[slot].exchange(nullptr);
    if (!file) return;
    // A file's textures and the sprites drawn with them are the main
    // thread's: a file a loader thread lets go of (the title's loader, a
    // stage object that fails on the sub-thread) waits for the main thread's
    // next poll. The slot is free at once.
    if (platform::currentThreadId() != m_mainThread) {
        // The lock guards the vector against the main thread, which swaps it out in
        // freeWorkerReleases.
        MotherLock guard(LOCK_SPRITE);
        m_workerReleases.push_back(file);
        return;
    }
    // The destructor flags the sprites that use the file, then frees its textures, sprite records,
    // scripts and image.
    delete file;
}

void SprtCtrlInf::freeWorkerReleases() {
    // The list is swapped out under the lock and the files are deleted after it is released, so a
    // loader thread waits only for the swap and not for the freeing of textures.
    std::vector<SprtGroupInf*> files;
    {
        MotherLock guard(LOCK_SPRITE);
        files.swap(m_workerReleases);
    }
    for (SprtGroupInf* file : files) delete file;
}

// A file whose load has failed also counts as idle, as its step is 0. Files waiting in
// m_workerReleases are not looked at.
bool SprtCtrlInf::isAnimIdle() const {
    for (const auto& slot : m_anim) {
        const SprtGroupInf* file = slot.load();
        if (file && file->m_pendingStep.load() != 0) return false;
    }
    return true;
}

// Makes the texture of one entry from its texel block, as a render target, empty as a generated
// texture, or from its image file, and then fills the file's sprite records and script pointers
// for that entry. These depend on the size of the created texture, so the texture must exist
// first.
int SprtCtrlInf::makeEntryTexture(SprtGroupInf* file, int32_t entry) {
    using platform::Pool;
    using platform::Usage;
    if (entry < 0 || entry >= file->m_entryCount) {
        g_log.printError("Animation cannot be read. Data lost or corrupt.\r\n");
        return -1;
    }
    SprtGroupTexInf& tex = file->m_textures[entry];
    const uint8_t* e = file->m_image + tex.m_entryOffset;
    const EntryHeader h = readEntryHeader(e);
    if (h.version != kVersion) {
        g_log.printError("Animation version is invalid.\r\n");
        return -1;
    }
    // An entry with texels has no name to read, so its nameOffset is left alone; parseAnimImage
    // did not check it for such entries.
    const char* name = h.hasTexels ? "" : reinterpret_cast<const char*>(e + h.nameOffset);
    auto failNamed = [&]() {
        g_log.printError("Texture %s cannot be created. Data lost or corrupt.\r\n", name);
        return -1;
    };
    // A texture left from an earlier step goes first, so a failure below cannot leave an old
    // picture under this entry.
    tex.m_texture.reset();
    uint32_t bytes = 0;

    if (h.hasTexels) {
        // The texture's format may differ from that of the stored texels. The copy below is told
        // the block's own format and converts where the 16-bit option has changed the target.
        const uint16_t index = apply16BitRule(h.format);
        if (m_device)
            tex.m_texture = platform::createTexture(*m_device, h.width, h.height, 1, Usage::None,
                                                    anmDeviceFormat(index), Pool::Managed);
        if (!tex.m_texture) {
            g_log.printError("Texture cannot be created. Data lost or corrupt.\r\n");
            return -1;
        }
        const uint8_t* block = e + h.texelOffset;
        const uint16_t blockFormat = get16(block + kTexOffFormat);
        const uint16_t blockWidth = get16(block + kTexOffWidth);
        const uint16_t blockHeight = get16(block + kTexOffHeight);
        const platform::Rect rect{0, 0, blockWidth, blockHeight};
        // A block that does not fit the texture, or has no format of its
        // own, is not copied: the texture stays empty.
        if (platform::Surface* level = tex.m_texture->surfaceLevel(0))
            platform::loadSurfaceFromMemory(*level, &rect, block + kTexelHeaderSize, anmDeviceFormat(blockFormat),
                                            uint32_t{blockWidth} * kBytesPerTexel[blockFormat], rect,
                                            platform::ImageFilter::None);
        tex.m_bytesPerTexel = kBytesPerTexel[index];
        bytes = uint32_t{kBytesPerTexel[index]} * h.width * h.height;
    } else if (std::strncmp(name, kRenderTargetPrefix, 2) == 0) {
        // Sized like the back buffer, whatever the entry says.
        if (m_device) {
            const platform::PresentParams& pp = m_device->presentParams();
            tex.m_texture = m_device->createTexture(pp.backBufferWidth, pp.backBufferHeight, 1, Usage::RenderTarget,
                                                    pp.backBufferFormat, Pool::Default);
            // Only X8R8G8B8 counts as 4 bytes per texel; any other back-buffer format counts as 2.
            // The texture is not added to the file's byte count, which stays unchanged for this
            // entry.
            tex.m_bytesPerTexel = pp.backBufferFormat == platform::Format::X8R8G8B8 ? 4 : 2;
        }
        if (!tex.m_texture) return failNamed();
        tex.m_flags |= SPRTTEX_RENDER_TARGET;
    } else if (name[0] == kGeneratedPrefix) {
        // Generated textures keep the format named in the file; the 16-bit option does not apply
        // to them. Their texels are filled later, for example by clearTexture or by the text
        // printing.
        if (m_device)
            tex.m_texture = platform::createTexture(*m_device, h.width, h.height, 1, Usage::None,
                                                    anmDeviceFormat(h.format), Pool::Managed);
        if (!tex.m_texture) return failNamed();
        tex.m_bytesPerTexel = kBytesPerTexel[h.format];
        bytes = uint32_t{kBytesPerTexel[h.format]} * h.width * h.height;
    } else {
        const uint16_t index = apply16BitRule(h.format);
        platform::ImageInfo info;
        std::unique_ptr<platform::Texture> loaded;
        if (m_device)
            loaded = platform::createTextureFromImage(*m_device, tex.m_imageData, tex.m_imageSize, 0, 0, 0,
                                                      Usage::None, anmDeviceFormat(index), Pool::Managed,
                                                      platform::ImageFilter::None, &info);
        if (!loaded) return failNamed();
        platform::SurfaceDesc desc;
        loaded->levelDesc(0, desc);
        // An image of exactly the entry's size is used as it is; imageX and imageY are not looked
        // at then.
        if (desc.width == h.width && desc.height == h.height) {
            tex.m_texture = std::move(loaded);
        } else {
            // An entry cut from a larger (or smaller) image: the rectangle
            // at (x, y) goes to the top-left corner, the rest stays
            // transparent black.
            tex.m_texture = platform::createTexture(*m_device, h.width, h.height, 0, Usage::None, desc.format,
                                                    Pool::Managed);
            if (!tex.m_texture) return failNamed();
            // The copy may cover only part of the new texture, and whatever it leaves out must be
            // transparent.
            clearTexture(tex.m_texture.get());
            // The copy is cut at the edge of the image: for an entry 256 wide taken at x = 300
            // from an image 512 wide, min(256, 512 - 300) gives 212 columns.
            const int32_t w = std::min<int32_t>(h.width, int32_t(desc.width) - h.imageX);
            const int32_t hh = std::min<int32_t>(h.height, int32_t(desc.height) - h.imageY);
            platform::Surface* dst = tex.m_texture->surfaceLevel(0);
            platform::Surface* src = loaded->surfaceLevel(0);
            // An offset outside the image gives a negative corner or a width or height of 0 or
            // less. Nothing is copied then, and the entry is a blank texture, not an error.
            if (h.imageX >= 0 && h.imageY >= 0 && w > 0 && hh > 0 && dst && src) {
                const platform::Rect from{h.imageX, h.imageY, h.imageX + w, h.imageY + hh};
                const platform::Rect to{0, 0, w, hh};
                platform::loadSurfaceFromSurface(*dst, &to, *src, &from, platform::ImageFilter::None);
            }
        }
        // This must come before the smaller levels are made, or the hidden colours would be
        // averaged into them.
        fillTransparentTexels(*tex.m_texture);
        // Image textures carry their whole chain, made from level 0 as it
        // ends up.
        platform::generateMipLevels(*tex.m_texture);
        tex.m_bytesPerTexel = kBytesPerTexel[index];
        bytes = uint32_t{kBytesPerTexel[index]} * h.width * h.height;
    }
    // Added as unsigned so that an overflow wraps instead of being undefined. Only the top level
    // of each texture is counted, not its smaller levels.
    file->m_textureBytes = static_cast<int32_t>(static_cast<uint32_t>(file->m_textureBytes) + bytes);

    // Sprite records, in texels of the texture as created.
    platform::SurfaceDesc desc;
    tex.m_texture->levelDesc(0, desc);
    const float W = static_cast<float>(desc.width);
    const float H = static_cast<float>(desc.height);
    // The created texture can differ in size from the entry, for instance a render target 1280
    // wide for an entry declared 640 wide; sx is then 2. Sprite coordinates in the file count in
    // the entry's own units.
    const float sx = W / static_cast<float>(h.width);
    const float sy = H / static_cast<float>(h.height);
    const uint8_t* spriteTable = e + kEntryHeaderSize;
    for (uint32_t i = 0; i < h.spriteCount; ++i) {
        // The record's first four bytes are skipped; x, y, width and height follow as floats.
        const uint8_t* rec = e + get32(spriteTable + kSpriteOffsetSize * i);
        const float x = getF32(rec + 4), y = getF32(rec + 8), w = getF32(rec + 12), hh = getF32(rec + 16);
        // The index runs through the whole file: the entry's base plus the number inside the
        // entry.
        SprtDataInf& d = file->m_sprites[tex.m_spriteBase + i];
        d.m_slot = file->m_slot;
        d.m_entry = entry;
        // The pointer goes into the file's texture array, which is not resized after readAnim, so
        // it holds as long as the file does.
        d.m_tex = &tex;
        // With sx = 2 and a texture 512 wide, a sprite at x = 32 with width 64 gets left 64, right
        // 192, UV 0.125 to 0.375, and m_width (192 - 64) / 2 = 64 again.
        d.m_left = x * sx;
        d.m_top = y * sy;
        d.m_right = (x + w) * sx;
        d.m_bottom = (y + hh) * sy;
        d.m_uvLeft = d.m_left / W;
        d.m_uvTop = d.m_top / H;
        d.m_uvRight = d.m_right / W;
        d.m_uvBottom = d.m_bottom / H;
        d.m_width = (d.m_right - d.m_left) / sx;
        d.m_height = (d.m_bottom - d.m_top) / sy;
        d.m_texHeight = H;
        d.m_texWidth = W;
        d.m_scaleX = sx;
        d.m_scaleY = sy;
    }
    const uint8_t* scriptTable = spriteTable + kSpriteOffsetSize * h.spriteCount;
    // Scripts are not copied: the table points straight into the file image, which therefore has
    // to live as long as the file record.
    for (uint32_t j = 0; j < h.scriptCount; ++j)
        file->m_scripts[tex.m_scriptBase + j] =
            file->m_image + tex.m_entryOffset + get32(scriptTable + kScriptRowSize * j + 4);
    return 0;
}

void SprtCtrlInf::grabScreen(const SprtGrabInf& r) {
    platform::Texture* texture = entryTexture(r.m_slot, r.m_entry);
    if (!texture) return;
    // Turns a corner and a size into a rectangle, with the sums in 64 bits. A left of 2147483647
    // with width 1 is refused instead of wrapping to a negative right edge.
    auto rect = [](int32_t l, int32_t t, int32_t w, int32_t h, platform::Rect& out) {
        const int64_t right = int64_t{l} + w, bottom = int64_t{t} + h;
        if (right > INT32_MAX || bottom > INT32_MAX || right < INT32_MIN || bottom < INT32_MIN) return false;
        out = {l, t, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
        return true;
    };
    platform::Rect src, dst;
    if (!rect(r.m_srcLeft, r.m_srcTop, r.m_srcWidth, r.m_srcHeight, src) ||
        !rect(r.m_dstLeft, r.m_dstTop, r.m_dstWidth, r.m_dstHeight, dst))
        return;
    // Sprites still waiting in the batch are not in the back buffer yet; without the flush they
    // would be missing from the grabbed picture.
    flushSprtBatch();
    platform::Surface* back = m_device->backBuffer();
    platform::Surface* level = texture->surfaceLevel(0);
    if (!back || !level) return;
    if (platform::loadSurfaceFromSurface(*level, &dst, *back, &src, platform::ImageFilter::Point) == 0)
        texture->addDirtyRect(nullptr);
}

void SprtCtrlInf::clearTexture(platform::Texture* texture) {
    if (!texture) return;
    platform::SurfaceDesc desc;
    if (texture->levelDesc(0, desc) != 0) return;
    platform::LockedRect locked;
    if (texture->lock(0, locked, nullptr, 0) != 0) return;
    // Clears the top level only, including the padding at the row ends. In the formats with alpha,
    // all-zero texels are transparent black.
    std::memset(locked.bits, 0, size_t(locked.pitch) * desc.height);
    texture->unlock(0);
}

// ---------------------------------------------------------------------------
// Printing into a sprite

void SprtInf::printInto(TextAlign align, int fontSlot, uint32_t color, uint32_t color2, int x, int spacing,
                        const char* format, va_list args) {
    const FormattedText<132> formatted(format, args);
    const char* const text = formatted.text;
    // A font size of 0 means that none was set and counts as 17 here. setupScript sets 16, so
    // sprites made that way do not use this value.
    const int size = m_fontSize[0] ? m_fontSize[0] : 17;
    platform::Texture* texture = m_sprite && m_sprite->m_tex ? m_sprite->m_tex->m_texture.get() : nullptr;
    // Sizes of 8 or less, or a sprite without a texture, draw nothing, but the sprite is still
    // made visible below.
    if (size > 8 && texture) {
        const SprtDataInf& r = *m_sprite;
        // The sprite's own area in texels of the texture; the text renderer is given it along with
        // the texture, which other sprites may share.
        const platform::Rect rect{truncToInt32(r.m_left), truncToInt32(r.m_top), truncToInt32(r.m_right),
                                  truncToInt32(r.m_bottom)};
        const int n = static_cast<int>(std::strlen(text));
        // Each byte of text counts as half of (size - 3). Ten bytes at size 17 make (10 * 14) >> 1
        // = 70, so in a sprite 256 wide right-aligned text starts at 186; centred text takes half
        // of that again and starts at 128 - 35 = 93.
        if (align == TextAlign::Right) x = truncToInt32(r.m_width - static_cast<float>((n * (size - 3)) >> 1));
        else if (align == TextAlign::Center) x = truncToInt32(r.m_width) / 2 - ((n * (size - 3)) >> 2);
        drawSpriteText((m_flags2 & SPRT2_PLAIN_TEXT) != 0, fontSlot, text, x, rect, size, color, color2, texture,
                       spacing);
    }
    // Binding a script hides the sprite until something shows it; printing does so here.
    m_flags |= SPRT_VISIBLE;
}

void SprtInf::printText(int fontSlot, uint32_t color, uint32_t color2, int x, int spacing, const char* format,
                        ...) {
    va_list args;
    va_start(args, format);
    printInto(TextAlign::Given, fontSlot, color, color2, x, spacing, format, args);
    va_end(args);
}

void SprtInf::printTextRight(uint32_t color, uint32_t color2, int fontSlot, int spacing, const char* format,
                             ...) {
    va_list args;
    va_start(args, format);
    // The x passed here is a placeholder, since printInto works out its own from the width of the
    // text.
    printInto(TextAlign::Right, fontSlot, color, color2, 0, spacing, format, args);
    va_end(args);
}

void SprtInf::printTextCenter(uint32_t color, uint32_t color2, int fontSlot, int spacing, const char* format,
                              ...) {
    va_list args;
    va_start(args, format);
    printInto(TextAlign::Center, fontSlot, color, color2, 0, spacing, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Sprite instances

SprtInf::SprtInf() : SprtInfFields{} {
    // No sprite is chosen yet, while 0 would be the first sprite of a file. The two nodes name
    // their owner, so that a walk along either list gets from a node back to its sprite.
    m_spriteIndex = -1;
    m_listNode.sprite = this;
    m_familyNode.sprite = this;
}

SprtInf::~SprtInf() { freeVertexBlock(); }

void SprtInf::freeVertexBlock() {
    std::free(m_vertices);
    m_vertices = nullptr;
    m_vertexCapacity = 0;
    m_blockOwner = SPRTBLOCK_NONE;
    m_blockBytes = 0;
}

// Gives the sprite a zeroed block that can hold more than its vertices, tagged with the owner that
// knows its layout. The old block is freed first, so after a failure the sprite has none. The
// sprite owns the block, and freeVertexBlock releases it.
void* SprtInf::allocOwnedBlock(uint32_t owner, uint32_t bytes, int32_t vertices) {
    freeVertexBlock();
    // The multiplication is done in 64 bits so that a large vertex count cannot wrap and appear to
    // fit into the block.
    if (bytes == 0 || vertices < 0 || uint64_t(vertices) * sizeof(sprtVERTEXC) > bytes) return nullptr;
    void* block = std::calloc(1, bytes);
    if (!block) return nullptr;
    m_vertices = static_cast<sprtVERTEXC*>(block);
    m_vertexCapacity = vertices;
    m_blockOwner = owner;
    m_blockBytes = bytes;
    return block;
}

// Both resets keep the links of a sprite that is in a list or a family, so
// that rebinding a live sprite cannot cut the lists it is part of.
void SprtInf::zeroFill() {
    const SprtNode list = m_listNode;
    const SprtNode family = m_familyNode;
    // This must come before the fields are overwritten, or the pointer to the block would be lost
    // and its memory leaked.
    freeVertexBlock();
    static_cast<SprtInfFields&>(*this) = SprtInfFields{};
    // The nodes are rebuilt with this sprite as owner and the old neighbours, so the neighbours'
    // links to them stay correct.
    m_listNode = {this, list.next, list.prev};
    m_familyNode = {this, family.next, family.prev};
}

void SprtInf::initialize() {
    // The layer and base position outlive the reset because createSprt and its relatives set them
    // before they bind the script, and binding calls this function.
    const int32_t layer = m_layer;
    const platform::Vec3 basePos = m_basePos;
    zeroFill();
    m_layer = layer;
    m_basePos = basePos;
    m_scale = {1.0f, 1.0f};
    m_uvScale = {1.0f, 1.0f};
    m_color = 0xFFFFFFFFu;
    m_flags = SPRT_VISIBLE | SPRT_SHOWN | SPRT_ROTATION_DIRTY;
    m_baseMatrix = platform::Matrix::identity();
    m_timer.m_previous = TimerInf::kUnset;
    m_timer.m_current = 0;
    m_timer.m_currentF = 0.0f;
}

// The bind does not reset the sprite a second time, so that the font sizes
// set here survive it.
void SprtInf::setupScript(SprtGroupInf* file, int32_t n) {
    initialize();
    m_fontSize[0] = m_fontSize[1] = 16;
    SprtGroupInf::setScriptKeepState(this, n, file);
}

void SprtInf::setSprite(int32_t n) {
    if (m_file) SprtGroupInf::setSprite(this, m_file, n);
}

void SprtInf::restartScript(int32_t n) {
    if (m_file) SprtGroupInf::restartScript(this, m_file, n);
}

// Sets the base position only; m_pos, which the script can be given separately, stays as it is.
void SprtInf::setFieldPos(const platform::Vec3& pos) { m_basePos = fieldToScreen(pos); }

void SprtInf::setRotationX(float a) {
    // The three rotation setters change the angle and raise the dirty flag together; code that
    // writes m_angle directly has to see to the flag itself.
    m_angle.x = a;
    m_flags |= SPRT_ROTATION_DIRTY;
}

void SprtInf::setRotationY(float a) {
    m_angle.y = a;
    m_flags |= SPRT_ROTATION_DIRTY;
}

void SprtInf::setRotationZ(float a) {
    m_angle.z = a;
    m_flags |= SPRT_ROTATION_DIRTY;
}

SprtInf* SprtInf::findChild(int32_t script) {
    // The walk starts at this sprite and goes forward along the chain. With -1 it returns the next
    // sprite after this one; with a script number it may return this sprite itself. Members that
    // come earlier in the chain are not found.
    for (SprtNode* n = &m_familyNode; n; n = n->next) {
        SprtInf* s = n->sprite;
        if (script == -1 ? s != this : s->m_scriptIndex == script) return s;
    }
    return nullptr;
}

int32_t SprtInf::findChildId(int32_t script) {
    // Unlike findChild, a script of -1 matches the first node, so it gives this sprite's own id. 0
    // means not found, as no linked sprite has that id.
    for (SprtNode* n = &m_familyNode; n; n = n->next) {
        SprtInf* s = n->sprite;
        if (script == -1 || s->m_scriptIndex == script) return s->m_id;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Binding scripts and sprites

namespace {

// The common end of all binds: points the sprite at script n, restarts its timer and runs the
// first step at once. The caller must have checked the number with canBind, since the script table
// is indexed without a test.
void bindScript(SprtGroupInf* file, SprtInf* s, int32_t n) {
    s->m_scriptIndex = static_cast<int16_t>(n);
    s->m_slot = static_cast<int16_t>(file->m_slot);
    s->m_flags &= ~(SPRT_FLIP_X | SPRT_FLIP_Y);
    s->m_file = file;
    s->m_scriptStart = s->m_ip = file->m_scripts[n];
    s->m_timer.set(0);
    // Cleared just before the first step, so the sprite stays hidden unless that step shows it.
    s->m_flags &= ~SPRT_VISIBLE;
    s->runScript();
}

bool canBind(const SprtGroupInf* file, int32_t n) { return file && file->isComplete() && file->hasScript(n); }

}  // namespace

void SprtGroupInf::setScript(SprtGroupInf* file, SprtInf* sprite, int32_t n) {
    if (!sprite) return;
    // A failed bind blanks the sprite instead of leaving it on its old script. A caller such as
    // createSprt still links it, so it has an id but shows nothing.
    if (!canBind(file, n)) {
        sprite->zeroFill();
        return;
    }
    sprite->initialize();
    bindScript(file, sprite, n);
}

void SprtGroupInf::setScriptWithPos(SprtInf* sprite, const platform::Vec3& pos, SprtGroupInf* file, int32_t n) {
    if (!sprite) return;
    if (!canBind(file, n)) {
        sprite->zeroFill();
        return;
    }
    sprite->initialize();
    // Set after initialize, which would clear it, and before the bind, so that the first step
    // already works with this position.
    sprite->m_pos = pos;
    bindScript(file, sprite, n);
}

// Binds without the reset, so whatever the caller set beforehand, such as the font sizes from
// setupScript, is still there when the first step runs.
void SprtGroupInf::setScriptKeepState(SprtInf* sprite, int32_t n, SprtGroupInf* file) {
    if (!sprite) return;
    if (!canBind(file, n)) {
        sprite->zeroFill();
        return;
    }
    bindScript(file, sprite, n);
}

void SprtGroupInf::restartScript(SprtInf* s, SprtGroupInf* file, int32_t n) {
    // Unlike setScript, a number that cannot be bound leaves the sprite running as it was.
    if (!s || !canBind(file, n)) return;
    s->m_scriptIndex = static_cast<int16_t>(n);
    s->m_file = file;
    // A flipped sprite carries a negated scale. It is turned back here, because bindScript clears
    // the flip flags, and the sprite would otherwise stay mirrored with nothing left to show it.
    if (s->m_flags & (SPRT_FLIP_X | SPRT_FLIP_Y)) {
        if (s->m_flags & SPRT_FLIP_X) s->m_scale.x = -s->m_scale.x;
        if (s->m_flags & SPRT_FLIP_Y) s->m_scale.y = -s->m_scale.y;
        s->m_flags |= SPRT_SCALE_DIRTY;
    }
    // The upper 16 flag bits survive and the lower 16 are replaced as a whole: 0x00120345 becomes
    // 0x00120007.
    s->m_flags = (s->m_flags & 0xFFFF0000u) | 7u;
    s->m_color = 0xFFFFFFFFu;
    s->m_timer.m_previous = TimerInf::kUnset;
    s->m_timer.m_current = 0;
    s->m_timer.m_currentF = 0.0f;
    // Every interpolation from position to second alpha stops; the two
    // UV-scroll speeds keep running.
    s->m_posInterp.m_duration = 0;
    s->m_colorInterp.m_duration = 0;
    s->m_alphaInterp.m_duration = 0;
    s->m_angleInterp.m_duration = 0;
    s->m_scaleInterp.m_duration = 0;
    s->m_uvScaleInterp.m_duration = 0;
    s->m_color2Interp.m_duration = 0;
    s->m_alpha2Interp.m_duration = 0;
    bindScript(file, s, n);
}

// Points the sprite at record n of the file and takes over its size, corners and matrices. The
// file need not be the one whose script the sprite runs: setSpriteByIdFrom passes another, and
// m_file is not changed.
int SprtGroupInf::setSprite(SprtInf* s, SprtGroupInf* file, int32_t n) {
    // A sprite number the file does not have leaves the current sprite.
    if (!s || !file || !file->isComplete() || n < 0 || n >= file->m_spriteCount) return -1;
    SprtDataInf* r = &file->m_sprites[n];
    s->m_spriteIndex = static_cast<int16_t>(n);
    s->m_sprite = r;
    // The corners go top left, top right, bottom left, bottom right, the same order as in
    // m_unitQuad.
    s->m_uv[0] = {r->m_uvLeft, r->m_uvTop};
    s->m_uv[1] = {r->m_uvRight, r->m_uvTop};
    s->m_uv[2] = {r->m_uvLeft, r->m_uvBottom};
    s->m_uv[3] = {r->m_uvRight, r->m_uvBottom};
    s->m_width = r->m_width;
    s->m_height = r->m_height;
    s->m_baseMatrix = platform::Matrix::identity();
    // The unit quad is 256 units wide and high, so a sprite 64 wide needs a factor of 0.25.
    s->m_baseMatrix.m[0][0] = s->m_width / 256.0f;
    s->m_baseMatrix.m[1][1] = s->m_height / 256.0f;
    s->m_worldMatrix = s->m_baseMatrix;
    s->m_texMatrix = platform::Matrix::identity();
    // This is the sprite's extent in UV: width 64 in a texture 512 wide with scale 2 gives 64 /
    // 512 * 2 = 0.25, the same as the right UV minus the left.
    s->m_texMatrix.m[0][0] = r->m_width / r->m_texWidth * r->m_scaleX;
    s->m_texMatrix.m[1][1] = r->m_height / r->m_texHeight * r->m_scaleY;
    return 0;
}

// ---------------------------------------------------------------------------
// The manager: pool, lists and ids

namespace {

// The layer passes: each draws one layer after its preparation.
template <int Layer>
int32_t drawLayerTask(void* owner) {
    // A task is called with nothing but its owner, so the layer number is built into the function;
    // each layer has an instance of its own.
    return static_cast<SprtCtrlInf*>(owner)->drawLayer(Layer);
}

int32_t calcWorldTask(void* owner) { return static_cast<SprtCtrlInf*>(owner)->calcWorld(); }
int32_t calcUITask(void* owner) { return static_cast<SprtCtrlInf*>(owner)->calcUI(); }

struct DrawTaskRow {
    // The priority is separate from the layer number and from the row order: layer 30 has 66 and
    // layer 31 has 65. Layers 26 to 29 have no row and so no draw task.
    int32_t priority;
    ChainFunc run;
};

// In the order of registration.
constexpr DrawTaskRow kDrawTasks[] = {
    {4, drawLayerTask<0>},   {6, drawLayerTask<1>},   {8, drawLayerTask<2>},   {9, drawLayerTask<3>},
    {11, drawLayerTask<4>},  {13, drawLayerTask<5>},  {16, drawLayerTask<6>},  {17, drawLayerTask<7>},
    {18, drawLayerTask<8>},  {19, drawLayerTask<9>},  {20, drawLayerTask<10>}, {23, drawLayerTask<11>},
    {25, drawLayerTask<12>}, {26, drawLayerTask<13>}, {28, drawLayerTask<14>}, {30, drawLayerTask<15>},
    {34, drawLayerTask<16>}, {36, drawLayerTask<17>}, {38, drawLayerTask<18>}, {41, drawLayerTask<19>},
    {42, drawLayerTask<20>}, {52, drawLayerTask<23>}, {63, drawLayerTask<24>}, {64, drawLayerTask<25>},
    {51, drawLayerTask<22>}, {50, drawLayerTask<21>}, {66, drawLayerTask<30>}, {65, drawLayerTask<31>},
};

}  // namespace

// The constructing thread is remembered as the main thread. releaseAnim compares against it to
// decide whether a file may be deleted on the spot, so the manager has to be created on the thread
// that owns the textures.
SprtCtrlInf::SprtCtrlInf(platform::Device* device) : m_mainThread(platform::currentThreadId()), m_device(device) {
    // Render mode 10 starts the special sprite function; the script
    // instruction reaches it through this pointer.
    g_sprtSpecialStart = startSpecialFunction;
    // The pool is prepared before the tasks are registered, since from then on the calc and draw
    // passes can run.
    for (SprtInf& s : m_pool) s.initialize();
    registerTasks();
}

SprtCtrlInf::~SprtCtrlInf() {
    // The tasks go first, so that no pass runs over the lists while they are being emptied. Each
    // deleteSprt below takes the head off its list, which is what ends the two loops.
    removeTasks();
    freeWorkerReleases();
    while (m_worldHead) deleteSprt(m_worldHead->sprite);
    while (m_uiHead) deleteSprt(m_uiHead->sprite);
    // Cleared only if it names this manager, so that destroying one does not cut off another that
    // has taken its place.
    if (g_sprtCtrl == this) g_sprtCtrl = nullptr;
}

void SprtCtrlInf::registerTasks() {
    // Two calc tasks and one draw task per table row must fill m_tasks exactly; a new row
    // therefore also needs a larger kTaskCount.
    static_assert(2 + std::size(kDrawTasks) == kTaskCount);
    if (!g_funcCtrl) return;
    auto add = [this](ChainFunc run, int32_t priority, bool calc) {
        funcChainInf* task = funcChainInf::create(run);
        // A task that cannot be made is left out, and m_taskCount counts only those that were
        // registered, so removeTasks meets no empty places.
        if (!task) return;
        task->m_owner = this;
        task->setActive(true);
        if (calc) g_funcCtrl->addCalcChain(task, priority);
        else g_funcCtrl->addDrawChain(task, priority);
        m_tasks[m_taskCount++] = task;
    };
    add(calcWorldTask, 27, true);
    add(calcUITask, 8, true);
    for (const DrawTaskRow& row : kDrawTasks) add(row.run, row.priority, false);
}

void SprtCtrlInf::removeTasks() {
    if (g_funcCtrl && m_taskCount > 0) {
        // Held over the whole loop, so the chain is not used with only some of these tasks
        // removed.
        MotherLock guard(LOCK_CHAIN);
        for (int32_t i = 0; i < m_taskCount; ++i) g_funcCtrl->deleteChain(m_tasks[i]);
    }
    // With the count at 0, a second call does nothing.
    m_taskCount = 0;
}

// Looks at no more than two pool places, the one at the cursor and the next, and then turns to the
// heap, so the cost does not grow as the pool fills. With the cursor at 5 and places 5 and 6
// taken, the sprite comes from the heap and the cursor moves to 7.
SprtInf* SprtCtrlInf::allocSprt() {
    // The limit covers pool and heap sprites together. Null means that no sprite could be had,
    // which the create functions report as id 0.
    if (m_heldSprites >= kMaxSprites) return nullptr;
    SprtInf* s;
    int32_t c = m_poolCursor;
    if (!m_inUse[c]) {
        m_inUse[c] = 1;
        s = &m_pool[c];
    } else {
        c = (c + 1) % kPoolSize;
        if (!m_inUse[c]) {
            s = &m_pool[c];
            s->initialize();
            m_inUse[c] = 1;
        } else {
            s = new (std::nothrow) SprtInf();
            if (!s) return nullptr;
            s->initialize();
        }
    }
    m_poolCursor = (c + 1) % kPoolSize;
    ++m_heldSprites;
    return s;
}

bool SprtCtrlInf::isPoolSprt(const SprtInf* sprite) const {
    // The addresses are compared as integers, because ordering pointers to unrelated objects has
    // no defined result. deleteSprt uses this to choose between giving back a pool place and
    // delete.
    const auto p = reinterpret_cast<uintptr_t>(sprite);
    const auto first = reinterpret_cast<uintptr_t>(&m_pool[0]);
    return p >= first && p < first + sizeof m_pool;
}

void SprtCtrlInf::index(SprtInf* s) {
    if (s->m_indexed) unindex(s);
    // The mask works as a remainder only if kIdBuckets is a power of two; the cast lets negative
    // ids choose a bucket too.
    SprtInf*& bucket = m_idBucket[static_cast<uint32_t>(s->m_id) & (kIdBuckets - 1)];
    s->m_idNext = bucket;
    bucket = s;
    // The id used for the bucket is kept apart from m_id, so that unindex still finds the right
    // bucket if m_id has changed since.
    s->m_indexedId = s->m_id;
    s->m_indexed = true;
}

void SprtCtrlInf::unindex(SprtInf* s) {
    if (!s->m_indexed) return;
    // p points to the link that leads to the current sprite, so the first sprite of a bucket is
    // removed in the same way as any other.
    SprtInf** p = &m_idBucket[static_cast<uint32_t>(s->m_indexedId) & (kIdBuckets - 1)];
    while (*p && *p != s) p = &(*p)->m_idNext;
    if (*p) *p = s->m_idNext;
    s->m_idNext = nullptr;
    s->m_indexed = false;
}

// Puts the sprite at the front or back of one list and gives it a fresh id. Its old list links are
// overwritten, so it must not be in a list already. In the create functions this comes after the
// script's first step, so during that step the sprite does not have its new id yet.
int32_t SprtCtrlInf::link(SprtInf* s, bool ui, bool front) {
    SprtNode*& head = ui ? m_uiHead : m_worldHead;
    SprtNode*& tail = ui ? m_uiTail : m_worldTail;
    SprtNode* n = &s->m_listNode;
    *n = {s, nullptr, nullptr};
    if (front) {
        n->next = head;
        if (head) head->prev = n;
        else tail = n;
        head = n;
    } else {
        n->prev = tail;
        if (tail) tail->next = n;
        else head = n;
        tail = n;
    }
    // Ids run 1, 2, 3, ... through the negative numbers and skip 0.
    m_nextId = static_cast<int32_t>(static_cast<uint32_t>(m_nextId) + 1);
    if (m_nextId == 0) m_nextId = 1;
    s->m_id = m_nextId;
    index(s);
    return s->m_id;
}

// The four variants differ only in list and end. They return the new id and, unlike the create
// functions, do not take LOCK_SPRITE themselves.
int32_t SprtCtrlInf::addSprt(SprtInf* sprite) { return link(sprite, false, false); }
int32_t SprtCtrlInf::addSprtFront(SprtInf* sprite) { return link(sprite, false, true); }
int32_t SprtCtrlInf::addSprtUI(SprtInf* sprite) { return link(sprite, true, false); }
int32_t SprtCtrlInf::addSprtUIFront(SprtInf* sprite) { return link(sprite, true, true); }

void SprtCtrlInf::linkByFlags(SprtInf* sprite, uint32_t flags) {
    link(sprite, (flags & SPRTCREATE_UI) != 0, (flags & SPRTCREATE_FRONT) != 0);
}

// Makes a sprite, places it, runs its first step and links it, in that order: layer and base
// position survive the reset in setScript and are there for the first step. The id goes to *out,
// and 0 there means that no sprite could be had.
int32_t* SprtCtrlInf::createSprt(int32_t layer, const platform::Vec3* pos, SprtGroupInf* file, int32_t* out, int32_t script,
                                 uint32_t flags) {
    MotherLock guard(LOCK_SPRITE);
    SprtInf* s = allocSprt();
    if (!s) {
        if (out) *out = 0;
        return out;
    }
    if (file) ++file->m_spritesCreated;
    if (layer >= 0) s->m_layer = layer;
    if (!pos) s->m_basePos = {0.0f, 0.0f, 0.0f};
    else if (flags & SPRTCREATE_FIELD) s->m_basePos = fieldToScreen(*pos);
    else s->m_basePos = *pos;
    // With this flag the position also goes into m_pos before the first step; without it the
    // script starts from the m_pos that the reset left.
    if ((flags & SPRTCREATE_SCRIPT_POS) && pos) SprtGroupInf::setScriptWithPos(s, *pos, file, script);
    else SprtGroupInf::setScript(file, s, script);
    linkByFlags(s, flags);
    if (out) *out = s->m_id;
    return out;
}

int32_t* SprtCtrlInf::createChildSprt(uint32_t flags, SprtGroupInf* file, int32_t* out, int32_t script,
                                      SprtInf* parent) {
    MotherLock guard(LOCK_SPRITE);
    SprtInf* s = allocSprt();
    if (!s) {
        if (out) *out = 0;
        return out;
    }
    if (file) ++file->m_spritesCreated;
    if (parent) s->m_layer = parent->m_layer;
    s->m_basePos = {0.0f, 0.0f, 0.0f};
    SprtGroupInf::setScript(file, s, script);
    // Set after the bind, whose reset would clear it; the first step therefore runs without a
    // parent.
    s->m_parent = parent;
    linkByFlags(s, flags);
    if (parent) {
        // The child's first step may already have made children of its own,
        // which follow it in its chain: the whole chain goes in behind the
        // parent, so that none of them drops out of the family.
        SprtNode* f = &s->m_familyNode;
        // If the parent P is followed by A, and the new child C has already made D, the chain
        // becomes P, C, D, A. Descendants thus stand behind their ancestor, which deleteSprt and
        // findChild rely on.
        SprtNode* last = f;
        while (last->next) last = last->next;
        SprtNode* p = &parent->m_familyNode;
        p->sprite = parent;
        f->sprite = s;
        f->prev = p;
        last->next = p->next;
        if (p->next) p->next->prev = last;
        p->next = f;
    }
    if (out) *out = s->m_id;
    return out;
}

int32_t* SprtCtrlInf::createSprtCopy(SprtGroupInf* file, SprtInf* source, int32_t* out, int32_t script) {
    MotherLock guard(LOCK_SPRITE);
    SprtInf* s = allocSprt();
    if (!s) {
        if (out) *out = 0;
        return out;
    }
    if (file) ++file->m_spritesCreated;
    if (source) {
        s->m_layer = source->m_layer;
        s->m_basePos = source->m_basePos;
    } else {
        s->m_basePos = {0.0f, 0.0f, 0.0f};
    }
    SprtGroupInf::setScript(file, s, script);
    // These come after the bind, because its reset would wipe them. The source's m_pos becomes the
    // offset of the copy, leaving m_pos to the copy's own script.
    if (source) {
        s->m_angle = source->m_angle;
        s->m_offsetPos = source->m_pos;
    }
    link(s, false, false);
    if (out) *out = s->m_id;
    return out;
}

// Takes the sprite out of its list, its family and the id index, and then gives back its memory at
// once. Code that walks a list must have read the next node before calling this.
void SprtCtrlInf::deleteSprt(SprtInf* s) {
    SprtNode* node = &s->m_listNode;
    // A node is in one list at most, so comparing it with all four ends saves keeping a note of
    // which list it belongs to.
    if (m_worldHead == node) m_worldHead = node->next;
    if (m_worldTail == node) m_worldTail = node->prev;
    if (m_uiHead == node) m_uiHead = node->next;
    if (m_uiTail == node) m_uiTail = node->prev;
    // The hook runs while the sprite's fields, family and id are still intact; only the list ends
    // have been moved.
    if (s->m_deleteHook) s->m_deleteHook(s->m_hookOwner, s);
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;

    SprtNode* family = &s->m_familyNode;
    if (!family->prev) {
        // A root takes its whole chain with it.
        for (SprtNode* c = family->next; c; c = c->next) {
            c->sprite->m_parent = nullptr;
            c->sprite->m_flags |= SPRT_DELETE;
        }
    } else {
        // A child's own descendants follow it in the chain; they lose their
        // parent and stay.
        for (SprtNode* c = family->next; c; c = c->next)
            if (c->sprite->m_parent == s) c->sprite->m_parent = nullptr;
    }
    // Joining the neighbours keeps the rest of the family in one chain when a member from the
    // middle goes.
    if (family->prev) family->prev->next = family->next;
    if (family->next) family->next->prev = family->prev;
    family->next = family->prev = nullptr;

    // This has to happen before the memory is given back, or a bucket would still lead to the
    // sprite.
    unindex(s);
    --m_heldSprites;
    if (isPoolSprt(s)) {
        m_inUse[s - m_pool] = 0;
        // A pool sprite is not destroyed, so its vertex block is freed by hand; the heap case
        // leaves that to the destructor.
        s->freeVertexBlock();
    } else {
        delete s;
    }
}

// The index finds what a walk of the world list, then the interface list,
// would find. Only after 2^32 links can two live sprites share an id; then
// the walk itself decides which one is meant.
SprtInf* SprtCtrlInf::findSprt(int32_t id) {
    if (id == 0) return nullptr;
    SprtInf* found = nullptr;
    for (SprtInf* s = m_idBucket[static_cast<uint32_t>(id) & (kIdBuckets - 1)]; s; s = s->m_idNext) {
        // Both ids must match: the bucket also holds other ids with the same low bits, and m_id
        // may have changed since the sprite was indexed.
        if (s->m_indexedId != id || s->m_id != id) continue;
        if (found) {
            for (SprtNode* head : {m_worldHead, m_uiHead})
                for (SprtNode* n = head; n; n = n->next)
                    if (n->sprite->m_id == id) return n->sprite;
        }
        found = s;
    }
    return found;
}

SprtInf* SprtCtrlInf::checkSprt(int32_t* handle) {
    // Clears a handle whose sprite is gone, so that later uses stop at the test for 0 and cannot
    // meet a sprite that gets the same id after the count wraps.
    SprtInf* s = findSprt(*handle);
    if (!s) *handle = 0;
    return s;
}

template <typename Fn>
void SprtCtrlInf::forFamily(SprtInf* s, Fn fn) {
    // Calls fn for the sprite and, if it is the root, for its whole chain. The next link is read
    // after fn returns, so members added by fn are visited as well, but fn must not delete the
    // sprite it is given.
    if (!s) return;
    fn(s);
    if (s->m_familyNode.prev) return;  // a child: itself alone
    for (SprtNode* n = s->m_familyNode.next; n; n = n->next) fn(n->sprite);
}

// Only leaves the number for the script's next run. The interrupt hook is called first, before
// m_pendingInterrupt changes. An unknown id does nothing.
void SprtCtrlInf::interruptSprt(int32_t id, int32_t n) {
    forFamily(findSprt(id), [n](SprtInf* s) {
        if (s->m_interruptHook) s->m_interruptHook(s->m_hookOwner, s, n);
        s->m_pendingInterrupt = static_cast<int16_t>(n);
    });
}

void SprtCtrlInf::interruptSprtNow(int32_t id, int32_t n) {
    // The walk also steps the children those steps create.
    SprtCalcPass pass;
    forFamily(findSprt(id), [n](SprtInf* s) {
        if (s->m_interruptHook) s->m_interruptHook(s->m_hookOwner, s, n);
        s->m_pendingInterrupt = static_cast<int16_t>(n);
        // The result is not used, so a script that ends here does not delete its sprite in the
        // middle of the family walk.
        s->runScript();
    });
}

// The handle is only read; a stale one is not cleared, unlike in findChildById.
void SprtCtrlInf::interruptSprtByHandle(int32_t* handle, int32_t n) { interruptSprt(*handle, n); }
void SprtCtrlInf::interruptSprtNowByHandle(int32_t* handle, int32_t n) { interruptSprtNow(*handle, n); }

// Only flags the sprite or family. It stays in its list, and its id is still found, until the next
// calc pass deletes it.
void SprtCtrlInf::deleteSprtById(int32_t id) {
    forFamily(findSprt(id), [](SprtInf* s) { s->m_flags |= SPRT_DELETE; });
}

// The handle is cleared at once, although the sprite itself lasts until the next calc pass.
void SprtCtrlInf::deleteSprtByHandle(int32_t* handle) {
    deleteSprtById(*handle);
    *handle = 0;
}

// Matches by the file whose script the sprite runs, in both lists. Called from the destructor of
// the file.
void SprtCtrlInf::deleteSprtsOfAnim(SprtGroupInf* file) {
    for (SprtNode* head : {m_worldHead, m_uiHead})
        for (SprtNode* n = head; n; n = n->next)
            if (n->sprite->m_file == file) n->sprite->m_flags |= SPRT_DELETE;
}

// Shown is the switch for outside code, while SPRT_VISIBLE is changed by binding and printing;
// setting one leaves the other alone.
void SprtCtrlInf::showSprt(int32_t* handle) {
    forFamily(findSprt(*handle), [](SprtInf* s) { s->m_flags |= SPRT_SHOWN; });
}

void SprtCtrlInf::hideSprt(int32_t* handle) {
    forFamily(findSprt(*handle), [](SprtInf* s) { s->m_flags &= ~SPRT_SHOWN; });
}

// Hides and freezes together. resumeSprt undoes both, so a sprite that hideSprt had hidden before
// the pause is shown afterwards.
void SprtCtrlInf::pauseSprt(int32_t* handle) {
    forFamily(findSprt(*handle), [](SprtInf* s) { s->m_flags = (s->m_flags & ~SPRT_SHOWN) | SPRT_FROZEN; });
}

void SprtCtrlInf::resumeSprt(int32_t* handle) {
    forFamily(findSprt(*handle), [](SprtInf* s) { s->m_flags = (s->m_flags | SPRT_SHOWN) & ~SPRT_FROZEN; });
}

void SprtCtrlInf::setSprtPos(int32_t* handle, const platform::Vec3& pos) { setSprtPosById(*handle, pos); }

// Moves the one sprite only; unlike showing or deleting, this does not go through the family.
void SprtCtrlInf::setSprtPosById(int32_t id, const platform::Vec3& pos) {
    if (SprtInf* s = findSprt(id)) s->m_basePos = pos;
}

void SprtCtrlInf::setSprtFieldPos(int32_t* handle, const platform::Vec3& pos) { setSprtFieldPosById(*handle, pos); }

void SprtCtrlInf::setSprtFieldPosById(int32_t id, const platform::Vec3& pos) {
    if (SprtInf* s = findSprt(id)) s->setFieldPos(pos);
}

// The pointer leads into the sprite itself and holds only as long as the sprite lives, so it
// should not be kept past a calc pass.
platform::Vec3* SprtCtrlInf::getSprtBasePos(int32_t id) {
    SprtInf* s = findSprt(id);
    return s ? &s->m_basePos : nullptr;
}

void SprtCtrlInf::setSpriteById(int32_t* handle, int32_t n) {
    if (SprtInf* s = findSprt(*handle)) s->setSprite(n);
}

void SprtCtrlInf::setSpriteByIdFrom(int32_t* handle, SprtGroupInf* file, int32_t n) {
    if (SprtInf* s = findSprt(*handle)) SprtGroupInf::setSprite(s, file, n);
}

void SprtCtrlInf::restartScriptById(int32_t* handle, int32_t n) {
    if (SprtInf* s = findSprt(*handle)) s->restartScript(n);
}

// A stale handle is cleared on the way. With script -1 the result is the sprite's own id, as in
// findChildId.
int32_t SprtCtrlInf::findChildById(int32_t* handle, int32_t script) {
    SprtInf* s = checkSprt(handle);
    return s ? s->findChildId(script) : 0;
}

SprtInf* SprtCtrlInf::findChildByHandle(int32_t* handle, int32_t script) {
    SprtInf* s = checkSprt(handle);
    return s ? s->findChild(script) : nullptr;
}

void SprtCtrlInf::drawSprtNow(SprtInf* sprite) { drawSprt(sprite); }

// ---------------------------------------------------------------------------
// Calc and draw tasks

namespace {

// Every node of the world list is the list node of the sprite it names, so
// the lines are found from the node's address without reading it.
void prefetchForStep(const SprtNode* node) {
    if (node) prefetchSprtForStep(reinterpret_cast<const char*>(node) - offsetof(SprtInfFields, m_listNode));
}

}  // namespace

// Steps each world sprite once and rebuilds the layer chains from scratch, so the drawing order
// inside a layer is the order of the world list. Sprites deleted in this pass are left out of the
// new chains.
int32_t SprtCtrlInf::calcWorld() {
    MotherLock guard(LOCK_SPRITE);
    SprtCalcPass pass;
    // The last sprite of each layer so far, so that appending needs no walk along the chain.
    SprtInf* tail[kWorldLayers] = {};
    for (int l = 0; l < kWorldLayers; ++l) m_layerHead[l] = nullptr;
    // The list changes little from one frame to the next, so the sprites
    // the last walk met in order say which ones this walk meets several
    // places ahead, without following the links to them: a stale entry
    // (a sprite since deleted or moved) only makes its request useless.
    SprtInf** const walk = m_walkOrder.get();
    // The length of the last walk is read before this walk replaces it. Both share one array:
    // place k is overwritten while the request looks ahead at k + kWalkAhead, which still holds
    // the old entry.
    const int32_t lastWalk = walk ? m_walkLength : 0;
    int32_t k = 0;
    for (SprtNode* n = m_worldHead; n; ++k) {
        // Read before the step, which may delete this sprite and clear its links. A sprite that
        // the last one of the list adds behind itself therefore waits for the next pass.
        SprtNode* next = n->next;
        // The sprite after the next one is asked for now, so that its lines
        // arrive while this one and the next one step. Its node was asked
        // for one sprite ago; what the step does to the list meanwhile can
        // only make the request useless, never wrong.
        if (next) prefetchForStep(next->next);
        if (k + kWalkAhead < lastWalk) prefetchSprtForStep(walk[k + kWalkAhead]);
        SprtInf* s = n->sprite;
        if (walk && k < kWalkCapacity) walk[k] = s;
        // The flag is tested first, so that neither the hook nor the script of a sprite already
        // given up runs again. In what follows, any result other than 0 from the hook or the
        // script deletes the sprite.
        if (s->m_flags & SPRT_DELETE) {
            deleteSprt(s);
        } else if (s->m_calcHook && s->m_calcHook(s->m_hookOwner, s) != 0) {
            deleteSprt(s);
        } else if (s->runScript() != 0) {
            deleteSprt(s);
        } else if (s->m_layer >= 0 && s->m_layer < kWorldLayers) {
            // A world sprite whose script moved it outside 0-29 keeps
            // running but is not drawn.
            s->m_nextInLayer = nullptr;
            SprtInf*& t = tail[s->m_layer];
            if (t) t->m_nextInLayer = s;
            else m_layerHead[s->m_layer] = s;
            t = s;
        }
        n = next;
    }
    // The walk may be longer than the array, so only the part that was recorded counts for the
    // next pass.
    m_walkLength = k < kWalkCapacity ? k : kWalkCapacity;
    return 1;
}

// The same pass for the interface list, which has just the two layers 30 and 31.
int32_t SprtCtrlInf::calcUI() {
    MotherLock guard(LOCK_SPRITE);
    SprtCalcPass pass;
    SprtInf* tail[2] = {};
    m_layerHead[30] = m_layerHead[31] = nullptr;
    for (SprtNode* n = m_uiHead; n;) {
        SprtNode* next = n->next;
        SprtInf* s = n->sprite;
        if (s->m_flags & SPRT_DELETE) {
            deleteSprt(s);
        } else {
            // Unlike in calcWorld the hook's result is ignored; an interface sprite goes only by
            // its flag or by the end of its script.
            if (s->m_calcHook) s->m_calcHook(s->m_hookOwner, s);
            if (s->runScript() != 0) {
                deleteSprt(s);
            } else {
                // Any other layer is changed to 30, so every sprite kept in this list is drawn and
                // the index into tail below is 0 or 1.
                if (s->m_layer != 30 && s->m_layer != 31) s->m_layer = 30;
                s->m_nextInLayer = nullptr;
                SprtInf*& t = tail[s->m_layer - 30];
                if (t) t->m_nextInLayer = s;
                else m_layerHead[s->m_layer] = s;
                t = s;
            }
        }
        n = next;
    }
    return 1;
}

// Sets what must change before certain layers are drawn. The settings stay in force for the layers
// after them, so they depend on the order in which the draw tasks run.
void SprtCtrlInf::prepareLayer(int layer) {
    switch (layer) {
    case 4:
        selectPixelCamera(2);
        disableFogForLayers();
        break;
    case 20:
        clearCamera2Offset();
        m_screenOffset = {0.0f, 0.0f};
        break;
    case 21:
        selectPixelCamera(1);
        // Queued sprites would otherwise be drawn with the new state, so the batch is emptied
        // before each change. From here on, sprites neither write depth nor are hidden by it.
        flushSprtBatch();
        if (m_device) m_device->setRenderState(platform::RenderState::ZWriteEnable, 0);
        flushSprtBatch();
        if (m_device) m_device->setRenderState(platform::RenderState::ZFunc, platform::Cmp::Always);
        break;
    case 31:
        selectPixelCamera(0);
        break;
    case 30:
        selectPixelCamera(1);
        break;
    default:
        break;
    }
}

void SprtCtrlInf::finishLayer(int layer) {
    // Layer 31 is drawn with camera 0; this goes back to camera 1 for what is drawn next.
    if (layer == 31) selectPixelCamera(1);
}

int32_t SprtCtrlInf::drawLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) return 1;
    prepareLayer(layer);
    {
        // The lock covers only the walk of the chain, so that no sprite is created or stepped by
        // another thread meanwhile; the camera and state changes lie outside it.
        MotherLock guard(LOCK_SPRITE);
        drawChain(m_layerHead[layer]);
    }
    finishLayer(layer);
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

void SprtCtrlInf::createUnitQuad() {
    // A square of 256 units centred on the origin, which the matrices from setSprite scale to the
    // size of the sprite. The array is filled even without a device; the vertex buffer is a copy
    // of it.
    m_unitQuad[0] = {-128.0f, -128.0f, 0.0f, 0.0f, 0.0f};
    m_unitQuad[1] = {128.0f, -128.0f, 0.0f, 1.0f, 0.0f};
    m_unitQuad[2] = {-128.0f, 128.0f, 0.0f, 0.0f, 1.0f};
    m_unitQuad[3] = {128.0f, 128.0f, 0.0f, 1.0f, 1.0f};
    if (!m_device) return;
    m_unitQuadBuffer = m_device->createVertexBuffer(
        sizeof m_unitQuad, platform::VertexFormat::Xyz | platform::VertexFormat::Tex1, platform::Pool::Managed);
    if (!m_unitQuadBuffer) return;
    void* data = nullptr;
    if (m_unitQuadBuffer->lock(0, 0, &data, 0) == 0) {
        std::memcpy(data, m_unitQuad, sizeof m_unitQuad);
        m_unitQuadBuffer->unlock();
    }
    m_device->setStreamSource(m_unitQuadBuffer.get(), 0, sizeof(sprtVERTEXT));
}

void SprtCtrlInf::releaseUnitQuad() {
    // The buffer is taken off the device's stream before it is released, so the device is not left
    // with a source that is gone.
    if (m_device && m_unitQuadBuffer) m_device->setStreamSource(nullptr, 0, 0);
    m_unitQuadBuffer.reset();
}

/*
 * Turns a font request into an open FreeType face and renders its characters to coverage bitmaps
 * on demand. create() starts from a fresh Impl and keeps the first candidate that both opens and
 * can be sized; matchFont() supplies the installed ones through fontconfig. After that, glyph()
 * renders and caches one character at a time, and measure() adds up the advances it gets from
 * glyph(). The library handle and the fontconfig flag are shared by the whole process, and
 * create() sets them up under g_ftMutex when they are first needed.
 */
#include "platform/text/text_font.hpp"

#include "platform/system/files.hpp"
#include "platform/text/cp932.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

std::atomic<TextLogFn> g_log{nullptr};

void logLine(const std::string& line) {
    if (TextLogFn fn = g_log.load()) fn(line.c_str());
}

// One FreeType library for the process. Opening and closing faces on it must
// not overlap, so both happen under this mutex.
std::mutex g_ftMutex;
FT_Library g_ft = nullptr;
bool g_fcReady = false;

// The caller holds g_ftMutex. A failure of fontconfig is not fatal: matchFont() then finds
// nothing, but a font file named after the face can still be used. Whatever did not start is tried
// again on the next call.
bool startLibraries() {
    if (!g_ft && FT_Init_FreeType(&g_ft) != 0) {
        g_ft = nullptr;
        return false;
    }
    if (!g_fcReady) g_fcReady = FcInit() == FcTrue;
    return true;
}

// Family names compare as fontconfig compares them: without regard to case
// or blanks.
bool sameFamily(const char* a, const char* b) {
    for (;;) {
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        // With blanks skipped, the names are equal only if both end together: "Arial" against
        // "Arial Black" stops at the end of one and the 'B' of the other, which gives false.
        if (!*a || !*b) return *a == *b;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
}

// A face name is used as a file name only when it cannot reach outside the
// folder it is looked for in.
bool usableAsFileName(const std::string& face) {
    if (face.empty() || face == "." || face == "..") return false;
    for (char c : face)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
};

// Asks fontconfig for `family`. With `exact`, only a font of that family
// counts; otherwise its best match for the request does.
bool matchFont(const std::string& family, int weight, bool exact, Match& out) {
    if (!g_fcReady) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, so the OpenType value is converted after being held to
    // 1..1000: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight < 1 ? 1 : weight > 1000 ? 1000 : weight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Both substitutions are needed before FcFontMatch(). They may add other families to the
    // request, so the font that comes back need not be of the family asked for; the loop below
    // checks that.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font) return false;

    bool ok = false;
    FcChar8* value = nullptr;
    FcBool outline = FcFalse;
    // The outline wish in the request is a preference, not a filter, so the result is tested
    // again.
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
        FcPatternGetString(font, FC_FILE, 0, &value) == FcResultMatch) {
        out.file = reinterpret_cast<const char*>(value);
        if (FcPatternGetInteger(font, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
        out.family.clear();
        // A font may carry several family names, and a match on one of them is enough; otherwise
        // the first is kept. `out` is then filled even if an exact search returns false, so test
        // the result before using it.
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
            const char* name = reinterpret_cast<const char*>(value);
            if (i == 0) out.family = name;
            if (sameFamily(name, family.c_str())) {
                out.family = name;
                ok = true;
                break;
            }
        }
        if (!exact) ok = true;
    }
    FcPatternDestroy(font);
    return ok;
}

const char* metricSubstitute(const std::string& face) {
    struct Pair {
        const char* face;
        const char* substitute;
    };
    static constexpr Pair kPairs[] = {
        {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const Pair& p : kPairs)
        if (sameFamily(face.c_str(), p.face)) return p.substitute;
    return nullptr;
}

// The low two bits must be exactly 2 for a proportional face, so an unspecified pitch of 0 gives
// the monospaced one. 0x12 gives the serif face and 0x22 the sans one.
const char* fallbackFamily(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 0x03) != kVariablePitch) return "DejaVu Sans Mono";
    return (pitchAndFamily & 0xF0) == kFamilyRoman ? "DejaVu Serif" : "DejaVu Sans";
}

// Makes the same choice as fallbackFamily() in fontconfig's generic names; the two tests must stay
// in step.
const char* genericFamily(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 0x03) != kVariablePitch) return "monospace";
    return (pitchAndFamily & 0xF0) == kFamilyRoman ? "serif" : "sans-serif";
}

}  // namespace

void setTextLog(TextLogFn fn) { g_log.store(fn); }

struct TextFont::Impl {
    FontSpec fontSpec;
    FontSource source = FontSource::None;
    std::string family;
    std::string file;
    FT_Face face = nullptr;
    int ascent = 0;
    int descent = 0;
    bool embolden = false;
    std::unordered_map<char32_t, Glyph> cache;
    std::u32string scratch;

    ~Impl() { closeFace(); }

    void closeFace() {
        if (!face) return;
        std::lock_guard<std::mutex> guard(g_ftMutex);
        FT_Done_Face(face);
        face = nullptr;
    }

    // Overwrites `face` without closing an earlier one, so closeFace() comes first. Bitmap-only
    // faces are refused because setSize() needs one that scales freely.
    bool openFace(const std::string& path, int index) {
        std::lock_guard<std::mutex> guard(g_ftMutex);
        FT_Face f = nullptr;
        if (FT_New_Face(g_ft, path.c_str(), index, &f) != 0) return false;
        if (!FT_IS_SCALABLE(f)) {
            FT_Done_Face(f);
            return false;
        }
        face = f;
        return true;
    }

    // Sizes the face so that ascent + descent is the cell height (or, for a
    // negative height, so that the em is that many pixels), measuring the
    // cell by the font's Windows metrics where it has them.
    bool setSize() {
        const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
        double up = face->ascender, down = -face->descender;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Version 0xFFFF is FreeType's mark for a font without an OS/2 table.
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            up = os2->usWinAscent;
            down = os2->usWinDescent;
        }
        if (up + down <= 0) {
            up = upem * 0.8;
            down = upem * 0.2;
        }
        double ppem;
        if (fontSpec.height > 0) {
            // With 2048 units per em, Windows metrics of 1854 and 434 and a height of 16, ppem is
            // 16 * 2048 / 2288 = 14.32, ascent rounds to 13 and descent is the remaining 3. Taking
            // the remainder keeps the sum equal to the height asked for.
            ppem = fontSpec.height * upem / (up + down);
            ascent = static_cast<int>(std::lround(fontSpec.height * up / (up + down)));
            descent = fontSpec.height - ascent;
        } else {
            ppem = -fontSpec.height;
            ascent = static_cast<int>(std::lround(up * ppem / upem));
            descent = static_cast<int>(std::lround(down * ppem / upem));
        }
        // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel: 14.32 becomes
        // 917.
        const auto size = static_cast<FT_F26Dot6>(std::lround(ppem * 64.0));
        if (size <= 0 || FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return false;

        // A face lighter than a bold request is emboldened.
        int faceWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0) faceWeight = os2->usWeightClass;
        embolden = fontSpec.weight >= 600 && faceWeight < 600;
        return true;
    }
};

TextFont::TextFont() : m_impl(std::make_unique<Impl>()) {}
TextFont::~TextFont() = default;

// Destroying the old Impl closes its face and frees its glyphs, so pointers and references handed
// out earlier end here. A new Impl takes its place at once, because the accessors dereference
// m_impl untested.
void TextFont::release() {
    m_impl = std::make_unique<Impl>();
}

bool TextFont::valid() const { return m_impl->face != nullptr; }
FontSource TextFont::source() const { return m_impl->source; }
const std::string& TextFont::family() const { return m_impl->family; }
const std::string& TextFont::file() const { return m_impl->file; }
const FontSpec& TextFont::fontSpec() const { return m_impl->fontSpec; }
int TextFont::ascent() const { return m_impl->ascent; }
int TextFont::descent() const { return m_impl->descent; }
int TextFont::height() const { return m_impl->ascent + m_impl->descent; }

int TextFont::create(const FontSpec& fontSpec) {
    release();
    Impl& f = *m_impl;
    f.fontSpec = fontSpec;
    if (f.fontSpec.weight <= 0) f.fontSpec.weight = 400;  // "don't care" is the regular weight
    if (fontSpec.height == 0) return -1;
    {
        // Held for this block alone: openFace() and closeFace() lock the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> guard(g_ftMutex);
        if (!startLibraries()) {
            logLine("Cannot start the font library");
            return -1;
        }
    }

    // Takes a candidate only if it opens and can be sized. A face that fails the second test is
    // closed, so the next candidate starts with none open, and file, family and source are written
    // only on success.
    auto use = [&f](const std::string& path, int index, const std::string& family, FontSource source) {
        if (!f.openFace(path, index)) return false;
        if (!f.setSize()) {
            f.closeFace();
            return false;
        }
        f.file = path;
        f.family = family;
        f.source = source;
        return true;
    };

    // 1. A font file of the face's name beside the program or here.
    if (usableAsFileName(fontSpec.face)) {
        const std::string name = fontSpec.face + ".ttf";
        const std::string dirs[] = {programDir(), currentDir().empty() ? std::string() : currentDir() + "/"};
        for (const std::string& dir : dirs) {
            if (dir.empty()) continue;
            const std::string path = dir + name;
            if (fileSize(path) < 0) continue;
            if (use(path, 0, fontSpec.face, FontSource::File)) return 0;
            logLine("Font file " + path + " cannot be read as a font");
        }
    }

    // 2. The installed face.
    Match m;
    if (!fontSpec.face.empty() && matchFont(fontSpec.face, f.fontSpec.weight, true, m) &&
        use(m.file, m.index, m.family, FontSource::Installed))
        return 0;

    // 3. A metric-compatible substitute, which keeps the layout of the text.
    if (const char* sub = metricSubstitute(fontSpec.face)) {
        if (matchFont(sub, f.fontSpec.weight, true, m) && use(m.file, m.index, m.family, FontSource::Substitute)) {
            logLine("Font \"" + fontSpec.face + "\" is not installed; using the metric-compatible \"" + m.family +
                    "\" (" + m.file + ")");
            return 0;
        }
    }

    // 4. The fallback face, or whatever fontconfig offers.
    if ((matchFont(fallbackFamily(fontSpec.pitchAndFamily), f.fontSpec.weight, true, m) ||
         matchFont(genericFamily(fontSpec.pitchAndFamily), f.fontSpec.weight, false, m)) &&
        use(m.file, m.index, m.family, FontSource::Fallback)) {
        logLine("Font \"" + fontSpec.face + "\" not found; falling back to \"" + m.family + "\" (" + m.file + ")");
        return 0;
    }

    logLine("Font \"" + fontSpec.face + "\" not found and no fallback font is installed");
    release();
    return -1;
}

// The pointer lasts until release(), create() or a later call that finds the cache full and clears
// it. A character that fails to load is cached with advance 0 and no coverage, so it is not tried
// again while it stays cached.
const TextFont::Glyph* TextFont::glyph(char32_t ch) {
    Impl& f = *m_impl;
    if (!f.face) return nullptr;
    auto it = f.cache.find(ch);
    if (it != f.cache.end()) return &it->second;
    // Bounds the cache for texts that run through many characters.
    if (f.cache.size() >= 4096) f.cache.clear();

    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(f.face, ch);
    const FT_Int32 load = FT_LOAD_DEFAULT | (f.fontSpec.antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(f.face, index, load) == 0) {
        FT_GlyphSlot slot = f.face->glyph;
        // Emboldening works on the outline and widens the advance, so it comes before the advance
        // is read and before the rendering.
        if (f.embolden) FT_GlyphSlot_Embolden(slot);
        // Advances are in 1/64 pixels, rounded to the nearest: 580 gives 9 and 610 gives 10.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, f.fontSpec.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
            const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
            // Rendered glyphs run top-down (positive pitch); anything else
            // is left blank rather than read the wrong way.
            if ((mono || gray) && bm.pitch > 0 && bm.width > 0 && bm.rows > 0) {
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int>(bm.width);
                g.rows = static_cast<int>(bm.rows);
                // Rows are packed without the padding of FreeType's pitch. A glyph with no pixels,
                // such as a space, keeps its advance and a null coverage.
                g.coverage = std::make_unique<uint8_t[]>(static_cast<size_t>(g.width) * g.rows);
                const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                for (int y = 0; y < g.rows; ++y) {
                    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                    uint8_t* dst = g.coverage.get() + static_cast<size_t>(y) * g.width;
                    for (int x = 0; x < g.width; ++x) {
                        // Mono rows hold eight pixels per byte, leftmost in the top bit: x = 10 is
                        // byte 1, mask 0x20.
                        if (mono)
                            dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                        else
                            dst[x] = levels == 255 ? src[x] : static_cast<uint8_t>(src[x] * 255 / levels);
                    }
                }
            }
        }
    }
    return &f.cache.emplace(ch, std::move(g)).first->second;
}

// An invalid font measures 0. Characters not met yet are rendered on the way, so measuring also
// fills the cache. The scratch buffer is reused to spare an allocation per call.
int TextFont::measure(const char* text, size_t length) {
    if (!valid()) return 0;
    Impl& f = *m_impl;
    f.scratch.clear();
    decodeCp932(text, length, f.scratch);
    int width = 0;
    for (char32_t ch : f.scratch)
        if (const Glyph* g = glyph(ch)) width += g->advance;
    return width;
}

}  // namespace platform

// The text layer: the queue, its two draw passes and the glyph drawing.
#include "game/ascii.hpp"


#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/meklib.hpp"
#include "core/mother.hpp"

AsciiInf* g_asciiInf = nullptr;
AsciiCameraFn g_asciiSelectCamera = nullptr;

namespace {

enum class GlyphFilter : uint8_t { Linear, Point, PointWhenScaled };

struct AsciiFontInf {
    float advance;       // step per character at scale 1 (font 0 takes the style's)
    float height;        // line height, unscaled
    GlyphFilter filter;
    unsigned char narrow;  // the character that steps only 4 pixels, 0 for none
};

constexpr int kFontCount = 6;
constexpr AsciiFontInf kFonts[kFontCount] = {
    {9.0f, 14.0f, GlyphFilter::PointWhenScaled, 0},
    {7.0f, 9.0f, GlyphFilter::Linear, 0},
    {7.0f, 10.0f, GlyphFilter::Linear, '.'},
    {12.0f, 16.0f, GlyphFilter::Linear, ','},
    {12.0f, 16.0f, GlyphFilter::Point, ','},
    {7.0f, 10.0f, GlyphFilter::Point, '.'},
};
constexpr float kNarrowAdvance = 4.0f;

bool knownFont(int32_t font) { return font >= 0 && font < kFontCount; }

// A font outside 0-5 picks no glyph (the glyph sprite keeps the last one)
// and steps like font 0.
const AsciiFontInf& fontOf(int32_t font) { return kFonts[knownFont(font) ? font : 0]; }

// The sprite of ascii.anm that draws character k in the font.
int32_t glyphSprite(int32_t font, unsigned char k) {
    switch (font) {
    case 0: return k - 32;
    case 1: return k + 66;
    case 2:
    case 5:
        switch (k) {
        case '/': return 237;
        case ':': return 238;
        case '-': return 239;
        case '*': return 240;
        case '%': return 241;
        case '.': return 242;
        case '$': return 262;
        default: return k + 179;
        }
    default:  // 3 and 4
        switch (k) {
        case '/': return 253;
        case '.': return 254;
        case 's': return 255;
        case '*': return 256;
        case ',': return 257;
        default: return k + 195;
        }
    }
}

// The glyph sprite takes sprite n of the file: its record, texture
// coordinates and size. Glyphs are drawn as screen quads, which read
// nothing else, so the matrices that a full sprite change also resets are
// left alone; a glyph changes for nearly every character drawn. n is a
// sprite the file has (layoutText checks it).
void selectGlyph(SprtInf& g, SprtGroupInf& file, int32_t n) {
    SprtDataInf* r = &file.m_sprites[n];
    g.m_spriteIndex = static_cast<int16_t>(n);
    g.m_sprite = r;
    g.m_uv[0] = {r->m_uvLeft, r->m_uvTop};
    g.m_uv[1] = {r->m_uvRight, r->m_uvTop};
    g.m_uv[2] = {r->m_uvLeft, r->m_uvBottom};
    g.m_uv[3] = {r->m_uvRight, r->m_uvBottom};
    g.m_width = r->m_width;
    g.m_height = r->m_height;
}

void selectCamera(int32_t camera) {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
    if (g_asciiSelectCamera) g_asciiSelectCamera(camera);
}

// Scores shown with their continue digit pass ten digits, so the groups are
// taken from a 64-bit value.
void formatCommaNumber(char (&out)[256], int64_t value) {
    const long long v = value;
    if (v < 1000)
        std::snprintf(out, sizeof out, "%lld", v);
    else if (v < 1000000)
        std::snprintf(out, sizeof out, "%lld,%.3lld", v / 1000, v % 1000);
    else if (v < 1000000000)
        std::snprintf(out, sizeof out, "%lld,%.3lld,%.3lld", v / 1000000, v / 1000 % 1000, v % 1000);
    else
        std::snprintf(out, sizeof out, "%lld,%.3lld,%.3lld,%.3lld", v / 1000000000, v / 1000000 % 1000,
                      v / 1000 % 1000, v % 1000);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

AsciiInf::~AsciiInf() {
    // The tasks go first, then the files they draw from.
    removeTasks();
    m_calcTask = m_drawTask = m_drawPanelTask = nullptr;
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(kAnimSlot);
        g_sprtCtrl->releaseAnim(0);
    }
}

int AsciiInf::initialize() {
    m_anim = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kAnimSlot, "ascii.anm") : nullptr;
    if (!m_anim) {
        g_log.printError("Data is corrupt.\r\n");
        return -1;
    }
    if (g_funcCtrl) {
        m_calcTask = addCalcTask(onCalc, kCalcPriority);
        m_drawTask = addDrawTask(onDraw, kDrawPriority);
        m_drawPanelTask = addDrawTask(onDrawPanel, kDrawPanelPriority);
        if (!m_calcTask || !m_drawTask || !m_drawPanelTask) return -1;
    }
    m_glyph.initialize();
    SprtGroupInf::setSprite(&m_glyph, m_anim, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Queueing

void AsciiInf::fillEntry(AsciiTextInf& e, const char* text, const platform::Vec3& pos) const {
    std::snprintf(e.m_text, sizeof e.m_text, "%s", text ? text : "");
    e.m_pos = pos;
    e.m_color = m_color;
    e.m_scale = m_scale;
    e.m_camera = m_camera;
    e.m_font = m_font;
    e.m_shadow = m_shadow;
    e.m_pass = m_pass;
    e.m_life = m_life;
    e.m_alignH = m_alignH;
    e.m_alignV = m_alignV;
}

void AsciiInf::addText(const char* text, const platform::Vec3& pos) {
    if (m_textCount >= kQueueSize) return;
    fillEntry(m_texts[m_textCount++], text, pos);
}

void AsciiInf::addFormatText(const platform::Vec3& pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const FormattedText<sizeof(AsciiTextInf::m_text)> text(format, args);
    va_end(args);
    addText(text.text, pos);
}

void AsciiInf::addSmallFormatText(const platform::Vec3& pos, const char* format, ...) {
    if (m_textCount >= kQueueSize) return;
    va_list args;
    va_start(args, format);
    const FormattedText<sizeof(AsciiTextInf::m_text)> text(format, args);
    va_end(args);
    addText(text.text, pos);
    m_texts[m_textCount - 1].m_font = 1;
}

void AsciiInf::addCommaNumber(int32_t value, const platform::Vec3& pos) { addCommaNumber(int64_t{value}, pos); }

void AsciiInf::addCommaNumber(int64_t value, const platform::Vec3& pos) {
    char text[256];
    formatCommaNumber(text, value);
    addText(text, pos);
}

void AsciiInf::drawFormatText(const platform::Vec3& pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const FormattedText<sizeof(AsciiTextInf::m_text)> text(format, args);
    va_end(args);
    AsciiTextInf entry;
    fillEntry(entry, text.text, pos);
    drawText(entry);
}

void AsciiInf::drawCommaNumber(int32_t value, const platform::Vec3& pos) {
    char text[256];
    formatCommaNumber(text, value);
    AsciiTextInf entry;
    fillEntry(entry, text, pos);
    drawText(entry);
}

// ---------------------------------------------------------------------------
// Tasks

int32_t AsciiInf::onCalc(void* owner) {
    static_cast<AsciiInf*>(owner)->removeExpired();
    return CHAIN_NEXT;
}

int32_t AsciiInf::onDraw(void* owner) {
    static_cast<AsciiInf*>(owner)->drawPass(0);
    return CHAIN_NEXT;
}

int32_t AsciiInf::onDrawPanel(void* owner) {
    static_cast<AsciiInf*>(owner)->drawPass(1);
    selectCamera(1);
    return CHAIN_NEXT;
}

void AsciiInf::removeExpired() {
    int32_t kept = 0;
    for (int32_t i = 0; i < m_textCount; ++i) {
        AsciiTextInf& e = m_texts[i];
        if (--e.m_life < 0) continue;
        if (kept != i) m_texts[kept] = e;
        ++kept;
    }
    m_textCount = kept;
    ++m_frame;
}

void AsciiInf::drawPass(int32_t pass) {
    // Camera choice 1 draws through camera 0, choice 0 through camera 1. A
    // camera change costs a flush, so it happens only between consecutive
    // texts that differ.
    int32_t current = 0;
    for (int32_t i = 0; i < m_textCount; ++i) {
        const AsciiTextInf& e = m_texts[i];
        if (e.m_pass != pass) continue;
        const int32_t camera = e.m_camera ? 0 : 1;
        if (camera != current) {
            selectCamera(camera);
            current = camera;
        }
        drawText(e);
    }
    if (current == 0) selectCamera(1);
}

// ---------------------------------------------------------------------------
// Glyphs

float AsciiInf::textWidth(const char* text, int32_t font, float scaleX) const {
    const AsciiFontInf& f = fontOf(font);
    const float advance = (font == 0 || !knownFont(font) ? static_cast<float>(m_advance0) : f.advance) * scaleX;
    if (!f.narrow) return static_cast<float>(std::strlen(text)) * advance;
    float width = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        width += *p == f.narrow ? kNarrowAdvance * scaleX : advance;
    return width;
}

bool AsciiInf::usesPointFilter(int32_t font, float scaleX) {
    const GlyphFilter filter = fontOf(font).filter;
    return filter == GlyphFilter::Point || (filter == GlyphFilter::PointWhenScaled && scaleX != 1.0f);
}

int AsciiInf::layoutText(const AsciiTextInf& e, AsciiGlyphInf* out) const {
    const int32_t font = e.m_font;
    const bool known = knownFont(font);
    const AsciiFontInf& f = fontOf(font);
    const float sx = e.m_scale.x;
    const float advance = (font == 0 || !known ? static_cast<float>(m_advance0) : f.advance) * sx;
    const int32_t sprites = m_anim && m_anim->isComplete() ? m_anim->m_spriteCount : 0;

    float x = e.m_pos.x;
    float y = e.m_pos.y;
    if (e.m_alignH == 0) x -= textWidth(e.m_text, font, sx) / 2.0f;
    else if (e.m_alignH == 2) x -= textWidth(e.m_text, font, sx);
    if (e.m_alignV == 0) y -= f.height / 2.0f;
    else if (e.m_alignV == 2) y -= f.height;

    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(e.m_text); *p && n + 2 <= kMaxGlyphs; ++p) {
        const unsigned char c = *p;
        if (c == '\n') {
            // Later lines start at the text's own x, not aligned again.
            y += f.height * e.m_scale.y;
            x = e.m_pos.x;
            continue;
        }
        if (c == ' ') {
            x += advance;
            continue;
        }
        int32_t sprite = -1;
        if (known) {
            if (font == 3 || font == 4) y = e.m_pos.y + (c == ',' ? 3.0f : 0.0f);
            sprite = glyphSprite(font, c);
        }
        // A code whose sprite ascii.anm lacks draws nothing.
        if (!known || (sprite >= 0 && sprite < sprites)) {
            if (e.m_shadow) out[n++] = {sprite, x + 2.0f, y + 2.0f, (e.m_color >> 24 >> 1) << 24};
            out[n++] = {sprite, x, y, e.m_color};
        }
        x += c == f.narrow ? kNarrowAdvance * sx : advance;
    }
    return n;
}

void AsciiInf::drawText(const AsciiTextInf& e) {
    // The glyph sprite: visible, anchored at its top-left corner, at the
    // text's position and scale.
    SprtInf& g = m_glyph;
    g.m_flags |= SPRT_VISIBLE | SPRT_SCALE_DIRTY;
    g.m_flags = (g.m_flags & ~(3u << SPRT_HANCHOR_SHIFT | 3u << SPRT_VANCHOR_SHIFT)) | 1u << SPRT_HANCHOR_SHIFT |
                1u << SPRT_VANCHOR_SHIFT;
    g.m_pos = e.m_pos;
    g.m_scale = e.m_scale;
    if (usesPointFilter(e.m_font, e.m_scale.x)) g.m_flags2 |= SPRT2_POINT_FILTER;
    else g.m_flags2 &= ~SPRT2_POINT_FILTER;

    AsciiGlyphInf glyphs[kMaxGlyphs];
    const int n = layoutText(e, glyphs);
    for (int i = 0; i < n; ++i) {
        const AsciiGlyphInf& q = glyphs[i];
        if (q.m_sprite >= 0 && q.m_sprite != g.m_spriteIndex) selectGlyph(g, *m_anim, q.m_sprite);
        g.m_pos = {q.m_x, q.m_y, e.m_pos.z};
        g.m_color = q.m_color;
        // A snapped screen quad into the sprite batch, whatever the alpha.
        if (g_sprtCtrl) g_sprtCtrl->drawSprtQuadSnapped(&g);
    }
}

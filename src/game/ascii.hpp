#pragma once
// The text layer: short texts and numbers (scores, counters, menu values,
// read-outs) drawn glyph by glyph with the sprites of ascii.anm.
//
// Game code queues a text at a screen position with the layer's current
// style; the queue is drawn by two draw tasks (pass 0 at priority 69, pass
// 1 at 45) through one embedded glyph sprite and the sprite batch, and the
// calc task (priority 4) drops the texts whose life has run out. Two entry
// points draw at once instead of queueing. One instance, g_asciiInf; main
// thread only, apart from its creation on a loader thread.

#include <cstdint>

#include "core/funcctrl.hpp"
#include "core/manager.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

// Base of the task objects that are known by their size.
struct TaskInf {
    virtual int32_t getSize() = 0;

protected:
    TaskInf() = default;
    ~TaskInf() = default;
};

// One queued text.
struct AsciiTextInf {
    char m_text[256];
    platform::Vec3 m_pos;   // screen pixels; z goes to the glyph sprite
    uint32_t m_color;       // blue in the low byte, alpha in the high byte
    platform::Vec2 m_scale;
    int32_t m_camera;       // 1: through camera 0 (the play field); 0: camera 1 (the screen)
    int32_t m_font;         // 0-5
    int32_t m_shadow;       // non-zero: a shadow under every glyph
    int32_t m_pass;         // 0: the draw task at 69; 1: the one at 45
    int32_t m_life;         // extra frames the text stays queued
    int32_t m_alignH;       // 0 centred on x, 1 starting at x, 2 ending at x
    int32_t m_alignV;       // 0 centred on y, 1 top at y, 2 bottom at y
};

// One glyph quad of a text: the sprite of ascii.anm (-1: the glyph sprite
// keeps the one it has), where its top-left corner goes and its colour.
struct AsciiGlyphInf {
    int32_t m_sprite;
    float m_x, m_y;
    uint32_t m_color;
};

// How the passes select camera n (view, projection and viewport, and the
// current camera index): the supervisor's start-up installs its camera
// selection; tests put their own. Null: camera changes only flush the batch.
using AsciiCameraFn = void (*)(int32_t camera);
extern AsciiCameraFn g_asciiSelectCamera;

struct AsciiInf;
extern AsciiInf* g_asciiInf;

struct AsciiInf final : TaskInf, ManagerInf<AsciiInf, g_asciiInf> {
    static constexpr int kQueueSize = 320;
    static constexpr int32_t kAnimSlot = 2;
    static constexpr int32_t kCalcPriority = 4;
    static constexpr int32_t kDrawPriority = 69;
    static constexpr int32_t kDrawPanelPriority = 45;
    static constexpr int32_t kDefaultAdvance = 9;
    // A text of 255 characters, each with its shadow.
    static constexpr int kMaxGlyphs = 2 * 255;

    // create() initialises the layer and then makes it g_asciiInf; null (and
    // nothing left behind) when ascii.anm cannot be loaded. The loading
    // screen's thread makes it while the main thread runs its frames (the
    // frame-rate counter draws through it, reading published()), so it
    // becomes the global only once it is complete.
    static constexpr bool kPublishWhenReady = true;
    ~AsciiInf();

    // Loads ascii.anm into slot 2 and registers the three tasks inactive
    // (the loading screen switches them on). 0, or -1 after logging
    // "Data is corrupt." when the file cannot be loaded.
    int initialize();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(AsciiInf)); }

    // --- Queueing, with the current style. A full queue drops the text.
    void addText(const char* text, const platform::Vec3& pos);
    [[gnu::format(printf, 3, 4)]] void addFormatText(const platform::Vec3& pos, const char* format, ...);
    // As addFormatText, the queued text taking font 1 whatever the style.
    [[gnu::format(printf, 3, 4)]] void addSmallFormatText(const platform::Vec3& pos, const char* format, ...);
    // The number with comma groups of thousands (1,234,567).
    void addCommaNumber(int32_t value, const platform::Vec3& pos);
    void addCommaNumber(int64_t value, const platform::Vec3& pos);

    // --- Drawn at once into the current draw pass, with the current style
    // and whatever camera is current.
    [[gnu::format(printf, 3, 4)]] void drawFormatText(const platform::Vec3& pos, const char* format, ...);
    void drawCommaNumber(int32_t value, const platform::Vec3& pos);

    // --- Style setters (the fields may also be written directly). Callers
    // that change the style put it back after use.
    void setAlign(int32_t horizontal, int32_t vertical) {
        m_alignH = horizontal;
        m_alignV = vertical;
    }
    void setFont(int32_t font) { m_font = font; }
    void setPass(int32_t pass) { m_pass = pass; }
    void setAlpha(uint32_t alpha) { m_color = (m_color & 0x00FFFFFFu) | (alpha & 0xFF) << 24; }
    void resetAdvance() { m_advance0 = kDefaultAdvance; }

    // --- Tasks
    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    static int32_t onDrawPanel(void* owner);
    // Ages every text by one frame and drops those whose life ran out,
    // keeping the others in order.
    void removeExpired();
    // Draws the queued texts of one pass; leaves camera 1 selected.
    void drawPass(int32_t pass);
    // Draws one text through the glyph sprite.
    void drawText(const AsciiTextInf& text);

    // The width that alignment uses for a text of the given font and scale.
    float textWidth(const char* text, int32_t font, float scaleX) const;
    // The quads drawText draws for a text, in drawing order (a shadow just
    // before its glyph), into `out` of kMaxGlyphs; returns their number.
    // Characters whose sprite ascii.anm does not have give none.
    int layoutText(const AsciiTextInf& text, AsciiGlyphInf* out) const;
    // Whether the text's font and scale draw with point filtering.
    static bool usesPointFilter(int32_t font, float scaleX);

    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;  // pass 0
    SprtInf m_glyph;
    AsciiTextInf m_texts[kQueueSize] = {};
    int32_t m_textCount = 0;

    // The current style.
    uint32_t m_color = 0xFFFFFFFFu;
    platform::Vec2 m_scale = {1.0f, 1.0f};
    int32_t m_camera = 0;
    int32_t m_shadow = 0;
    int32_t m_font = 0;
    int32_t m_pass = 0;
    int32_t m_life = 0;
    int32_t m_alignH = 1;
    int32_t m_alignV = 1;
    int32_t m_advance0 = kDefaultAdvance;  // font 0's step per character

    int32_t m_frame = 0;
    SprtGroupInf* m_anim = nullptr;
    int32_t m_loadingSprite = 0;  // the loading indicator's sprite, of ascii.anm
    funcChainInf* m_drawPanelTask = nullptr;  // pass 1

private:
    void fillEntry(AsciiTextInf& entry, const char* text, const platform::Vec3& pos) const;
};


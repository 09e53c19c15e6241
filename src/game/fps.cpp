/*
 * Counts game frames between presents and turns them into a rate once at least a second has
 * passed. The installed hook leads to measureAt on the global counter, which sets the rate and the
 * totals, while the draw task only reads the rate and queues it as text. The shown figure
 * therefore holds still between measurements.
 */
#include "game/fps.hpp"

#include "core/frame.hpp"
#include "core/mother.hpp"
#include "game/ascii.hpp"

FPSInf* g_fpsInf = nullptr;
uint32_t* g_fpsGameFlags = nullptr;

namespace {

constexpr uint32_t kColorSlow = 0xFF5050FF;
constexpr uint32_t kColorUneven = 0xFFA0A0FF;
constexpr uint32_t kColorNormal = 0xFFFFFFFF;

void measureGlobal() {
    if (g_fpsInf) g_fpsInf->measureAt(getCurrentTime());
}

}  // namespace

int32_t FPSInf::initialize() {
    m_flags |= kFlagCreated;
    // Without a task controller the counter still measures but draws nothing.
    if (g_funcCtrl && !addDrawTask(drawRate, kDrawPriority, true)) return -1;
    g_fpsMeasure = measureGlobal;
    return 0;
}

FPSInf::~FPSInf() {
    if (g_fpsInf == this) g_fpsMeasure = nullptr;
}

void FPSInf::measure() { measureGlobal(); }

void FPSInf::measureAt(double now) {
    // A clock that steps back restarts the interval, so elapsed is never negative.
    if (now < m_lastTime) m_lastTime = now;
    const double elapsed = now - m_lastTime;
    if (elapsed >= 1.0) {
        m_lastTime += elapsed;
        m_rate = static_cast<float>(m_frames / elapsed);
        if (g_fpsGameFlags) {
            if ((*g_fpsGameFlags & kGameHaltFlags) == 0) {
                // Each measurement weighs 60 frames however long it took: at 45 fps it adds 45 of
                // 60, while above 57 it counts as full speed.
                m_expectedFrames += 60.0;
                m_achievedFrames += m_rate > 57.0f ? 60.0 : static_cast<double>(m_rate);
            }
            *g_fpsGameFlags &= ~kGameCalcWhileLoading;
        }
        m_frames = 0;
    }
    // Added after the check, so the present that closes an interval counts towards the next one; a
    // frame skip of 1 adds 2.
    m_frames += static_cast<uint32_t>(g_mother.m_config.m_frameSkip) + 1;
}

int32_t FPSInf::drawRate(void* owner) {
    const FPSInf* fps = static_cast<const FPSInf*>(owner);
    const int32_t scene = g_mother.m_requestedScene;
    AsciiInf* layer = AsciiInf::published();
    if (scene == SCENE_TITLE || scene == SCENE_ENDING || !layer || !fps) return CHAIN_NEXT;
    AsciiInf& text = *layer;
    text.m_color = fps->m_rate < 30.0f ? kColorSlow : fps->m_rate < 40.0f ? kColorUneven : kColorNormal;
    // The small font (7 pixels a character, 10 high): the counter's seven
    // characters from (588, 470) end inside the 640 x 480 picture, which
    // font 0's 9-pixel step would overrun.
    text.addSmallFormatText({588.0f, 470.0f, 0.0f}, "%2.1ffps", static_cast<double>(fps->m_rate + 0.05f));
    text.m_color = kColorNormal;
    return CHAIN_NEXT;
}

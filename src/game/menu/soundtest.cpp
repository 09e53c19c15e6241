// The sound test (see soundtest.hpp).
#include "game/menu/soundtest.hpp"

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"

SoundTestInf* g_soundTestInf = nullptr;

namespace {
constexpr uint32_t kPlayKeys = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kStopKeys = INPUT_BOMB | INPUT_PAUSE;
}  // namespace

int32_t SoundTestInf::initialize() {
    m_flags |= kFlagCreated;
    g_gameStateInf.m_stage = 0;
    g_gameStateInf.m_startStage = 0;
    // Kept in step with m_stage, so both name stage 0.
    g_curStage = &g_stageTable[0];
    if (!addCalcTask(onCalc, kCalcPriority, true) || !addDrawTask(onDraw, kDrawPriority, true)) return -1;
    return 0;
}

SoundTestInf::~SoundTestInf() {
    // The tasks go first, so that onCalc cannot start another effect after the stop below.
    removeTasks();
    g_soundCtrl.stopSE(-1);
    m_thread.stop();
}

int32_t SoundTestInf::onCalc(void* owner) {
    auto* self = static_cast<SoundTestInf*>(owner);
    // Runs on the first calc only. Both cursors are rebuilt from blank ones, and the same frame
    // then goes on to handle input.
    if (self->m_state == 0) {
        self->m_line = MenuCursorInf{};
        self->m_line.m_count = kLines;
        self->m_line.m_wrap = 1;
        self->m_effect = MenuCursorInf{};
        self->m_effect.m_count = kSoundEffectCount;
        self->m_effect.m_wrap = 1;
        self->m_state = 1;
    }
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    // Stored on frames without a move too, so it holds the line from before this frame's input.
    self->m_line.m_prevIndex = self->m_line.m_index;
    if (keys & INPUT_DOWN)
        self->m_line.move(1);
    else if (keys & INPUT_UP)
        self->m_line.move(-1);
    // Left, right and the stop keys work on the effect line only; on "Quit" they do nothing.
    if (self->m_line.m_index == 0) {
        self->m_effect.m_prevIndex = self->m_effect.m_index;
        if (keys & INPUT_RIGHT)
            self->m_effect.move(1);
        else if (keys & INPUT_LEFT)
            self->m_effect.move(-1);
        // Playing and stopping look at pressed bits without the repeat bits, so holding a key does
        // not retrigger the effect.
        if (pressed & kPlayKeys) g_soundCtrl.playSE(self->m_effect.m_index);
        if (pressed & kStopKeys) g_soundCtrl.stopSE(self->m_effect.m_index);
    } else if (pressed & kPlayKeys) {
        g_mother.requestScene(SCENE_QUIT);
    }
    return CHAIN_NEXT;
}

int32_t SoundTestInf::onDraw(void* owner) {
    auto* self = static_cast<SoundTestInf*>(owner);
    AsciiInf* text = g_asciiInf;
    if (!text) return CHAIN_NEXT;
    text->addText("Sound Test\n", platform::Vec3{0.0f, 0.0f, 0.0f});
    // Until the first calc has set up the cursors, only the heading is printed.
    if (self->m_state == 1) {
        text->addFormatText(platform::Vec3{42.0f, 16.0f, 0.0f}, "S.E. %d", self->m_effect.m_index);
        text->addText("Quit", platform::Vec3{42.0f, 26.0f, 0.0f});
        text->addText(">", platform::Vec3{32.0f, 16.0f + 10.0f * static_cast<float>(self->m_line.m_index), 0.0f});
    }
    text->m_color = 0xFFFFFFFFu;
    return CHAIN_NEXT;
}

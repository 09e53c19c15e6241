// While the game object is being written, the symbols of it that the menus
// and the stage objects use exist here as weak definitions; the real ones
// replace them as soon as the game library has them. The calc keeps only
// what the menus rely on: an open menu's halt bit ends the calc pass, so
// nothing behind the game object runs; otherwise its frame timer counts.
#include "core/sound.hpp"
#include "game/play/game.hpp"

[[gnu::weak]] GameInf* g_gameInf = nullptr;
[[gnu::weak]] platform::Vec3 fieldToScreen(const platform::Vec3& p) { return {p.x + 224.0f, p.y + 16.0f, p.z}; }
[[gnu::weak]] void stopAllSoundEffects() {
    for (SoundEffectInf& se : g_soundCtrl.m_se) {
        if (!se.m_buffer) continue;
        se.m_wasPlaying = (se.m_buffer->status() & 1) != 0 ? 1 : 0;
        se.m_buffer->stop();
    }
}
[[gnu::weak]] int32_t GameInf::onCalc(void* owner) {
    GameInf* game = static_cast<GameInf*>(owner);
    if (game->halted()) return 3;
    game->m_timer.step();
    return 1;
}

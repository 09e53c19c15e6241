// The enemy-script viewer (see eclview.hpp).
#include "game/menu/eclview.hpp"

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "game/gamestate.hpp"
#include "game/menu/viewer_menu.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/item.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "script/sptresource.hpp"

EclViewInf* g_eclViewInf = nullptr;

using namespace viewermenu;

namespace {

constexpr uint32_t kStopKey = INPUT_PAUSE;

void stageTasks(bool on) {
    if (g_playerInf) g_playerInf->setTasksActive(on);
    if (g_bulletInf) g_bulletInf->setTasksActive(on);
    if (g_enemyCtrlInf) g_enemyCtrlInf->setTasksActive(on);
    if (g_itemInf) g_itemInf->setTasksActive(on);
}

}  // namespace

int32_t EclViewInf::initialize() {
    m_flags |= kFlagCreated;
    g_gameStateInf.m_stage = 0;
    g_gameStateInf.m_sectionId = 0;
    g_curStage = &g_stageTable[0];
    // The draw task is not registered when the calc task fails, as the test stops at the first
    // null.
    if (!addCalcTask(onCalc, kCalcPriority, true) || !addDrawTask(onDraw, kDrawPriority, true)) return -1;
    return 0;
}

EclViewInf::~EclViewInf() {
    // The worker builds the stage objects: it ends before they go.
    m_worker.stop();
    // loadThreadProc takes its file name out of m_files, so the list is emptied only after the
    // worker has stopped.
    m_files.clear();
    // Both tasks read the enemy manager, so they leave the chain before the stage is deleted.
    removeTasks();
    destroyStage();
}

// Must not overlap with loadThreadProc, which creates the same seven objects. onCalc calls it only
// in the menu state, when no load is in progress, and the destructor calls it after stopping the
// worker.
void EclViewInf::destroyStage() {
    FrontInf::deleteGlobal();
    PlayerInf::deleteGlobal();
    BulletInf::deleteGlobal();
    EnemyCtrlInf::deleteGlobal();
    BombInf::deleteGlobal();
    ItemInf::deleteGlobal();
    SmollScoreInf::deleteGlobal();
}

// Returns null without an enemy manager, without a resource or without an entry at the cursor. The
// name is not copied, so it must not be kept across destroyStage().
const char* EclViewInf::chosenSub() const {
    if (!g_enemyCtrlInf || !g_enemyCtrlInf->resource()) return nullptr;
    const SptSubEntryInf* e = g_enemyCtrlInf->resource()->subEntry(m_sub.m_index);
    return e ? e->name : nullptr;
}

// Runs while the state is STATE_LOADING. In that state onCalc does nothing and onDraw reads just
// the file list and the file cursor, so m_sub and the stage objects can be written here without a
// lock.
uint32_t EclViewInf::loadThreadProc(void* arg) {
    auto* self = static_cast<EclViewInf*>(arg);
    const std::string name = fileAt(self->m_files, self->m_file);
    PlayerInf::create();
    BulletInf::create();
    ItemInf::create();
    BombInf::create();
    SmollScoreInf::create();
    EnemyCtrlInf::create(name.c_str());
    FrontInf::create();
    // If the enemy manager or its script is not there, the sub cursor is built for 0 subs.
    const EclResourceInf* r = g_enemyCtrlInf ? g_enemyCtrlInf->resource() : nullptr;
    self->m_sub = wrapping(r ? r->subCount() : 0);
    self->m_sub.move(1);
    self->m_sub.move(-1);
    // Stored last: from here on onCalc and onDraw use m_sub and the enemy manager again.
    self->m_state.store(STATE_MENU);
    return 0;
}

int32_t EclViewInf::onCalc(void* owner) {
    auto* self = static_cast<EclViewInf*>(owner);
    const uint32_t pressed = g_input.m_livePressed;
    // Cursor moves accept key repeat, while the confirm tests below use the fresh presses alone,
    // so a held confirm key does not start a load or an enemy again and again.
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    switch (self->m_state.load()) {
    // No case leads back here, so the folder is listed once per viewer.
    case STATE_LIST:
        listFiles(self->m_files, self->m_line, kLines, self->m_file, self->m_sub);
        self->m_state.store(STATE_MENU);
        return CHAIN_NEXT;
    case STATE_MENU:
        moveRow(self->m_line, keys);
        if (self->m_line.m_index == 0) {
            moveAcross(self->m_file, keys);
            // Without a file there is no name to load.
            if ((pressed & kConfirm) && !self->m_files.empty()) {
                destroyStage();
                // Set before the worker starts. The worker finishes by storing STATE_MENU, and a
                // store made after the start could overwrite that and leave the viewer loading for
                // good.
                self->m_state.store(STATE_LOADING);
                self->m_worker.start(loadThreadProc, self);
            }
        } else if (self->m_line.m_index == 1) {
            if (!g_enemyCtrlInf) return CHAIN_NEXT;
            moveAcross(self->m_sub, keys);
            const char* sub = self->chosenSub();
            if ((pressed & kConfirm) && sub) {
                if (g_playerInf) g_playerInf->activate();
                if (g_bulletInf) g_bulletInf->setTasksActive(true);
                g_enemyCtrlInf->enableTasks();
                if (g_itemInf) g_itemInf->setTasksActive(true);
                if (g_frontInf) g_frontInf->startStage();
                // The field is emptied before addEnemy(), so nothing from an earlier run stands
                // beside the chosen sub.
                g_enemyCtrlInf->clearEnemies();
                g_enemyCtrlInf->enableTasks();
                if (g_itemInf) g_itemInf->clearAll();
                EnemyParamInf params{};
                params.life = kEnemyLife;
                g_enemyCtrlInf->addEnemy(sub, params);
                // The first running pass copies m_keys into m_keysPrev before reading the live
                // keys. A key held since the menu is therefore in both words and does not count as
                // a new press.
                self->m_keys = self->m_keysPrev = g_input.m_live;
                self->m_state.store(STATE_RUNNING);
            }
        } else if (pressed & kConfirm) {
            g_mother.requestScene(SCENE_QUIT);
        }
        return CHAIN_NEXT;
    case STATE_RUNNING:
        self->m_keysPrev = self->m_keys;
        self->m_keys = g_input.m_live;
        InputInf::update(self->m_keys, self->m_keysPrev, self->m_keysHold, self->m_keysRepeat, self->m_keysHeld,
                         self->m_keysPressed, self->m_keysReleased);
        if (self->m_keysPressed & kStopKey) {
            // The objects are halted and emptied but not deleted, so the menu can spawn another
            // sub of the same file without a new load.
            stageTasks(false);
            if (g_enemyCtrlInf) g_enemyCtrlInf->clearEnemies();
            if (g_itemInf) g_itemInf->clearAll();
            self->m_state.store(STATE_MENU);
        }
        return CHAIN_NEXT;
    default: return CHAIN_NEXT;  // loading: the worker ends the state
    }
}

// Draws nothing without the text layer. In STATE_LIST, which lasts until the first calc pass, the
// heading is all there is.
int32_t EclViewInf::onDraw(void* owner) {
    auto* self = static_cast<EclViewInf*>(owner);
    AsciiInf* text = g_asciiInf;
    if (!text) return CHAIN_NEXT;
    using platform::Vec3;
    text->addText("SprtView\n", Vec3{0.0f, 0.0f, 0.0f});
    switch (self->m_state.load()) {
    case STATE_MENU:
        text->m_color = kWhite;
        drawFileRow(*text, self->m_files, self->m_file);
        // Sub names come from outside too: printed as text.
        if (const char* sub = self->chosenSub())
            text->addFormatText(Vec3{42.0f, 26.0f, 0.0f}, "Ecl %s", sub);
        else
            text->addFormatText(Vec3{42.0f, 26.0f, 0.0f}, "Ecl %d", self->m_sub.m_index);
        drawQuitRow(*text, self->m_line);
        break;
    case STATE_LOADING:
        drawLoading(*text, 42.0f, self->m_files, self->m_file);
        break;
    case STATE_RUNNING:
        // The enemy manager may be absent, and the count then reads 0.
        text->addFormatText(Vec3{42.0f, 16.0f, 0.0f}, "Enemy %d", g_enemyCtrlInf ? g_enemyCtrlInf->count() : 0);
        break;
    default: break;
    }
    return CHAIN_NEXT;
}

// The replay menu: a worker thread reads the numbered replay slots and the
// user files of the "replay" folder while the menu lists them; a chosen
// replay and stage start playback through scene 13.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_common.hpp"
#include "game/replay.hpp"
#include "game/scene.hpp"
#include "platform/system/files.hpp"

using namespace titlemenu;

namespace {

// Lists stored replays in pages of 25 and starts playback of a chosen one from a chosen stage. A
// worker, listThread, fills m_replays while the menu draws and takes input, and the two sides
// share those pointers through place and setPlace. runReplay goes from the list (2) to the stage
// choice (4) and then to the fade and scene request (3), or from the list to leaving (5). Both
// ways out set m_listStop and wait for m_listReady, so the worker has stored its last pointer
// before the replays are given up.
constexpr int32_t kScriptReplayFrame = 113;
constexpr int32_t kScriptBackground = 99;
constexpr int32_t kRowsPerPage = 25;
constexpr int32_t kPages = 3;
constexpr int32_t kStageItems = 7;  // stages 1-7
constexpr int32_t kFadePriority = 59;
constexpr int32_t kFadeFrames = 32;
constexpr const char* kReplayFolder = "replay";

const char* const kStageShortNames[10] = {"tst", "St1", "St2", "St3", "St4", "St5", "St6", "Ex ", "All", "ExA"};
const char* const kStageNames[kStageItems] = {"Stage 1", "Stage 2", "Stage 3", "Stage 4",
                                              "Stage 5", "Stage 6", "Extra  "};

// The acquire load pairs with the release store in setPlace: a menu that sees a new pointer also
// sees the replay contents written before it was stored. The const_cast is needed because
// atomic_ref takes a non-const object.
ReplayInf* place(ReplayInf* const* list, int32_t i) {
    return std::atomic_ref<ReplayInf*>(const_cast<ReplayInf*&>(list[i])).load(std::memory_order_acquire);
}
// Only the pointer is replaced; a replay already in the place has to be destroyed by the caller
// first.
void setPlace(ReplayInf** list, int32_t i, ReplayInf* r) {
    std::atomic_ref<ReplayInf*>(list[i]).store(r, std::memory_order_release);
}

// A replay the menu can play: one with a recorded stage among 1-7.
bool playable(const ReplayInf* r) {
    if (!r || !r->m_dataHeader) return false;
    // Entry 0 of m_stageHeaders is not looked at, so a replay with nothing but that entry is not
    // playable.
    for (int s = 1; s <= kStageItems; ++s)
        if (r->m_stageHeaders[s]) return true;
    return false;
}

// Returns a replay the caller owns, or null. An unplayable file is destroyed here, so its place
// looks the same as an empty one.
ReplayInf* readPlayable(const char* name) {
    ReplayInf* r = ReplayInf::createFromFile(name);
    if (r && !playable(r)) {
        ReplayInf::destroy(r);
        r = nullptr;
    }
    return r;
}

// One list row; every field a file gives is checked before it picks a name.
void formatRow(char* out, size_t size, int32_t index, const ReplayInf* r) {
    const bool user = index >= TitleInf::kNumberedSlots;
    // A playable replay is known to have a data header, so one null test on d covers a missing
    // replay, a missing header and a replay without stages.
    const ReplayDataHeaderInf* d = playable(r) ? r->m_dataHeader : nullptr;
    if (!d) {
        if (user)
            std::snprintf(out, size, "User  -------- --/--/-- --:-- ------- ------- --- ---%%");
        else
            std::snprintf(out, size, "No.%.2d -------- --/--/-- --:-- ------- ------- --- ---%%", index + 1);
        return;
    }
    char date[32];
    std::tm t{};
    const std::time_t when = static_cast<std::time_t>(d->m_date);
    // The year is reduced to two digits, and the added 100 keeps it positive for years before
    // 1900: a tm_year of -1 gives 99.
    if (localtime_r(&when, &t))
        std::snprintf(date, sizeof date, "%.2d/%.2d/%.2d %.2d:%.2d", (t.tm_year % 100 + 100) % 100, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min);
    else
        std::snprintf(date, sizeof date, "--/--/-- --:--");
    // These values come from the file and index name tables, so each is range-checked and falls
    // back to dashes of the same width.
    const bool typeOk = d->m_character >= 0 && d->m_character < kCharacterCount && d->m_shotType >= 0 &&
                        d->m_shotType < kShotTypeCount;
    const char* type = typeOk ? g_playerTypeNames[playerTypeOf(d->m_character, d->m_shotType)] : "-------";
    const char* diff = d->m_difficulty >= 0 && d->m_difficulty < kDifficultyCount ? g_difficultyNames[d->m_difficulty]
                                                                                   : "-------";
    const char* stage = d->m_lastStage >= 0 && d->m_lastStage < 10 ? kStageShortNames[d->m_lastStage] : "---";
    const double slow = static_cast<double>(d->m_slowRate);
    if (user) {
        char id[5] = {};
        r->userId(id);
        std::snprintf(out, size, "%.4s  %.8s %s %s %s %s %2.1f%%", id, d->m_name, date, type, diff, stage, slow);
    } else {
        std::snprintf(out, size, "No.%.2d %.8s %s %s %s %s %2.1f%%", index + 1, d->m_name, date, type, diff, stage,
                      slow);
    }
}

}  // namespace

// Gives other title screens the same row layout, since formatRow is local to this file.
void titlemenu::formatReplayRow(char* out, size_t size, int32_t index, const ReplayInf* r) {
    formatRow(out, size, index, r);
}

// Runs on the worker thread. It tests for a stop between files, so a file already being read is
// finished first. Whether it completes or is stopped, it ends by setting m_listReady, which
// runReplay waits for.
uint32_t TitleInf::listThread(void* arg) {
    auto* self = static_cast<TitleInf*>(arg);
    auto stopping = [self] { return self->m_listStop.load() || self->m_listThread.m_stopRequest.load(); };
    char name[32];
    for (int32_t slot = 1; slot <= kNumberedSlots && !stopping(); ++slot) {
        std::snprintf(name, sizeof name, "kiro_%.2d.rpy", slot);
        setPlace(self->m_replays, slot - 1, readPlayable(name));
    }
    if (!stopping()) {
        platform::createDir(kReplayFolder);
        const std::vector<std::string> files = platform::listDir(kReplayFolder, "kiro_ud????.rpy");
        int32_t n = 0;
        for (const std::string& file : files) {
            // A user file that cannot be played still uses up one of the kUserFiles places and
            // shows as an empty row, because n advances either way.
            if (n >= kUserFiles || stopping()) break;
            setPlace(self->m_replays, kNumberedSlots + n, readPlayable(file.c_str()));
            ++n;
        }
    }
    self->m_listStop = 0;
    // Ready is set last, after the final pointer store and the clearing of m_listStop; from then
    // on the menu may free the places.
    self->m_listReady = 1;
    return 0;
}

// Must not run while the worker can still store into m_replays: a replay stored after its place
// was passed would stay in the list.
void TitleInf::freeReplays() {
    for (int32_t i = 0; i < kReplayPlaces; ++i) {
        ReplayInf::destroy(place(m_replays, i));
        setPlace(m_replays, i, nullptr);
    }
}

void TitleInf::runReplay() {
    GameStateInf& gs = g_gameStateInf;
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    MenuCursorInf& row = m_cursor;
    MenuCursorInf& page = m_cursor2;
    switch (m_subState) {
    case 0:
        row.m_count = kRowsPerPage;
        row.m_disabledCount = 0;
        // Returns to the replay that was last started: place 30 gives row 5 here and page 1 below.
        // The value is cleared after use, so the next opening begins at the top.
        row.m_index = g_titleReplayPlace % kRowsPerPage;
        page = MenuCursorInf{};
        page.m_count = kPages;
        page.m_wrap = 1;
        page.m_index = g_titleReplayPlace / kRowsPerPage % kPages;
        g_titleReplayPlace = 0;
        showTextLayerSprite();
        createScript(kScriptReplayFrame);
        // The order matters. The old worker is stopped before its places are freed, and the flags
        // are cleared before the new one starts, or a late write from the old run could mark the
        // new list ready too early.
        m_listThread.stop();
        freeReplays();
        m_listStop = 0;
        m_listReady = 0;
        m_listThread.start(listThread, this);
        if (!hasScript(kScriptBackground)) {
            createScript(kScriptBackground);
            interruptScript(kScriptBackground, 3);
        }
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() >= 6) setSubState(2);
        return;
    case 2: {
        moveCursor(row, pressed, g_input.m_liveRepeat);
        if (keys & (INPUT_LEFT | INPUT_RIGHT)) {
            page.move(keys & INPUT_LEFT ? -1 : 1);
            playSE(kSeMove);
        }
        if (pressed & kCancel) {
            setSubState(5);
            playSE(kSeCancel);
            // Cuts the listing short, so that step 5 does not wait for the remaining files.
            m_listStop = 1;
            return;
        }
        if (!(pressed & kConfirm)) return;
        // Page 1, row 5 is place 30. The places run through the numbered slots first and the user
        // files after them.
        const int32_t chosen = page.m_index * kRowsPerPage + row.m_index;
        ReplayInf* r = chosen >= 0 && chosen < kReplayPlaces ? place(m_replays, chosen) : nullptr;
        // An empty row, or one the worker has not reached yet, ignores the confirm.
        if (!playable(r)) return;
        setSubState(4);
        m_chosenPlace = chosen;
        // The list row is saved before the same cursor is reused for the stage choice.
        row.push();
        playSE(kSeConfirm);
        row.m_count = kStageItems;
        row.m_index = 0;
        row.m_disabledCount = 0;
        // Items count from 0 while stage headers count from 1, hence s + 1.
        for (int32_t s = 0; s < kStageItems; ++s)
            if (!r->m_stageHeaders[s + 1]) disable(row, s);
        row.move(-1);
        row.move(1);
        return;
    }
    case 4:
        // The press that chose the replay is not taken as a stage choice, and the row has finished
        // its ten-frame slide by then.
        if (m_timer.current() < 14) return;
        moveCursor(m_cursor, pressed, g_input.m_liveRepeat);
        if (pressed & kCancel) {
            // The saved row comes back, and the count and disabled entries of the stage menu are
            // replaced by those of the list.
            row.pop();
            row.m_count = kRowsPerPage;
            row.m_disabledCount = 0;
            setSubState(2);
            playSE(kSeCancel);
        } else if (pressed & kConfirm) {
            m_chosenStage = row.m_index;
            setSubState(3);
            // The chosen replay is already in its place, so the rest of the listing is not needed.
            m_listStop = 1;
        }
        return;
    case 3: {
        // isAt together with changed() lets the fade and the loading sprite start once, even if
        // the timer stays on 2 for several frames.
        if (m_timer.isAt(2) && m_timer.changed()) {
            ScreenInf::create(SCREEN_FADE_OUT, kFadeFrames, 0, 0, 0, kFadePriority);
            showLoadingSprite(kLoadingX, kLoadingY);
        }
        // The fade's 32 frames must be over and the worker finished before the title is left.
        if (m_timer.current() < 32 || !m_listReady.load()) return;
        const ReplayInf* r = place(m_replays, m_chosenPlace);
        if (!playable(r)) return;
        setState(TITLE_LEAVING);
        // Turns the item into a stage number: item 0 is stage 1 and item 6 is stage 7, the extra
        // stage.
        setStage(m_chosenStage + 1);
        g_mother.fadeOutBgm(6.0f);
        // The name is copied into a global buffer, so playback does not depend on a replay object
        // that the menu owns.
        std::snprintf(g_replayName, sizeof g_replayName, "%s", r->m_fileName);
        gs.m_character = r->m_dataHeader->m_character;
        gs.m_shotType = r->m_dataHeader->m_shotType;
        gs.m_difficulty = r->m_dataHeader->m_difficulty;
        g_titleReturn = 2;
        // Read back in step 0 when the replay menu opens again.
        g_titleReplayPlace = m_chosenPlace;
        g_mother.requestScene(SCENE_REPLAY_FROM_TITLE);
        return;
    }
    case 5:
        // Freeing waits for the worker, which could otherwise store a replay into a place already
        // emptied.
        if (m_timer.current() < 5 || !m_listReady.load()) return;
        freeReplays();
        closeTextScreen(kScriptReplayFrame);
        return;
    default: return;
    }
}

void TitleInf::drawReplay() {
    char line[160];
    if (m_subState == 2) {
        const int32_t first = m_cursor2.m_index * kRowsPerPage;
        for (int32_t i = 0; i < kRowsPerPage; ++i) {
            formatRow(line, sizeof line, first + i, place(m_replays, first + i));
            text(58.0f, 80.0f + 15.0f * static_cast<float>(i), i == m_cursor.m_index ? 0xFFFFFF00u : 0xFF808080u, line);
        }
        return;
    }
    if (m_subState != 4) return;
    const ReplayInf* r = place(m_replays, m_chosenPlace);
    if (!playable(r)) return;
    const int32_t listRow = m_chosenPlace % kRowsPerPage;
    // The chosen row slides from its place in the list to the top in ten frames. List row 10
    // starts at y 230, is at 155 after five frames and stops at 80.
    const float from = 80.0f + 15.0f * static_cast<float>(listRow);
    const int32_t t = m_timer.current() < 10 ? m_timer.current() : 10;
    formatRow(line, sizeof line, m_chosenPlace, r);
    text(58.0f, from + (80.0f - from) * static_cast<float>(t) / 10.0f, 0xFFFFFF00u, line);
    if (m_timer.current() < 10) return;
    const ReplayDataHeaderInf& d = *r->m_dataHeader;
    for (int32_t s = 0; s < kStageItems; ++s) {
        const int32_t stage = s + 1;
        const uint32_t color = s == m_cursor.m_index ? 0xFFFFFF00u : 0xFF808080u;
        if (!r->m_stageHeaders[stage]) {
            std::snprintf(line, sizeof line, "%s  ---------", kStageNames[s]);
        } else {
            int32_t score = d.m_score;
            int32_t continues = d.m_continues;
            // A stage's result is taken from the header of the stage after it: stage 2 shows the
            // score kept with stage 3. Without a following header the run's totals are shown.
            // Stage 6 always uses the totals, because header 7 belongs to the extra stage rather
            // than to a continuation.
            if (stage <= 5 && r->m_stageHeaders[stage + 1]) {
                score = r->m_stageHeaders[stage + 1]->m_score;
                continues = r->m_stageHeaders[stage + 1]->m_continues;
            }
            // The continue count is printed straight after the score as its last digit, so a score
            // of 1234 with 2 continues reads 000012342.
            std::snprintf(line, sizeof line, "%s  %.8d%d", kStageNames[s], score, continues);
        }
        text(220.0f, 128.0f + 18.0f * static_cast<float>(s), color, line);
    }
}

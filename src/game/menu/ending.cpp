/*
 * Plays an ending from a script file and records in the score data that it was seen. EndingInf
 * owns the file buffer and the runner; each calc pass calls execute(), which runs the instructions
 * due by the script clock and hands them to runInstruction(). Pictures load on a second thread,
 * and the kPictureLoading bit holds the script and its clock meanwhile. A chain instruction
 * replaces the file and restarts the runner, which marks the staff roll. When the script ends or
 * proves damaged, onCalc requests the next scene.
 */
#include "game/menu/ending.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/menu/ranking.hpp"
#include "game/play/msg.hpp"
#include "game/score.hpp"
#include "platform/system/clock.hpp"

EndingInf* g_endingInf = nullptr;

namespace {

constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr int32_t kTextLineScript = 68;  // 68-72 of the system text file
constexpr uint8_t kTextFontSize = 16;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kFadePriority = 70;
constexpr int32_t kSceneNameEntry = 16;
constexpr int32_t kStaffFastForwardEvery = 12;
constexpr float kLoadingX = 480.0f;
constexpr float kLoadingY = 392.0f;

// An argument that does not fit in the area reads as 0: with 4 argument bytes, offset 0 gives a
// value and offset 4 gives 0. The bytes are copied because script data need not be aligned.
int32_t readInt(const uint8_t* args, uint32_t size, uint32_t at) {
    if (size < at + 4) return 0;
    int32_t v;
    std::memcpy(&v, args + at, 4);
    return v;
}

// A string argument, cut to the argument area and to the buffer.
void readName(const uint8_t* args, uint32_t size, char* out, size_t outSize) {
    size_t n = 0;
    // Stopping at n + 1 keeps room for the terminator, so out is terminated even when the name is
    // cut; outSize must be at least 1.
    while (n < size && n + 1 < outSize && args[n]) {
        out[n] = static_cast<char>(args[n]);
        ++n;
    }
    out[n] = 0;
}

// Id 0 stands for no sprite throughout the runner.
SprtInf* findSprite(int32_t id) { return g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr; }

void interrupt(int32_t id, int32_t n) {
    if (g_sprtCtrl && id) g_sprtCtrl->interruptSprt(id, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Runner

EndingMsgInf::EndingMsgInf() { resetState(); }

// Forgets ids and pointers without freeing what they refer to. Text lines have to be deleted
// beforehand; the picture slots are released by ~EndingInf. m_thread is left alone, so it must be
// stopped before a running script is reset.
void EndingMsgInf::resetState() {
    m_clock = TimerInf{};
    m_wait = TimerInf{};
    for (int32_t& id : m_lines) id = 0;
    m_ip = nullptr;
    m_scriptEnd = nullptr;
    std::memset(m_pictureName, 0, sizeof m_pictureName);
    m_pictureSlot = 0;
    m_runnerFlags.store(0);
    m_nextLine = 0;
    m_textColor = kWhite;
    for (SprtGroupInf*& f : m_pictures) f = nullptr;
    for (int32_t& id : m_places) id = 0;
    m_loadingShown = 0;
}

EndingMsgInf::~EndingMsgInf() {
    // The thread may be waiting for the main thread to build the picture's
    // textures; keep building them until it has finished.
    while (m_thread.m_handle && m_thread.m_running.load() && g_sprtCtrl) {
        g_sprtCtrl->pollAnimLoad();
        platform::sleepMs(1);
    }
    m_thread.stop();
    if (m_loadingShown) hideLoadingSprite();
    deleteTextLines();
}

// Bytes 4 to 7 of the file hold the offset of the first instruction, hence the minimum of 8. An
// offset equal to size is accepted, and execute() then ends on its check for 4 remaining bytes.
// The pointers refer to the caller's buffer, which must outlive the run.
bool EndingMsgInf::begin(const uint8_t* file, uint32_t size) {
    if (!file || size < 8) return false;
    uint32_t offset;
    std::memcpy(&offset, file + 4, 4);
    if (offset > size) return false;
    m_ip = file + offset;
    m_scriptEnd = file + size;
    return true;
}

void EndingMsgInf::createTextLines() {
    if (!g_sprtCtrl || !g_mother.m_textAnm) return;
    for (int32_t i = 0; i < kEndingTextLines; ++i) {
        g_sprtCtrl->createSprt(kEndingSpriteLayer, nullptr, g_mother.m_textAnm, &m_lines[i], kTextLineScript + i, 0);
        if (SprtInf* s = findSprite(m_lines[i])) {
            s->m_fontSize[0] = kTextFontSize;
            s->m_fontSize[1] = kTextFontSize;
            s->m_flags2 |= SPRT2_PLAIN_TEXT;
        }
    }
}

void EndingMsgInf::deleteTextLines() {
    for (int32_t& id : m_lines) {
        if (g_sprtCtrl && id) g_sprtCtrl->deleteSprtById(id);
        // Cleared even without a sprite manager: a second call then finds nothing to delete, and
        // printLine() recognises the empty set by its zeros.
        id = 0;
    }
}

void EndingMsgInf::printLine(const char* text) {
    // A chain deleted the text lines: the chained script (the staff roll)
    // gets a fresh set at its first line.
    bool none = true;
    for (int32_t id : m_lines) none = none && id == 0;
    if (none) createTextLines();
    // The text comes from the file: it is printed as text, never used as a
    // format.
    if (m_nextLine == 0) {
        for (int32_t id : m_lines) {
            if (SprtInf* s = findSprite(id)) s->printText(0, kWhite, 0, 0, 0, "%s", " ");
            interrupt(id, 3);
        }
    }
    if (SprtInf* s = findSprite(m_lines[m_nextLine])) s->printText(0, m_textColor, 0, 0, 0, "%s", text);
    interrupt(m_lines[m_nextLine], 2);
    // After the last line the index returns to 0, which makes the next text start a new page.
    m_nextLine = m_nextLine + 1 >= kEndingTextLines ? 0 : m_nextLine + 1;
}

// Called again on each pass until it returns 0, with m_wait keeping the remainder between calls. A
// wait of 3 is set to 3 and counted to 2, 1 and 0, so it ends on the third call; confirm ends it
// sooner.
int32_t EndingMsgInf::wait(int32_t frames, bool block) {
    if (m_wait.current() <= 0) m_wait.set(frames);
    m_wait.add(-1.0f);
    // A negative count without block is refilled on each call and so never runs out. As 999 % 6 is
    // 3, the skip key does not end it either, which leaves the confirm key.
    if (!block && frames < 0) m_wait.set(999);
    const bool firstViewing = g_endingInf && (g_endingInf->m_viewFlags & EndingInf::kFirstViewing);
    bool ended = false;
    if ((g_input.m_livePressed & kConfirm) || m_wait.current() <= 0) {
        g_soundCtrl.playSE(0);
        m_wait.set(0);
        ended = true;
    } else if (!firstViewing && (g_input.m_live & INPUT_SKIP) && m_wait.current() % 6 == 0) {
        m_wait.set(0);
        ended = true;
    }
    if (!ended) return 1;
    if (block) {
        m_nextLine = 0;
        g_screenEffectCancel = 0;
    }
    return 0;
}

void EndingMsgInf::placePicture(const uint8_t* args, uint32_t size) {
    const int32_t place = readInt(args, size, 0);
    const int32_t slot = readInt(args, size, 4);
    const int32_t script = readInt(args, size, 8);
    // Places and slots come from the file: only the runner's own.
    if (place < 0 || place >= kEndingPicturePlaces || slot < 0 || slot >= kEndingPictureSlots) return;
    // The old sprite goes even if the slot holds no picture, so the place is then left empty.
    if (g_sprtCtrl && m_places[place]) g_sprtCtrl->deleteSprtById(m_places[place]);
    m_places[place] = 0;
    if (g_sprtCtrl && m_pictures[slot])
        g_sprtCtrl->createSprt(kEndingSpriteLayer, nullptr, m_pictures[slot], &m_places[place], script, 0);
}

uint32_t EndingMsgInf::pictureThreadProc(void* arg) {
    EndingMsgInf& r = *static_cast<EndingMsgInf*>(arg);
    // The slot and the name can be read without a lock, since execute() runs no instruction while
    // kPictureLoading is set.
    const int32_t s = r.m_pictureSlot;
    SprtGroupInf* file = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kEndingFirstPictureSlot + s, r.m_pictureName) : nullptr;
    // Written before the loading bit is cleared, because the script may place this picture as soon
    // as it resumes. A failed load leaves null here, and placePicture() then shows nothing.
    r.m_pictures[s] = file;
    // The loading sprite is the main thread's to hide: sprites are not
    // touched from here.
    r.m_runnerFlags.fetch_and(~kPictureLoading);
    // The destructor polls texture building until this reads 0.
    r.m_thread.m_running.store(0);
    return 0;
}

// The result steers execute(): negative ends the script, 0 goes on to the next instruction, 1 ends
// this pass, and 2 means m_ip already points into a new script. Unknown codes do nothing and are
// stepped over by their size.
int32_t EndingMsgInf::runInstruction(uint8_t op, const uint8_t* args, uint32_t size) {
    const GameStateInf& gs = g_gameStateInf;
    switch (op) {
    case ENDING_END: return -1;
    case ENDING_TEXT: printLine(unscrambleMsgText(args, size)); return 0;
    case ENDING_CLEAR_TEXT:
        for (int32_t id : m_lines) interrupt(id, 3);
        return 0;
    case ENDING_WAIT:
    case ENDING_WAIT_BLOCK: return wait(readInt(args, size, 0), op == ENDING_WAIT_BLOCK);
    case ENDING_LOAD_PICTURE: {
        const int32_t slot = readInt(args, size, 0);
        // The slot comes from the file: only the four picture slots, never
        // another owner's sprite file.
        if (slot < 0 || slot >= kEndingPictureSlots) return 0;
        showLoadingSprite(kLoadingX, kLoadingY);
        m_loadingShown = 1;
        // Releasing the file also removes the sprites that show it.
        if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kEndingFirstPictureSlot + slot);
        // Cleared together with the release, so placePicture() cannot reach the old file if the
        // new load fails.
        m_pictures[slot] = nullptr;
        // The name follows the 4-byte slot number. With fewer than 4 argument bytes the start is
        // held at the end of the area and the length at 0, where size - 4 would wrap to a huge
        // value.
        readName(args + 4 > args + size ? args + size : args + 4, size >= 4 ? size - 4 : 0, m_pictureName,
                 sizeof m_pictureName);
        m_pictureSlot = slot;
        // Set before the thread starts: the thread clears the bit at its end, and setting it
        // afterwards could leave it up and hold the script for good.
        m_runnerFlags.fetch_or(kPictureLoading);
        m_thread.start(pictureThreadProc, this);
        return 1;
    }
    case ENDING_PICTURE: placePicture(args, size); return 0;
    case ENDING_PICTURE_NORMAL:
        // A script can list all three variants in a row: at difficulty 2 just the hard one is
        // placed, and at 0 none of them.
        if (gs.m_difficulty == 1) placePicture(args, size);
        return 0;
    case ENDING_PICTURE_HARD:
        if (gs.m_difficulty == 2) placePicture(args, size);
        return 0;
    case ENDING_PICTURE_LUNATIC:
        if (gs.m_difficulty == 3) placePicture(args, size);
        return 0;
    case ENDING_TEXT_COLOR: m_textColor = static_cast<uint32_t>(readInt(args, size, 0)); return 0;
    case ENDING_MUSIC: {
        char name[kEndingNameSize];
        readName(args, size, name, sizeof name);
        playMenuMusic(name, std::strcmp(name, "bgm/kiro_20.wav") == 0 ? 15 : 16);
        return 0;
    }
    case ENDING_MUSIC_FADE: g_mother.fadeOutBgm(3.0f); return 0;
    case ENDING_CHAIN: {
        char name[kEndingNameSize];
        readName(args, size, name, sizeof name);
        deleteTextLines();
        // loadScript() frees the old file, and args and m_ip point into it. Neither may be read
        // again until begin() has set m_ip to the new file.
        if (!g_endingInf || !g_endingInf->loadScript(name)) return -1;
        // The picture thread has finished (a load holds the script), but its
        // record is stopped and kept, not wiped with the rest.
        m_thread.stop();
        if (m_loadingShown) hideLoadingSprite();
        resetState();
        if (!begin(g_endingInf->m_file, g_endingInf->m_fileSize)) {
            g_log.print("Data is corrupt.\r\n");
            return -1;
        }
        // Comes after resetState(), which zeroes the flags. onCalc looks for this bit before it
        // allows the fast-forward.
        m_runnerFlags.store(kStaffRoll);
        return 2;
    }
    case ENDING_FADE_IN: ScreenInf::create(SCREEN_FADE_IN, readInt(args, size, 0), 0, 0, 0, kFadePriority); return 0;
    case ENDING_FADE_OUT: ScreenInf::create(SCREEN_FADE_OUT, readInt(args, size, 0), 0, 0, 0, kFadePriority); return 0;
    default: return 0;
    }
}

// Runs the instructions whose time has come. An instruction has a 2-byte time, a 1-byte code, a
// 1-byte argument size and then the arguments; several with the same time run in one pass.
int32_t EndingMsgInf::execute() {
    // Returning here leaves the clock unstepped, so a slow load does not use up script time.
    if (m_runnerFlags.load() & kPictureLoading) return 0;
    if (m_loadingShown) {
        hideLoadingSprite();
        m_loadingShown = 0;
    }
    for (;;) {
        if (!m_ip || m_scriptEnd - m_ip < 4) {
            // Off the end of the file: the script is damaged.
            g_log.print("Data is corrupt.\r\n");
            return -1;
        }
        uint16_t time;
        std::memcpy(&time, m_ip, 2);
        if (time > m_clock.current()) break;
        const uint8_t op = m_ip[2];
        const uint32_t size = m_ip[3];
        // At least 4 bytes are known to remain, so the subtraction cannot wrap.
        if (static_cast<uint32_t>(m_scriptEnd - m_ip) - 4 < size) {
            g_log.print("Data is corrupt.\r\n");
            return -1;
        }
        const uint8_t* args = m_ip + 4;
        const int32_t r = runInstruction(op, args, size);
        if (r < 0) return -1;
        if (r == 2) continue;  // a chain: the new script from its head
        if (r == 1) {
            // A picture load moves on; a wait that goes on stays.
            if (op == ENDING_LOAD_PICTURE) m_ip = args + size;
            return 0;
        }
        m_ip = args + size;
    }
    // Reached only when the next instruction is not due yet. A wait returns earlier, so a long one
    // at time 60 leaves the clock at 60 and delays all that follows.
    m_clock.step();
    return 0;
}

// ---------------------------------------------------------------------------
// The scene object

int32_t EndingInf::endingIndex() {
    // Endings without a continue follow the others: type 0 gives index 0 after a continue and
    // kScoreNoContinueEnding without one. The index selects both the score record and the script
    // file.
    const GameStateInf& gs = g_gameStateInf;
    int32_t type = gs.playerType();
    if (type < 0 || type >= kPlayerTypeCount) type = 0;
    return type + (gs.m_continues == 0 ? kScoreNoContinueEnding : 0);
}

bool EndingInf::loadScript(const char* name) {
    uint32_t size = 0;
    uint8_t* file = loadFile(name, &size, false);
    // The old buffer goes even when the new file could not be read. m_file is then null with size
    // 0, which begin() refuses.
    std::free(m_file);
    m_file = file;
    m_fileSize = file ? size : 0;
    return file != nullptr;
}

int32_t EndingInf::initialize() {
    addCalcTask(onCalc, kCalcPriority, true);
    addDrawTask(onDraw, kDrawPriority, true);
    showLoadingSprite(kLoadingX, kLoadingY);
    m_index = endingIndex();
    if (g_scoreInf) {
        ScoreSTInf& st = g_scoreInf->m_st;
        // Both viewing flags are taken before the records are marked below; in the other order no
        // viewing would count as the first.
        if (st.m_endings[m_index] == 0) m_viewFlags |= kFirstViewing;
        if (st.m_noContinueSeen == 0) m_viewFlags |= kFirstNoContinue;
        st.m_endings[m_index] |= SCORE_ENDING_SEEN;
        if (g_gameStateInf.m_difficulty >= 1) st.m_endings[m_index] |= SCORE_ENDING_NORMAL_OR_HARDER;
        if (m_index >= kScoreNoContinueEnding) st.m_noContinueSeen = 1;
    }
    char name[16];
    // At least two digits are written, so index 3 gives e03.msg.
    std::snprintf(name, sizeof name, "e%.2d.msg", m_index);
    m_msg = new (std::nothrow) EndingMsgInf();
    if (!m_msg || !loadScript(name) || !m_msg->begin(m_file, m_fileSize)) {
        g_log.print("Data is corrupt.\r\n");
        return -1;
    }
    m_msg->createTextLines();
    return 0;
}

EndingInf::~EndingInf() {
    removeTasks();
    // The runner goes first: its destructor ends the picture thread, which loads into the slots
    // released below, and its script pointers lead into m_file.
    delete m_msg;
    m_msg = nullptr;
    if (g_sprtCtrl) {
        for (int32_t s = 0; s < kEndingPictureSlots; ++s) g_sprtCtrl->releaseAnim(kEndingFirstPictureSlot + s);
    }
    std::free(m_file);
    m_file = nullptr;
    g_screenEffectCancel = 0;
}

int32_t EndingInf::onCalc(void* owner) {
    EndingInf& e = *static_cast<EndingInf*>(owner);
    // The regular end of the script, damaged data and a missing runner all lead to the same scene.
    if (!e.m_msg || e.m_msg->execute() != 0) {
        g_mother.m_requestedScene = kSceneNameEntry;
        return 1;
    }
    ++e.m_passes;
    // Read once, so both tests below see the same value even if the picture thread clears its bit
    // in between.
    const uint32_t flags = e.m_msg->m_runnerFlags.load();
    if ((flags & EndingMsgInf::kStaffRoll) && !(flags & EndingMsgInf::kPictureLoading) &&
        !(e.m_viewFlags & kFirstNoContinue) && (g_input.m_live & INPUT_SKIP))
        return e.m_passes % kStaffFastForwardEvery == 0 ? 1 : 6;
    return 1;
}

// Text lines and pictures are sprites held by g_sprtCtrl, so this task has nothing of its own to
// draw.
int32_t EndingInf::onDraw(void*) { return 1; }

int32_t EndingInf::createScene() { return create() ? 0 : -1; }

void EndingInf::deleteScene() { deleteGlobal(); }

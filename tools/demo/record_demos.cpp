// record_demos <sample folder> <output folder>: records the three demo
// replays that the title plays when it has been idle, demo0.rpy to
// demo2.rpy in the output folder, for make_sample to put into the archive.
//
// The replays are made by the game itself: the loading screen's own loader
// reads the common files from the sample archive over the null device (no
// sound device), then the game object plays a fresh run from a fixed list of
// input words per frame while its replay object records, and the game's own
// save writes the file. Frames are run one after the other without a clock;
// only the loader threads get real time, bounded, to finish. With a fixed
// random seed per demo the files come out the same on every run of the same
// build.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/funcctrl.hpp"
#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtlib.hpp"
#include "game/gamestate.hpp"
#include "game/loading.hpp"
#include "game/play/game.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "game/supervisor.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/system/thread.hpp"

namespace fs = std::filesystem;

namespace {

// Demo play ends 3,600 frames into its stage; a second more is recorded so
// that the end marker lies past it.
constexpr int32_t kRecordFrames = 3660;
// Frames between stages (the stage clear, the next stage's fade in) are not
// recorded; this bounds the run should recording stop altogether.
constexpr int32_t kFrameLimit = kRecordFrames * 2;
// Real time a loader thread may take before the tool gives up.
constexpr auto kLoaderLimit = std::chrono::seconds(300);
// The date stamped into every demo (2027-01-01 00:00 UTC): a fixed one, so
// that the files do not change from build to build.
constexpr int64_t kDemoDate = 1798761600;
constexpr const char* kDemoPlayer = "Demo";

// One demo: the run it records, its random seed, where its input shapes
// start in the list below, and its stretch of focused movement.
struct DemoPlan {
    const char* file;
    int32_t stage, character, shotType, difficulty;
    uint16_t seed;
    int32_t firstShape;
    int32_t focusFrom, focusTo;
};

// Each shows another stage, character and shot type (the title plays them
// in the order demo2, demo1, demo0).
constexpr DemoPlan kPlans[3] = {
    {"demo0.rpy", 1, 0, 0, 1, 0x3A51, 0, 1200, 1600},
    {"demo1.rpy", 2, 1, 1, 1, 0x6C0E, 1, 900, 1400},
    {"demo2.rpy", 3, 0, 1, 1, 0x3A51, 2, 1200, 1600},
};

// The sweep and the bombs of a run's input. Blind input does not always
// live through a stage, and a change of the stage scripts moves the bullets:
// a demo takes the first of these, from its own, with which the player
// still has a life at the end, so that the files stay what the input list
// makes of them and the build goes on after a change of the sample data.
struct InputShape {
    int32_t weavePeriod;  // frames of one sweep across the field
    int32_t firstBomb, bombEvery;
};
constexpr InputShape kShapes[] = {
    {50, 700, 500}, {50, 500, 400}, {56, 500, 400}, {64, 700, 500},
    {64, 500, 400}, {44, 700, 500}, {60, 500, 400}, {70, 600, 600},
};
constexpr int32_t kShapeCount = static_cast<int32_t>(sizeof kShapes / sizeof kShapes[0]);

// The input word of frame n of the run (0 is the stage's first frame):
// sweeps left and right about the middle of the field near its bottom, with
// a short climb now and then; the shot held in bursts (the gaps are presses
// that also move a dialogue on); focused movement for a stretch; a bomb
// every so often.
uint32_t scriptedInput(const DemoPlan& p, const InputShape& s, int32_t n) {
    if (n < 30) return INPUT_DOWN;
    if (n >= s.firstBomb && (n - s.firstBomb) % s.bombEvery < 2) return INPUT_SHOT | INPUT_BOMB;
    uint32_t word = ((n - 30 + s.weavePeriod / 2) / s.weavePeriod) % 2 == 0 ? INPUT_LEFT : INPUT_RIGHT;
    const int32_t cycle = n % 400;
    if (cycle >= 200 && cycle < 215) word |= INPUT_UP;
    if (cycle >= 380) word |= INPUT_DOWN;
    if (n % 24 < 20) word |= INPUT_SHOT;
    if (n >= p.focusFrom && n < p.focusTo) word |= INPUT_FOCUS;
    return word;
}

int fail(const char* format, const char* detail = "", int value = 0) {
    std::fprintf(stderr, "record_demos: ");
    std::fprintf(stderr, format, detail, value);
    std::fprintf(stderr, "\n");
    if (g_log.length() > 0) std::fprintf(stderr, "log:\n%.*s\n", g_log.length(), g_log.m_text);
    return 1;
}

// The engine as start-up leaves it for the loading screen, over the null
// device and without a sound device.
struct Engine {
    std::unique_ptr<platform::Device> device;
    std::unique_ptr<FuncCtrlInf> funcCtrl;
    std::unique_ptr<SprtCtrlInf> sprtCtrl;

    bool start(const std::string& archive) {
        g_mother.initLocks();
        g_log.clear();
        g_log.m_error = 0;
        // The configuration make_sample writes for a first start.
        const int16_t padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
        g_mother.m_config.setDefaults(padMap);
        g_mother.m_config.m_videoMode = 1;
        g_mother.m_config.m_options = 0;
        g_mother.m_scene = SCENE_LOADING;
        g_mother.m_requestedScene = SCENE_LOADING;
        g_soundCtrl.m_initReturned = 1;
        device = platform::createNullDevice(platform::PresentParams{});
        if (!device) return false;
        funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = funcCtrl.get();
        sprtCtrl = std::make_unique<SprtCtrlInf>(device.get());
        g_sprtCtrl = sprtCtrl.get();
        return g_arcFile.open(archive.c_str());
    }

    void stop() {
        g_mother.m_subThread.stop();
        LoadingInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        if (sprtCtrl)
            for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) sprtCtrl->releaseAnim(slot);
        sprtCtrl.reset();
        g_sprtCtrl = nullptr;
        funcCtrl.reset();
        g_funcCtrl = nullptr;
        g_arcFile.close();
    }
};

// The main thread's share of a frame while a loader thread runs.
void pump() {
    g_soundCtrl.update();
    g_sprtCtrl->pollAnimLoad();
}

// One frame as the frame loop runs it, with `live` as the live input word.
void frame(uint32_t live) {
    g_input.m_livePrev = g_input.m_live;
    g_input.m_live = live;
    g_input.updateLive();
    pump();
    g_funcCtrl->runCalcChain();
    g_funcCtrl->runDrawChain();
}

// The loading screen's job: the common files and the score data.
bool boot() {
    LoadingInf* loading = LoadingInf::create();
    if (!loading) return false;
    const auto end = std::chrono::steady_clock::now() + kLoaderLimit;
    while (!platform::waitThread(loading->m_thread.m_handle, 0)) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_sprtCtrl->pollAnimLoad();
        g_funcCtrl->runCalcChain();
        g_funcCtrl->runDrawChain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loading->m_thread.stop();
    if (loading->m_failed.load() || !g_scoreInf || !g_mother.m_textAnm) return false;
    frame(0);
    return true;
}

// Waits for the game object's stage loader; no frame of play runs meanwhile,
// so the recording does not depend on how long the load takes.
bool waitForStage() {
    const auto end = std::chrono::steady_clock::now() + kLoaderLimit;
    while (g_mother.m_subThread.m_running.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_gameInf && !(g_gameInf->m_flags & GameInf::kFlagLoadFailed);
}

// The game object goes as the scene switch takes it back to the title.
void leaveGame() {
    if (!g_gameInf) return;
    g_mother.m_requestedScene = SCENE_TITLE;
    GameInf::deleteScene();
    g_mother.m_scene = SCENE_TITLE;
}

// The frames the active replay has recorded, over every stage.
int32_t recordedFrames() {
    int32_t n = 0;
    if (!g_replayInf) return 0;
    for (const ReplayChunkListInf& list : g_replayInf->m_chunks)
        for (const ReplayFrameDataInf* c = list.m_first; c; c = c->m_next) n += c->m_recordPos;
    return n;
}

// Plays one attempt at a demo with the replay recorder on. 0 recorded;
// 1 the player lost every life (the next shape is tried); -1 after a
// message, an error.
int play(const DemoPlan& plan, const InputShape& shape) {
    // A fresh run as the title starts one.
    GameStateInf& gs = g_gameStateInf;
    gs.m_character = plan.character;
    gs.m_shotType = plan.shotType;
    gs.m_difficulty = plan.difficulty;
    gs.m_stage = plan.stage;
    gs.m_startStage = plan.stage;
    gs.m_flags = 0;
    gs.m_continues = 0;
    g_curStage = &g_stageTable[plan.stage];
    g_input = InputInf{};
    g_rand.setSeed(plan.seed);
    g_mother.m_freshGame = 1;
    g_mother.m_scene = SCENE_GAME;
    g_mother.m_requestedScene = SCENE_GAME;
    if (GameInf::createScene(REPLAY_RECORD) != 0 || !waitForStage()) {
        fail("%s: the stage did not load", plan.file);
        return -1;
    }
    for (int32_t n = 0; recordedFrames() < kRecordFrames; ++n) {
        if (n >= kFrameLimit) {
            fail("%s: the recording stopped growing by frame %d", plan.file, n);
            return -1;
        }
        frame(scriptedInput(plan, shape, n));
        if (g_log.m_error) {
            fail("%s: an error was logged in frame %d", plan.file, n);
            return -1;
        }
        // The end-of-run menu: every life is lost.
        if (g_gameInf && g_gameInf->halted()) return 1;
        const int32_t scene = g_mother.m_requestedScene;
        if (scene == SCENE_NEXT_STAGE) {
            // The stage is cleared: the next one is recorded on.
            supervisor::switchScene();
            if (!waitForStage()) {
                fail("%s: the next stage did not load (frame %d)", plan.file, n);
                return -1;
            }
        } else if (scene != SCENE_GAME) {
            fail("%s: the game asked for scene %d", plan.file, scene);
            return -1;
        }
    }
    return 0;
}

// Records one demo into replay/<file> of the current folder.
int record(const DemoPlan& plan) {
    for (int32_t k = 0; k < kShapeCount; ++k) {
        const int32_t index = (plan.firstShape + k) % kShapeCount;
        const int r = play(plan, kShapes[index]);
        if (r < 0) return 1;
        if (r > 0) {
            std::printf("record_demos: %s: every life lost with input shape %d, trying the next\n", plan.file, index);
            leaveGame();
            continue;
        }
        ReplayInf* replay = g_replayInf;
        if (!replay || !replay->m_dataHeader) return fail("%s: no replay was recorded", plan.file);
        replay->m_dataHeader->m_date = kDemoDate;
        replay->m_dataHeader->m_lastStage = g_gameStateInf.m_stage;
        // The end marker closes the demo should play reach it.
        if (replay->save(plan.file, kDemoPlayer, true) != 0) return fail("%s: the replay was not written", plan.file);
        std::printf("record_demos: %s: stage %d to %d, input shape %d, score %d, %d lives left\n", plan.file,
                    plan.stage, g_gameStateInf.m_stage, index, g_gameStateInf.m_score, g_gameStateInf.m_lives);
        leaveGame();
        std::error_code ec;
        const auto size = fs::file_size(fs::path("replay") / plan.file, ec);
        if (ec || size <= REPLAY_FILE_HEADER_SIZE) return fail("%s: the replay was not written", plan.file);
        return 0;
    }
    return fail("%s: the player lost every life with every input shape; change the input in record_demos.cpp",
                plan.file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: record_demos <sample folder> <output folder>\n");
        return 2;
    }
    std::error_code ec;
    const fs::path archive = fs::absolute(fs::path(argv[1]) / "kiroe.dat", ec);
    if (ec || !fs::is_regular_file(archive, ec)) return fail("no sample archive %s", archive.c_str());
    const fs::path out = fs::absolute(argv[2], ec);
    // The run leaves a score file and a replay folder behind: it works in a
    // folder of its own.
    const fs::path work = out / "recording";
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) return fail("cannot create %s", work.c_str());
    for (const DemoPlan& plan : kPlans) fs::remove(out / plan.file, ec);
    fs::current_path(work, ec);
    if (ec) return fail("cannot enter %s", work.c_str());

    Engine engine;
    if (!engine.start(archive.string())) {
        engine.stop();
        return fail("cannot open %s", archive.c_str());
    }
    if (!boot() || g_log.m_error) {
        engine.stop();
        return fail("the loading screen could not load the common files from %s", archive.c_str());
    }
    int result = 0;
    for (const DemoPlan& plan : kPlans) {
        result = record(plan);
        if (result != 0) break;
    }
    leaveGame();
    ReplayInf::destroy(g_replayInf);
    g_replayInf = nullptr;
    engine.stop();
    if (result != 0) return result;

    // Moved into place only when all three were made, so that a failed run
    // leaves no demo behind.
    for (const DemoPlan& plan : kPlans) {
        fs::rename(work / "replay" / plan.file, out / plan.file, ec);
        if (ec) return fail("cannot move %s into place", plan.file);
    }
    fs::current_path(out, ec);
    fs::remove_all(work, ec);
    return 0;
}

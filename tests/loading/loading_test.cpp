// The loading screen: what its loader loads and in which order it hands
// over, its failure paths, the music start, its two sprites and its frame
// count, and what its destructor leaves behind.
#include <cstring>
#include <filesystem>

#include "core/fileio.hpp"
#include "loading_fixture.hpp"

namespace loadtest {
namespace {

TEST_F(LoadingTest, LoadsEverythingShowsBothSpritesAndAsksForTheTitle) {
    mount(dataFiles());
    LoadingInf* loading = load();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(g_loadingInf, loading);
    ASSERT_NE(g_asciiInf, nullptr);
    EXPECT_NE(g_mother.m_textAnm, nullptr);
    EXPECT_EQ(g_mother.m_textAnm, m_ctrl->anim(LoadingInf::kTextSlot));
    EXPECT_NE(m_ctrl->anim(LoadingInf::kSignatureSlot), nullptr);
    EXPECT_NE(m_ctrl->anim(LoadingInf::kFrontSlot), nullptr);
    EXPECT_NE(m_ctrl->anim(LoadingInf::kBulletSlot), nullptr);
    ASSERT_NE(g_scoreInf, nullptr);

    // The calc task has not run since the thread switched it on: one frame
    // hands over to the title.
    frame();
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_TITLE);
    EXPECT_EQ(g_window.m_pacingClass, 1);
    EXPECT_TRUE(g_asciiInf->m_calcTask->isActive());
    EXPECT_TRUE(g_asciiInf->m_drawTask->isActive());
    EXPECT_TRUE(g_asciiInf->m_drawPanelTask->isActive());
    EXPECT_EQ(loading->m_flags & LoadingInf::kFlagTitlePending, 0u);

    // Both sprites exist, each made once: further frames create nothing.
    EXPECT_EQ(loading->m_signatureState.load(), LoadingInf::SIG_SHOWN);
    EXPECT_EQ(loading->m_textState.load(), LoadingInf::TEXT_SHOWN);
    const int32_t signature = loading->m_signatureSprite;
    const int32_t loadingSprite = g_asciiInf->m_loadingSprite;
    EXPECT_NE(m_ctrl->findSprt(signature), nullptr);
    EXPECT_NE(m_ctrl->findSprt(loadingSprite), nullptr);
    const int32_t ids = m_ctrl->m_nextId;
    // The frame count is the number of draw passes the task has run.
    const int32_t count = loading->frameCount();
    for (int n = 0; n < 20; ++n) frame();
    EXPECT_EQ(m_ctrl->m_nextId, ids);
    EXPECT_EQ(loading->m_signatureSprite, signature);
    EXPECT_EQ(g_asciiInf->m_loadingSprite, loadingSprite);
    EXPECT_EQ(loading->frameCount(), count + 20);
    // The calc task acts once: a later request is left alone.
    g_mother.m_requestedScene = SCENE_GAME;
    frame();
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_GAME);

    EXPECT_EQ(log().find("error"), std::string::npos) << log();

    LoadingInf::deleteGlobal();
    EXPECT_EQ(g_loadingInf, nullptr);
    EXPECT_EQ(g_asciiInf, nullptr);
    EXPECT_EQ(g_scoreInf, nullptr);
    EXPECT_EQ(g_mother.m_textAnm, nullptr);
    for (int slot : {0, 1, 5, 6}) EXPECT_EQ(m_ctrl->anim(slot), nullptr) << slot;
    EXPECT_TRUE(std::filesystem::exists(SCORE_FILE_NAME));
}

TEST_F(LoadingTest, ShowAndHideTheLoadingSprite) {
    mount(dataFiles());
    ASSERT_NE(load(), nullptr);
    ASSERT_NE(g_asciiInf, nullptr);
    const int32_t shown = g_asciiInf->m_loadingSprite;
    ASSERT_NE(shown, 0);
    showLoadingSprite(100.0f, 100.0f);
    EXPECT_EQ(g_asciiInf->m_loadingSprite, shown);
    hideLoadingSprite();
    EXPECT_EQ(g_asciiInf->m_loadingSprite, 0);
    showLoadingSprite(100.0f, 100.0f);
    EXPECT_NE(g_asciiInf->m_loadingSprite, 0);
    EXPECT_NE(g_asciiInf->m_loadingSprite, shown);
}

// A missing file of the first three steps ends the program through scene 3
// before the title is asked for; the score file is still written at exit.
TEST_F(LoadingTest, AMissingFileEndsThroughSceneThree) {
    const struct {
        const char* missing;
        const char* logLine;
    } cases[] = {
        {"sig.anm", "error : sig.anm cannot be read. Data is corrupt.\r\n"},
        {"ascii.anm", "error : Character initialization fail\r\n"},
        {"text.anm", "error : text.anm cannot be read. Data is corrupt.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        g_log.clear();
        g_mother.m_requestedScene = SCENE_LOADING;
        std::filesystem::remove(SCORE_FILE_NAME);
        mount(without(dataFiles(), c.missing));
        LoadingInf* loading = load();
        ASSERT_NE(loading, nullptr);
        // The calc task is on; its first frame asks for the end of the
        // program and later frames leave that request alone.
        ASSERT_TRUE(loading->m_calcTask->isActive());
        frame();
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
        for (int n = 0; n < 3; ++n) frame();
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
        if (c.logLine) {
            EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
        }
        EXPECT_EQ(m_ctrl->anim(LoadingInf::kFrontSlot), nullptr);
        LoadingInf::deleteGlobal();
        EXPECT_TRUE(std::filesystem::exists(SCORE_FILE_NAME));
        EXPECT_EQ(g_asciiInf, nullptr);
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) EXPECT_EQ(m_ctrl->anim(slot), nullptr) << slot;
        g_arcFile.close();
    }
}

TEST_F(LoadingTest, AMissingSidePanelOrBulletFileIsLoggedAndLoadingGoesOn) {
    const struct {
        const char* missing;
        const char* logLine;
    } cases[] = {
        {"front.anm", "Data is corrupt.\r\n"},
        {"bullet.anm", "Enemy bullet data not found. Data is corrupt.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        g_log.clear();
        g_mother.m_requestedScene = SCENE_LOADING;
        mount(without(dataFiles(), c.missing));
        ASSERT_NE(load(), nullptr);
        frame();
        EXPECT_EQ(g_mother.m_requestedScene, SCENE_TITLE);
        EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
        LoadingInf::deleteGlobal();
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        g_arcFile.close();
    }
}

// The music start with a working sound system: streamed from qvbgm.dat,
// only named with the music-in-memory option, nothing (and nothing logged)
// without the data file; a missing index is logged and loading goes on.
TEST_F(LoadingTest, MusicStartsAsTheDataFileAndTheOptionSay) {
    std::vector<uint8_t> track(kTrackBytes, 0);
    for (size_t n = 0; n < track.size(); n += 2) track[n] = static_cast<uint8_t>(n);
    const struct {
        const char* name;
        bool dataFile;
        bool inMemory;
        bool withIndex;
        bool stream;
        const char* fileName;
    } cases[] = {
        {"streamed", true, false, true, true, "qvbgm.dat"},
        {"in memory", true, true, true, false, "qvbgm.dat"},
        {"no data file", false, false, true, false, ""},
        {"no index", false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::filesystem::remove("qvbgm.dat");
        if (c.dataFile) {
            ASSERT_EQ(writeFile("qvbgm.dat", track.data(), static_cast<uint32_t>(track.size())), 0);
        }
        if (c.inMemory) g_mother.m_config.m_options |= CFG_OPT_BGM_IN_MEMORY;
        std::vector<arcwrite::Entry> files = c.withIndex ? dataFiles() : without(dataFiles(), "qvbgm.fmt");
        addEffects(files);
        mount(files);
        startSound();
        ASSERT_NE(load(), nullptr);
        EXPECT_EQ(g_soundCtrl.m_stream.load() != nullptr, c.stream);
        EXPECT_STREQ(g_soundCtrl.m_bgmFileName, c.fileName);
        const bool indexLogged = log().find("error : BGM initialization failed.\r\n") != std::string::npos;
        EXPECT_EQ(indexLogged, !c.withIndex) << log();
        if (c.withIndex) {
            EXPECT_EQ(log().find("error"), std::string::npos) << log();
        }
        g_soundCtrl.closeBgmStream();
        std::memset(g_soundCtrl.m_bgmFileName, 0, sizeof g_soundCtrl.m_bgmFileName);
        finish();
    }
}

}  // namespace
}  // namespace loadtest

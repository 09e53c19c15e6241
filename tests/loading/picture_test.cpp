// The supervisor and the loading screen on the OpenGL device over the
// sample data set: after a couple of seconds of frames the back buffer shows
// the signature in the middle and the "Loading" sprite at the bottom right.
// The picture is left as a PNG file for a person to look at.
//
// The archive is opened beside the program, so the test runs a copy of its
// own program in a fresh folder that holds the sample data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "game/supervisor.hpp"
#include "core/frame.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/loading.hpp"
#include "game/menu/title.hpp"
#include "support/picture.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "platform/system/thread.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"
#include "support/wait.hpp"

namespace {

using namespace platform;

using testsupport::Picture;
using testsupport::readBackBuffer;
using testsupport::savePng;

// Pixels of the rectangle that are not black.
int litPixels(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int lit = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            lit += (redOf(c) | greenOf(c) | blueOf(c)) > 0x30;
        }
    return lit;
}

constexpr const char* kInnerRun = "KIRO_LOADING_PICTURE_RUN";

// Runs this test in a copy of the program beside the sample data; its exit
// status.
int runBesideSampleData() {
    testsupport::TempDir dir;
    const std::string make = std::string("\"") + MAKE_SAMPLE_BINARY + "\" \"" + dir.path().string() + "\"";
    if (std::system(make.c_str()) != 0) return -1;
    const std::filesystem::path copy = dir / "test_loading";
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        setenv(kInnerRun, "1", 1);
        execl(copy.c_str(), copy.c_str(), "--gtest_filter=LoadingPicture.*", static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LoadingPicture, SignatureAndLoadingSpriteOnTheSampleData) {
    if (!std::getenv(kInnerRun)) {
        EXPECT_EQ(runBesideSampleData(), 0);
        return;
    }

    std::unique_ptr<Window> window;
    ASSERT_TRUE(testsupport::openGlDevice("loading picture", window, g_mother.m_device));
    Device& device = *g_mother.m_device;

    if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
    testsupport::setTestDefaults(g_mother.m_config);
    g_mother.m_config.m_options = 0;
    g_log.clear();
    g_funcCtrl = new FuncCtrlInf();
    g_sprtCtrl = new SprtCtrlInf(&device);
    ASSERT_EQ(supervisor::registerChain(), 0);

    // 150 frames at least: the signature's fade (60) and the sprite's (30)
    // are over; and on until the loader thread has ended and the title is
    // asked for, which takes real time that the frames may outrun.
    Picture p;
    const testsupport::Deadline deadline;
    for (int n = 1;; ++n) {
        ASSERT_NE(g_funcCtrl->runCalcChain(), 0) << std::string(g_log.m_text, g_log.length());
        g_funcCtrl->runDrawChain();
        const bool last = n >= 150 && (g_mother.m_scene == SCENE_TITLE || deadline.passed());
        if (last) p = readBackBuffer(device);
        device.present();
        if (last) break;
    }
    EXPECT_EQ(g_mother.m_scene, SCENE_TITLE);
    ASSERT_EQ(p.width, 640u);
    savePng(p, "loading_screen.png");

    // The signature is centred on (320, 240), 256 x 128; the "Loading"
    // sprite on (480, 392), 128 x 32; the corners stay black.
    EXPECT_GT(litPixels(p, 192, 176, 448, 304), 2000);
    EXPECT_GT(litPixels(p, 416, 376, 544, 408), 200);
    EXPECT_EQ(litPixels(p, 0, 0, 100, 100), 0);

    // The title's loader, started by the switch, waits for the main thread
    // to take its sprite files: it is let finish before the title goes.
    const auto loaderEnded = [] { return !g_titleInf || platform::waitThread(g_titleInf->m_loader.m_handle, 0); };
    EXPECT_TRUE(testsupport::stepUntil(loaderEnded, [&] {
        g_funcCtrl->runCalcChain();
        g_funcCtrl->runDrawChain();
        device.present();
    }));
    supervisor::shutdown();
    g_funcCtrl->shutdown();
    g_soundCtrl.stopThreads();
    g_soundCtrl.waitThread();
    g_soundCtrl.release();
    delete g_funcCtrl;
    g_funcCtrl = nullptr;
    delete g_sprtCtrl;
    g_sprtCtrl = nullptr;
    g_mother.releaseRenderTargets();
    g_mother.m_device.reset();
    EXPECT_EQ(std::string(g_log.m_text, g_log.length()).find("error"), std::string::npos)
        << std::string(g_log.m_text, g_log.length());
}

}  // namespace

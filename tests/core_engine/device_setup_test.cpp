// Presentation parameters, device creation with its fallbacks, the fixed
// render states, the video-mode dialog, and the loop's device resets.
#include "support/engine_fixture.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/device_setup.hpp"
#include "core/sprtanim.hpp"
#include "platform/dialog/scripted_host.hpp"

namespace enginetest {
namespace {

using platform::Format;
using platform::PresentInterval;

// Puts the window device factory back after each test, since g_deviceFactory is a global that
// derived fixtures replace.
class DeviceTest : public EngineTest {
protected:
    void TearDown() override {
        g_deviceFactory = createWindowDevice;
        EngineTest::TearDown();
    }
};

// Each row sets the window mode, desktop refresh rate and configuration, then checks the
// presentation parameters together with the side effects on the async flag, the colour mode and
// the log.
TEST_F(DeviceTest, PresentParamsFollowModeRefreshLatencyAndOptions) {
    struct Case {
        const char* name;
        int mode;
        uint32_t refresh;
        // In these rows 1 waits for one vertical blank, 3 presents at once, and 2 starts with the
        // async flag raised.
        uint8_t latency;
        uint32_t options;
        uint8_t colorMode;
        uint32_t keepRefresh;
        uint8_t launchedElsewhere;
        Format format;
        PresentInterval interval;
        uint32_t refreshRate;
        // Whether WMODE_ASYNC survives the call: the 75 Hz desktop row loses it, the 60 Hz row
        // with the same latency keeps it.
        bool asyncAfter;
        // The 16-bit option is also written into the colour mode, so that row goes in with 0 and
        // comes out with 1.
        uint8_t colorAfter;
        const char* logLine;
    };
    const Case cases[] = {
        {"window on a 75 Hz desktop", 1, 75, 2, 0, 0, 0, 0, Format::R5G6B5, PresentInterval::Immediate, 0, false, 0,
         "Refresh rate is not 60Hz.\r\n"},
        {"window, normal latency", 2, 60, 1, 0, 0, 0, 0, Format::R5G6B5, PresentInterval::One, 0, false, 0, ""},
        {"window, automatic latency", 3, 60, 2, 0, 0, 0, 0, Format::R5G6B5, PresentInterval::Immediate, 0, true, 0,
         ""},
        {"window, fast latency", 1, 60, 3, 0, 0, 0, 0, Format::R5G6B5, PresentInterval::Immediate, 0, false, 0, ""},
        {"full screen, fast latency", 0, 60, 3, 0, 0, 0, 0, Format::X8R8G8B8, PresentInterval::Immediate, 60, false,
         0, "Trying to set refresh rate to 60Hz.\r\n"},
        {"full screen, normal latency", 0, 75, 1, 0, 0, 0, 0, Format::X8R8G8B8, PresentInterval::One, 60, false, 0,
         "Trying to set refresh rate to 60Hz.\r\n"},
        {"full screen, 16-bit option", 0, 60, 1, CFG_OPT_16BIT_COLOR, 0, 0, 0, Format::R5G6B5, PresentInterval::One,
         60, false, 1, "Trying to set refresh rate to 60Hz.\r\n"},
        {"full screen, 16-bit colour", 0, 60, 1, 0, 1, 0, 0, Format::R5G6B5, PresentInterval::One, 60, false, 1,
         "Trying to set refresh rate to 60Hz.\r\n"},
        {"full screen keeping the refresh rate", 0, 60, 1, 0, 0, 1, 0, Format::X8R8G8B8,
         PresentInterval::Immediate, 0, false, 0, "Testing asynchronous drawing.\r\n"},
        {"full screen started from elsewhere", 0, 60, 1, 0, 0, 0, 1, Format::X8R8G8B8, PresentInterval::Immediate, 0,
         false, 0, "Testing asynchronous drawing.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // The desktop is 16-bit on purpose: a windowed back buffer takes the desktop's format, and
        // R5G6B5 can be told from the X8R8G8B8 that full screen picks by default.
        g_mother.m_displayMode = {1920, 1080, c.refresh, Format::R5G6B5};
        g_window.m_modeFlags = 0;
        g_window.setVideoMode(c.mode);
        ConfigInf& cfg = g_mother.m_config;
        cfg.m_latency = c.latency;
        cfg.m_frameSkip = 0;
        cfg.m_options = c.options;
        cfg.m_colorMode = c.colorMode;
        // setupPresentParams may lower this flag but is not what raises it, so the row has to
        // start with it set.
        if (c.latency == 2) g_window.m_modeFlags |= WMODE_ASYNC;
        g_mother.m_keepRefresh = c.keepRefresh;
        g_window.m_launchedElsewhere = c.launchedElsewhere;

        setupPresentParams();
        const platform::PresentParams& pp = g_mother.m_presentParams;
        EXPECT_EQ(pp.windowed, c.mode != 0);
        EXPECT_EQ(pp.backBufferFormat, c.format);
        EXPECT_EQ(pp.interval, c.interval);
        // Only a full-screen mode that does not keep the current rate asks for 60; the other rows
        // leave 0.
        EXPECT_EQ(pp.fullScreenRefreshRate, c.refreshRate);
        EXPECT_EQ((g_window.m_modeFlags & WMODE_ASYNC) != 0, c.asyncAfter);
        EXPECT_EQ(cfg.m_colorMode, c.colorAfter);
        EXPECT_EQ(logText(), c.logLine);
    }
}

// The device kinds asked for, and which of them succeed.
std::vector<DeviceKind> g_kindsAsked;
std::vector<PresentInterval> g_intervalsAsked;
// The default is far beyond any number of calls a test makes, so every creation fails until a test
// lowers it.
int g_succeedFrom = 1 << 30;  // the first call (counted from 0) that succeeds
bool g_rejectA8R8G8B8 = false;
platform::DeviceStatus g_presentResult = platform::DeviceStatus::Ok;

// What the device saw, in order: "clear <flags> <colour> <z> <viewport>",
// "present" and "reset".
class LoggingDevice : public ControlledDevice {
public:
    using ControlledDevice::ControlledDevice;
    std::vector<std::string> calls;

    // Notes the viewport as it is at the moment of clearing, which shows that the full 640x480
    // area was set before and not after.
    int clear(uint32_t count, const platform::Rect* rects, uint32_t flags, platform::Color color,
              float z) override {
        const platform::Viewport& v = viewport();
        calls.push_back("clear " + std::to_string(flags) + " " + std::to_string(color) + " " +
                        std::to_string(z) + " " + std::to_string(v.width) + "x" + std::to_string(v.height));
        return ControlledDevice::clear(count, rects, flags, color, z);
    }
    platform::DeviceStatus present() override {
        calls.push_back("present");
        return ControlledDevice::present();
    }
    platform::DeviceStatus reset(const platform::PresentParams& params) override {
        calls.push_back("reset");
        return ControlledDevice::reset(params);
    }
};

// Stands in for device creation and fails a chosen number of times. The call is counted before the
// test, so with g_succeedFrom = 3 the counts 1, 2 and 3 return null and the fourth call gives a
// device. The present result is set before the device is handed over, so it already governs the
// presents made during creation.
std::unique_ptr<platform::Device> fakeFactory(DeviceKind kind, const platform::PresentParams& params) {
    g_kindsAsked.push_back(kind);
    g_intervalsAsked.push_back(params.interval);
    if (static_cast<int>(g_kindsAsked.size()) <= g_succeedFrom) return nullptr;
    auto d = std::make_unique<LoggingDevice>(params);
    d->rejectA8R8G8B8 = g_rejectA8R8G8B8;
    d->presentResult = g_presentResult;
    return d;
}

class DeviceCreationTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The base fixture's device is dropped so that createDevice has to make one; m_device
        // would otherwise still point to it.
        g_mother.m_device.reset();
        m_device = nullptr;
        g_kindsAsked.clear();
        g_intervalsAsked.clear();
        g_succeedFrom = 1 << 30;
        g_rejectA8R8G8B8 = false;
        g_presentResult = platform::DeviceStatus::Ok;
        g_deviceFactory = fakeFactory;
        // A failed creation sets m_d3d to 0, so each test needs it set anew.
        g_mother.m_d3d = 1;
        // Normal latency gives an interval of one, which leaves the immediate interval as
        // something a second round can change.
        g_mother.m_config.m_latency = 1;
    }
};

TEST_F(DeviceCreationTest, EveryFallbackFailsWithTheErrorLine) {
    EXPECT_EQ(createDevice(), 1);
    EXPECT_EQ(logText(),
              "Cannot change refresh rate.\r\n"
              "Cannot use T&L HAL.\r\n"
              "Cannot use HAL.\r\n"
              "Failed to initialize Direct3D. Cannot play game.\r\n");
    EXPECT_TRUE(g_log.m_error);
    // Two rounds over three device kinds. The first round reports only the refresh rate; the lines
    // about the kinds come from the second.
    EXPECT_EQ(g_kindsAsked.size(), 6u);
    EXPECT_EQ(g_mother.m_presentParams.fullScreenRefreshRate, 0u);
    EXPECT_EQ(g_mother.m_d3d, 0u);
    EXPECT_FALSE(g_mother.m_device);
}

TEST_F(DeviceCreationTest, FirstKindSucceedsAndSetsTransformsAndFixedStates) {
    g_succeedFrom = 0;
    ASSERT_EQ(createDevice(), 0);
    EXPECT_EQ(logText(), "Using T&L HAL!\r\n");
    // One request only: a kind that succeeds ends the search, and the slower kinds are not tried.
    EXPECT_EQ(g_kindsAsked, std::vector<DeviceKind>{DeviceKind::HalHardware});
    platform::Device& d = *g_mother.m_device;
    using platform::RenderState;
    EXPECT_EQ(d.renderState(RenderState::ZFunc), platform::Cmp::Always);
    EXPECT_EQ(d.renderState(RenderState::AlphaRef), 1u);
    EXPECT_EQ(d.renderState(RenderState::AlphaFunc), platform::Cmp::GreaterEqual);
    EXPECT_EQ(d.renderState(RenderState::DestBlend), platform::Blend::InvSrcAlpha);
    EXPECT_EQ(d.renderState(RenderState::FogColor), 0xFFA0A0A0u);
    EXPECT_EQ(d.renderStateF(RenderState::FogEnd), 5000.0f);
    EXPECT_EQ(d.samplerState(0, platform::SamplerState::AddressW), platform::Address::Clamp);
    EXPECT_EQ(d.stageState(0, platform::StageState::TextureTransformFlags), platform::TexTransform::Count2);
    EXPECT_EQ(d.transform(platform::TransformType::Projection), g_mother.m_projMatrix);
    EXPECT_EQ(d.viewport(), (platform::Viewport{0, 0, 640, 480, 0.0f, 1.0f}));
    // The global copy must match the device, because a reset puts the device's own viewport back
    // to its default.
    EXPECT_EQ(g_mother.m_viewport, d.viewport());
}

TEST_F(DeviceCreationTest, NewDeviceIsClearedToBlackAndPresentedTwice) {
    // A present that fails resets the device and goes on with the second
    // round; a good one does not.
    const std::string clear = "clear " +
                              std::to_string(platform::ClearFlag::Target | platform::ClearFlag::ZBuffer) + " " +
                              std::to_string(0xFF000000u) + " " + std::to_string(1.0f) + " 640x480";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "presents fail" : "presents succeed");
        g_mother.m_device.reset();
        // The list of requests is not emptied between the two passes, so its present length makes
        // the very next call succeed: 0 in the first pass, 1 in the second.
        g_succeedFrom = static_cast<int>(g_kindsAsked.size());
        g_presentResult = fails ? platform::DeviceStatus::Lost : platform::DeviceStatus::Ok;
        // Cleared so that the comparison below can only hold if createDevice filled it in.
        g_mother.m_viewport = {};
        ASSERT_EQ(createDevice(), 0);
        const auto& d = static_cast<LoggingDevice&>(*g_mother.m_device);
        // With failing presents each round ends in its own reset, the last one included, and the
        // second clear still follows the first reset.
        const std::vector<std::string> expected =
            fails ? std::vector<std::string>{clear, "present", "reset", clear, "present", "reset"}
                  : std::vector<std::string>{clear, "present", clear, "present"};
        EXPECT_EQ(d.calls, expected);
        EXPECT_EQ(g_mother.m_viewport, (platform::Viewport{0, 0, 640, 480, 0.0f, 1.0f}));
        // A reset gave the device its defaults; the fixed states are back.
        EXPECT_EQ(d.renderState(platform::RenderState::ZFunc), platform::Cmp::Always);
        EXPECT_EQ(d.renderState(platform::RenderState::AlphaRef), 1u);
        EXPECT_EQ(d.renderState(platform::RenderState::FogColor), 0xFFA0A0A0u);
    }
}

TEST_F(DeviceCreationTest, SecondKindAndReferenceOption) {
    g_succeedFrom = 1;
    ASSERT_EQ(createDevice(), 0);
    // The first kind failed before this one, but a failure in the first round leaves no line in
    // the log.
    EXPECT_EQ(logText(), "Using HAL.\r\n");

    // The reference option asks for the reference kind only, which counts
    // as not hardware: the 32-bit texture check is not made.
    g_log.clear();
    g_mother.m_device.reset();
    g_kindsAsked.clear();
    g_succeedFrom = 0;
    g_rejectA8R8G8B8 = true;
    // Assigns the whole option word, so the 16-bit option is certainly off before the check below.
    g_mother.m_config.m_options = CFG_OPT_REF_RASTERIZER;
    ASSERT_EQ(createDevice(), 0);
    EXPECT_EQ(g_kindsAsked, std::vector<DeviceKind>{DeviceKind::Reference});
    EXPECT_EQ(logText(), "Using REF. Game will run, but not well...\r\n");
    EXPECT_FALSE(g_mother.m_config.hasOption(CFG_OPT_16BIT_COLOR));
}

TEST_F(DeviceCreationTest, HardwareWithoutA8R8G8B8SwitchesTo16BitTextures) {
    g_succeedFrom = 0;
    g_rejectA8R8G8B8 = true;
    ASSERT_EQ(createDevice(), 0);
    // The device is kept; only the option changes, so textures made later use the smaller format.
    EXPECT_TRUE(g_mother.m_config.hasOption(CFG_OPT_16BIT_COLOR));
    EXPECT_EQ(logText(), "Using T&L HAL!\r\nD3DFMT_A8R8G8B8 not supported. Using lower color depth.\r\n");
}

TEST_F(DeviceCreationTest, KeepRefreshRetriesOnceWithImmediatePresents) {
    g_window.setVideoMode(VIDEO_FULL_SCREEN);
    g_mother.m_keepRefresh = 1;
    // Keeping the refresh rate presents at once already: nothing to retry.
    EXPECT_EQ(createDevice(), 1);
    // Three requests are a single round, half of what a failure takes when a second round is worth
    // trying.
    EXPECT_EQ(g_kindsAsked.size(), 3u);

    // Windowed at 60 Hz with normal latency the interval is one: one more
    // round with immediate presents.
    g_kindsAsked.clear();
    g_intervalsAsked.clear();
    g_log.clear();
    g_window.setVideoMode(VIDEO_WINDOW_640);
    // All three kinds fail with interval one, and the fourth request is the first kind again with
    // the immediate interval.
    g_succeedFrom = 3;
    ASSERT_EQ(createDevice(), 0);
    EXPECT_EQ(g_intervalsAsked, (std::vector<PresentInterval>{PresentInterval::One, PresentInterval::One,
                                                               PresentInterval::One, PresentInterval::Immediate}));
    EXPECT_EQ(logText(), "Using T&L HAL!\r\n");
}

// ---------------------------------------------------------------------------
// The window procedure

TEST_F(DeviceTest, WindowMessages) {
    using platform::MessageType;
    g_window.setVideoMode(VIDEO_WINDOW_960);
    // Maximising asks for full screen only while the loop runs.
    handleWindowMessage({MessageType::Maximized, false, 0});
    EXPECT_EQ(g_window.videoMode(), VIDEO_WINDOW_960);
    EXPECT_EQ(g_window.m_modeFlags & WMODE_CHANGE_PENDING, 0u);
    // The same message is now sent with the loop marked as running. It only records the new mode
    // and a pending change; the device itself is reset later by the loop.
    g_window.m_modeFlags |= WMODE_LOOP_RUNNING;
    handleWindowMessage({MessageType::Maximized, false, 0});
    EXPECT_EQ(g_window.videoMode(), VIDEO_FULL_SCREEN);
    EXPECT_NE(g_window.m_modeFlags & WMODE_CHANGE_PENDING, 0u);

    // m_active and m_inactive are opposite copies of one state, so both are checked in each
    // direction.
    handleWindowMessage({MessageType::ActivateApp, false, 0});
    EXPECT_EQ(g_window.m_active, 0u);
    EXPECT_EQ(g_window.m_inactive, 1u);
    handleWindowMessage({MessageType::ActivateApp, true, 0});
    EXPECT_EQ(g_window.m_active, 1u);
    EXPECT_EQ(g_window.m_inactive, 0u);

    // Closing only raises the close request; the supervisor ends the game.
    EXPECT_FALSE(g_mother.hasFlag(MOTHER_CLOSE_REQUEST));
    handleWindowMessage({MessageType::Close, false, 0});
    EXPECT_TRUE(g_mother.hasFlag(MOTHER_CLOSE_REQUEST));
}

// ---------------------------------------------------------------------------
// The video-mode dialog

TEST_F(DeviceTest, VideoModeDialogShowsTheConfigurationAndStoresTheChoice) {
    g_mother.m_config.m_videoMode = 2;
    g_mother.m_config.m_options = CFG_OPT_ASK_VIDEO_MODE;
    platform::ScriptedDialogHost host;
    bool shown = false;
    // The script runs in the order given, so this look at the dialog comes before the clicks and
    // sees what the configuration put there: mode 2 checks the 960 button. The result is kept in a
    // flag because a step that never ran would otherwise go unnoticed.
    host.inspect([&](platform::Dialog& d) {
            shown = d.isChecked(IDC_ALWAYS_ASK) && d.isChecked(IDC_MODE_960) && !d.isChecked(IDC_MODE_FULL);
            EXPECT_EQ(g_window.m_modeFlags & (WMODE_DIALOG_OPEN | WMODE_DIALOG_CLOSED), WMODE_DIALOG_OPEN);
        })
        .click(IDC_MODE_1280)
        .tick(IDC_ALWAYS_ASK, false)
        .click(IDC_START);
    runVideoModeDialog(host);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(host.problems().empty());
    EXPECT_FALSE(host.leftOpen());
    EXPECT_EQ(g_mother.m_config.m_videoMode, 3);
    EXPECT_FALSE(g_mother.m_config.hasOption(CFG_OPT_ASK_VIDEO_MODE));
    // Start lowers both bits. The closed bit is what tells a dismissed dialog from a finished one,
    // as the next test shows.
    EXPECT_EQ(g_window.m_modeFlags & (WMODE_DIALOG_OPEN | WMODE_DIALOG_CLOSED), 0u);
}

TEST_F(DeviceTest, VideoModeDialogClosedLeavesTheConfigurationAndMarksTheEnd) {
    g_mother.m_config.m_videoMode = 1;
    g_mother.m_config.m_options = 0;
    platform::ScriptedDialogHost host;
    // The choice is made but not confirmed, so closing must throw it away and the stored mode
    // stays 1.
    host.click(IDC_MODE_FULL).close();
    runVideoModeDialog(host);
    EXPECT_FALSE(host.leftOpen());
    EXPECT_EQ(g_mother.m_config.m_videoMode, 1);
    EXPECT_EQ(g_window.m_modeFlags & (WMODE_DIALOG_OPEN | WMODE_DIALOG_CLOSED), WMODE_DIALOG_CLOSED);
}

// ---------------------------------------------------------------------------
// Resets in the loop

class LoopTest : public DeviceTest {
protected:
    // Prepares a loop that ends by itself. The task records one entry per frame and asks to quit
    // when the list reaches framesToRun, so with 3 it quits during the third frame.
    void SetUp() override {
        DeviceTest::SetUp();
        // The vertical-sync pacer: one frame per pass of the loop.
        g_mother.m_config.m_latency = 2;
        g_mother.m_presentParams.interval = PresentInterval::One;
        // A calc task that ends the program after framesToRun frames and
        // notes what it saw of the reset bit.
        g_funcCtrl->addCalcTask(
            [](void* owner) -> int32_t {
                // The function goes in as a plain pointer without captures, so the fixture travels
                // through the owner argument.
                auto* t = static_cast<LoopTest*>(owner);
                t->sawReset.push_back(g_mother.hasFlag(MOTHER_DEVICE_RESET));
                return static_cast<int>(t->sawReset.size()) >= t->framesToRun ? CHAIN_QUIT : CHAIN_NEXT;
            },
            this, 2);
    }
    int framesToRun = 3;
    // Its length doubles as the frame count. A test that runs the loop twice has to clear it, or
    // the second run would quit in its first frame.
    std::vector<bool> sawReset;
};

TEST_F(LoopTest, ResettableDeviceIsResetAndOnlyTheNextFrameSeesIt) {
    device().cooperativeLevel = platform::DeviceStatus::NotReset;
    g_window.m_resetCountdown = 0;
    EXPECT_EQ(runFrameLoop(), 1);
    EXPECT_EQ(device().resets, 1);
    // The reset comes before the first frame, which sees the bit; the bit is gone again by the
    // second.
    EXPECT_EQ(sawReset, (std::vector<bool>{true, false, false}));
    // The reset starts the countdown at 10, and the three frames after it do not count it down.
    EXPECT_EQ(g_window.m_resetCountdown, 10u);
}

TEST_F(LoopTest, LostDeviceRunsNoFrameUntilItComesBack) {
    device().cooperativeLevel = platform::DeviceStatus::Lost;
    // The device reports itself lost for 50 checks and then recovers without needing a reset.
    device().statusChecks = 50;
    EXPECT_EQ(runFrameLoop(), 1);
    EXPECT_EQ(device().resets, 0);
    // 50 checks while lost, each without a frame, then one check for each of the three frames.
    EXPECT_EQ(device().checks, 50 + 3);
    EXPECT_EQ(sawReset.size(), 3u);
}

TEST_F(LoopTest, ResetFailuresRetryWhileLostAndEndTheLoopOtherwise) {
    device().cooperativeLevel = platform::DeviceStatus::NotReset;
    device().resetResult = platform::DeviceStatus::Lost;
    // Two resets fail as lost and are tried again, the third succeeds: three in all, and the loop
    // goes on to its normal end with 1.
    device().failingResets = 2;
    EXPECT_EQ(runFrameLoop(), 1);
    EXPECT_EQ(device().resets, 3);

    sawReset.clear();
    device().cooperativeLevel = platform::DeviceStatus::NotReset;
    device().resetResult = platform::DeviceStatus::Failed;
    // A negative count never runs out, so each reset fails. The result is Failed and not Lost, so
    // the loop gives up with 0 before any frame has run.
    device().failingResets = -1;
    EXPECT_EQ(runFrameLoop(), 0);
    EXPECT_TRUE(sawReset.empty());
}

TEST_F(LoopTest, ModeChangesGoThroughAResetBothWays) {
    // Starts from the parameters the device really has, so that the switch to full screen has true
    // windowed ones to put aside.
    g_mother.m_presentParams = device().presentParams();
    ASSERT_TRUE(g_mother.m_presentParams.windowed);
    g_window.setVideoMode(VIDEO_FULL_SCREEN);
    g_window.m_modeFlags |= WMODE_CHANGE_PENDING;
    framesToRun = 1;
    EXPECT_EQ(runFrameLoop(), 1);
    EXPECT_FALSE(device().presentParams().windowed);
    EXPECT_EQ(device().presentParams().fullScreenRefreshRate, 60u);
    EXPECT_EQ(device().presentParams().interval, PresentInterval::One);
    // The windowed parameters are kept while full screen is on, ready for the way back.
    EXPECT_TRUE(g_mother.m_windowedParams.windowed);
    // The request is used up by the reset; left raised, it would cause another one on the next
    // pass.
    EXPECT_EQ(g_window.m_modeFlags & WMODE_CHANGE_PENDING, 0u);

    sawReset.clear();
    g_window.setVideoMode(VIDEO_WINDOW_960);
    g_window.m_modeFlags |= WMODE_CHANGE_PENDING;
    EXPECT_EQ(runFrameLoop(), 1);
    EXPECT_TRUE(device().presentParams().windowed);
    // Back in a window the format has to follow the desktop again, not the one full screen used.
    EXPECT_EQ(device().presentParams().backBufferFormat, g_mother.m_displayMode.format);
    EXPECT_EQ(device().presentParams().interval, PresentInterval::One);
    // One reset for each direction, counted over both runs.
    EXPECT_EQ(device().resets, 2);
}

// ---------------------------------------------------------------------------
// A failed present

class FailedPresentTest : public DeviceTest {
protected:
    // Sets up one loaded animation file whose texture is a render target, then makes presents
    // fail. Direct3D 9 requires resources in the default pool to be released before a reset, so
    // the code must let go of this texture and create it again.
    void SetUp() override {
        DeviceTest::SetUp();
        g_sprtCtrl = new SprtCtrlInf(&device());
        // An animation file with one render-target texture, as the loading
        // screen's text.anm has.
        file = new SprtGroupInf();
        file->m_image = static_cast<uint8_t*>(std::malloc(4));
        file->m_entryCount = 1;
        file->m_textures = std::make_unique<SprtGroupTexInf[]>(1);
        file->m_textures[0].m_flags = SPRTTEX_RENDER_TARGET;
        file->m_textures[0].m_texture = device().createTexture(640, 480, 1, platform::Usage::RenderTarget,
                                                               Format::X8R8G8B8, platform::Pool::Default);
        g_sprtCtrl->m_anim[5].store(file);
        // Set last, so that building the texture is not affected and the first present made by the
        // test is the one that fails.
        device().presentResult = platform::DeviceStatus::Failed;
    }
    void TearDown() override {
        // The slot is emptied before the file is deleted, so the sprite control does not keep a
        // pointer to freed memory during the base class's clean-up.
        g_sprtCtrl->m_anim[5].store(nullptr);
        delete file;
        DeviceTest::TearDown();
    }
    SprtGroupInf* file = nullptr;
};

TEST_F(FailedPresentTest, SuccessfulRebuildMakesTheTargetsAgainWithoutTheResetBit) {
    // A single failed present resets the device on the spot, without going through the loop.
    presentTimer();
    EXPECT_EQ(device().resets, 1);
    ASSERT_TRUE(file->m_textures[0].m_texture);
    EXPECT_FALSE(file->m_textures[0].m_texture->isLost());
    // The fixture never sets this field; the 4 bytes of X8R8G8B8 are filled in when the texture is
    // made again.
    EXPECT_EQ(file->m_textures[0].m_bytesPerTexel, 4);
    EXPECT_FALSE(g_mother.hasFlag(MOTHER_DEVICE_RESET));
}

TEST_F(FailedPresentTest, FailedRebuildLeavesTheTargetsReleasedForTheLoop) {
    device().resetResult = platform::DeviceStatus::Lost;
    presentTimer();
    EXPECT_EQ(device().resets, 1);
    // The texture had to go before the attempt, and after a failed reset there is no device state
    // in which to make it again, so the pointer stays empty.
    EXPECT_FALSE(file->m_textures[0].m_texture);
    EXPECT_EQ(g_mother.m_renderTargetA, nullptr);

    // The loop's own reset makes them once the device can be reset.
    device().resetResult = platform::DeviceStatus::Ok;
    // The present has to work again too, or the frame run below would start another rebuild of its
    // own.
    device().presentResult = platform::DeviceStatus::Ok;
    device().cooperativeLevel = platform::DeviceStatus::NotReset;
    // Quits in the first frame, which is enough: the loop resets the device and rebuilds the
    // targets before it runs a frame.
    g_funcCtrl->addCalcTask([](void*) -> int32_t { return CHAIN_QUIT; }, nullptr, 2);
    EXPECT_EQ(runFrameLoop(), 1);
    ASSERT_TRUE(file->m_textures[0].m_texture);
    EXPECT_FALSE(file->m_textures[0].m_texture->isLost());
}

}  // namespace
}  // namespace enginetest

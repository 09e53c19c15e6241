// Screenshots: a picture drawn on the OpenGL device, the key pressed through
// the input layer, and the BMP file checked byte for byte.
#include "support/engine_fixture.hpp"

#include <filesystem>

#include "core/input_words.hpp"
#include "core/snapshot.hpp"
#include "platform/input/keys.hpp"
#include "support/test_support.hpp"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

struct Fill {
    platform::Rect rect;
    uint32_t color;
};

// The picture: a background, two quadrants and two single pixels.
const Fill kPicture[] = {
    {{0, 0, 640, 480}, 0xFF102030},
    {{0, 0, 320, 240}, 0xFFFF0000},
    {{320, 240, 640, 480}, 0xFF0000FF},
    {{100, 300, 101, 301}, 0xFF00FF00},
    {{639, 0, 640, 1}, 0xFFABCDEF},
};

uint32_t pictureAt(int32_t x, int32_t y) {
    uint32_t c = 0;
    for (const Fill& f : kPicture)
        if (x >= f.rect.left && x < f.rect.right && y >= f.rect.top && y < f.rect.bottom) c = f.color;
    return c;
}

std::vector<uint8_t> expectedBmp() {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0x4D42, 2);
    put(921654, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(640, 4);
    put(480, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = 479; y >= 0; --y)
        for (int x = 0; x < 640; ++x) put(pictureAt(x, y) & 0xFFFFFF, 3);
    return b;
}

class SnapshotTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_mother.m_device.reset();
        m_device = nullptr;
        keys = std::make_unique<FocusedKeyboard>();
        platform::PresentParams params;
        g_mother.m_device = platform::createGlDevice(keys->window(), params);
        ASSERT_TRUE(g_mother.m_device);
        platform::Device& d = *g_mother.m_device;
        d.beginScene();
        for (const Fill& f : kPicture) d.clear(1, &f.rect, platform::ClearFlag::Target, f.color, 1.0f);
        d.endScene();
    }
    void TearDown() override {
        waitSnapShotWriter();
        g_mother.m_device.reset();
        keys.reset();
        EngineTest::TearDown();
    }
    // One frame of input with these keys down, then the present's check.
    void frame(const std::vector<uint8_t>& down) {
        keys->hold(down);
        updateInput();
        checkSnapShot();
        waitSnapShotWriter();
    }
    std::unique_ptr<FocusedKeyboard> keys;
    testsupport::TempDir dir{true};
};

TEST_F(SnapshotTest, PressingTheKeyWritesTheBackBufferAsBmp) {
    frame({'P'});
    const std::vector<uint8_t> bytes = testsupport::readBytes(dir / "snapshot/qv000.bmp");
    const std::vector<uint8_t> expected = expectedBmp();
    ASSERT_EQ(bytes.size(), 921654u);
    EXPECT_TRUE(bytes == expected);
    // Held down it takes no second picture; pressed in two frames in a row,
    // two.
    frame({'P'});
    frame({});
    frame({platform::vkey::Home});
    frame({});
    frame({'P'});
    EXPECT_TRUE(fs::exists(dir / "snapshot/qv001.bmp"));
    EXPECT_TRUE(fs::exists(dir / "snapshot/qv002.bmp"));
    EXPECT_FALSE(fs::exists(dir / "snapshot/qv003.bmp"));
    EXPECT_TRUE(testsupport::readBytes(dir / "snapshot/qv002.bmp") == expected);
}

TEST_F(SnapshotTest, TakesTheFirstFreeNumber) {
    fs::create_directory(dir / "snapshot");
    for (int i = 0; i < 5; ++i) testsupport::writeBytes(dir / ("snapshot/qv00" + std::to_string(i) + ".bmp"), {1});
    fs::remove(dir / "snapshot/qv002.bmp");
    frame({'P'});
    EXPECT_EQ(fs::file_size(dir / "snapshot/qv002.bmp"), 921654u);
    EXPECT_FALSE(fs::exists(dir / "snapshot/qv005.bmp"));
}

TEST_F(SnapshotTest, SixteenBitBackBufferIsLoggedNotSaved) {
    platform::PresentParams params;
    params.backBufferFormat = platform::Format::R5G6B5;
    g_mother.m_device = platform::createNullDevice(params);
    frame({'P'});
    frame({});
    frame({'P'});
    EXPECT_EQ(logText(), "Cannot capture 16bit.\r\nCannot capture 16bit.\r\n");
    EXPECT_FALSE(fs::exists(dir / "snapshot/qv000.bmp"));
}

TEST_F(SnapshotTest, FailedWriteFreesTheWriterForTheNextPicture) {
    // A folder where the file should go: the write fails, and the next
    // capture does not wait for ever.
    fs::create_directories(dir / "snapshot/qv000.bmp/x");
    ASSERT_EQ(snapShotScreen("snapshot/qv000.bmp"), 0);
    waitSnapShotWriter();
    ASSERT_EQ(snapShotScreen("snapshot/qv001.bmp"), 0);
    waitSnapShotWriter();
    EXPECT_EQ(fs::file_size(dir / "snapshot/qv001.bmp"), 921654u);
}

}  // namespace
}  // namespace enginetest

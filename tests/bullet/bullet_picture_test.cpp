// Every bullet type in every colour drawn by the OpenGL device under the
// offscreen driver from the sample bullet.anm, one row per colour, left as
// PNG files in the test output folder for a person to look at.
#include <algorithm>

#include "bullet_world.hpp"
#include "core/device_setup.hpp"
#include "support/picture.hpp"

using namespace bullettest;

namespace {

constexpr uint32_t kBackground = 0xFF202830;

struct Cell {
    int16_t type, color;
    int x, y;  // screen centre
};

class BulletPicture : public BulletWorld {
protected:
    void SetUp() override {
        setUpWorld(true);
        if (HasFatalFailure()) return;
        setRenderStates();
        m_ctrl->createUnitQuad();
        start(false);
    }

    // Fires the cells as still bullets, runs one frame and draws them over
    // the whole screen.
    testsupport::Picture draw(const std::vector<Cell>& cells, const std::string& name) {
        g_bulletInf->clearAll();
        for (const Cell& c : cells) {
            BulletShooterInf s = single(c.type, c.color, {float(c.x) - 224.0f, float(c.y) - 16.0f, 0.0f}, 0.0f, 0.0f);
            s.m_angle1 = -kPi / 2;  // oriented shapes point up
            EXPECT_NE(fire(s), nullptr) << c.type << " " << c.color;
        }
        frame();
        platform::Device& d = *m_gl;
        d.beginScene();
        d.clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, kBackground, 1.0f);
        m_ctrl->resetSprtBatch();
        m_ctrl->invalidateSprtRenderState();
        g_mother.selectPixelCamera(1);
        g_bulletInf->draw();
        m_ctrl->flushSprtBatch();
        d.endScene();
        testsupport::Picture p = testsupport::readBackBuffer(d);
        testsupport::savePng(p, name);
        return p;
    }

    // Mean red, green and blue of the pixels of a cell that differ from the
    // background, and how many there are.
    struct Mean {
        int lit = 0;
        double r = 0, g = 0, b = 0;
    };
    static Mean sample(const testsupport::Picture& p, int cx, int cy, int half) {
        Mean m;
        for (int y = cy - half; y < cy + half; ++y)
            for (int x = cx - half; x < cx + half; ++x) {
                if (x < 0 || y < 0 || x >= int(p.width) || y >= int(p.height)) continue;
                const uint32_t c = p.at(uint32_t(x), uint32_t(y)) | 0xFF000000u;
                if (c == kBackground) continue;
                ++m.lit;
                m.r += (c >> 16) & 255;
                m.g += (c >> 8) & 255;
                m.b += c & 255;
            }
        if (m.lit) m.r /= m.lit, m.g /= m.lit, m.b /= m.lit;
        return m;
    }
};

}  // namespace

TEST_F(BulletPicture, SmallTypesInSixteenColours) {
    const int16_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 28, 29, 30};
    std::vector<Cell> cells;
    for (int c = 0; c < 16; ++c)
        for (size_t t = 0; t < std::size(types); ++t)
            cells.push_back({types[t], int16_t(c), 26 + int(t) * 28, 20 + c * 28});
    const testsupport::Picture p = draw(cells, "bullet_small_types.png");
    for (const Cell& c : cells) {
        const Mean m = sample(p, c.x, c.y, 8);
        EXPECT_GE(m.lit, 6) << "type " << c.type << " colour " << c.color;
        // Colour 1 is red, 5 blue, 9 green, for every type drawn by colour.
        if (c.type == 16 || c.type == 23 || c.type == 24 || c.type == 29) continue;
        if (c.color == 1) {
            EXPECT_GT(m.r, m.b + 20) << "type " << c.type;
        }
        if (c.color == 5) {
            EXPECT_GT(m.b, m.r + 20) << "type " << c.type;
        }
        if (c.color == 9) {
            EXPECT_GT(m.g, m.r + 20) << "type " << c.type;
        }
    }
}

TEST_F(BulletPicture, LargeTypesInTheirColours) {
    std::vector<Cell> cells;
    const int16_t large[] = {17, 18, 19, 20, 21, 22, 25};
    for (int c = 0; c < 8; ++c)
        for (size_t t = 0; t < std::size(large); ++t) cells.push_back({large[t], int16_t(c), 40 + int(t) * 44, 30 + c * 56});
    const int16_t huge[] = {26, 27};
    for (int c = 0; c < 4; ++c)
        for (size_t t = 0; t < std::size(huge); ++t) cells.push_back({huge[t], int16_t(c), 400 + int(t) * 80, 40 + c * 80});
    const testsupport::Picture p = draw(cells, "bullet_large_types.png");
    for (const Cell& c : cells) {
        const bool big = c.type == 26 || c.type == 27;
        const Mean m = sample(p, c.x, c.y, big ? 28 : 14);
        EXPECT_GE(m.lit, big ? 400 : 80) << "type " << c.type << " colour " << c.color;
        // Large colour 1 is red and 3 blue; huge colour 0 red and 1 blue.
        if (!big && c.color == 1) {
            EXPECT_GT(m.r, m.b + 20) << "type " << c.type;
        }
        if (!big && c.color == 3) {
            EXPECT_GT(m.b, m.r + 20) << "type " << c.type;
        }
        if (big && c.color == 0) {
            EXPECT_GT(m.r, m.b + 20) << "type " << c.type;
        }
        if (big && c.color == 1) {
            EXPECT_GT(m.b, m.r + 20) << "type " << c.type;
        }
    }
}

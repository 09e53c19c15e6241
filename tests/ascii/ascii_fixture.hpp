#pragma once
// The text layer over a sprite manager on the null device, with a task
// manager and an ascii.anm of 263 glyph sprites in a temporary archive.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/ascii.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/sprite_world.hpp"
#include "support/test_support.hpp"

constexpr int kGlyphSprites = 263;

// Glyph sprite n: 8 x 14 pixels at its own place in a 512 x 256 texture.
inline anmbuild::Entry asciiEntry() {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 512, 256);
    for (int n = 0; n < kGlyphSprites; ++n) e.sprites.push_back({float(n % 32 * 16), float(n / 32 * 16), 8, 14});
    e.scripts = {{anmbuild::instr(-1, 0)}};
    return e;
}

class AsciiTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        testsupport::startSpriteWorld(m_device.get(), m_funcCtrl, m_ctrl);
    }
    void TearDown() override {
        AsciiInf::deleteGlobal();
        testsupport::endSpriteWorld(m_ctrl, m_funcCtrl);
        g_log.clear();
    }

    void mount(const std::vector<arcwrite::Entry>& files) {
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // The layer as the loading screen makes it: ascii.anm is loaded first
    // (its textures made here, on the main thread), then the layer takes it.
    AsciiInf* createLayer() {
        mount({{"ascii.anm", anmbuild::build({asciiEntry()}).bytes}});
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        return AsciiInf::create();
    }

    std::string log() const { return std::string(g_log.m_text, g_log.length()); }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<FuncCtrlInf> m_funcCtrl;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

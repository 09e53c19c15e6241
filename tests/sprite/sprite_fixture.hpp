#pragma once
// A sprite manager on the null device, with animation files put into a
// temporary data archive.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/test_support.hpp"

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = platform::createNullDevice(platform::PresentParams{});
        ASSERT_NE(m_device, nullptr);
        m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
        g_sprtCtrl = m_ctrl.get();
        g_log.clear();
    }

    void TearDown() override {
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        m_ctrl.reset();
        g_sprtCtrl = nullptr;
        g_arcFile.close();
        g_log.clear();
    }

    // Puts the files into a new archive and opens it as the game's archive.
    void mount(const std::vector<arcwrite::Entry>& files) {
        const std::string path = (m_dir / "kiroe.dat").string();
        ASSERT_EQ(arcwrite::writeArchive(path, files), 0);
        ASSERT_TRUE(g_arcFile.open(path.c_str()));
    }

    // Loads one file with every texture at once, on this (the main) thread.
    SprtGroupInf* load(int slot, const std::vector<anmbuild::Entry>& entries, const char* name = "test.anm") {
        mount({{name, anmbuild::build(entries).bytes}});
        m_ctrl->loadAnim(slot, name);
        return m_ctrl->anim(slot);
    }

    std::string log() const { return std::string(g_log.m_text, g_log.length()); }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
};

// A texture of its own with n scripts that wait for an interrupt and n
// sprite rectangles.
inline anmbuild::Entry waitingEntry(int scripts, int sprites = 1) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    for (int k = 0; k < sprites; ++k) e.sprites.push_back({float(k), 0, 16, 16});
    for (int k = 0; k < scripts; ++k)
        e.scripts.push_back({anmbuild::instr(63, 0), anmbuild::instr(-1, 0)});
    return e;
}

// An uncompressed 32-bit TGA, rows top first; texels as A8R8G8B8 values.
inline std::vector<uint8_t> tga(uint16_t w, uint16_t h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // true colour
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = 32;
    out[17] = 0x28;  // top-left origin, 8 alpha bits
    for (uint32_t c : argb) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 24));
    }
    return out;
}

// Texel (x, y) of level 0 as raw bits (2 or 4 bytes).
inline uint32_t texel(platform::Texture* t, uint32_t x, uint32_t y) {
    platform::SurfaceDesc d;
    t->levelDesc(0, d);
    platform::LockedRect r;
    if (t->lock(0, r, nullptr, platform::LockFlag::ReadOnly) != 0) return 0xDEADBEEF;
    const uint32_t bpp = platform::bytesPerPixel(d.format);
    const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch + size_t(x) * bpp;
    uint32_t v = 0;
    std::memcpy(&v, p, bpp);
    t->unlock(0);
    return v;
}

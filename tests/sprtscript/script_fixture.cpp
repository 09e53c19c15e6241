/*
 * Builds animation files in memory, writes them to a temporary archive and loads them from it into
 * a sprite manager on the null device, so that tests can step scripts and read the sprite back by
 * field name. SetUp has to run first, because the loaders work through the manager it creates and
 * publishes in g_sprtCtrl. From there load wraps its scripts in one entry and hands it to
 * loadFiles, and run binds a script of the loaded file and steps it. Log, game speed and random
 * generators are globals, so SetUp brings them to a known state before a test body runs.
 */
#include "script_fixture.hpp"

#include <stdexcept>

namespace sprttest {

double field(const SprtInf& s, std::string_view n) {
    // Channel k counts from the low byte: for 0x80FF4020, k = 0 gives 0x20 (32, blue) and k = 3
    // gives 0x80 (128, alpha).
    auto byte = [](uint32_t c, int k) { return double((c >> (8 * k)) & 0xFF); };
    // The rows hold values, not references, so the table is filled again on each call and shows
    // the sprite as it is now.
    const struct {
        const char* name;
        double value;
    } table[] = {
        {"I0", double(s.m_i0)}, {"I1", double(s.m_i1)}, {"I2", double(s.m_i2)}, {"I3", double(s.m_i3)},
        {"I4", double(s.m_i4)}, {"I5", double(s.m_i5)}, {"F0", s.m_f0}, {"F1", s.m_f1}, {"F2", s.m_f2},
        {"F3", s.m_f3}, {"pos.x", s.m_pos.x}, {"pos.y", s.m_pos.y}, {"pos.z", s.m_pos.z},
        {"offset.x", s.m_offsetPos.x}, {"offset.y", s.m_offsetPos.y}, {"base.x", s.m_basePos.x},
        {"base.y", s.m_basePos.y}, {"base.z", s.m_basePos.z}, {"angle.x", s.m_angle.x},
        {"angle.y", s.m_angle.y}, {"angle.z", s.m_angle.z}, {"angleSpeed.z", s.m_angleSpeed.z},
        {"scale.x", s.m_scale.x}, {"scale.y", s.m_scale.y}, {"scaleSpeed.x", s.m_scaleSpeed.x},
        {"scaleSpeed.y", s.m_scaleSpeed.y}, {"uvScale.x", s.m_uvScale.x}, {"uvScale.y", s.m_uvScale.y},
        {"uvScroll.x", s.m_uvScroll.x}, {"uvScroll.y", s.m_uvScroll.y}, {"uvSpeed.x", s.m_uvScrollSpeed.x},
        {"uvSpeed.y", s.m_uvScrollSpeed.y}, {"width", s.m_width}, {"height", s.m_height},
        {"blue", byte(s.m_color, 0)}, {"green", byte(s.m_color, 1)}, {"red", byte(s.m_color, 2)},
        {"alpha", byte(s.m_color, 3)}, {"blue2", byte(s.m_color2, 0)}, {"green2", byte(s.m_color2, 1)},
        {"red2", byte(s.m_color2, 2)}, {"alpha2", byte(s.m_color2, 3)}, {"flags", double(s.m_flags)},
        {"flags2", double(s.m_flags2)}, {"layer", double(s.m_layer)},
        {"mode", double((s.m_flags >> SPRT_MODE_SHIFT) & 31)}, {"blend", double((s.m_flags >> SPRT_BLEND_SHIFT) & 7)},
        {"hanchor", double((s.m_flags >> SPRT_HANCHOR_SHIFT) & 3)},
        {"vanchor", double((s.m_flags >> SPRT_VANCHOR_SHIFT) & 3)},
        {"timer", double(s.m_timer.m_current)}, {"sprite", double(s.m_spriteIndex)},
        {"changeTime", double(s.m_spriteChangeTime)}, {"ended", s.m_ip ? 0.0 : 1.0},
        {"visible", (s.m_flags & SPRT_VISIBLE) ? 1.0 : 0.0}, {"waiting", (s.m_flags & SPRT_WAITING) ? 1.0 : 0.0},
        {"capacity", double(s.m_vertexCapacity)}, {"moving", s.m_posInterp.isRunning() ? 1.0 : 0.0},
    };
    for (const auto& row : table)
        if (n == row.name) return row.value;
    // A misspelt name throws instead of returning a number that a test might happen to expect.
    throw std::invalid_argument(std::string("no field ") + std::string(n));
}

}  // namespace sprttest

void ScriptTest::SetUp() {
    m_device = platform::createNullDevice(platform::PresentParams{});
    ASSERT_NE(m_device, nullptr);
    m_ctrl = std::make_unique<SprtCtrlInf>(m_device.get());
    // Only a borrowed pointer; m_ctrl keeps the ownership, and TearDown clears the global after
    // destroying the manager.
    g_sprtCtrl = m_ctrl.get();
    g_log.clear();
    g_gameSpeed.reset();
    // Fixed seeds make scripts that draw random numbers repeatable from run to run.
    g_rand.setSeed(0x1234);
    g_randFree.setSeed(0x4321);
    g_mother.m_cameras[2] = CameraInf{};
    // The hook is saved before it is cleared, so that TearDown can put it back.
    m_specialStart = g_sprtSpecialStart;
    g_sprtSpecialStart = nullptr;
}

void ScriptTest::TearDown() {
    // The slots are released through the manager, so this must come before the reset.
    for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
    m_ctrl.reset();
    g_sprtCtrl = nullptr;
    // Closed while m_dir still exists, since the fixture's members are destroyed only after
    // TearDown.
    g_arcFile.close();
    g_gameSpeed.reset();
    g_sprtSpecialStart = m_specialStart;
}

anmbuild::Entry ScriptTest::entry(const std::vector<anmbuild::Script>& scripts, int sprites) {
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    // Cells of a 4 by 4 grid, row by row: k = 5 gives x 16, y 16. Both indices wrap, so k = 16
    // lands on the first cell again and the rectangles stay inside the 64x64 texture.
    for (int k = 0; k < sprites; ++k) e.sprites.push_back({float(16 * (k % 4)), float(16 * ((k / 4) % 4)), 16, 16});
    e.scripts = scripts;
    return e;
}

void ScriptTest::loadFiles(const std::vector<AnimFile>& files) {
    std::vector<arcwrite::Entry> entries;
    for (const AnimFile& f : files) entries.push_back({f.name, anmbuild::build(f.entries).bytes});
    const std::string path = (m_dir / "kiroe.dat").string();
    // A failed ASSERT leaves only this function; load would still go on and return what the slot
    // holds.
    ASSERT_EQ(arcwrite::writeArchive(path, entries), 0);
    ASSERT_TRUE(g_arcFile.open(path.c_str()));
    for (const AnimFile& f : files) m_ctrl->loadAnim(f.slot, f.name.c_str());
}

SprtGroupInf* ScriptTest::load(const std::vector<anmbuild::Script>& scripts, int sprites, int slot) {
    const anmbuild::Entry e = entry(scripts, sprites);
    // loadFiles builds the same entry again for the archive; this copy stays in memory for the
    // test to consult.
    m_built = anmbuild::build({e});
    loadFiles({{slot, "test.anm", {e}}});
    return m_ctrl->anim(slot);
}

int ScriptTest::run(SprtInf& s, SprtGroupInf* file, int32_t n, int frames) {
    s.initialize();
    SprtGroupInf::setScript(file, &s, n);
    // With frames = 0 the bind alone decides the result: 0 while the script has an instruction
    // pointer, 1 once it has ended.
    int result = s.m_ip ? 0 : 1;
    for (int k = 0; k < frames; ++k) result = s.runScript();
    return result;
}

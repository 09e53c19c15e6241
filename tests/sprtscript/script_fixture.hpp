#pragma once
// Sprite scripts run on a sprite manager over the null device; the scripts
// come from animation files built for each test and read from a temporary
// data archive, so that they run in place in a real file image.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "support/test_support.hpp"

namespace sprttest {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using anmbuild::Script;
using anmbuild::var;
using anmbuild::varF;

// Instruction shorthands: op(opcode, time, params).
inline anmbuild::Instr op(int16_t opcode, int16_t time, std::vector<anmbuild::Param> params = {}) {
    return instr(opcode, time, std::move(params));
}
// Variables by name.
inline anmbuild::Param I(int n) { return var(n < 4 ? SPRTVAR_I0 + n : SPRTVAR_I4 + (n - 4)); }
inline anmbuild::Param F(int n) { return varF(SPRTVAR_F0 + n); }
inline anmbuild::Param FI(int n) { return varF(n < 4 ? SPRTVAR_I0 + n : SPRTVAR_I4 + (n - 4)); }
inline anmbuild::Param IF(int n) { return var(SPRTVAR_F0 + n); }

// One named field of a sprite, as a double (every int32 and float is exact).
double field(const SprtInf& s, std::string_view name);

}  // namespace sprttest

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An entry with a 64x64 texture, `sprites` rectangles of 16x16 and the
    // scripts, loaded into slot `slot` (default 0). Several files can be put
    // into the archive at once with loadFiles.
    SprtGroupInf* load(const std::vector<anmbuild::Script>& scripts, int sprites = 4, int slot = 0);
    struct AnimFile {
        int slot;
        std::string name;
        std::vector<anmbuild::Entry> entries;
    };
    void loadFiles(const std::vector<AnimFile>& files);
    static anmbuild::Entry entry(const std::vector<anmbuild::Script>& scripts, int sprites = 4);

    // An embedded instance bound to script n of the file (the bind runs the
    // first step), then `frames` more steps. Returns the last step's result.
    int run(SprtInf& s, SprtGroupInf* file, int32_t n, int frames);

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Device> m_device;
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    anmbuild::Built m_built;  // of the file loaded last by load
    SprtSpecialStart m_specialStart = nullptr;  // put back after the test
};

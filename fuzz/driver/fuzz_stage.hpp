#pragma once
// What the stage fuzz targets run on: the null device, the task chains and
// the sprite manager over it, published as the globals the managers use.
// A target makes its world once and keeps it for every input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "platform/gfx/device.hpp"

namespace fuzzstage {

// `file` in the temporary folder ($TMPDIR, else /tmp).
inline std::string tempPath(const char* file) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + file;
}

struct Chains {
    std::unique_ptr<platform::Device> device;
    std::unique_ptr<FuncCtrlInf> funcCtrl;
    std::unique_ptr<SprtCtrlInf> sprites;

    Chains() {
        if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
        device = platform::createNullDevice(platform::PresentParams{});
        funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = funcCtrl.get();
        sprites = std::make_unique<SprtCtrlInf>(device.get());
        g_sprtCtrl = sprites.get();
    }
};

}  // namespace fuzzstage

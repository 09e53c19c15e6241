#pragma once
// The task chains and the sprite manager over a device, published as the
// globals the managers use, for the benchmarks that run managers outside
// the program's start-up; torn down in the reverse order.
#include <memory>

#include "core/funcctrl.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/device.hpp"

namespace bench {

struct Chains {
    std::unique_ptr<FuncCtrlInf> funcCtrl;
    std::unique_ptr<SprtCtrlInf> ctrl;

    void open(platform::Device* device) {
        funcCtrl = std::make_unique<FuncCtrlInf>();
        g_funcCtrl = funcCtrl.get();
        ctrl = std::make_unique<SprtCtrlInf>(device);
        g_sprtCtrl = ctrl.get();
    }

    void close() {
        ctrl.reset();
        g_sprtCtrl = nullptr;
        funcCtrl.reset();
        g_funcCtrl = nullptr;
    }
};

}  // namespace bench

// The null device: every resource and state as on the OpenGL device, with
// render targets and the back buffer held in memory, and no drawing at all.

#include "platform/gfx/device_internal.hpp"

namespace platform {
namespace {

class NullDevice final : public detail::DeviceBase {
public:
    explicit NullDevice(const PresentParams& params) : DeviceBase(params) { createBackBuffer(); }
    ~NullDevice() override { releaseResources(); }

    DisplayMode displayMode() const override { return {640, 480, 60, Format::X8R8G8B8}; }
    DeviceCaps caps() const override { return {4096, 4096, true}; }

protected:
    int gpuClear(const std::vector<Rect>&, uint32_t, Color, float) override { return 0; }
    int gpuDraw(PrimitiveType, uint32_t, const uint8_t*, uint32_t, detail::VertexBufferImpl*, uint32_t) override {
        return 0;
    }
    // Nothing is shown, but a present of interval One takes its refresh as
    // a display's would, so that the game keeps its pace on this device.
    DeviceStatus gpuPresent() override {
        if (m_params.interval == PresentInterval::One) waitForVBlank();
        return DeviceStatus::Ok;
    }
    DeviceStatus gpuReset(const PresentParams&) override { return DeviceStatus::Ok; }
    bool targetsInMemory() const override { return true; }
};

}  // namespace

std::unique_ptr<Device> createNullDevice(const PresentParams& params) {
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0) return nullptr;
    if (params.backBufferFormat != Format::X8R8G8B8 && params.backBufferFormat != Format::R5G6B5) return nullptr;
    return std::make_unique<NullDevice>(params);
}

}  // namespace platform

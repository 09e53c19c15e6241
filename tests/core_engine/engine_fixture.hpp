#pragma once
// Shared pieces of the engine tests: a clean supervisor and window block, a
// fake clock for the pacers, counting tasks, and a device whose present,
// reset and cooperative level can be made to fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/funcctrl.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/window.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"

namespace enginetest {

// A clock that only moves when told to or when slept on.
struct FakeClock {
    static double now;
    static std::vector<uint32_t> sleeps;
    static std::vector<uint32_t> sleepsUs;
    static double read() { return now; }
    static void sleepUs(uint32_t us) {
        sleepsUs.push_back(us);
        now += us / 1e6;
    }
    static void sleep(uint32_t ms) {
        sleeps.push_back(ms);
        now += ms / 1000.0;
    }
};

// A device that forwards to the null device, with present, reset and the
// cooperative level under the test's control.
class ControlledDevice : public platform::Device {
public:
    explicit ControlledDevice(const platform::PresentParams& params) : m_inner(platform::createNullDevice(params)) {}

    platform::DeviceStatus presentResult = platform::DeviceStatus::Ok;
    platform::DeviceStatus resetResult = platform::DeviceStatus::Ok;
    platform::DeviceStatus cooperativeLevel = platform::DeviceStatus::Ok;
    // With statusChecks > 0 the cooperative level is reported that many
    // times, Ok afterwards; with 0 always.
    int statusChecks = 0;
    int checks = 0;
    // A successful reset makes the device cooperative again.
    bool resetRestores = true;
    // Resets that still fail with resetResult before they succeed (-1: all).
    int failingResets = -1;
    bool rejectA8R8G8B8 = false;
    int presents = 0;
    int resets = 0;

    platform::DeviceStatus present() override {
        ++presents;
        m_inner->present();
        return presentResult;
    }
    platform::DeviceStatus reset(const platform::PresentParams& params) override {
        ++resets;
        if (resetResult != platform::DeviceStatus::Ok && failingResets != 0) {
            if (failingResets > 0) --failingResets;
            return resetResult;
        }
        const platform::DeviceStatus status = m_inner->reset(params);
        if (status == platform::DeviceStatus::Ok && resetRestores) {
            cooperativeLevel = platform::DeviceStatus::Ok;
            statusChecks = 0;
        }
        return status;
    }
    platform::DeviceStatus checkCooperativeLevel() override {
        ++checks;
        if (statusChecks > 0 && --statusChecks == 0) {
            const platform::DeviceStatus s = cooperativeLevel;
            cooperativeLevel = platform::DeviceStatus::Ok;
            return s;
        }
        return cooperativeLevel;
    }

    std::unique_ptr<platform::Texture> createTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
                                                     platform::Format format, platform::Pool pool) override {
        return m_inner->createTexture(w, h, levels, usage, format, pool);
    }
    std::unique_ptr<platform::VertexBuffer> createVertexBuffer(uint32_t length, uint32_t format,
                                                               platform::Pool pool) override {
        return m_inner->createVertexBuffer(length, format, pool);
    }
    void evictManagedResources() override { m_inner->evictManagedResources(); }
    int beginScene() override { return m_inner->beginScene(); }
    int endScene() override { return m_inner->endScene(); }
    int clear(uint32_t count, const platform::Rect* rects, uint32_t flags, platform::Color color, float z) override {
        return m_inner->clear(count, rects, flags, color, z);
    }
    void setRenderState(platform::RenderState s, uint32_t v) override { m_inner->setRenderState(s, v); }
    void setRenderStateF(platform::RenderState s, float v) override { m_inner->setRenderStateF(s, v); }
    uint32_t renderState(platform::RenderState s) const override { return m_inner->renderState(s); }
    float renderStateF(platform::RenderState s) const override { return m_inner->renderStateF(s); }
    int setStageState(uint32_t stage, platform::StageState s, uint32_t v) override {
        return m_inner->setStageState(stage, s, v);
    }
    uint32_t stageState(uint32_t stage, platform::StageState s) const override { return m_inner->stageState(stage, s); }
    int setSamplerState(uint32_t sampler, platform::SamplerState s, uint32_t v) override {
        return m_inner->setSamplerState(sampler, s, v);
    }
    uint32_t samplerState(uint32_t sampler, platform::SamplerState s) const override {
        return m_inner->samplerState(sampler, s);
    }
    int setTexture(uint32_t stage, platform::Texture* t) override { return m_inner->setTexture(stage, t); }
    platform::Texture* texture(uint32_t stage) const override { return m_inner->texture(stage); }
    void setTransform(platform::TransformType t, const platform::Matrix& m) override { m_inner->setTransform(t, m); }
    const platform::Matrix& transform(platform::TransformType t) const override { return m_inner->transform(t); }
    int setViewport(const platform::Viewport& v) override { return m_inner->setViewport(v); }
    const platform::Viewport& viewport() const override { return m_inner->viewport(); }
    int setVertexFormat(uint32_t f) override { return m_inner->setVertexFormat(f); }
    uint32_t vertexFormat() const override { return m_inner->vertexFormat(); }
    int setStreamSource(platform::VertexBuffer* b, uint32_t offset, uint32_t stride) override {
        return m_inner->setStreamSource(b, offset, stride);
    }
    int draw(platform::PrimitiveType t, uint32_t start, uint32_t count) override { return m_inner->draw(t, start, count); }
    int drawUser(platform::PrimitiveType t, uint32_t count, const void* v, uint32_t stride) override {
        return m_inner->drawUser(t, count, v, stride);
    }
    int setRenderTarget(platform::Surface* s) override { return m_inner->setRenderTarget(s); }
    platform::Surface* renderTarget() const override { return m_inner->renderTarget(); }
    platform::Surface* backBuffer() override { return m_inner->backBuffer(); }
    int rasterStatus(platform::RasterStatus& out) const override { return m_inner->rasterStatus(out); }
    const platform::PresentParams& presentParams() const override { return m_inner->presentParams(); }
    platform::DisplayMode displayMode() const override { return m_inner->displayMode(); }
    platform::DeviceCaps caps() const override { return m_inner->caps(); }
    int checkTextureFormat(platform::Format f) const override {
        if (rejectA8R8G8B8 && f == platform::Format::A8R8G8B8) return -1;
        return m_inner->checkTextureFormat(f);
    }

private:
    std::unique_ptr<platform::Device> m_inner;
};

// The keyboard as the input layer reads it: the input service runs, a window
// has the focus, and hold() sets which virtual keys are down.
class FocusedKeyboard {
public:
    FocusedKeyboard();
    ~FocusedKeyboard();
    void hold(const std::vector<uint8_t>& virtualKeys);
    platform::Window& window() { return *m_window; }

private:
    bool m_input = false;
    std::unique_ptr<platform::Window> m_window;
};

// Puts the supervisor, the window block, the log and the task chains back
// to their program-start state (the locks stay as they are).
void resetEngineState();

// A fixture with a clean engine state, a task-chain manager and a fake
// clock; the device is a ControlledDevice over the null device.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ControlledDevice& device() { return *m_device; }
    std::string logText() const { return std::string(g_log.m_text, static_cast<size_t>(g_log.length())); }

    // A calc task that counts its calls and a draw task that counts the
    // presented pictures.
    int calcRuns = 0;
    int drawRuns = 0;
    void addCountingTasks();

    ControlledDevice* m_device = nullptr;
};

}  // namespace enginetest

/*
 * Wraps a graphics device so that a test can stand between the drawing code and the device that
 * does the work. A caller talks to the wrapper, each call forwarded here goes straight to the
 * owned inner device, and the result comes back unchanged. The wrapper holds no state besides that
 * pointer, so bindings, render states and present parameters are the inner device's alone. A
 * derived class steers a call by overriding it and still reaches the normal behaviour through the
 * protected pointer.
 */
#pragma once
// A graphics device that hands every call to another one. Test devices derive
// from it and override only the calls they count, record or steer.

#include <memory>
#include <utility>

#include "platform/gfx/device.hpp"

namespace testsupport {

// The overrides do not call one another; each goes to m_inner. Replacing present() in a derived
// class therefore changes only the calls made through the wrapper: a call the inner device makes
// on itself does not come back to the override.
class ForwardingDevice : public platform::Device {
public:
    // Takes sole ownership. The pointer must not be null, since the forwarded calls dereference it
    // without a check.
    explicit ForwardingDevice(std::unique_ptr<platform::Device> inner) : m_inner(std::move(inner)) {}

    // Reaches the wrapped device past a derived class's overrides, so calls made through it are
    // neither counted nor steered. The reference must not outlive the wrapper.
    platform::Device& inner() { return *m_inner; }

    // The texture is handed out as the inner device made it, not wrapped, so setTexture() can pass
    // it straight back to its maker. createVertexBuffer() and setStreamSource() pair up in the
    // same way.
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
    // Hands on the inner device's reference rather than a copy held here, as viewport() and
    // presentParams() do.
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
    // An override that replaces the status has to call m_inner->present() itself if the inner
    // device is still to present, as ControlledDevice does.
    platform::DeviceStatus present() override { return m_inner->present(); }
    int rasterStatus(platform::RasterStatus& out) const override { return m_inner->rasterStatus(out); }
    double waitForVBlank() override { return m_inner->waitForVBlank(); }
    double lastPresentLateness() const override { return m_inner->lastPresentLateness(); }
    platform::DeviceStatus checkCooperativeLevel() override { return m_inner->checkCooperativeLevel(); }
    platform::DeviceStatus reset(const platform::PresentParams& params) override { return m_inner->reset(params); }
    const platform::PresentParams& presentParams() const override { return m_inner->presentParams(); }
    platform::DisplayMode displayMode() const override { return m_inner->displayMode(); }
    platform::DeviceCaps caps() const override { return m_inner->caps(); }
    int checkTextureFormat(platform::Format f) const override { return m_inner->checkTextureFormat(f); }

protected:
    // Protected so that a derived override can go on to the wrapped device; calling its own method
    // there instead would recurse.
    std::unique_ptr<platform::Device> m_inner;
};

}  // namespace testsupport

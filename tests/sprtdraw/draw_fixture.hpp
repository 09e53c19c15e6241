#pragma once
// A sprite manager drawing through a device that records every draw call
// (with its vertices and the states in force), over the null device or the
// OpenGL one; animation files go through a temporary data archive.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anm/anmbuilder.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "support/picture.hpp"
#include "support/test_support.hpp"

namespace drawtest {

// One draw as the device saw it.
struct DrawCall {
    platform::PrimitiveType type;
    uint32_t primitives = 0;
    uint32_t vertexFormat = 0;
    bool user = false;          // from memory (drawUser), else from the stream
    std::vector<uint8_t> bytes; // the vertices of a user draw
    uint32_t stride = 0;
    uint32_t srcBlend = 0, destBlend = 0, blendOp = 0;
    uint32_t textureFactor = 0;
    uint32_t colorOp = 0, alphaOp = 0, colorArg2 = 0;
    uint32_t magFilter = 0;
    uint32_t fogEnable = 0, zWrite = 0;
    platform::Texture* texture = nullptr;
    platform::Matrix world, texMatrix;

    template <typename V>
    V vertex(size_t i) const {
        V v;
        std::memcpy(&v, bytes.data() + i * stride, sizeof v);
        return v;
    }
    size_t vertexCount() const { return stride ? bytes.size() / stride : 0; }
};

// Forwards everything to another device and records the draws.
class RecordingDevice final : public platform::Device {
public:
    explicit RecordingDevice(std::unique_ptr<platform::Device> inner) : m_inner(std::move(inner)) {}

    std::vector<DrawCall> draws;
    int texTransformSets = 0;

    std::unique_ptr<platform::Texture> createTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
                                                     platform::Format f, platform::Pool pool) override {
        return m_inner->createTexture(w, h, levels, usage, f, pool);
    }
    std::unique_ptr<platform::VertexBuffer> createVertexBuffer(uint32_t length, uint32_t fvf,
                                                               platform::Pool pool) override {
        return m_inner->createVertexBuffer(length, fvf, pool);
    }
    void evictManagedResources() override { m_inner->evictManagedResources(); }
    int beginScene() override { return m_inner->beginScene(); }
    int endScene() override { return m_inner->endScene(); }
    int clear(uint32_t n, const platform::Rect* r, uint32_t flags, platform::Color c, float z) override {
        return m_inner->clear(n, r, flags, c, z);
    }
    void setRenderState(platform::RenderState s, uint32_t v) override { m_inner->setRenderState(s, v); }
    void setRenderStateF(platform::RenderState s, float v) override { m_inner->setRenderStateF(s, v); }
    uint32_t renderState(platform::RenderState s) const override { return m_inner->renderState(s); }
    float renderStateF(platform::RenderState s) const override { return m_inner->renderStateF(s); }
    int setStageState(uint32_t st, platform::StageState s, uint32_t v) override {
        return m_inner->setStageState(st, s, v);
    }
    uint32_t stageState(uint32_t st, platform::StageState s) const override { return m_inner->stageState(st, s); }
    int setSamplerState(uint32_t st, platform::SamplerState s, uint32_t v) override {
        return m_inner->setSamplerState(st, s, v);
    }
    uint32_t samplerState(uint32_t st, platform::SamplerState s) const override {
        return m_inner->samplerState(st, s);
    }
    int setTexture(uint32_t stage, platform::Texture* t) override { return m_inner->setTexture(stage, t); }
    platform::Texture* texture(uint32_t stage) const override { return m_inner->texture(stage); }
    void setTransform(platform::TransformType t, const platform::Matrix& m) override {
        if (t == platform::TransformType::Texture0) ++texTransformSets;
        m_inner->setTransform(t, m);
    }
    const platform::Matrix& transform(platform::TransformType t) const override { return m_inner->transform(t); }
    int setViewport(const platform::Viewport& v) override { return m_inner->setViewport(v); }
    const platform::Viewport& viewport() const override { return m_inner->viewport(); }
    int setVertexFormat(uint32_t f) override { return m_inner->setVertexFormat(f); }
    uint32_t vertexFormat() const override { return m_inner->vertexFormat(); }
    int setStreamSource(platform::VertexBuffer* b, uint32_t off, uint32_t stride) override {
        return m_inner->setStreamSource(b, off, stride);
    }
    int draw(platform::PrimitiveType type, uint32_t start, uint32_t count) override {
        record(type, count, nullptr, 0);
        return m_inner->draw(type, start, count);
    }
    int drawUser(platform::PrimitiveType type, uint32_t count, const void* v, uint32_t stride) override {
        record(type, count, v, stride);
        return m_inner->drawUser(type, count, v, stride);
    }
    int setRenderTarget(platform::Surface* s) override { return m_inner->setRenderTarget(s); }
    platform::Surface* renderTarget() const override { return m_inner->renderTarget(); }
    platform::Surface* backBuffer() override { return m_inner->backBuffer(); }
    platform::DeviceStatus present() override { return m_inner->present(); }
    int rasterStatus(platform::RasterStatus& out) const override { return m_inner->rasterStatus(out); }
    platform::DeviceStatus checkCooperativeLevel() override { return m_inner->checkCooperativeLevel(); }
    platform::DeviceStatus reset(const platform::PresentParams& p) override { return m_inner->reset(p); }
    const platform::PresentParams& presentParams() const override { return m_inner->presentParams(); }
    platform::DisplayMode displayMode() const override { return m_inner->displayMode(); }
    platform::DeviceCaps caps() const override { return m_inner->caps(); }
    int checkTextureFormat(platform::Format f) const override { return m_inner->checkTextureFormat(f); }

private:
    void record(platform::PrimitiveType type, uint32_t count, const void* v, uint32_t stride);
    std::unique_ptr<platform::Device> m_inner;
};

// A texture entry of size x size whose texels are given as A8R8G8B8 values
// (rows top first), with the given sprite rectangles.
anmbuild::Entry texelEntry(uint16_t size, const std::vector<uint32_t>& argb, std::vector<anmbuild::Sprite> sprites,
                           std::string name = "tex");
// An entry of one colour.
anmbuild::Entry solidEntry(uint16_t size, uint32_t argb, std::vector<anmbuild::Sprite> sprites,
                           std::string name = "tex");

class DrawTest : public ::testing::Test {
protected:
    // gl: the OpenGL device under the offscreen driver, else the null device.
    void start(bool gl);
    void TearDown() override;

    // Loads the entries as file slot 0 (all textures at once).
    SprtGroupInf* load(const std::vector<anmbuild::Entry>& entries);
    // A visible, reset sprite showing sprite n of the loaded file.
    SprtInf& sprite(int n = 0);
    // Flags helpers.
    static void setMode(SprtInf& s, uint32_t mode);
    static void setBlend(SprtInf& s, uint32_t blend);
    static void setAnchor(SprtInf& s, uint32_t h, uint32_t v);

    // The device state the engine sets at start-up (the fixed render states)
    // and the start of a frame's drawing: camera 1 in pixel view, the cache
    // invalidated, both buffers empty.
    void beginFrame();

    // The n-th vertex of the batch.
    const sprtVERTEXC& batchVertex(uint32_t n) const { return m_ctrl->m_batch[n]; }

    testsupport::TempDir m_dir{true};
    std::unique_ptr<platform::Window> m_window;
    RecordingDevice* m_rec = nullptr;  // owned by g_mother.m_device
    std::unique_ptr<SprtCtrlInf> m_ctrl;
    SprtGroupInf* m_file = nullptr;
    std::vector<std::unique_ptr<SprtInf>> m_sprites;
};

// Back-buffer pictures of the OpenGL device, read through a lock (the
// read-back path) and saved as PNG in the test output folder.
using testsupport::Picture;
using testsupport::readBackBuffer;
using testsupport::savePng;
// The largest difference of red, green or blue.
int rgbDistance(uint32_t a, uint32_t b);

}  // namespace drawtest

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
#include "support/forwarding_device.hpp"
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
class RecordingDevice final : public testsupport::ForwardingDevice {
public:
    explicit RecordingDevice(std::unique_ptr<platform::Device> inner) : ForwardingDevice(std::move(inner)) {}

    std::vector<DrawCall> draws;
    int texTransformSets = 0;

    void setTransform(platform::TransformType t, const platform::Matrix& m) override {
        if (t == platform::TransformType::Texture0) ++texTransformSets;
        m_inner->setTransform(t, m);
    }
    int draw(platform::PrimitiveType type, uint32_t start, uint32_t count) override {
        record(type, count, nullptr, 0);
        return m_inner->draw(type, start, count);
    }
    int drawUser(platform::PrimitiveType type, uint32_t count, const void* v, uint32_t stride) override {
        record(type, count, v, stride);
        return m_inner->drawUser(type, count, v, stride);
    }

private:
    void record(platform::PrimitiveType type, uint32_t count, const void* v, uint32_t stride);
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

/*
 * Sets up and tears down the device, sprite manager and globals that the drawing tests share, and
 * takes the snapshot stored for each draw. start() wraps a null or OpenGL device in a recorder,
 * hands it to g_mother and keeps a raw pointer for the tests. load() then puts a one-file archive
 * through the normal loading path, and sprite() hands out sprites showing its images. TearDown()
 * undoes all this, because the globals outlive each test.
 */
#include "draw_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/arcwriter.hpp"
#include "core/meklib.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/pixel_format.hpp"

namespace drawtest {

using namespace platform;

namespace {

// Lists share no vertices, so 2 triangles need 6. A line strip of 4 segments needs 5 points, and
// triangle strips and fans reuse two vertices per step, so 2 triangles need 4.
uint32_t verticesOf(PrimitiveType type, uint32_t count) {
    switch (type) {
    case PrimitiveType::TriangleList:
        return count * 3;
    case PrimitiveType::LineStrip:
        return count + 1;
    default:
        return count + 2;
    }
}

}  // namespace

void RecordingDevice::record(PrimitiveType type, uint32_t count, const void* v, uint32_t stride) {
    DrawCall d;
    d.type = type;
    d.primitives = count;
    d.vertexFormat = m_inner->vertexFormat();
    d.user = v != nullptr;
    d.stride = stride;
    // User vertices are copied because the caller may reuse its memory after the draw. Stream
    // draws pass null and keep bytes empty.
    if (v) {
        const auto* p = static_cast<const uint8_t*>(v);
        d.bytes.assign(p, p + size_t(verticesOf(type, count)) * stride);
    }
    // States are read before the draw is forwarded, so a state switched on for one draw only, such
    // as fog in mode 17, is still caught.
    d.srcBlend = renderState(RenderState::SrcBlend);
    d.destBlend = renderState(RenderState::DestBlend);
    d.blendOp = renderState(RenderState::BlendOp);
    d.textureFactor = renderState(RenderState::TextureFactor);
    d.colorOp = stageState(0, StageState::ColorOp);
    d.alphaOp = stageState(0, StageState::AlphaOp);
    d.colorArg2 = stageState(0, StageState::ColorArg2);
    d.magFilter = samplerState(0, SamplerState::MagFilter);
    d.fogEnable = renderState(RenderState::FogEnable);
    d.zWrite = renderState(RenderState::ZWriteEnable);
    d.texture = texture(0);
    d.world = transform(TransformType::World);
    d.texMatrix = transform(TransformType::Texture0);
    draws.push_back(std::move(d));
}

anmbuild::Entry texelEntry(uint16_t size, const std::vector<uint32_t>& argb, std::vector<anmbuild::Sprite> sprites,
                           std::string name) {
    anmbuild::Texels t;
    t.format = anm::kFormatA8R8G8B8;
    t.width = t.height = size;
    // Bytes go lowest first: 0xFF3060A0 is stored as A0, 60, 30, FF. The list must hold size x
    // size values.
    for (uint32_t c : argb)
        for (int k = 0; k < 4; ++k) t.bytes.push_back(static_cast<uint8_t>(c >> (8 * k)));
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, t, std::move(name));
    e.sprites = std::move(sprites);
    return e;
}

anmbuild::Entry solidEntry(uint16_t size, uint32_t argb, std::vector<anmbuild::Sprite> sprites, std::string name) {
    // The cast widens the product, as 65535 x 65535 would overflow int.
    return texelEntry(size, std::vector<uint32_t>(size_t(size) * size, argb), std::move(sprites), std::move(name));
}

void DrawTest::start(bool gl) {
    std::unique_ptr<Device> inner;
    if (gl) {
        // A failed assertion returns from start() only, leaving m_ctrl null, which TearDown()
        // allows for.
        ASSERT_TRUE(testsupport::openGlDevice("sprite drawing test", m_window, inner));
    } else {
        inner = createNullDevice(PresentParams{});
        ASSERT_TRUE(inner);
    }
    auto rec = std::make_unique<RecordingDevice>(std::move(inner));
    // The pointer must be taken before the move below empties rec.
    m_rec = rec.get();
    g_mother.m_device = std::move(rec);
    m_ctrl = std::make_unique<SprtCtrlInf>(m_rec);
    g_sprtCtrl = m_ctrl.get();
    m_ctrl->createUnitQuad();
    // The supervisor is one global: every test starts from fresh cameras.
    for (CameraInf& c : g_mother.m_cameras) c = CameraInf{};
    g_mother.setupCameras();
    g_mother.m_fogState = FOG_OFF;
    g_log.clear();
    beginFrame();
}

// Sprites and the manager's resources go while the device still exists, and the window goes after
// the device that uses it.
void DrawTest::TearDown() {
    m_sprites.clear();
    if (m_ctrl) {
        for (int slot = 0; slot < SprtCtrlInf::kSlotCount; ++slot) m_ctrl->releaseAnim(slot);
        m_ctrl->releaseUnitQuad();
    }
    m_ctrl.reset();
    g_sprtCtrl = nullptr;
    g_mother.m_camera = nullptr;
    g_mother.m_device.reset();
    m_window.reset();
    g_arcFile.close();
}

SprtGroupInf* DrawTest::load(const std::vector<anmbuild::Entry>& entries) {
    const std::string path = (m_dir / "kiroe.dat").string();
    EXPECT_EQ(arcwrite::writeArchive(path, {{"draw.anm", anmbuild::build(entries).bytes}}), 0);
    EXPECT_TRUE(g_arcFile.open(path.c_str()));
    m_ctrl->loadAnim(0, "draw.anm");
    m_file = m_ctrl->anim(0);
    EXPECT_NE(m_file, nullptr);
    return m_file;
}

SprtInf& DrawTest::sprite(int n) {
    // Each sprite has its own allocation, so references held by tests and m_parent links survive
    // growth of the vector.
    m_sprites.push_back(std::make_unique<SprtInf>());
    SprtInf& s = *m_sprites.back();
    s.initialize();
    if (m_file) {
        EXPECT_EQ(SprtGroupInf::setSprite(&s, m_file, n), 0);
    }
    // Plain assignment leaves mode, blend and anchors at 0 and no dirty bits, so tests of the
    // world modes set SPRT_SCALE_DIRTY themselves.
    s.m_flags = SPRT_VISIBLE | SPRT_SHOWN;
    return s;
}

void DrawTest::setMode(SprtInf& s, uint32_t mode) {
    s.m_flags = (s.m_flags & ~SPRT_MODE_MASK) | (mode << SPRT_MODE_SHIFT);
}

void DrawTest::setBlend(SprtInf& s, uint32_t blend) {
    s.m_flags = (s.m_flags & ~SPRT_BLEND_MASK) | (blend << SPRT_BLEND_SHIFT);
}

void DrawTest::setAnchor(SprtInf& s, uint32_t h, uint32_t v) {
    // The mask clears four bits, covering both anchors at once; h and v must each stay within 0 to
    // 3.
    s.m_flags = (s.m_flags & ~(15u << SPRT_HANCHOR_SHIFT)) | (h << SPRT_HANCHOR_SHIFT) | (v << SPRT_VANCHOR_SHIFT);
}

void DrawTest::beginFrame() {
    Device& d = *m_rec;
    d.setRenderState(RenderState::ZEnable, 1);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Depth never rejects a pixel, so later draws cover earlier ones whatever their z.
    d.setRenderState(RenderState::ZFunc, Cmp::Always);
    d.setRenderState(RenderState::BlendOp, BlendOp::Add);
    d.setRenderState(RenderState::AlphaTestEnable, 1);
    d.setRenderState(RenderState::AlphaRef, 1);
    d.setRenderState(RenderState::AlphaFunc, Cmp::GreaterEqual);
    d.setRenderState(RenderState::FogEnable, 0);
    d.setRenderState(RenderState::FogVertexMode, Fog::Linear);
    d.setStageState(0, StageState::ColorOp, TexOp::Modulate);
    d.setStageState(0, StageState::ColorArg1, TexArg::Texture);
    d.setStageState(0, StageState::ColorArg2, TexArg::Current);
    d.setStageState(0, StageState::AlphaOp, TexOp::Modulate);
    d.setStageState(0, StageState::AlphaArg1, TexArg::Texture);
    d.setStageState(0, StageState::AlphaArg2, TexArg::Current);
    d.setStageState(0, StageState::TextureTransformFlags, TexTransform::Count2);
    d.setSamplerState(0, SamplerState::MagFilter, TexFilter::Linear);
    d.setSamplerState(0, SamplerState::MinFilter, TexFilter::Linear);
    g_mother.m_fogState = FOG_OFF;
    m_ctrl->resetSprtBatch();
    // The states above bypassed the manager, so its cached idea of them must be dropped.
    m_ctrl->invalidateSprtRenderState();
    g_mother.selectPixelCamera(1);
    // Cleared last, so a test counts only its own draws; texTransformSets keeps running.
    m_rec->draws.clear();
}

// Alpha is ignored, as the loop stops at bit 24. For 0xFF102030 and 0x00122A2F the differences are
// 2, 10 and 1, giving 10.
int rgbDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

}  // namespace drawtest

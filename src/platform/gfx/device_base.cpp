/*
 * Implements the backend-independent half of a fixed-function graphics device: surfaces, textures,
 * vertex buffers, recorded state, argument checks and frame pacing. Setters store a value and
 * raise a bit in m_changed; draws and clears are validated and clipped here, then passed to gpu*
 * calls that do the backend's work. Resources belong to the caller, while the device keeps raw
 * pointers to them, so the destructors and releaseResources() cut the link from whichever side
 * goes first. createBackBuffer() has to run before any call that uses the render target. Pacing
 * counts display refreshes on a replaceable clock, and present() and waitForVBlank() share
 * m_presentedRefresh to decide which blank comes next.
 */
#include "platform/gfx/device_internal.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "platform/system/clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// Bytes in one tightly packed vertex: 16 for XyzRhw, 12 for Xyz, 4 for Diffuse, 8 for Tex1. Zero
// marks an unsupported combination; setVertexFormat() refuses it, and the draw calls refuse to run
// while it is the current format.
uint32_t vertexStride(uint32_t vertexFormat) {
    switch (vertexFormat) {
    case VertexFormat::XyzRhw | VertexFormat::Diffuse | VertexFormat::Tex1: return 28;
    case VertexFormat::XyzRhw | VertexFormat::Diffuse: return 20;
    case VertexFormat::Xyz | VertexFormat::Tex1: return 20;
    default: return 0;
    }
}

// Largest centred rectangle with the back buffer's aspect ratio. For a 1920x1080 window and a
// 640x480 buffer, 1920*480 exceeds 1080*640, so the width becomes 1080*640/480 = 1440 and the
// result is {240, 0, 1680, 1080}. A zero size gives an empty rectangle and also keeps the
// divisions below from dividing by zero.
Rect presentRect(uint32_t windowWidth, uint32_t windowHeight, uint32_t backBufferWidth,
                 uint32_t backBufferHeight) {
    if (windowWidth == 0 || windowHeight == 0 || backBufferWidth == 0 || backBufferHeight == 0) return {};
    // Integer arithmetic: the wider side gets the bars, the other fits exactly.
    uint64_t w = windowWidth, h = windowHeight;
    // Cross-multiplying compares the two aspect ratios without division; w and h are 64-bit so
    // that the products of two 32-bit sizes fit.
    if (w * backBufferHeight > h * backBufferWidth) w = h * backBufferWidth / backBufferHeight;
    else h = w * backBufferHeight / backBufferWidth;
    int32_t left = static_cast<int32_t>((windowWidth - w) / 2);
    int32_t top = static_cast<int32_t>((windowHeight - h) / 2);
    return {left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

double Device::waitForVBlank() {
    RasterStatus raster;
    uint32_t previous = 0;
    bool first = true;
    while (rasterStatus(raster) == 0) {
        if (raster.inVBlank || raster.scanLine == 0 || (!first && raster.scanLine < previous)) return 0.0;
        previous = raster.scanLine;
        first = false;
    }
    return 0.0;
}

namespace detail {

namespace {

// Bounding box of both. An empty operand has to be skipped, since its zero edges would otherwise
// stretch the box to the origin.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Rectangles that do not overlap produce crossed edges; these are replaced by a default Rect so
// that callers need only test empty().
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.empty() ? Rect{} : r;
}

// Float states share the uint32_t array with the integer ones, so they are stored as raw bits:
// 1.0f becomes 0x3F800000. memcpy avoids the undefined behaviour of reading a float through an
// integer pointer.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Maps a state to the group of derived settings that depends on it. States that reach the default,
// such as CullMode or Lighting, are still stored and can be read back, but raise no change bit.
uint32_t changeOf(RenderState state) {
    switch (state) {
    case RenderState::ZEnable:
    case RenderState::ZWriteEnable:
    case RenderState::ZFunc: return Changed::Depth;
    case RenderState::AlphaBlendEnable:
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
    case RenderState::BlendOp: return Changed::Blend;
    case RenderState::AlphaTestEnable:
    case RenderState::AlphaFunc:
    case RenderState::FogEnable:
    case RenderState::FogVertexMode:
    case RenderState::FogTableMode: return Changed::Shading;
    case RenderState::AlphaRef: return Changed::AlphaRef;
    case RenderState::FogColor:
    case RenderState::FogStart:
    case RenderState::FogEnd: return Changed::FogParams;
    case RenderState::TextureFactor: return Changed::TFactor;
    default: return 0;
    }
}

}  // namespace

// Strips and fans share vertices, so two triangles need 4 of them, against 6 in a list. Zero means
// there is nothing to draw, and the draw calls treat it as success.
uint32_t vertexCountOf(PrimitiveType type, uint32_t n) {
    if (n == 0) return 0;
    switch (type) {
    case PrimitiveType::LineStrip: return n + 1;
    case PrimitiveType::TriangleList: return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n + 2;
    }
    return 0;
}

// --- SurfaceImpl ------------------------------------------------------------

SurfaceImpl::SurfaceImpl(DeviceBase* device, TextureImpl* owner, SurfaceKind kind, const SurfaceDesc& desc)
    : m_device(device), m_owner(owner), m_kind(kind) {
    // Only texture levels get memory here. For targets the creator decides with a second resize(),
    // because that depends on the device's targetsInMemory().
    resize(desc, kind == SurfaceKind::TextureLevel);
}

// Rows are packed with no padding: 100 pixels of 2 bytes give a pitch of 200. Old contents are
// lost, as memory is either zero-filled or dropped. Whether m_memory is empty later selects the
// path taken by lock() and unlock().
void SurfaceImpl::resize(const SurfaceDesc& desc, bool withMemory) {
    m_desc = desc;
    m_pitch = desc.width * bytesPerPixel(desc.format);
    if (withMemory) m_memory.assign(static_cast<size_t>(m_pitch) * desc.height, 0);
    else m_memory.clear();
}

// Gives access in one of two ways. A surface with memory returns a pointer straight into it, with
// the full row pitch; one without has the rectangle read back into m_staging, with a pitch of just
// the rectangle's width. Callers must therefore step by out.pitch and not by the surface width.
// One lock at a time is allowed, and a lost texture refuses.
int SurfaceImpl::lock(LockedRect& out, const Rect* rect, uint32_t flags) {
    if (m_locked || (m_owner && m_owner->m_lost)) return -1;
    Rect r = rect ? *rect : Rect{0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
    // Checked before the offsets are computed, since a rectangle outside the surface would yield a
    // pointer outside m_memory.
    if (!rectInside(r, m_desc.width, m_desc.height)) return -1;
    uint32_t bpp = bytesPerPixel(m_desc.format);
    if (!m_memory.empty()) {
        out.bits = m_memory.data() + static_cast<size_t>(r.top) * m_pitch + static_cast<size_t>(r.left) * bpp;
        out.pitch = static_cast<int32_t>(m_pitch);
    } else {
        // m_device is null once the device has released its resources; a surface without its own
        // memory then has nowhere to read from.
        if (!m_device) return -1;
        uint32_t pitch = static_cast<uint32_t>(r.width()) * bpp;
        m_staging.resize(static_cast<size_t>(pitch) * static_cast<uint32_t>(r.height()));
        if (m_device->readTarget(*this, r, m_staging.data(), pitch) != 0) return -1;
        out.bits = m_staging.data();
        out.pitch = static_cast<int32_t>(pitch);
    }
    // Recorded only after everything has succeeded, so a failed read-back leaves the surface
    // unlocked and out untouched.
    m_locked = true;
    m_lockFlags = flags;
    m_lockRect = r;
    return 0;
}

// Finishes what lock() began, according to the kind of surface: texture levels record a dirty
// area, targets in memory need nothing more, and other targets send m_staging back through
// writeTarget(). The lock is released first, so the surface is unlocked even when that write
// fails.
int SurfaceImpl::unlock() {
    if (!m_locked) return -1;
    m_locked = false;
    if (m_lockFlags & LockFlag::ReadOnly) return 0;
    if (m_kind == SurfaceKind::TextureLevel) {
        // Only level 0 is sampled, so only its changes travel to the GPU.
        if (m_owner && &m_owner->level0() == this) m_owner->markDirty(m_lockRect);
        return 0;
    }
    if (!m_memory.empty()) return 0;  // the null device's targets: already in place
    if (!m_device || (m_owner && m_owner->m_lost)) return -1;
    // Must match the pitch lock() used to fill m_staging: the width of the locked rectangle, not
    // of the surface.
    uint32_t pitch = static_cast<uint32_t>(m_lockRect.width()) * bytesPerPixel(m_desc.format);
    return m_device->writeTarget(*this, m_lockRect, m_staging.data(), pitch);
}

// --- TextureImpl -------------------------------------------------------------

TextureImpl::TextureImpl(DeviceBase* device, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t usage, Format format, Pool pool)
    : m_device(device), m_desc{format, width, height, usage, pool} {
    SurfaceKind kind = isRenderTarget() ? SurfaceKind::RenderTarget : SurfaceKind::TextureLevel;
    // Texture levels always keep a CPU copy; targets keep one only if the device holds its targets
    // in memory.
    bool memory = kind == SurfaceKind::TextureLevel || device->targetsInMemory();
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        SurfaceDesc d{format, w, h, usage, pool};
        auto s = std::make_unique<SurfaceImpl>(device, this, kind, d);
        if (kind == SurfaceKind::RenderTarget) s->resize(d, memory);
        m_levels.push_back(std::move(s));
        // Each level halves the one before but stops at 1, so 256x64 runs 128x32, 64x16 and on
        // through 4x1 and 2x1 to 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // The whole of level 0 starts out dirty, so its zeroed contents count as a change even if the
    // caller never locks it.
    if (kind == SurfaceKind::TextureLevel) markDirty({0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
}

// The pointer is null when the device released its resources first or when creation failed; in
// both cases there is nothing left to unregister.
TextureImpl::~TextureImpl() {
    if (m_device) m_device->forgetTexture(this);
}

int TextureImpl::levelDesc(uint32_t level, SurfaceDesc& out) const {
    if (level >= m_levels.size()) return -1;
    out = m_levels[level]->desc();
    return 0;
}

// The texture keeps ownership, so the returned pointer dies with it.
Surface* TextureImpl::surfaceLevel(uint32_t level) {
    return level < m_levels.size() ? m_levels[level].get() : nullptr;
}

int TextureImpl::lock(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) {
    if (level >= m_levels.size()) return -1;
    return m_levels[level]->lock(out, rect, flags);
}

int TextureImpl::unlock(uint32_t level) {
    if (level >= m_levels.size()) return -1;
    return m_levels[level]->unlock();
}

// The rectangle is clipped to level 0, and one lying wholly outside is accepted without effect.
// Null marks everything.
int TextureImpl::addDirtyRect(const Rect* rect) {
    Rect all{0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
    if (!rect) {
        markDirty(all);
        return 0;
    }
    Rect r = intersect(*rect, all);
    if (!r.empty()) markDirty(r);
    return 0;
}

// A single box is kept, so marking {0, 0, 8, 8} and {100, 100, 108, 108} leaves {0, 0, 108, 108}
// dirty. Render targets are left out because their unlock() handles its own write-back.
void TextureImpl::markDirty(const Rect& r) {
    if (isRenderTarget()) return;
    m_dirty = unite(m_dirty, r);
}

// --- VertexBufferImpl ----------------------------------------------------------

VertexBufferImpl::VertexBufferImpl(DeviceBase* device, uint32_t length, uint32_t vertexFormat, Pool)
    : m_device(device), m_data(length, 0), m_vertexFormat(vertexFormat) {}

VertexBufferImpl::~VertexBufferImpl() {
    if (m_device) m_device->forgetVertexBuffer(this);
}

// Returns a pointer into the CPU copy. Size 0 means up to the end: in a buffer of 1000 bytes,
// offset 900 with size 0 locks 100 bytes, while size 200 is refused.
int VertexBufferImpl::lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (m_locked || !data || offset > m_data.size()) return -1;
    if (size == 0) size = static_cast<uint32_t>(m_data.size()) - offset;
    // The offset was checked above, so this subtraction cannot wrap, whereas offset + size could.
    if (size > m_data.size() - offset) return -1;
    *data = m_data.data() + offset;
    m_locked = true;
    m_lockBegin = offset;
    m_lockEnd = offset + size;
    m_lockFlags = flags;
    return 0;
}

int VertexBufferImpl::unlock() {
    if (!m_locked) return -1;
    m_locked = false;
    // An empty range arises when offset equals the buffer length; it must not be merged, or it
    // would stretch the dirty span for nothing.
    if (m_lockFlags & LockFlag::ReadOnly || m_lockBegin == m_lockEnd) return 0;
    // Equal ends mean nothing is dirty yet. Otherwise one span covers all changes: 0 to 64 and 256
    // to 320 merge into 0 to 320.
    if (m_dirtyBegin == m_dirtyEnd) {
        m_dirtyBegin = m_lockBegin;
        m_dirtyEnd = m_lockEnd;
    } else {
        m_dirtyBegin = std::min(m_dirtyBegin, m_lockBegin);
        m_dirtyEnd = std::max(m_dirtyEnd, m_lockEnd);
    }
    return 0;
}

// --- DeviceBase ----------------------------------------------------------------

DeviceBase::DeviceBase(const PresentParams& params) : m_params(params) {}

// A second releaseResources() finds both sets already empty, so an earlier explicit call does no
// harm.
DeviceBase::~DeviceBase() { releaseResources(); }

// Kept apart from the constructor, which only stores the parameters. The surface is created
// without memory, resized to get it where targets live in memory, and then made the render target
// by setDefaultState(). targetRect() and setViewport() use that pointer without a null check.
void DeviceBase::createBackBuffer() {
    m_backBuffer = std::make_unique<SurfaceImpl>(this, nullptr, SurfaceKind::BackBuffer, backBufferDesc());
    m_backBuffer->resize(backBufferDesc(), targetsInMemory());
    setDefaultState();
}

// Frees the GPU side of every registered resource but leaves the objects to their owners. Clearing
// m_device makes their later destructors skip the forget calls, which would otherwise reach into a
// dead device.
void DeviceBase::releaseResources() {
    for (TextureImpl* t : m_textures) {
        gpuDestroyTexture(*t);
        t->m_device = nullptr;
        // Each surface holds its own device pointer, which lock() and unlock() use for targets
        // without memory, so clearing the texture's pointer alone is not enough.
        for (uint32_t i = 0; i < t->levelCount(); ++i) static_cast<SurfaceImpl*>(t->surfaceLevel(i))->m_device = nullptr;
    }
    m_textures.clear();
    for (VertexBufferImpl* b : m_vertexBuffers) {
        gpuDestroyVertexBuffer(*b);
        b->m_device = nullptr;
    }
    m_vertexBuffers.clear();
    m_texture = nullptr;
    m_stream = nullptr;
    m_renderTarget = m_backBuffer.get();
}

SurfaceDesc DeviceBase::backBufferDesc() const {
    return {m_params.backBufferFormat, m_params.backBufferWidth, m_params.backBufferHeight,
            Usage::RenderTarget, Pool::Default};
}

Rect DeviceBase::targetRect() const {
    SurfaceDesc d = m_renderTarget->desc();
    return {0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
}

// Used at creation and after every reset(), so settings made before a reset are lost and must be
// applied again. The arrays are written directly, bypassing the setters and their change bits.
void DeviceBase::setDefaultState() {
    auto rs = [this](RenderState s, uint32_t v) { m_renderStates[static_cast<size_t>(s)] = v; };
    // Depth testing starts enabled only if the device was given a depth buffer.
    rs(RenderState::ZEnable, m_params.depthFormat == Format::D16 ? 1 : 0);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::ZFunc, Cmp::LessEqual);
    rs(RenderState::AlphaBlendEnable, 0);
    rs(RenderState::SrcBlend, Blend::One);
    rs(RenderState::DestBlend, Blend::Zero);
    rs(RenderState::BlendOp, BlendOp::Add);
    rs(RenderState::AlphaTestEnable, 0);
    rs(RenderState::AlphaRef, 0);
    rs(RenderState::AlphaFunc, Cmp::Always);
    rs(RenderState::FogEnable, 0);
    rs(RenderState::FogColor, 0);
    rs(RenderState::FogStart, floatBits(0.0f));
    rs(RenderState::FogEnd, floatBits(1.0f));
    rs(RenderState::FogDensity, floatBits(1.0f));
    rs(RenderState::FogTableMode, Fog::None);
    rs(RenderState::FogVertexMode, Fog::None);
    rs(RenderState::TextureFactor, 0xFFFFFFFFu);
    rs(RenderState::Lighting, 1);
    rs(RenderState::CullMode, Cull::None);
    rs(RenderState::ShadeMode, Shade::Gouraud);
    rs(RenderState::MultisampleAntialias, 0);

    auto ss = [this](StageState s, uint32_t v) { m_stageStates[static_cast<size_t>(s)] = v; };
    ss(StageState::ColorOp, TexOp::Modulate);
    ss(StageState::ColorArg1, TexArg::Texture);
    ss(StageState::ColorArg2, TexArg::Current);
    ss(StageState::AlphaOp, TexOp::SelectArg1);
    ss(StageState::AlphaArg1, TexArg::Texture);
    ss(StageState::AlphaArg2, TexArg::Current);
    ss(StageState::TexCoordIndex, 0);
    ss(StageState::TextureTransformFlags, TexTransform::Disable);

    auto sa = [this](SamplerState s, uint32_t v) { m_samplerStates[static_cast<size_t>(s)] = v; };
    sa(SamplerState::MagFilter, TexFilter::Point);
    sa(SamplerState::MinFilter, TexFilter::Point);
    sa(SamplerState::MipFilter, TexFilter::None);
    sa(SamplerState::AddressU, Address::Wrap);
    sa(SamplerState::AddressV, Address::Wrap);
    sa(SamplerState::AddressW, Address::Wrap);

    for (Matrix& m : m_transforms) m = Matrix::identity();
    m_texture = nullptr;
    m_vertexFormat = 0;
    m_stream = nullptr;
    m_streamOffset = m_streamStride = 0;
    m_renderTarget = m_backBuffer.get();
    m_viewport = {0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
    m_inScene = false;
    // Stands in for all the bits the setters would have raised, so every group counts as changed.
    m_changed = Changed::All;
}

// The caller owns the result; the device only registers a raw pointer, which ~TextureImpl removes
// through forgetTexture(). Null means a bad size, format or pool, or a failed GPU creation.
std::unique_ptr<Texture> DeviceBase::createTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                   uint32_t usage, Format format, Pool pool) {
    if (width == 0 || height == 0 || !isColorFormat(format)) return nullptr;
    DeviceCaps c = caps();
    if (width > c.maxTextureWidth || height > c.maxTextureHeight) return nullptr;
    // Counts the full mip chain down to 1x1: 256x64 takes 8 halvings of the larger side, so full
    // is 9. A request for 0 levels or for too many gets this count.
    uint32_t full = 1;
    for (uint32_t s = std::max(width, height); s > 1; s /= 2) ++full;
    if (levels == 0 || levels > full) levels = full;
    if (usage & Usage::RenderTarget) {
        if (pool != Pool::Default) return nullptr;
        if (format != Format::X8R8G8B8 && format != Format::A8R8G8B8 && format != Format::R5G6B5) return nullptr;
        levels = 1;
    }
    auto t = std::make_unique<TextureImpl>(this, width, height, levels, usage, format, pool);
    if (!gpuCreateTexture(*t)) {
        // Without this, the destructor would call forgetTexture() and destroy a GPU texture that
        // was never created.
        t->m_device = nullptr;
        return nullptr;
    }
    m_textures.insert(t.get());
    return t;
}

std::unique_ptr<VertexBuffer> DeviceBase::createVertexBuffer(uint32_t length, uint32_t vertexFormat, Pool pool) {
    if (length == 0) return nullptr;
    auto b = std::make_unique<VertexBufferImpl>(this, length, vertexFormat, pool);
    if (!gpuCreateVertexBuffer(*b)) {
        b->m_device = nullptr;
        return nullptr;
    }
    m_vertexBuffers.insert(b.get());
    return b;
}

// Called from the body of ~TextureImpl, while its levels still exist; that is why
// m_renderTarget->m_owner can still be read below even if the target is one of them. Any binding
// has to go too, or the next draw would use a dead pointer.
void DeviceBase::forgetTexture(TextureImpl* t) {
    gpuDestroyTexture(*t);
    m_textures.erase(t);
    if (m_texture == t) {
        m_texture = nullptr;
        m_changed |= Changed::Texture;
    }
    // A target that disappears leaves drawing on the back buffer rather than
    // on freed memory.
    if (m_renderTarget && m_renderTarget->m_owner == t) setRenderTarget(m_backBuffer.get());
}

// With the stream cleared, draw() returns -1 until another buffer is bound.
void DeviceBase::forgetVertexBuffer(VertexBufferImpl* b) {
    gpuDestroyVertexBuffer(*b);
    m_vertexBuffers.erase(b);
    if (m_stream == b) {
        m_stream = nullptr;
        m_changed |= Changed::Geometry;
    }
}

// Version for targets held in memory. Rows are copied one at a time because the two pitches
// differ; dst begins at the rectangle's top left corner, hence y - r.top.
int DeviceBase::readTarget(SurfaceImpl& s, const Rect& r, uint8_t* dst, uint32_t pitch) {
    if (s.memory() == nullptr) return -1;
    uint32_t bpp = bytesPerPixel(s.desc().format);
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(dst + static_cast<size_t>(y - r.top) * pitch,
                    s.memory() + static_cast<size_t>(y) * s.pitch() + static_cast<size_t>(r.left) * bpp,
                    static_cast<size_t>(r.width()) * bpp);
    return 0;
}

int DeviceBase::writeTarget(SurfaceImpl& s, const Rect& r, const uint8_t* src, uint32_t pitch) {
    if (s.memory() == nullptr) return -1;
    uint32_t bpp = bytesPerPixel(s.desc().format);
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(s.memory() + static_cast<size_t>(y) * s.pitch() + static_cast<size_t>(r.left) * bpp,
                    src + static_cast<size_t>(y - r.top) * pitch, static_cast<size_t>(r.width()) * bpp);
    return 0;
}

// Only enforces that begin and end alternate; draw(), drawUser() and clear() in this class do not
// test the flag.
int DeviceBase::beginScene() {
    if (m_inScene) return -1;
    m_inScene = true;
    return 0;
}

int DeviceBase::endScene() {
    if (!m_inScene) return -1;
    m_inScene = false;
    return 0;
}

// Clears only inside the viewport, itself clipped to the target. With a 640x480 viewport, {600,
// 400, 700, 500} shrinks to {600, 400, 640, 480}. No rectangles means the whole viewport.
int DeviceBase::clear(uint32_t count, const Rect* rects, uint32_t flags, Color color, float z) {
    if ((flags & (ClearFlag::Target | ClearFlag::ZBuffer)) == 0) return -1;
    Rect vp{static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
            static_cast<int32_t>(m_viewport.x + m_viewport.width), static_cast<int32_t>(m_viewport.y + m_viewport.height)};
    vp = intersect(vp, targetRect());
    std::vector<Rect> list;
    if (rects && count > 0) {
        for (uint32_t i = 0; i < count; ++i) {
            Rect r = intersect(rects[i], vp);
            if (!r.empty()) list.push_back(r);
        }
    } else if (!vp.empty()) {
        list.push_back(vp);
    }
    // When all given rectangles were clipped away, the call succeeds without work; it must not
    // fall back to clearing the whole viewport.
    if (list.empty()) return 0;
    return gpuClear(list, flags, color, z);
}

// An out-of-range state is ignored silently, as there is no return value. The change bit is raised
// even if the value stays the same.
void DeviceBase::setRenderState(RenderState state, uint32_t value) {
    size_t i = static_cast<size_t>(state);
    if (i >= static_cast<size_t>(RenderState::Count)) return;
    m_renderStates[i] = value;
    m_changed |= changeOf(state);
}

void DeviceBase::setRenderStateF(RenderState state, float value) { setRenderState(state, floatBits(value)); }

uint32_t DeviceBase::renderState(RenderState state) const {
    size_t i = static_cast<size_t>(state);
    return i < static_cast<size_t>(RenderState::Count) ? m_renderStates[i] : 0;
}

float DeviceBase::renderStateF(RenderState state) const { return bitsFloat(renderState(state)); }

// Only stage 0 exists. Any stage state can affect how pixels are combined, so they all share the
// Shading bit.
int DeviceBase::setStageState(uint32_t stage, StageState state, uint32_t value) {
    size_t i = static_cast<size_t>(state);
    if (stage != 0 || i >= static_cast<size_t>(StageState::Count)) return -1;
    m_stageStates[i] = value;
    m_changed |= Changed::Shading;
    return 0;
}

uint32_t DeviceBase::stageState(uint32_t stage, StageState state) const {
    size_t i = static_cast<size_t>(state);
    if (stage != 0 || i >= static_cast<size_t>(StageState::Count)) return 0;
    return m_stageStates[i];
}

int DeviceBase::setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
    size_t i = static_cast<size_t>(state);
    if (sampler != 0 || i >= static_cast<size_t>(SamplerState::Count)) return -1;
    m_samplerStates[i] = value;
    m_changed |= Changed::Sampler;
    return 0;
}

uint32_t DeviceBase::samplerState(uint32_t sampler, SamplerState state) const {
    size_t i = static_cast<size_t>(state);
    if (sampler != 0 || i >= static_cast<size_t>(SamplerState::Count)) return 0;
    return m_samplerStates[i];
}

// Null unbinds. The device check turns away textures of another device as well as those already
// released, whose m_device is null. Binding the same texture again raises no change bit.
int DeviceBase::setTexture(uint32_t stage, Texture* texture) {
    if (stage != 0) return -1;
    auto* t = static_cast<TextureImpl*>(texture);
    if (t && t->m_device != this) return -1;
    if (t != m_texture) {
        m_texture = t;
        m_changed |= Changed::Texture;
    }
    return 0;
}

Texture* DeviceBase::texture(uint32_t stage) const { return stage == 0 ? m_texture : nullptr; }

void DeviceBase::setTransform(TransformType type, const Matrix& matrix) {
    size_t i = static_cast<size_t>(type);
    if (i >= static_cast<size_t>(TransformType::Count)) return;
    m_transforms[i] = matrix;
    m_changed |= type == TransformType::Texture0 ? Changed::TexMatrix : Changed::Transform;
}

// A reference has to refer to something, so an out-of-range type yields the first matrix.
const Matrix& DeviceBase::transform(TransformType type) const {
    size_t i = static_cast<size_t>(type);
    return m_transforms[i < static_cast<size_t>(TransformType::Count) ? i : 0];
}

int DeviceBase::setViewport(const Viewport& vp) {
    SurfaceDesc d = m_renderTarget->desc();
    // Written with subtraction so that x + width cannot wrap. On a target 640 wide, x = 600 leaves
    // 40, so a width of 100 is refused.
    if (vp.width == 0 || vp.height == 0 || vp.x > d.width || vp.y > d.height || vp.width > d.width - vp.x ||
        vp.height > d.height - vp.y)
        return -1;
    // The condition is stated positively and then negated so that NaN, which fails every
    // comparison, is refused as well.
    if (!(vp.minZ >= 0.0f && vp.minZ <= vp.maxZ && vp.maxZ <= 1.0f)) return -1;
    m_viewport = vp;
    m_changed |= Changed::Viewport;
    return 0;
}

int DeviceBase::setVertexFormat(uint32_t format) {
    if (vertexStride(format) == 0) return -1;
    if (format != m_vertexFormat) {
        m_vertexFormat = format;
        m_changed |= Changed::Geometry | Changed::Shading;
    }
    return 0;
}

// Null unbinds. The stride is not compared with the vertex format here, because the format may be
// set afterwards; draw() checks the pair.
int DeviceBase::setStreamSource(VertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) {
    auto* b = static_cast<VertexBufferImpl*>(buffer);
    if (b && (b->m_device != this || offsetBytes > b->length())) return -1;
    m_stream = b;
    m_streamOffset = offsetBytes;
    m_streamStride = stride;
    m_changed |= Changed::Geometry;
    return 0;
}

// Confirms that all vertices lie inside the bound buffer before the GPU call. With 20-byte
// vertices, stride 24, offset 0, start 4 and a list of 2 triangles, first is 96 and end is 96 +
// 5*24 + 20 = 236. The last vertex needs only its own 20 bytes, not a whole stride.
int DeviceBase::draw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    uint32_t need = vertexStride(m_vertexFormat);
    if (need == 0 || !m_stream || m_streamStride < need) return -1;
    uint32_t count = vertexCountOf(type, primitiveCount);
    // Must come before the range check, where count - 1 would wrap for zero.
    if (count == 0) return 0;
    uint64_t first = m_streamOffset + static_cast<uint64_t>(startVertex) * m_streamStride;
    uint64_t end = first + static_cast<uint64_t>(count - 1) * m_streamStride + need;
    if (end > m_stream->length()) return -1;
    return gpuDraw(type, count, nullptr, m_streamStride, m_stream, static_cast<uint32_t>(first));
}

// Plain memory carries no length, so the caller must guarantee that enough vertices are readable
// at the given stride.
int DeviceBase::drawUser(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    uint32_t need = vertexStride(m_vertexFormat);
    if (need == 0 || !vertices || stride < need) return -1;
    uint32_t count = vertexCountOf(type, primitiveCount);
    if (count == 0) return 0;
    return gpuDraw(type, count, static_cast<const uint8_t*>(vertices), stride, nullptr, 0);
}

// Null is refused; to return to the back buffer, pass its surface. Changing the target also resets
// the viewport to its full size, so a custom viewport must be set afterwards.
int DeviceBase::setRenderTarget(Surface* surface) {
    auto* s = static_cast<SurfaceImpl*>(surface);
    if (!s || s->m_device != this) return -1;
    if (s->m_kind == SurfaceKind::TextureLevel) return -1;
    if (s->m_owner && s->m_owner->m_lost) return -1;
    m_renderTarget = s;
    SurfaceDesc d = s->desc();
    m_viewport = {0, 0, d.width, d.height, 0.0f, 1.0f};
    m_changed |= Changed::Target | Changed::Viewport;
    return 0;
}

}  // namespace detail

namespace {

// Sleeps, not spins, until the counter reaches `at`: a sleep can end early
// (a signal) and the remainder is slept again.
void sleepUntilCounter(uint64_t at) {
    const uint64_t freq = perfFrequency();
    for (uint64_t now = perfCounter(); now < at; now = perfCounter()) {
        const uint64_t left = at - now;
        // Whole seconds and the remainder are converted separately to keep the product small, and
        // the remainder rounds up so the sleep is not cut short. At 10000000 counts a second,
        // 25000005 counts become 2000000 + 500001 microseconds.
        const uint64_t us = left / freq * 1000000u + (left % freq * 1000000u + freq - 1) / freq;
        // Each sleep is capped at one second, which also fits the 32-bit argument; the loop covers
        // longer waits.
        sleepUs(static_cast<uint32_t>(std::min<uint64_t>(us, 1000000u)));
    }
}

const testhooks::RefreshClock kSystemRefreshClock = {perfCounter, perfFrequency, sleepUntilCounter};
// Never null, because setRefreshClock() puts the system clock back when given null. A substitute
// is not copied and must outlive its use.
const testhooks::RefreshClock* g_refreshClock = &kSystemRefreshClock;

// The emulated scan-out: 480 visible lines, then a vertical blank of 45, at
// the display's refresh rate. Its phase is fixed: refresh k starts with its
// blank at counter k x perFrame - (perFrame - blankStart), whenever it is
// asked, so the blanks keep one grid however late a wait wakes.
constexpr uint32_t kVisibleLines = 480, kTotalLines = 525;

struct ScanTiming {
    uint64_t perFrame = 0;    // counts a refresh
    uint64_t blankStart = 0;  // counts into the refresh
};

// At 10000000 counts a second and 60 Hz, perFrame is 166666 and blankStart is 152380. A rate of 0
// counts as 60. If the clock is slower than the refresh rate, perFrame becomes 0, which callers
// must test before dividing by it.
ScanTiming scanTiming(uint32_t hz) {
    if (hz == 0) hz = 60;
    ScanTiming t;
    t.perFrame = g_refreshClock->frequency() / hz;
    t.blankStart = t.perFrame * kVisibleLines / kTotalLines;
    return t;
}

// The refresh a counter value falls in.
uint64_t refreshAt(const ScanTiming& t, uint64_t counter) {
    // With perFrame 166666 and blankStart 152380, counter 100000 falls in refresh 0 and 200000 in
    // refresh 1, which began at 152380.
    return (counter + t.perFrame - t.blankStart) / t.perFrame;
}

// Inverse of refreshAt(): the counter at which the refresh begins. For refresh 0 the result wraps
// below zero, so it is only useful in unsigned differences.
uint64_t blankOf(const ScanTiming& t, uint64_t refresh) { return refresh * t.perFrame - (t.perFrame - t.blankStart); }

}  // namespace

namespace testhooks {

void setRefreshClock(const RefreshClock* clock) { g_refreshClock = clock ? clock : &kSystemRefreshClock; }

}  // namespace testhooks

namespace detail {

DeviceStatus DeviceBase::present() {
    // The picture goes out in the refresh the present starts in (or the one
    // it waited for).
    const ScanTiming t = scanTiming(displayMode().refreshRate);
    // Read before gpuPresent(), so a slow present is still booked on the refresh it started in.
    const uint64_t start = g_refreshClock->counter();
    // A change in this count afterwards shows that gpuPresent() itself called waitForVBlank().
    const uint64_t waits = m_waits;
    const DeviceStatus status = gpuPresent();
    m_presentLateness = 0.0;
    if (t.perFrame != 0) {
        const uint64_t k = refreshAt(t, start);
        // Moves forward only: a wait may already have claimed a later refresh, and lowering the
        // number would hand out the same blank twice.
        if (k > m_presentedRefresh) m_presentedRefresh = k;
        // A present that waited for its blank here (no driver did) ends,
        // for the pacer, where that blank began.
        const uint64_t end = g_refreshClock->counter(), blank = blankOf(t, m_presentedRefresh);
        if (m_waits != waits && end > blank)
            m_presentLateness =
                static_cast<double>(end - blank) / static_cast<double>(g_refreshClock->frequency());
    }
    return status;
}

int DeviceBase::rasterStatus(RasterStatus& out) const {
    const ScanTiming t = scanTiming(displayMode().refreshRate);
    if (t.perFrame == 0) return -1;
    uint64_t phase = g_refreshClock->counter() % t.perFrame;
    uint32_t line = static_cast<uint32_t>(phase * kTotalLines / t.perFrame);
    out.inVBlank = line >= kVisibleLines;
    out.scanLine = out.inVBlank ? 0 : line;
    return 0;
}

// Picks the refresh for the next picture, claims it, sleeps until its blank begins and returns how
// many seconds after that point it woke. If refresh 1 is already taken at counter 160000, with
// perFrame 166666 and blankStart 152380, it picks refresh 2 and sleeps until 319046.
double DeviceBase::waitForVBlank() {
    const ScanTiming t = scanTiming(displayMode().refreshRate);
    if (t.perFrame == 0) return 0.0;
    const uint64_t now = g_refreshClock->counter();
    const uint64_t k = refreshAt(t, now);
    // Holds even in refresh 0, where blankOf() wraps: the unsigned subtraction wraps back to the
    // true distance.
    const bool inBlank = now - blankOf(t, k) < t.perFrame - t.blankStart;
    uint64_t out;
    if (m_presentedRefresh >= k) {
        // This refresh's blank is taken: the next one.
        out = m_presentedRefresh + 1;
    } else if (m_presentedRefresh + 1 == k) {
        // The last picture took the previous blank and this one is late for
        // its own by less than a refresh: it goes out at once, as into a
        // driver's queue, and the next picture keeps the grid. Measured from
        // the wake-up instead, every late wake-up would cost a refresh.
        out = k;
    } else {
        // A whole refresh or more behind (or the first picture): the blank
        // now, else the next.
        out = inBlank ? k : k + 1;
    }
    m_presentedRefresh = out;
    ++m_waits;
    const uint64_t at = blankOf(t, out);
    // A blank that has already begun needs no sleep; the time since it began is then returned as
    // lateness.
    if (at > now) g_refreshClock->sleepUntil(at);
    const uint64_t woke = g_refreshClock->counter();
    return woke > at ? static_cast<double>(woke - at) / static_cast<double>(g_refreshClock->frequency()) : 0.0;
}

// Parameters are checked before anything changes, so refused ones leave the device as it was.
// Render-target textures become lost: their GPU side and memory go, and lock() and
// setRenderTarget() refuse them from then on.
DeviceStatus DeviceBase::reset(const PresentParams& params) {
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0) return DeviceStatus::Failed;
    if (params.backBufferFormat != Format::X8R8G8B8 && params.backBufferFormat != Format::R5G6B5)
        return DeviceStatus::Failed;
    if (params.depthFormat != Format::D16 && params.depthFormat != Format::Unknown) return DeviceStatus::Failed;
    PresentParams previous = m_params;
    for (TextureImpl* t : m_textures) {
        // A target lost in an earlier reset is not destroyed again here. Its destructor still
        // calls gpuDestroyTexture(), so that call has to cope with a texture whose GPU side is
        // gone.
        if (!t->isRenderTarget() || t->m_lost) continue;
        gpuDestroyTexture(*t);
        t->m_lost = true;
        t->level0().resize(t->level0().desc(), false);
    }
    m_params = params;
    m_backBuffer->resize(backBufferDesc(), targetsInMemory());
    // m_params already holds the new values, so the old ones are passed along for comparison.
    DeviceStatus status = gpuReset(previous);
    // Runs even if gpuReset() failed, which also moves the render target off any texture just
    // lost.
    setDefaultState();
    return status;
}

int DeviceBase::checkTextureFormat(Format format) const { return isColorFormat(format) ? 0 : -1; }

}  // namespace detail
}  // namespace platform

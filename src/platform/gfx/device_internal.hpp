#pragma once
// Inside the graphics layer: what the OpenGL and the null device share.
//
// DeviceBase keeps every state, the resources and their memory, and does
// all checking; the two devices add only what touches the GPU, through the
// hooks at the end of the class. Textures, surfaces and vertex buffers are
// the same classes for both devices.

#include "platform/gfx/device.hpp"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform::detail {

class DeviceBase;
class TextureImpl;

enum class SurfaceKind : uint8_t { TextureLevel, RenderTarget, BackBuffer };

class SurfaceImpl final : public Surface {
public:
    SurfaceImpl(DeviceBase* device, TextureImpl* owner, SurfaceKind kind, const SurfaceDesc& desc);

    SurfaceDesc desc() const override { return m_desc; }
    int lock(LockedRect& out, const Rect* rect, uint32_t flags) override;
    int unlock() override;

    // Texels of a managed level, and in the null device those of render
    // targets and the back buffer as well; rows are m_pitch bytes apart.
    uint8_t* memory() { return m_memory.data(); }
    uint32_t pitch() const { return m_pitch; }
    void resize(const SurfaceDesc& desc, bool withMemory);

    DeviceBase* m_device;
    TextureImpl* m_owner;  // null for the back buffer
    SurfaceKind m_kind;

private:
    SurfaceDesc m_desc;
    std::vector<uint8_t> m_memory;
    uint32_t m_pitch = 0;
    bool m_locked = false;
    uint32_t m_lockFlags = 0;
    Rect m_lockRect;
    std::vector<uint8_t> m_staging;  // read-back texels while a GPU surface is locked
};

class TextureImpl final : public Texture {
public:
    TextureImpl(DeviceBase* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                Format format, Pool pool);
    ~TextureImpl() override;

    uint32_t levelCount() const override { return static_cast<uint32_t>(m_levels.size()); }
    int levelDesc(uint32_t level, SurfaceDesc& out) const override;
    Surface* surfaceLevel(uint32_t level) override;
    int lock(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) override;
    int unlock(uint32_t level) override;
    int addDirtyRect(const Rect* rect) override;
    bool isLost() const override { return m_lost; }

    bool isRenderTarget() const { return (m_desc.usage & Usage::RenderTarget) != 0; }
    const SurfaceDesc& desc() const { return m_desc; }
    SurfaceImpl& level0() { return *m_levels[0]; }
    void markDirty(const Rect& r);
    void clearDirty() { m_dirty = Rect{}; }
    const Rect& dirty() const { return m_dirty; }

    DeviceBase* m_device;
    bool m_lost = false;
    // GPU objects of the OpenGL device (names; 0 when absent).
    uint32_t m_glTexture = 0;
    uint32_t m_glFramebuffer = 0;

private:
    SurfaceDesc m_desc;
    std::vector<std::unique_ptr<SurfaceImpl>> m_levels;
    Rect m_dirty;  // of level 0, empty when the GPU copy is current
};

class VertexBufferImpl final : public VertexBuffer {
public:
    VertexBufferImpl(DeviceBase* device, uint32_t length, uint32_t vertexFormat, Pool pool);
    ~VertexBufferImpl() override;

    uint32_t length() const override { return static_cast<uint32_t>(m_data.size()); }
    uint32_t vertexFormat() const override { return m_vertexFormat; }
    int lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    int unlock() override;

    const uint8_t* data() const { return m_data.data(); }

    DeviceBase* m_device;
    uint32_t m_glBuffer = 0;
    // Byte range changed since the GPU copy was made (begin == end: none).
    uint32_t m_dirtyBegin = 0, m_dirtyEnd = 0;

private:
    std::vector<uint8_t> m_data;
    uint32_t m_vertexFormat;
    bool m_locked = false;
    uint32_t m_lockBegin = 0, m_lockEnd = 0, m_lockFlags = 0;
};

// Which groups of state changed since the device last drew.
struct Changed {
    enum : uint32_t {
        Blend = 1u << 0,
        Depth = 1u << 1,
        Shading = 1u << 2,      // stage operations, alpha test, fog switch: the program
        AlphaRef = 1u << 3,
        FogParams = 1u << 4,
        TFactor = 1u << 5,
        Sampler = 1u << 6,
        Texture = 1u << 7,
        Transform = 1u << 8,
        TexMatrix = 1u << 9,
        Viewport = 1u << 10,
        Target = 1u << 11,
        Geometry = 1u << 12,    // vertex format or stream
        All = 0xFFFFFFFFu,
    };
};

class DeviceBase : public Device {
public:
    explicit DeviceBase(const PresentParams& params);
    ~DeviceBase() override;

    std::unique_ptr<Texture> createTexture(uint32_t width, uint32_t height, uint32_t levels,
                                           uint32_t usage, Format format, Pool pool) override;
    std::unique_ptr<VertexBuffer> createVertexBuffer(uint32_t length, uint32_t vertexFormat,
                                                     Pool pool) override;
    void evictManagedResources() override {}

    int beginScene() override;
    int endScene() override;
    int clear(uint32_t count, const Rect* rects, uint32_t flags, Color color, float z) override;

    void setRenderState(RenderState state, uint32_t value) override;
    void setRenderStateF(RenderState state, float value) override;
    uint32_t renderState(RenderState state) const override;
    float renderStateF(RenderState state) const override;
    int setStageState(uint32_t stage, StageState state, uint32_t value) override;
    uint32_t stageState(uint32_t stage, StageState state) const override;
    int setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
    uint32_t samplerState(uint32_t sampler, SamplerState state) const override;
    int setTexture(uint32_t stage, Texture* texture) override;
    Texture* texture(uint32_t stage) const override;
    void setTransform(TransformType type, const Matrix& matrix) override;
    const Matrix& transform(TransformType type) const override;
    int setViewport(const Viewport& viewport) override;
    const Viewport& viewport() const override { return m_viewport; }

    int setVertexFormat(uint32_t vertexFormat) override;
    uint32_t vertexFormat() const override { return m_vertexFormat; }
    int setStreamSource(VertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) override;
    int draw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    int drawUser(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                 uint32_t stride) override;

    int setRenderTarget(Surface* surface) override;
    Surface* renderTarget() const override { return m_renderTarget; }
    Surface* backBuffer() override { return m_backBuffer.get(); }

    DeviceStatus present() override;
    int rasterStatus(RasterStatus& out) const override;
    // Sleeps until a vertical blank that rasterStatus reports and no
    // present has used yet: for the asynchronous pacer, and for presents of
    // interval One whose driver does not wait for the refresh itself.
    double waitForVBlank() override;
    double lastPresentLateness() const override { return m_presentLateness; }
    DeviceStatus checkCooperativeLevel() override { return DeviceStatus::Ok; }
    DeviceStatus reset(const PresentParams& params) override;
    const PresentParams& presentParams() const override { return m_params; }
    int checkTextureFormat(Format format) const override;

    // Called by the resources.
    void forgetTexture(TextureImpl* texture);
    void forgetVertexBuffer(VertexBufferImpl* buffer);
    // Texels of a render target or the back buffer, in its format.
    virtual int readTarget(SurfaceImpl& surface, const Rect& rect, uint8_t* dst, uint32_t pitch);
    virtual int writeTarget(SurfaceImpl& surface, const Rect& rect, const uint8_t* src, uint32_t pitch);

protected:
    // --- Hooks of the two devices -------------------------------------
    // GPU objects of a new resource; false fails the creation.
    virtual bool gpuCreateTexture(TextureImpl&) { return true; }
    virtual void gpuDestroyTexture(TextureImpl&) {}
    virtual bool gpuCreateVertexBuffer(VertexBufferImpl&) { return true; }
    virtual void gpuDestroyVertexBuffer(VertexBufferImpl&) {}
    // `rects` lie inside the viewport and the target, none empty.
    virtual int gpuClear(const std::vector<Rect>& rects, uint32_t flags, Color color, float z) = 0;
    // `vertexCount` vertices of the current format, either from memory
    // (user != null) or from `buffer` at byte `firstByte`.
    virtual int gpuDraw(PrimitiveType type, uint32_t vertexCount, const uint8_t* user, uint32_t stride,
                        VertexBufferImpl* buffer, uint32_t firstByte) = 0;
    virtual DeviceStatus gpuPresent() = 0;
    // New presentation parameters are in m_params; the back buffer's
    // surface already has its new description.
    virtual DeviceStatus gpuReset(const PresentParams& previous) = 0;
    // Whether render targets and the back buffer keep their texels in
    // memory (the null device) instead of on the GPU.

public:
    virtual bool targetsInMemory() const = 0;

protected:
    // Destroys every GPU object of the resources and detaches them; the
    // devices call it first thing in their destructors.
    void releaseResources();
    // The back buffer's surface and the default state; the devices call it
    // from their constructors.
    void createBackBuffer();
    void setDefaultState();
    SurfaceDesc backBufferDesc() const;
    Rect targetRect() const;

    uint32_t m_renderStates[static_cast<size_t>(RenderState::Count)] = {};
    uint32_t m_stageStates[static_cast<size_t>(StageState::Count)] = {};
    uint32_t m_samplerStates[static_cast<size_t>(SamplerState::Count)] = {};
    Matrix m_transforms[static_cast<size_t>(TransformType::Count)];
    Viewport m_viewport;
    TextureImpl* m_texture = nullptr;
    uint32_t m_vertexFormat = 0;
    VertexBufferImpl* m_stream = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;
    SurfaceImpl* m_renderTarget = nullptr;
    std::unique_ptr<SurfaceImpl> m_backBuffer;
    PresentParams m_params;
    uint32_t m_changed = Changed::All;
    bool m_inScene = false;
    // The refresh whose vertical blank the last present used: refreshes are
    // counted from counter 0, each starting with its blank.
    uint64_t m_presentedRefresh = 0;
    uint64_t m_waits = 0;             // waits for a blank so far
    double m_presentLateness = 0.0;   // lastPresentLateness

    std::unordered_set<TextureImpl*> m_textures;
    std::unordered_set<VertexBufferImpl*> m_vertexBuffers;
};

// Vertices of `count` primitives of a type.
uint32_t vertexCountOf(PrimitiveType type, uint32_t primitiveCount);

}  // namespace platform::detail

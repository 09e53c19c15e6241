#pragma once
// The graphics device: textures and surfaces, render states, texture-stage
// and sampler states, transforms, viewports, clears, vertex formats, draws,
// render targets, back-buffer access, present, raster status and reset.
//
// Two implementations sit behind `Device`: the OpenGL 3.3 device that the
// programs draw with (createGlDevice) and a null device (createNullDevice)
// that keeps every resource and state as the OpenGL one does but draws
// nothing, for tests that need no pixels.
//
// Rules every implementation follows:
// - The back buffer is a render target of its own (640×480 unless asked
//   otherwise); present shows it scaled into the window.
// - Screen space has y downwards and pixel centres on integer coordinates:
//   a pre-transformed quad from x 91.5 to 106.5 covers pixels 92 to 106, and
//   a texture drawn over whole pixels at such coordinates maps texel to
//   pixel one to one. Transformed geometry follows the same rule.
// - Matrices are row-vector, left-handed (see math.hpp); depth 0..1. One
//   16-bit depth buffer of the back buffer's size serves the back buffer and
//   every render target of that size.
// - States keep the value last set until set again or until reset(); the
//   device never changes one behind the caller's back. Setting a state costs
//   a store: the work is done at the next draw.
// - Drawing reaches only the current viewport; clears reach only the
//   viewport (and the given rectangles), whatever the depth-write state.
// - Pre-transformed vertices (XyzRhw) are never fogged and never see the
//   texture transform.
// - Nothing reads back from the GPU except locking the back buffer or a
//   render-target surface (screenshots, screen copies).
//
// The device belongs to the thread that created it; every call comes from
// that thread. Textures and vertex buffers must not outlive their device's
// use of them: once the device is destroyed they stay valid objects that
// draw nothing.

#include "platform/gfx/math.hpp"
#include "platform/gfx/pixel_format.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Window;

// --- Values of the render states ---------------------------------------

enum class RenderState : uint8_t {
    ZEnable,               // bool: depth test and depth write happen at all
    ZWriteEnable,          // bool
    ZFunc,                 // Cmp
    AlphaBlendEnable,      // bool
    SrcBlend,              // Blend
    DestBlend,             // Blend
    BlendOp,               // BlendOp; colour and alpha blend alike
    AlphaTestEnable,       // bool
    AlphaRef,              // 0..255
    AlphaFunc,             // Cmp: passes when (texel alpha func ref)
    FogEnable,             // bool; fogs transformed geometry only
    FogColor,              // Color
    FogStart,              // float (setRenderStateF)
    FogEnd,                // float
    FogDensity,            // float; kept, linear fog does not use it
    FogTableMode,          // Fog: only None
    FogVertexMode,         // Fog: None or Linear
    TextureFactor,         // Color read by the TFactor stage argument
    Lighting,              // bool; kept, lighting is never computed
    CullMode,              // Cull: only None
    ShadeMode,             // Shade: only Gouraud
    MultisampleAntialias,  // bool; kept, no multisampling
    Count
};

// Comparison functions (ZFunc, AlphaFunc).
struct Cmp {
    enum : uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
};
// Blend factors. The colour factors apply per channel; the same factor is
// used for alpha.
struct Blend {
    enum : uint32_t { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestColor, InvDestColor };
};
// Blend operations: Add is src·S + dest·D, RevSubtract is dest·D − src·S.
struct BlendOp {
    enum : uint32_t { Add, RevSubtract };
};
struct Fog {
    enum : uint32_t { None, Linear };
};
struct Cull {
    enum : uint32_t { None };
};
struct Shade {
    enum : uint32_t { Gouraud };
};

// --- Texture stage 0 ---------------------------------------------------

enum class StageState : uint8_t {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    TexCoordIndex,          // only 0
    TextureTransformFlags,  // TexTransform
    Count
};

struct TexOp {
    enum : uint32_t { Disable, SelectArg1, SelectArg2, Modulate, Add };
};
// Stage arguments. At stage 0, Current is the vertex colour (Diffuse).
// Transformed vertices without a colour have opaque white as diffuse.
struct TexArg {
    enum : uint32_t { Diffuse, Current, Texture, TFactor };
};
// Count2: texture coordinates (u, v) become (u, v, 1) × the stage's
// texture matrix, rows 0 and 1 scaling and row 2 translating.
struct TexTransform {
    enum : uint32_t { Disable, Count2 };
};

// --- Sampler 0 ---------------------------------------------------------

enum class SamplerState : uint8_t { MagFilter, MinFilter, MipFilter, AddressU, AddressV, AddressW, Count };

struct TexFilter {
    enum : uint32_t { None, Point, Linear };  // MipFilter: only None is honoured (no mipmapping)
};
struct Address {
    enum : uint32_t { Wrap, Clamp };
};

// --- Geometry ------------------------------------------------------------

enum class TransformType : uint8_t { World, View, Projection, Texture0, Count };

enum class PrimitiveType : uint8_t { LineStrip, TriangleList, TriangleStrip, TriangleFan };

// Vertex format bits. Three combinations are drawn:
//   XyzRhw | Diffuse | Tex1   28 bytes {x, y, z, rhw, colour, u, v}  pre-transformed textured
//   XyzRhw | Diffuse          20 bytes {x, y, z, rhw, colour}        pre-transformed coloured
//   Xyz | Tex1                20 bytes {x, y, z, u, v}               transformed textured
// Pre-transformed x and y are pixels of the render target, z is the depth
// (0..1) and rhw the reciprocal of w for perspective-correct texturing.
struct VertexFormat {
    enum : uint32_t { Xyz = 0x002, XyzRhw = 0x004, Diffuse = 0x040, Tex1 = 0x100 };
};
// Bytes per vertex of a format, 0 when the device cannot draw it.
uint32_t vertexStride(uint32_t vertexFormat);

struct ClearFlag {
    enum : uint32_t { Target = 1, ZBuffer = 2 };
};

// --- Resources -----------------------------------------------------------

enum class Pool : uint8_t {
    Default,  // render targets live here; lost at reset
    Managed,  // texels kept in memory in their own format; survive reset
};

struct Usage {
    enum : uint32_t { None = 0, RenderTarget = 1 };
};

struct LockFlag {
    enum : uint32_t { None = 0, ReadOnly = 1 };
};

struct SurfaceDesc {
    Format format = Format::Unknown;
    uint32_t width = 0, height = 0;
    uint32_t usage = Usage::None;
    Pool pool = Pool::Managed;
};

struct LockedRect {
    int32_t pitch = 0;      // bytes from one row to the next
    void* bits = nullptr;   // first texel of the locked rectangle
};

// A 2-D array of texels: a texture level, the back buffer or a render
// target. Surfaces belong to their texture or device; nobody deletes one.
//
// Locking maps the texels in the surface's own format. A managed texture's
// level is its memory; unlocking it (unless ReadOnly) marks the locked
// rectangle dirty, and the dirty part goes to the GPU at its next use.
// Locking the back buffer or a render target reads it back from the GPU;
// unlocking writes it back unless ReadOnly.
class Surface {
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc desc() const = 0;
    // rect null: the whole surface. -1 when locked already or rect is
    // outside the surface.
    virtual int lock(LockedRect& out, const Rect* rect, uint32_t flags) = 0;
    virtual int unlock() = 0;
};

class Texture {
public:
    virtual ~Texture() = default;
    virtual uint32_t levelCount() const = 0;
    virtual int levelDesc(uint32_t level, SurfaceDesc& out) const = 0;
    // Owned by the texture; null for a level that does not exist.
    virtual Surface* surfaceLevel(uint32_t level) = 0;
    virtual int lock(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) = 0;
    virtual int unlock(uint32_t level) = 0;
    // Marks a rectangle of level 0 (null: all of it) for upload at the next
    // use, after the texels were changed without a lock of that rectangle.
    virtual int addDirtyRect(const Rect* rect) = 0;
    // A render-target texture that lived through a reset: its contents are
    // gone, it draws as transparent black and cannot be a render target.
    // Its owner releases it and creates a new one.
    virtual bool isLost() const = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual uint32_t length() const = 0;
    virtual uint32_t vertexFormat() const = 0;
    // size 0: from offset to the end.
    virtual int lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int unlock() = 0;
};

// --- Presentation and display --------------------------------------------

enum class PresentInterval : uint8_t {
    Immediate,  // present at once, no waiting for the refresh
    One,        // wait for the vertical blank (vertical sync)
};

struct PresentParams {
    uint32_t backBufferWidth = 640;
    uint32_t backBufferHeight = 480;
    Format backBufferFormat = Format::X8R8G8B8;  // X8R8G8B8 or R5G6B5
    bool windowed = true;                        // false: the window goes full screen
    uint32_t fullScreenRefreshRate = 0;          // kept; the desktop mode is never changed
    PresentInterval interval = PresentInterval::One;
    Format depthFormat = Format::D16;            // D16, or Unknown for no depth buffer
    bool lockableBackBuffer = true;
};

struct DisplayMode {
    uint32_t width = 0, height = 0;
    uint32_t refreshRate = 0;  // Hz
    Format format = Format::X8R8G8B8;
};

struct DeviceCaps {
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    bool textureOpAdd = false;  // TexOp::Add exists
};

// Where the scan-out would be: there is no real scan-out to read, so the
// line is computed from the clock and the display's refresh rate (480
// visible lines, then a vertical blank of 45).
struct RasterStatus {
    bool inVBlank = false;
    uint32_t scanLine = 0;  // 0 during the vertical blank
};

enum class DeviceStatus : int8_t {
    Ok = 0,
    Lost,      // cannot draw now; try again later
    NotReset,  // can be reset now
    Failed,    // any other error
};

// --- The device -----------------------------------------------------------

class Device {
public:
    virtual ~Device() = default;

    // Resources. Sizes are taken as asked (no rounding to powers of two);
    // levels 0 means a full chain down to 1×1. Only level 0 is ever
    // sampled (mipmapping stays off): the levels below it live in memory
    // on either device, for callers that fill and read them. A render target (Usage::RenderTarget, Pool::Default) has one
    // level and the format of a back buffer (X8R8G8B8, A8R8G8B8 or R5G6B5).
    // Null on failure.
    virtual std::unique_ptr<Texture> createTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                   uint32_t usage, Format format, Pool pool) = 0;
    virtual std::unique_ptr<VertexBuffer> createVertexBuffer(uint32_t length, uint32_t vertexFormat,
                                                             Pool pool) = 0;
    // Kept for the callers that ask; managed resources never use GPU memory
    // that would need to be given back.
    virtual void evictManagedResources() = 0;

    // Scene brackets: every draw and clear of a frame sits between them.
    virtual int beginScene() = 0;
    virtual int endScene() = 0;

    // Clears the target and/or depth buffer inside the viewport, limited to
    // the `count` rectangles when rects is given.
    virtual int clear(uint32_t count, const Rect* rects, uint32_t flags, Color color, float z) = 0;

    virtual void setRenderState(RenderState state, uint32_t value) = 0;
    virtual void setRenderStateF(RenderState state, float value) = 0;
    virtual uint32_t renderState(RenderState state) const = 0;
    virtual float renderStateF(RenderState state) const = 0;

    // Stage and sampler 0 only; other indices are ignored (-1).
    virtual int setStageState(uint32_t stage, StageState state, uint32_t value) = 0;
    virtual uint32_t stageState(uint32_t stage, StageState state) const = 0;
    virtual int setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual uint32_t samplerState(uint32_t sampler, SamplerState state) const = 0;
    // The texture of stage 0 (null: none; sampling gives opaque black).
    virtual int setTexture(uint32_t stage, Texture* texture) = 0;
    virtual Texture* texture(uint32_t stage) const = 0;

    virtual void setTransform(TransformType type, const Matrix& matrix) = 0;
    virtual const Matrix& transform(TransformType type) const = 0;

    // -1 when the viewport does not lie inside the current render target.
    virtual int setViewport(const Viewport& viewport) = 0;
    virtual const Viewport& viewport() const = 0;

    // Geometry. A draw reads `primitiveCount` primitives of the current
    // vertex format; -1 for a format the device cannot draw or a range
    // outside the vertex buffer.
    virtual int setVertexFormat(uint32_t vertexFormat) = 0;
    virtual uint32_t vertexFormat() const = 0;
    virtual int setStreamSource(VertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) = 0;
    virtual int draw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual int drawUser(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride) = 0;

    // Render targets. Setting one makes the viewport the whole target.
    virtual int setRenderTarget(Surface* surface) = 0;
    virtual Surface* renderTarget() const = 0;
    // The back buffer; the same object for the device's whole life.
    virtual Surface* backBuffer() = 0;

    // Shows the back buffer in the window (scaled, aspect kept, black bars)
    // and waits for the refresh when the interval is One.
    virtual DeviceStatus present() = 0;
    virtual int rasterStatus(RasterStatus& out) const = 0;
    // Returns once the scan-out starts a new picture: at once in the
    // vertical blank, else when the blank begins (also when rasterStatus
    // fails). The devices of this layer sleep until then; at most one
    // present goes out in each blank, and a picture that comes less than a
    // refresh after the blank the last one took goes out at once in its own
    // refresh, so that a late wake-up costs no refresh. The result is how
    // long ago (seconds) that blank began: 0 after a wait that woke on time.
    // This default polls rasterStatus and returns 0.
    virtual double waitForVBlank();
    // How long after the blank it went out in (seconds) the last present
    // returned, on a device that keeps the refresh itself for a present of
    // interval One; 0 where the driver waits, whose return is the blank.
    virtual double lastPresentLateness() const { return 0.0; }

    // On this platform the device is never lost: Ok.
    virtual DeviceStatus checkCooperativeLevel() = 0;
    // Applies new presentation parameters (full screen, interval, back
    // buffer) and restores the default state of every state above, the
    // viewport, transforms, texture and render target. Render-target
    // textures that still exist are lost; managed ones keep their texels.
    virtual DeviceStatus reset(const PresentParams& params) = 0;
    virtual const PresentParams& presentParams() const = 0;

    virtual DisplayMode displayMode() const = 0;
    virtual DeviceCaps caps() const = 0;
    // 0 when textures of this format can be created.
    virtual int checkTextureFormat(Format format) const = 0;
};

// The OpenGL device drawing into `window` (which must outlive it). Null on
// failure, with the reason in *error when given.
std::unique_ptr<Device> createGlDevice(Window& window, const PresentParams& params,
                                       std::string* error = nullptr);
// The null device; its display mode is 640×480 at 60 Hz.
std::unique_ptr<Device> createNullDevice(const PresentParams& params);

// The window area the back buffer is shown in: scaled to fit, aspect kept,
// centred (black bars around it).
Rect presentRect(uint32_t windowWidth, uint32_t windowHeight, uint32_t backBufferWidth,
                 uint32_t backBufferHeight);

}  // namespace platform

// The OpenGL 3.3 core device.
//
// The fixed pipeline the game is written for is rebuilt with small shader
// programs, one per combination of vertex format, stage-0 operations, alpha
// test and fog that a frame actually uses; each is compiled on first use
// and kept. States are stored by DeviceBase and only brought to OpenGL at
// the next draw, and then only what changed.
//
// Render targets (the back buffer included) are framebuffer objects whose
// memory row 0 is the top row of the picture, so screen y runs down the
// rows and texture v = 0 is the top as well; only presenting to the window
// turns the picture over. With that layout the rasteriser's rule for pixel
// centres that lie exactly on an edge includes the left and top edges and
// leaves out the right and bottom ones.

#include "platform/gfx/device_internal.hpp"
#include "platform/gfx/test_hooks.hpp"
#include "platform/gfx/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

using detail::Changed;
using detail::SurfaceImpl;
using detail::SurfaceKind;
using detail::TextureImpl;
using detail::VertexBufferImpl;

// Two of the three vertex layouts the shaders are built for. bindLayout reads this one as a
// four-float position at byte 0, a packed colour at 16 and texture coordinates at 20, which makes
// 28 bytes.
constexpr uint32_t kFvfPreTex = VertexFormat::XyzRhw | VertexFormat::Diffuse | VertexFormat::Tex1;
constexpr uint32_t kFvfPreColor = VertexFormat::XyzRhw | VertexFormat::Diffuse;
// The layout that goes through the matrices: three position floats at byte 0 and two texture
// coordinates at 12. shaderKey treats whatever is not one of the two formats above as this kind.
constexpr uint32_t kFvfWorldTex = VertexFormat::Xyz | VertexFormat::Tex1;

// Uniform groups, each with a serial number that grows when its values
// change; a program uploads a group when it last saw an older serial.
enum UniformGroup { UTransform, UViewport, UTexMatrix, UTFactor, UAlphaRef, UFog, UCount };

// One linked shader program and what it last received. The struct is a plain value without a
// destructor: the copy in m_programs owns the OpenGL name, and GlDevice's destructor deletes it.
struct Program {
    GLuint name = 0;
    // -1 is also what glGetUniformLocation gives for a uniform that a variant does not use, so
    // uploadUniforms skips negative locations.
    GLint wvp = -1, wvZ = -1, viewport = -1, texU = -1, texV = -1, tfactor = -1, alphaRef = -1,
          fogColor = -1, fogRange = -1;
    // Starts at 0 like m_serial. The first draw finds all change bits set and raises each serial
    // to 1, so a newly built program sees a difference in each group and uploads them all.
    uint64_t seen[UCount] = {};
};

// Drops errors left by earlier calls, so that the next check sees only the
// call it follows.
void clearGlErrors() {
    // glGetError hands out one recorded error per call, and several can be waiting, hence the
    // loop.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The index follows the numbering that ALPHA_FUNC uses in the fragment shader: 3 gives GL_LEQUAL
// here and "<=" there. Values of 8 and more let everything pass.
GLenum glCmp(uint32_t c) {
    static const GLenum map[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c < 8 ? map[c] : GL_ALWAYS;
}

// The state value is the index, so 4 gives GL_SRC_ALPHA and 5 GL_ONE_MINUS_SRC_ALPHA. A value
// outside the table counts as one, which leaves that side of the blend unscaled.
GLenum glBlendFactor(uint32_t b) {
    static const GLenum map[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR};
    return b < 8 ? map[b] : GL_ONE;
}

GLenum glPrimitive(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    }
    // Reached only by a value that is none of the enumerators; it keeps the result defined.
    return GL_TRIANGLES;
}

// Pixel transfer format of a target format (its texels as they lie in
// memory).
void transferOf(Format f, GLenum& format, GLenum& type) {
    // readTarget and writeTarget use this pair for transfers without conversion. R5G6B5 is one
    // 16-bit word with red in the high bits; the other target formats are four bytes with blue
    // first, which on a little-endian machine reads as 0xAARRGGBB.
    if (f == Format::R5G6B5) {
        format = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
    } else {
        format = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
    }
}

// The text has no #version line because program() puts one in front, together with the #defines.
// Pretransformed x = 0 in a 640 wide viewport gives 0.5 / 640 * 2 - 1, the centre of the first
// column. Multiplying by w undoes OpenGL's later division, so the position stays put while w still
// gives perspective-correct interpolation. In the other branch clip.w / width is half a pixel, as
// the whole width spans 2 units. Fog from 10 to 20 gives vFog = 0.5 at depth 15, where 1 means no
// fog.
const char* kVertexShader = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uWvp;
uniform vec4 uWvZ;
uniform vec4 uViewport;   // x, y, width, height in pixels of the target
uniform vec3 uTexU;
uniform vec3 uTexV;
uniform vec2 uFogRange;   // start, end
out vec4 vColor;
out vec2 vUv;
out float vFog;
void main() {
#if PRETRANSFORMED
    // Pixel centres lie on integers here and on half-integers in OpenGL.
    vec2 ndc = (aPos.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
    gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);
    vUv = aUv;
    vFog = 1.0;
#else
    vec4 p = vec4(aPos.xyz, 1.0);
    vec4 clip = uWvp * p;
    // Screen y runs down the rows; the half pixel moves pixel centres onto
    // integer screen coordinates; depth 0..1 becomes OpenGL's -w..w.
    clip.y = -clip.y;
    clip.xy += clip.w / uViewport.zw;
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
#if TEXTRANSFORM
    vUv = vec2(dot(vec3(aUv, 1.0), uTexU), dot(vec3(aUv, 1.0), uTexV));
#else
    vUv = aUv;
#endif
#if FOG
    float z = dot(p, uWvZ);
    float span = uFogRange.y - uFogRange.x;
    vFog = span != 0.0 ? clamp((uFogRange.y - z) / span, 0.0, 1.0) : (z < uFogRange.x ? 1.0 : 0.0);
#else
    vFog = 1.0;
#endif
#endif
    vColor = aColor;
}
)";

// The numbers in ARG and OP must agree with TexArg and TexOp, whose values shaderKey packs
// unchanged: argument 2 is the texture, 3 the factor, others the vertex colour. An operation
// outside 1 to 4 passes the vertex colour on. In the alpha test a = 0.5 becomes floor(128.0) =
// 128, so it passes ">=" against a reference of 128. ALPHA_FUNC 7 has no branch and discards
// nothing. Fog comes after the test and changes the colour but not the alpha.
const char* kFragmentShader = R"(
in vec4 vColor;
in vec2 vUv;
in float vFog;
uniform sampler2D uTex;
uniform vec4 uTFactor;
uniform float uAlphaRef;
uniform vec3 uFogColor;
out vec4 oColor;
#define ARG(n) ((n) == 2 ? tex : (n) == 3 ? uTFactor : vColor)
#define OP(op, a1, a2, d) ((op) == 1 ? (a1) : (op) == 2 ? (a2) : (op) == 3 ? (a1) * (a2) : (op) == 4 ? min((a1) + (a2), 1.0) : (d))
void main() {
#if USES_TEXTURE
    vec4 tex = texture(uTex, vUv);
#else
    vec4 tex = vec4(0.0, 0.0, 0.0, 1.0);
#endif
    vec3 c = OP(COLOR_OP, ARG(COLOR_ARG1).rgb, ARG(COLOR_ARG2).rgb, vColor.rgb);
    float a = OP(ALPHA_OP, ARG(ALPHA_ARG1).a, ARG(ALPHA_ARG2).a, vColor.a);
#if ALPHA_TEST
    // The test compares 8-bit values, as the colour is stored.
    float a8 = floor(a * 255.0 + 0.5);
#if ALPHA_FUNC == 0
    discard;
#elif ALPHA_FUNC == 1
    if (!(a8 < uAlphaRef)) discard;
#elif ALPHA_FUNC == 2
    if (!(a8 == uAlphaRef)) discard;
#elif ALPHA_FUNC == 3
    if (!(a8 <= uAlphaRef)) discard;
#elif ALPHA_FUNC == 4
    if (!(a8 > uAlphaRef)) discard;
#elif ALPHA_FUNC == 5
    if (!(a8 != uAlphaRef)) discard;
#elif ALPHA_FUNC == 6
    if (!(a8 >= uAlphaRef)) discard;
#endif
#endif
#if FOG
    c = mix(uFogColor, c, vFog);
#endif
    oColor = vec4(c, a);
}
)";

// Draws by comparing wanted with current state. DeviceBase collects change bits in m_changed,
// gpuDraw turns them into OpenGL calls and clears them, and the m_gl... members and m_layout
// remember what is bound so that repeated binds are skipped. Code that binds a framebuffer,
// texture, program or vertex layout directly must update that memory or set it to its "unknown"
// value (~0u or null); otherwise a later draw skips a bind it needs. The window is held by
// reference and has to outlive the device.
class GlDevice final : public detail::DeviceBase {
public:
    // Touches no OpenGL: init has to succeed before the device is used, and the destructor copes
    // with an init that stopped half way.
    GlDevice(Window& window, const PresentParams& params) : DeviceBase(params), m_window(window) {}
    ~GlDevice() override;

    bool init(std::string& error);

    DisplayMode displayMode() const override { return m_displayMode; }
    DeviceCaps caps() const override { return {m_maxTexture, m_maxTexture, true}; }

    int readTarget(SurfaceImpl& s, const Rect& r, uint8_t* dst, uint32_t pitch) override;
    int writeTarget(SurfaceImpl& s, const Rect& r, const uint8_t* src, uint32_t pitch) override;

    int readWindow(std::vector<uint32_t>& argb, int32_t& width, int32_t& height);

protected:
    bool gpuCreateTexture(TextureImpl& t) override;
    void gpuDestroyTexture(TextureImpl& t) override;
    bool gpuCreateVertexBuffer(VertexBufferImpl& b) override;
    void gpuDestroyVertexBuffer(VertexBufferImpl& b) override;
    int gpuClear(const std::vector<Rect>& rects, uint32_t flags, Color color, float z) override;
    int gpuDraw(PrimitiveType type, uint32_t count, const uint8_t* user, uint32_t stride,
                VertexBufferImpl* buffer, uint32_t firstByte) override;
    DeviceStatus gpuPresent() override;
    // The scene's commands go to the driver at once: a driver that draws on
    // the processor (llvmpipe) draws them while the pacer sleeps before the
    // present, instead of inside it.
    int endScene() override {
        const int r = DeviceBase::endScene();
        // A refused endScene has nothing to hand over; its error code goes back unchanged.
        if (r == 0) {
            makeCurrent();
            glFlush();
        }
        return r;
    }
    DeviceStatus gpuReset(const PresentParams& previous) override;
    bool targetsInMemory() const override { return false; }

private:
    // Other windows of the program (dialogs) have contexts of their own:
    // every entry that touches OpenGL makes sure it works on this one.
    void makeCurrent() {
        // Compares first because changing contexts makes the driver flush the one it leaves.
        // Before init has made a context this does nothing.
        if (m_context && SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_sdlWindow, m_context);
    }
    bool createBackBufferObjects(std::string& error);
    void applySwapInterval();
    void destroyBackBufferObjects();
    GLuint framebufferOf(SurfaceImpl& s) const;
    GLuint colorTextureOf(SurfaceImpl& s) const;
    void bindDrawFramebuffer(GLuint fbo);
    void applyTarget();
    void applyViewport();
    void applyBlend();
    void applyDepth();
    void applySampler();
    void applyTexture();
    void uploadTexture(TextureImpl& t);
    void applyUniformGroups();
    uint32_t shaderKey() const;
    Program* program(uint32_t key);
    void uploadUniforms(Program& p);
    void bindLayout(GLuint buffer, uint32_t fvf, uint32_t stride, uint32_t base);
    GLint ringUpload(const uint8_t* data, size_t bytes, uint32_t stride);
    void blitToWindow();

    Window& m_window;
    SDL_Window* m_sdlWindow = nullptr;
    // The driver cannot wait for the refresh (the offscreen driver accepts
    // an interval of one and presents at once): present waits by the clock.
    bool m_emulateVsync = false;
    SDL_GLContext m_context = nullptr;
    DisplayMode m_displayMode;
    uint32_t m_maxTexture = 0;

    // The one vertex array stays bound from init on and holds the attribute set-up that m_layout
    // describes. A nonzero m_vao also tells the destructor that init came as far as making
    // objects.
    GLuint m_vao = 0, m_ring = 0;
    // The ring starts with 16 MiB (16 << 20 bytes) and doubles when a single upload is larger.
    // m_ringOffset is the byte just after the last upload.
    size_t m_ringSize = 16u << 20, m_ringOffset = 0;
    GLuint m_sampler = 0;
    GLuint m_blackTexture = 0, m_transparentTexture = 0;
    // m_depth is 0 when the parameters ask for no D16 depth buffer. Render target textures of the
    // same size share it, see gpuCreateTexture.
    GLuint m_bbFramebuffer = 0, m_bbColor = 0, m_depth = 0;
    uint32_t m_depthWidth = 0, m_depthHeight = 0;
    // Converted texels of uploadTexture, a member so that its memory is reused from one upload to
    // the next.
    std::vector<uint8_t> m_scratch;
    // Keyed by shaderKey. An unordered_map does not move its elements when it grows, so m_program
    // and m_glProgram may point into it; erasing an entry would leave them dangling.
    std::unordered_map<uint32_t, Program> m_programs;
    std::string m_lastError;

    // What OpenGL currently has (so that unchanged states cost nothing).
    GLuint m_glFramebuffer = ~0u;
    // Null means unknown and makes the next draw call glUseProgram.
    Program* m_glProgram = nullptr;
    Program* m_program = nullptr;  // the program the current states ask for
    GLuint m_glTexture = ~0u;
    // The arguments of the last bindLayout. A buffer of ~0u matches no real name and so forces the
    // attributes to be set again.
    struct Layout {
        GLuint buffer = ~0u;
        uint32_t fvf = 0, stride = 0, base = 0;
    } m_layout;

    // Raised by applyUniformGroups and compared with Program::seen in uploadUniforms.
    uint64_t m_serial[UCount] = {};
    // World * view * projection, kept so that programs which see the change at a later draw can
    // still upload it.
    Matrix m_wvp;
    // The column of world * view that yields depth: its dot product with (x, y, z, 1) is the
    // view-space z used for fog.
    float m_wvZ[4] = {};
};

// Resources go first, while this class's hooks can still be reached: from the base destructor the
// virtual calls would end in DeviceBase's empty versions and leave the OpenGL objects behind. The
// context goes last because the deletes need it.
GlDevice::~GlDevice() {
    if (m_context) makeCurrent();
    releaseResources();
    // Without a context init failed at its first step and there is nothing more to free.
    if (!m_context) return;
    if (!m_vao) {  // init stopped before any object was made
        SDL_GL_DeleteContext(m_context);
        return;
    }
    for (auto& [key, p] : m_programs) glDeleteProgram(p.name);
    // Also right after an init that failed at the back buffer: names still 0 are ignored by
    // OpenGL's delete calls.
    destroyBackBufferObjects();
    glDeleteTextures(1, &m_blackTexture);
    glDeleteTextures(1, &m_transparentTexture);
    glDeleteSamplers(1, &m_sampler);
    glDeleteBuffers(1, &m_ring);
    glDeleteVertexArrays(1, &m_vao);
    SDL_GL_DeleteContext(m_context);
}

// Makes the context, the objects that live as long as the device, and then the back buffer. On
// false the error text is set and whatever was made so far stays in the members for the
// destructor.
bool GlDevice::init(std::string& error) {
    m_sdlWindow = static_cast<SDL_Window*>(m_window.nativeHandle());
    m_context = SDL_GL_CreateContext(m_sdlWindow);
    if (!m_context) {
        error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        return false;
    }
    // epoxy reports the version as ten times the major number plus the minor one, so 33 is 3.3. It
    // asks the current context, which SDL_GL_CreateContext has just set.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        return false;
    }
    // When the desktop mode cannot be read the device still starts, with a plain 640 x 480 at 60
    // Hz as its answer to displayMode.
    if (desktopDisplayMode(m_displayMode) != 0) m_displayMode = {640, 480, 60, Format::X8R8G8B8};
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    m_maxTexture = static_cast<uint32_t>(maxTex);

    glGenVertexArrays(1, &m_vao);
    // A core profile draws only with a vertex array bound; this binding is kept for good.
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_ring);
    glBindBuffer(GL_ARRAY_BUFFER, m_ring);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_ringSize), nullptr, GL_STREAM_DRAW);
    glGenSamplers(1, &m_sampler);
    // A sampler object overrides the filter and wrap settings of the texture on its unit, so
    // applySampler sets them in one place for all textures.
    glBindSampler(0, m_sampler);
    // Unit 0 is the only one used: the glBindTexture calls rely on it, and program() points uTex
    // at it.
    glActiveTexture(GL_TEXTURE0);
    // Rows are taken without padding. With the default alignment of 4, a row of three 16-bit
    // texels would count as 8 bytes instead of 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_CULL_FACE);
    // Dithering could change the colours written to 16-bit targets.
    glDisable(GL_DITHER);

    const uint8_t black[4] = {0, 0, 0, 255}, clear[4] = {0, 0, 0, 0};
    for (auto [name, texel] : {std::pair{&m_blackTexture, black}, std::pair{&m_transparentTexture, clear}}) {
        glGenTextures(1, name);
        glBindTexture(GL_TEXTURE_2D, *name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, texel);
    }
    // Sets up the base class's surface and default states; the call after it makes the OpenGL
    // objects behind that surface.
    createBackBuffer();
    if (!createBackBufferObjects(error)) return false;
    applySwapInterval();
    // Comes last, so an init that fails leaves the window as it was.
    if (!m_params.windowed) m_window.setFullScreen();
    return true;
}

// Builds colour texture, optional depth buffer and framebuffer from m_params and clears them. The
// old objects must be gone already, since their names are overwritten. On failure the partial
// objects stay in the members for destroyBackBufferObjects.
bool GlDevice::createBackBufferObjects(std::string& error) {
    uint32_t w = m_params.backBufferWidth, h = m_params.backBufferHeight;
    glGenTextures(1, &m_bbColor);
    glBindTexture(GL_TEXTURE_2D, m_bbColor);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLenum internal = m_params.backBufferFormat == Format::R5G6B5 ? GL_RGB565 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture was bound without going through applyTexture, so the remembered binding no
    // longer holds.
    m_glTexture = ~0u;
    glGenFramebuffers(1, &m_bbFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_bbFramebuffer);
    m_glFramebuffer = m_bbFramebuffer;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_bbColor, 0);
    // Any other depth format leaves m_depth at 0, and the framebuffer then has colour alone.
    if (m_params.depthFormat == Format::D16) {
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        m_depthWidth = w;
        m_depthHeight = h;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the back buffer cannot be created";
        return false;
    }
    // glClear obeys the scissor test and the depth mask, so both are opened first; otherwise part
    // of the new buffers could keep undefined contents.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | (m_depth ? GL_DEPTH_BUFFER_BIT : 0));
    // The depth mask was just forced on; this makes the next draw set it again from the render
    // states.
    m_changed |= Changed::Depth;
    return true;
}

// Can follow a partial creation or an earlier call, because names of 0 are ignored and all members
// return to 0.
void GlDevice::destroyBackBufferObjects() {
    glDeleteFramebuffers(1, &m_bbFramebuffer);
    glDeleteTextures(1, &m_bbColor);
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
    m_bbFramebuffer = m_bbColor = m_depth = 0;
    m_depthWidth = m_depthHeight = 0;
    // Deleting a bound object makes OpenGL fall back to binding 0, and a later object may get the
    // same name, so both remembered bindings are dropped.
    m_glFramebuffer = ~0u;
    m_glTexture = ~0u;
}

// The kind is tested first because the back buffer has no owner. Other surfaces must belong to a
// render target texture: a plain texture's framebuffer name is 0, which in OpenGL means the
// window.
GLuint GlDevice::framebufferOf(SurfaceImpl& s) const {
    return s.m_kind == SurfaceKind::BackBuffer ? m_bbFramebuffer : s.m_owner->m_glFramebuffer;
}

GLuint GlDevice::colorTextureOf(SurfaceImpl& s) const {
    return s.m_kind == SurfaceKind::BackBuffer ? m_bbColor : s.m_owner->m_glTexture;
}

// GL_FRAMEBUFFER sets the read and the draw binding together, so m_glFramebuffer stands for both.
// Code that changes just one of them has to restore it, as readTarget does, or set the member to
// ~0u.
void GlDevice::bindDrawFramebuffer(GLuint fbo) {
    if (m_glFramebuffer == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    m_glFramebuffer = fbo;
}

// --- Resources -------------------------------------------------------------

bool GlDevice::gpuCreateTexture(TextureImpl& t) {
    makeCurrent();
    const SurfaceDesc& d = t.desc();
    // The error check after the allocation decides whether creation fails, so an older error must
    // not count against this texture.
    clearGlErrors();
    glGenTextures(1, &t.m_glTexture);
    glBindTexture(GL_TEXTURE_2D, t.m_glTexture);
    m_glTexture = ~0u;
    // Just one level exists on the GPU. With the default limit OpenGL would expect a full mipmap
    // chain whenever a filter uses mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // A 16-bit render target keeps its 565 texels so that readTarget and writeTarget copy them as
    // they are. A sampled 16-bit texture gets 8 bits per channel, since uploadTexture converts it
    // anyway.
    GLenum internal = d.format == Format::R5G6B5 && t.isRenderTarget() ? GL_RGB565 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(d.width),
                 static_cast<GLsizei>(d.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Formats without alpha read as opaque whatever their spare bits hold.
    if (d.format == Format::X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t.m_glTexture);
        // A name of 0 tells gpuDestroyTexture and applyTexture that there is no object.
        t.m_glTexture = 0;
        return false;
    }
    if (!t.isRenderTarget()) return true;

    glGenFramebuffers(1, &t.m_glFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.m_glFramebuffer);
    m_glFramebuffer = t.m_glFramebuffer;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.m_glTexture, 0);
    // Attachments of one framebuffer are meant to match in size: with a 640 x 480 back buffer a
    // 640 x 480 target shares its depth buffer, while a 256 x 256 one gets none, and depth testing
    // then has no effect there.
    if (m_depth && d.width == m_depthWidth && d.height == m_depthHeight)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Deletes both the framebuffer and the texture and drops them from the remembered
        // bindings.
        gpuDestroyTexture(t);
        return false;
    }
    // The scissor test would limit the clear. A new target starts as transparent black instead of
    // undefined texels.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GlDevice::gpuDestroyTexture(TextureImpl& t) {
    makeCurrent();
    if (t.m_glFramebuffer) {
        // OpenGL may give the same name to the next framebuffer. If it were still remembered as
        // bound, bindDrawFramebuffer would skip the bind that the new object needs.
        if (m_glFramebuffer == t.m_glFramebuffer) m_glFramebuffer = ~0u;
        glDeleteFramebuffers(1, &t.m_glFramebuffer);
        t.m_glFramebuffer = 0;
    }
    if (t.m_glTexture) {
        // The same reuse of names applies to textures and applyTexture.
        if (m_glTexture == t.m_glTexture) m_glTexture = ~0u;
        glDeleteTextures(1, &t.m_glTexture);
        t.m_glTexture = 0;
    }
}

bool GlDevice::gpuCreateVertexBuffer(VertexBufferImpl& b) {
    makeCurrent();
    clearGlErrors();
    glGenBuffers(1, &b.m_glBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, b.m_glBuffer);
    // Copies the whole buffer at once; later changes arrive as the dirty byte range that gpuDraw
    // uploads.
    glBufferData(GL_ARRAY_BUFFER, b.length(), b.data(), GL_STATIC_DRAW);
    // Makes the next bindLayout bind its buffer and set the attributes afresh after this direct
    // bind.
    m_layout.buffer = ~0u;
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::gpuDestroyVertexBuffer(VertexBufferImpl& b) {
    // A buffer without an OpenGL object needs no context switch either.
    if (!b.m_glBuffer) return;
    makeCurrent();
    // A later buffer could get the freed name, and bindLayout would then take the old attribute
    // set-up for its own.
    if (m_layout.buffer == b.m_glBuffer) m_layout.buffer = ~0u;
    glDeleteBuffers(1, &b.m_glBuffer);
    b.m_glBuffer = 0;
}

// Copies a rectangle of a target into dst, whose rows lie pitch bytes apart. Row 0 of the
// framebuffer is the top row, so nothing is turned over. Returns 0, or -1 on an OpenGL error.
int GlDevice::readTarget(SurfaceImpl& s, const Rect& r, uint8_t* dst, uint32_t pitch) {
    makeCurrent();
    Format f = s.desc().format;
    GLenum format, type;
    transferOf(f, format, type);
    uint32_t bpp = bytesPerPixel(f);
    clearGlErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebufferOf(s));
    // OpenGL counts row length in pixels: a pitch of 2560 bytes at 4 bytes per pixel is 640. The
    // pitch therefore has to be a multiple of the pixel size.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
    glReadPixels(r.left, r.top, r.width(), r.height(), format, type, dst);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Puts the read binding back beside the draw binding, so that m_glFramebuffer is true for both
    // again. When the binding is unknown 0 will do, because the next draw binds its target anyway.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_glFramebuffer == ~0u ? 0 : m_glFramebuffer);
    // The spare byte may hold any alpha that drawing left in the target. It is the fourth byte of
    // each texel and is set so that the copy reads as opaque.
    if (f == Format::X8R8G8B8)
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x) dst[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 + 3] = 0xFF;
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// The counterpart of readTarget. It writes into the colour texture behind the target, so the
// framebuffer binding is not disturbed; row order and row length work the same way.
int GlDevice::writeTarget(SurfaceImpl& s, const Rect& r, const uint8_t* src, uint32_t pitch) {
    makeCurrent();
    Format f = s.desc().format;
    GLenum format, type;
    transferOf(f, format, type);
    clearGlErrors();
    glBindTexture(GL_TEXTURE_2D, colorTextureOf(s));
    m_glTexture = ~0u;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / bytesPerPixel(f)));
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.width(), r.height(), format, type, src);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// Brings the GPU copy up to date with the texels in memory, for the dirty rectangle alone. With
// nothing dirty it returns without binding, and applyTexture does the bind.
void GlDevice::uploadTexture(TextureImpl& t) {
    Rect r = t.dirty();
    if (r.empty()) return;
    SurfaceImpl& s = t.level0();
    Format f = s.desc().format;
    glBindTexture(GL_TEXTURE_2D, t.m_glTexture);
    m_glTexture = t.m_glTexture;
    // Address of the rectangle's first texel: with left 8, top 2, a pitch of 1024 and 4 bytes per
    // texel it is 2 * 1024 + 32 = 2080 bytes in.
    const uint8_t* first = s.memory() + static_cast<size_t>(r.top) * s.pitch() +
                           static_cast<size_t>(r.left) * bytesPerPixel(f);
    // These formats already have OpenGL's byte order and go up straight from the surface. The row
    // length is the surface width, so their rows must lie without padding.
    if (f == Format::A8R8G8B8 || f == Format::X8R8G8B8) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(s.desc().width));
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.width(), r.height(), GL_BGRA, GL_UNSIGNED_BYTE, first);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        // Other formats are converted row by row into m_scratch, packed tightly, so the default
        // row length fits. A 16 x 8 rectangle takes 16 * 4 * 8 = 512 bytes.
        uint32_t w = static_cast<uint32_t>(r.width());
        m_scratch.resize(static_cast<size_t>(w) * 4 * static_cast<uint32_t>(r.height()));
        for (int32_t y = 0; y < r.height(); ++y)
            convertRow(f, first + static_cast<size_t>(y) * s.pitch(), Format::A8R8G8B8,
                       m_scratch.data() + static_cast<size_t>(y) * w * 4, w);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.width(), r.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                        m_scratch.data());
    }
    // Without this each draw with the texture would upload the same rectangle again.
    t.clearDirty();
}

// --- Applying states --------------------------------------------------------

void GlDevice::applyTarget() { bindDrawFramebuffer(framebufferOf(*m_renderTarget)); }

// Target rows run from the top, so the viewport's y goes to OpenGL without being turned over.
void GlDevice::applyViewport() {
    glViewport(static_cast<GLint>(m_viewport.x), static_cast<GLint>(m_viewport.y),
               static_cast<GLsizei>(m_viewport.width), static_cast<GLsizei>(m_viewport.height));
    glDepthRange(m_viewport.minZ, m_viewport.maxZ);
}

void GlDevice::applyBlend() {
    auto rs = [this](RenderState s) { return m_renderStates[static_cast<size_t>(s)]; };
    if (rs(RenderState::AlphaBlendEnable)) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    // One pair of factors serves colour and alpha alike.
    glBlendFunc(glBlendFactor(rs(RenderState::SrcBlend)), glBlendFactor(rs(RenderState::DestBlend)));
    // Reverse subtraction takes the scaled source away from the scaled destination; every other
    // operation value adds.
    glBlendEquation(rs(RenderState::BlendOp) == BlendOp::RevSubtract ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
}

// Clears force the depth mask on and then set Changed::Depth, which leads back here at the next
// draw.
void GlDevice::applyDepth() {
    auto rs = [this](RenderState s) { return m_renderStates[static_cast<size_t>(s)]; };
    if (rs(RenderState::ZEnable)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCmp(rs(RenderState::ZFunc)));
        glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    } else {
        // With the test off OpenGL neither compares nor writes depth, so function and mask can
        // keep their old values.
        glDisable(GL_DEPTH_TEST);
    }
}

// Changes the shared sampler object, so the settings hold for whichever texture is bound next.
// Filters other than Linear become nearest, and address modes other than Clamp repeat.
void GlDevice::applySampler() {
    auto ss = [this](SamplerState s) { return m_samplerStates[static_cast<size_t>(s)]; };
    auto filter = [](uint32_t f) { return f == TexFilter::Linear ? GL_LINEAR : GL_NEAREST; };
    auto wrap = [](uint32_t a) { return a == Address::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; };
    glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, filter(ss(SamplerState::MagFilter)));
    glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, filter(ss(SamplerState::MinFilter)));
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, wrap(ss(SamplerState::AddressU)));
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, wrap(ss(SamplerState::AddressV)));
}

// Runs at each draw, not just when Changed::Texture is set: the same texture may have new dirty
// texels or have been lost since the last one.
void GlDevice::applyTexture() {
    GLuint name = m_blackTexture;
    if (m_texture) {
        if (m_texture->m_lost || !m_texture->m_glTexture) name = m_transparentTexture;
        else {
            // May bind the texture itself and record that in m_glTexture, in which case the
            // comparison below finds nothing left to do.
            uploadTexture(*m_texture);
            name = m_texture->m_glTexture;
        }
    }
    if (name != m_glTexture) {
        glBindTexture(GL_TEXTURE_2D, name);
        m_glTexture = name;
    }
}

// Turns change bits into serial numbers, because a bit is cleared after one draw while several
// programs may need the value. If a program last drew at serial 3 and the group is now at 5, it
// uploads the newest values once. It has to run before gpuDraw clears m_changed.
void GlDevice::applyUniformGroups() {
    if (m_changed & Changed::Transform) {
        const Matrix& world = transform(TransformType::World);
        const Matrix& view = transform(TransformType::View);
        // Vertices are row vectors here, so the matrix applied first stands on the left.
        m_wvp = world * view * transform(TransformType::Projection);
        Matrix wv = world * view;
        for (int i = 0; i < 4; ++i) m_wvZ[i] = wv.m[i][2];
        ++m_serial[UTransform];
    }
    // The same pair of bits that makes gpuDraw call applyViewport, which keeps the uniform and the
    // OpenGL viewport in step.
    if (m_changed & (Changed::Viewport | Changed::Target)) ++m_serial[UViewport];
    if (m_changed & Changed::TexMatrix) ++m_serial[UTexMatrix];
    if (m_changed & Changed::TFactor) ++m_serial[UTFactor];
    if (m_changed & Changed::AlphaRef) ++m_serial[UAlphaRef];
    if (m_changed & Changed::FogParams) ++m_serial[UFog];
}

// Packs all that decides the shader text into 22 bits: vertex kind in 0-1, colour operation in 2-4
// and its arguments in 5-8, the same for alpha in 9-15, alpha test in 16-19, fog in 20, texture
// transform in 21. Kind 0 with both operations 3 and arguments 2 and 0 gives 12 + 64 + 1536 + 8192
// = 9804. program() takes the key apart again, so both must change together.
uint32_t GlDevice::shaderKey() const {
    auto st = [this](StageState s) { return m_stageStates[static_cast<size_t>(s)]; };
    auto rs = [this](RenderState s) { return m_renderStates[static_cast<size_t>(s)]; };
    // An operation beyond Add is treated as disabled, which also keeps the value inside its three
    // bits.
    auto op = [](uint32_t v) { return v <= TexOp::Add ? v : static_cast<uint32_t>(TexOp::Disable); };
    auto arg = [](uint32_t v) { return v & 3; };
    uint32_t kind = m_vertexFormat == kFvfPreTex ? 0 : m_vertexFormat == kFvfPreColor ? 1 : 2;
    uint32_t key = kind;
    key |= op(st(StageState::ColorOp)) << 2 | arg(st(StageState::ColorArg1)) << 5 | arg(st(StageState::ColorArg2)) << 7;
    key |= op(st(StageState::AlphaOp)) << 9 | arg(st(StageState::AlphaArg1)) << 12 | arg(st(StageState::AlphaArg2)) << 14;
    // The function enters the key only while the test is on, so states that differ just in an
    // unused function share one program.
    if (rs(RenderState::AlphaTestEnable)) key |= 1u << 16 | (rs(RenderState::AlphaFunc) & 7) << 17;
    // Fog and the texture transform exist only in the untransformed branch of the vertex shader;
    // setting these bits for other kinds would build identical programs twice.
    if (kind == 2 && rs(RenderState::FogEnable) && rs(RenderState::FogVertexMode) == Fog::Linear) key |= 1u << 20;
    if (kind == 2 && st(StageState::TextureTransformFlags) == TexTransform::Count2) key |= 1u << 21;
    return key;
}

// Returns a shader the caller must delete, or 0 with the compiler's message in error. The failed
// shader is deleted here.
GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Longer messages are cut off; the buffer always ends in a zero.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Finds the program of a key or builds it, which makes the first draw with a new combination
// slower. A failure returns null and is not stored, so gpuDraw tries again at its next call.
Program* GlDevice::program(uint32_t key) {
    auto it = m_programs.find(key);
    if (it != m_programs.end()) return &it->second;

    // The shifts and masks mirror shaderKey.
    uint32_t kind = key & 3;
    uint32_t colorOp = key >> 2 & 7, colorArg1 = key >> 5 & 3, colorArg2 = key >> 7 & 3;
    uint32_t alphaOp = key >> 9 & 7, alphaArg1 = key >> 12 & 3, alphaArg2 = key >> 14 & 3;
    // The texture counts only if the operation really reads the argument that names it: SelectArg1
    // ignores a texture in argument 2. Variants that do not need it are built without the texture
    // fetch.
    auto uses = [](uint32_t op, uint32_t a1, uint32_t a2) {
        return ((op == TexOp::SelectArg1 || op == TexOp::Modulate || op == TexOp::Add) && a1 == TexArg::Texture) ||
               ((op == TexOp::SelectArg2 || op == TexOp::Modulate || op == TexOp::Add) && a2 == TexArg::Texture);
    };
    bool usesTexture = uses(colorOp, colorArg1, colorArg2) || uses(alphaOp, alphaArg1, alphaArg2);
    // GLSL wants #version before everything but comments and blank space, so the defines are
    // appended to it.
    std::string defs = "#version 330 core\n";
    auto def = [&defs](const char* name, uint32_t v) { defs += "#define " + std::string(name) + " " + std::to_string(v) + "\n"; };
    def("PRETRANSFORMED", kind != 2);
    def("TEXTRANSFORM", key >> 21 & 1);
    def("FOG", key >> 20 & 1);
    def("USES_TEXTURE", usesTexture);
    def("COLOR_OP", colorOp);
    def("COLOR_ARG1", colorArg1);
    def("COLOR_ARG2", colorArg2);
    def("ALPHA_OP", alphaOp);
    def("ALPHA_ARG1", alphaArg1);
    def("ALPHA_ARG2", alphaArg2);
    def("ALPHA_TEST", key >> 16 & 1);
    def("ALPHA_FUNC", key >> 17 & 7);

    GLuint vs = compileShader(GL_VERTEX_SHADER, defs + kVertexShader, m_lastError);
    // Skipped when the vertex shader failed, so m_lastError keeps that first message.
    GLuint fs = vs ? compileShader(GL_FRAGMENT_SHADER, defs + kFragmentShader, m_lastError) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return nullptr;
    }
    Program p;
    p.name = glCreateProgram();
    glAttachShader(p.name, vs);
    glAttachShader(p.name, fs);
    glLinkProgram(p.name);
    // The linked program keeps what it needs: OpenGL only marks attached shaders for deletion and
    // frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
        m_lastError = log;
        glDeleteProgram(p.name);
        return nullptr;
    }
    p.wvp = glGetUniformLocation(p.name, "uWvp");
    p.wvZ = glGetUniformLocation(p.name, "uWvZ");
    p.viewport = glGetUniformLocation(p.name, "uViewport");
    p.texU = glGetUniformLocation(p.name, "uTexU");
    p.texV = glGetUniformLocation(p.name, "uTexV");
    p.tfactor = glGetUniformLocation(p.name, "uTFactor");
    p.alphaRef = glGetUniformLocation(p.name, "uAlphaRef");
    p.fogColor = glGetUniformLocation(p.name, "uFogColor");
    p.fogRange = glGetUniformLocation(p.name, "uFogRange");
    // glUniform1i works on the program in use, so the new one has to be made current first.
    glUseProgram(p.name);
    // The program in use just changed behind the remembered one. Without this, a draw that goes
    // back to the earlier program would skip glUseProgram.
    m_glProgram = nullptr;
    glUniform1i(glGetUniformLocation(p.name, "uTex"), 0);
    return &m_programs.emplace(key, p).first->second;
}

// Sends the groups whose serial differs from the one p saw last. p must be the program in use,
// which gpuDraw sees to just before. A group is marked as seen even if this variant lacks its
// uniforms, since locations do not change after linking.
void GlDevice::uploadUniforms(Program& p) {
    auto rs = [this](RenderState s) { return m_renderStates[static_cast<size_t>(s)]; };
    auto color4 = [](GLint loc, Color c) {
        glUniform4f(loc, static_cast<float>(redOf(c)) / 255.0f, static_cast<float>(greenOf(c)) / 255.0f,
                    static_cast<float>(blueOf(c)) / 255.0f, static_cast<float>(alphaOf(c)) / 255.0f);
    };
    if (p.seen[UTransform] != m_serial[UTransform]) {
        // Passed without transposing: the rows of the row-vector matrix arrive as columns, so uWvp
        // * p in the shader equals the vertex times the matrix.
        if (p.wvp >= 0) glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &m_wvp.m[0][0]);
        if (p.wvZ >= 0) glUniform4fv(p.wvZ, 1, m_wvZ);
        p.seen[UTransform] = m_serial[UTransform];
    }
    if (p.seen[UViewport] != m_serial[UViewport]) {
        if (p.viewport >= 0)
            glUniform4f(p.viewport, static_cast<float>(m_viewport.x), static_cast<float>(m_viewport.y),
                        static_cast<float>(m_viewport.width), static_cast<float>(m_viewport.height));
        p.seen[UViewport] = m_serial[UViewport];
    }
    if (p.seen[UTexMatrix] != m_serial[UTexMatrix]) {
        const Matrix& t = transform(TransformType::Texture0);
        // The shader takes the dot product with (u, v, 1), so u becomes u * m[0][0] + v * m[1][0]
        // + m[2][0], with the shift in the third row.
        if (p.texU >= 0) glUniform3f(p.texU, t.m[0][0], t.m[1][0], t.m[2][0]);
        if (p.texV >= 0) glUniform3f(p.texV, t.m[0][1], t.m[1][1], t.m[2][1]);
        p.seen[UTexMatrix] = m_serial[UTexMatrix];
    }
    if (p.seen[UTFactor] != m_serial[UTFactor]) {
        if (p.tfactor >= 0) color4(p.tfactor, rs(RenderState::TextureFactor));
        p.seen[UTFactor] = m_serial[UTFactor];
    }
    if (p.seen[UAlphaRef] != m_serial[UAlphaRef]) {
        // Stays in 0..255 and is not divided, because the shader compares it with alpha scaled to
        // the same range.
        if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(rs(RenderState::AlphaRef) & 0xFF));
        p.seen[UAlphaRef] = m_serial[UAlphaRef];
    }
    if (p.seen[UFog] != m_serial[UFog]) {
        Color c = rs(RenderState::FogColor);
        if (p.fogColor >= 0)
            glUniform3f(p.fogColor, static_cast<float>(redOf(c)) / 255.0f, static_cast<float>(greenOf(c)) / 255.0f,
                        static_cast<float>(blueOf(c)) / 255.0f);
        if (p.fogRange >= 0) glUniform2f(p.fogRange, renderStateF(RenderState::FogStart), renderStateF(RenderState::FogEnd));
        p.seen[UFog] = m_serial[UFog];
    }
}

// Points the attributes at a buffer. All four arguments are compared, as a change in any of them
// moves the data.
void GlDevice::bindLayout(GLuint buffer, uint32_t fvf, uint32_t stride, uint32_t base) {
    if (m_layout.buffer == buffer && m_layout.fvf == fvf && m_layout.stride == stride && m_layout.base == base) return;
    m_layout = {buffer, fvf, stride, base};
    // glVertexAttribPointer records the buffer bound at the time of the call, so the bind has to
    // come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound the pointer argument is a byte offset: base 4 and offset 12 give 16.
    auto at = [base](uint32_t offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(base + offset)); };
    GLsizei s = static_cast<GLsizei>(stride);
    if (fvf == kFvfWorldTex) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s, at(0));
        // Without lighting and without colours of their own, transformed
        // vertices are opaque white.
        glDisableVertexAttribArray(1);
        glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, s, at(12));
    } else {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, s, at(0));
        glEnableVertexAttribArray(1);
        // The size GL_BGRA puts the blue-first bytes into r, g, b, a order for the shader; OpenGL
        // accepts it only with normalising on, which maps 255 to 1.0.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(16));
        if (fvf == kFvfPreTex) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, s, at(20));
        } else {
            glDisableVertexAttribArray(2);
            // A disabled attribute reads this constant, which gives the coordinates a defined
            // value.
            glVertexAttrib2f(2, 0.0f, 0.0f);
        }
    }
}

// Copies vertices into the ring and returns the index of the first, or -1 if the buffer cannot be
// mapped. Neither stride nor bytes may be 0. With the last upload ending at byte 100 and a stride
// of 28, the data goes to (100 + 27) / 28 * 28 = 112 and the result is 4.
GLint GlDevice::ringUpload(const uint8_t* data, size_t bytes, uint32_t stride) {
    // Vertices start at a multiple of their stride, so the attribute layout
    // stays put and the draw just starts at a later vertex.
    size_t offset = (m_ringOffset + stride - 1) / stride * stride;
    glBindBuffer(GL_ARRAY_BUFFER, m_ring);
    // An upload that does not fit behind the last one is not split: the ring starts over at byte 0
    // with new storage, doubled until the data fits.
    if (offset + bytes > m_ringSize) {
        while (bytes > m_ringSize) m_ringSize *= 2;
        // A fresh store: draws still queued keep reading the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_ringSize), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    // Unsynchronised mapping does not wait for the GPU. That works because the offset only moves
    // forward within one store, so no queued draw reads the bytes written here.
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (!p) return -1;
    std::memcpy(p, data, bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    // Marks these bytes as taken until the store is replaced.
    m_ringOffset = offset + bytes;
    return static_cast<GLint>(offset / stride);
}

// --- Drawing ------------------------------------------------------------------

int GlDevice::gpuClear(const std::vector<Rect>& rects, uint32_t flags, Color color, float z) {
    makeCurrent();
    // Binds the target but leaves Changed::Target set, so the next draw still updates the viewport
    // for it.
    applyTarget();
    GLbitfield mask = 0;
    if (flags & ClearFlag::Target) {
        mask |= GL_COLOR_BUFFER_BIT;
        glClearColor(static_cast<float>(redOf(color)) / 255.0f, static_cast<float>(greenOf(color)) / 255.0f,
                     static_cast<float>(blueOf(color)) / 255.0f, static_cast<float>(alphaOf(color)) / 255.0f);
    }
    if (flags & ClearFlag::ZBuffer) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(z);
        // The depth clear happens whatever the depth-write state says.
        glDepthMask(GL_TRUE);
        // The next draw then restores the mask that the render states ask for.
        m_changed |= Changed::Depth;
    }
    // glClear ignores the viewport but obeys the scissor, which is how each rectangle is cleared
    // alone. The test is switched off again afterwards because draws and the other clears rely on
    // it being off.
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& r : rects) {
        glScissor(r.left, r.top, r.width(), r.height());
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return 0;
}

int GlDevice::gpuDraw(PrimitiveType type, uint32_t count, const uint8_t* user, uint32_t stride,
                      VertexBufferImpl* buffer, uint32_t firstByte) {
    makeCurrent();
    // A copy, because m_changed is cleared before the choice of program below still needs the
    // bits.
    uint32_t changed = m_changed;
    if (changed & Changed::Target) applyTarget();
    else bindDrawFramebuffer(framebufferOf(*m_renderTarget));
    if (changed & (Changed::Viewport | Changed::Target)) applyViewport();
    if (changed & Changed::Blend) applyBlend();
    if (changed & Changed::Depth) applyDepth();
    if (changed & Changed::Sampler) applySampler();
    // Called without a condition, since a texture's texels can change while it stays set.
    applyTexture();
    applyUniformGroups();
    // From here on the changes live in OpenGL and the serial numbers. If the draw fails for want
    // of a program, m_program stays null and the next draw looks again.
    m_changed = 0;

    // The program depends only on the shading states and the vertex format.
    if (!m_program || (changed & (Changed::Shading | Changed::Geometry))) m_program = program(shaderKey());
    Program* p = m_program;
    if (!p) return -1;
    if (p != m_glProgram) {
        glUseProgram(p->name);
        m_glProgram = p;
    }
    uploadUniforms(*p);

    GLint first = 0;
    uint32_t need = vertexStride(m_vertexFormat);
    if (user) {
        // The last vertex needs only the bytes of its format, not a whole stride: 3 vertices at
        // stride 32 with 28 used bytes take 2 * 32 + 28 = 92, so nothing past the caller's array
        // is read. The count must be at least 1.
        first = ringUpload(user, static_cast<size_t>(count - 1) * stride + need, stride);
        if (first < 0) return -1;
        bindLayout(m_ring, m_vertexFormat, stride, 0);
    } else {
        // Changes made in memory since the last draw go up as one byte range, which is then marked
        // empty.
        if (buffer->m_dirtyBegin != buffer->m_dirtyEnd) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->m_glBuffer);
            glBufferSubData(GL_ARRAY_BUFFER, buffer->m_dirtyBegin, buffer->m_dirtyEnd - buffer->m_dirtyBegin,
                            buffer->data() + buffer->m_dirtyBegin);
            buffer->m_dirtyBegin = buffer->m_dirtyEnd = 0;
            m_layout.buffer = ~0u;
        }
        // Whole strides go into the first vertex and just the rest into the layout: at stride 20,
        // byte 108 gives base 8 and first 5. Draws from different places in a buffer can thus
        // share one attribute set-up.
        uint32_t base = firstByte % stride;
        first = static_cast<GLint>(firstByte / stride);
        bindLayout(buffer->m_glBuffer, m_vertexFormat, stride, base);
    }
    glDrawArrays(glPrimitive(type), first, static_cast<GLsizei>(count));
    return 0;
}

// Copies the back buffer into the window's own back buffer, without showing it yet. The window
// size is read each time, so a resized window needs no other handling.
void GlDevice::blitToWindow() {
    int32_t w = 0, h = 0;
    m_window.drawableSize(w, h);
    // The rectangle counts rows from the top, OpenGL's window from the bottom. In a window 600
    // high, top 60 and bottom 540 become y = 540 and y = 60; this reversed pair makes the blit
    // turn the picture over.
    Rect r = presentRect(static_cast<uint32_t>(w), static_cast<uint32_t>(h), m_params.backBufferWidth,
                         m_params.backBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_bbFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Read and draw bindings now differ, so no single name describes them; the next draw or clear
    // binds its target again.
    m_glFramebuffer = ~0u;
    glDisable(GL_SCISSOR_TEST);
    // Replaces the game's viewport, which is why Changed::Viewport is set at the end.
    glViewport(0, 0, w, h);
    // Only the bars around the picture need black: a picture that fills
    // the window covers every pixel (a processor driver pays for each one).
    if (r.left > 0 || r.top > 0 || r.right < w || r.bottom < h) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Whole multiples keep pixels square and sharp; other sizes filter.
    bool whole = r.width() % static_cast<int32_t>(m_params.backBufferWidth) == 0 &&
                 r.height() % static_cast<int32_t>(m_params.backBufferHeight) == 0;
    // The window's rows run bottom up: the back buffer's top row goes to
    // the top of the window.
    glBlitFramebuffer(0, 0, static_cast<GLint>(m_params.backBufferWidth), static_cast<GLint>(m_params.backBufferHeight),
                      r.left, h - r.top, r.right, h - r.bottom, GL_COLOR_BUFFER_BIT, whole ? GL_NEAREST : GL_LINEAR);
    m_changed |= Changed::Viewport;
}

// Acts on the current context, so callers make it current first. gpuReset calls it again because
// the interval may have changed.
void GlDevice::applySwapInterval() {
    const bool wait = m_params.interval == PresentInterval::One;
    // SDL returns 0 when the driver takes the interval.
    const bool accepted = SDL_GL_SetSwapInterval(wait ? 1 : 0) == 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // Presents that should not wait are left alone; the clock steps in only when a wait is wanted
    // and the driver will not provide it.
    m_emulateVsync = wait && (!accepted || headless);
}

DeviceStatus GlDevice::gpuPresent() {
    makeCurrent();
    // An emulated refresh waits first and shows the picture after: the
    // processor driver finishes drawing the frame (flushed at endScene)
    // while the main thread sleeps, so that the copy into the window costs
    // next to nothing and the present returns at the blank, as a waiting
    // driver's does.
    if (m_emulateVsync) waitForVBlank();
    blitToWindow();
    // After the swap the window's back buffer is undefined, which is why each present copies the
    // whole picture and blackens the bars.
    SDL_GL_SwapWindow(m_sdlWindow);
    return DeviceStatus::Ok;
}

// Gives the picture as a present would put it in the window, bars and scaling included, with the
// top row first. It draws it anew without swapping. Returns -1 on an OpenGL error.
int GlDevice::readWindow(std::vector<uint32_t>& argb, int32_t& width, int32_t& height) {
    makeCurrent();
    clearGlErrors();
    blitToWindow();
    m_window.drawableSize(width, height);
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<uint32_t> rows(argb.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The copy has not been swapped, so it still lies in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL delivers the bottom row first: in a window 480 high, output row 0 comes from row 479.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&argb[static_cast<size_t>(y) * static_cast<size_t>(width)],
                    &rows[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width)],
                    static_cast<size_t>(width) * 4);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

// Brings the OpenGL side in line with the new m_params. If just the interval or the window mode
// changed, the back buffer objects and their contents stay.
DeviceStatus GlDevice::gpuReset(const PresentParams& previous) {
    makeCurrent();
    if (previous.backBufferWidth != m_params.backBufferWidth || previous.backBufferHeight != m_params.backBufferHeight ||
        previous.backBufferFormat != m_params.backBufferFormat || previous.depthFormat != m_params.depthFormat) {
        destroyBackBufferObjects();
        std::string error;
        if (!createBackBufferObjects(error)) {
            m_lastError = error;
            // The partly built objects remain in the members; a later rebuild or the destructor
            // deletes them.
            return DeviceStatus::Failed;
        }
    }
    applySwapInterval();
    if (!m_params.windowed) m_window.setFullScreen();
    else m_window.leaveFullScreen();
    // Read after the window has changed mode, since that may change the display mode too.
    if (desktopDisplayMode(m_displayMode) != 0) m_displayMode = {640, 480, 60, Format::X8R8G8B8};
    return DeviceStatus::Ok;
}

}  // namespace

// Makes a ready device or returns null, with the reason in error unless that pointer is null.
std::unique_ptr<Device> createGlDevice(Window& window, const PresentParams& params, std::string* error) {
    std::string why;
    // A back buffer needs a size and one of two formats; even A8R8G8B8 is refused here. The check
    // runs before any context is made.
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0 ||
        (params.backBufferFormat != Format::X8R8G8B8 && params.backBufferFormat != Format::R5G6B5)) {
        if (error) *error = "unsupported presentation parameters";
        return nullptr;
    }
    auto device = std::make_unique<GlDevice>(window, params);
    // On failure the unique_ptr destroys the device on return, and its destructor frees what init
    // had made.
    if (!device->init(why)) {
        if (error) *error = why;
        return nullptr;
    }
    return device;
}

namespace testhooks {

int readWindowPixels(Device& device, std::vector<uint32_t>& argb, int32_t& width, int32_t& height) {
    // Any other kind of device yields -1 and leaves the outputs untouched.
    auto* gl = dynamic_cast<GlDevice*>(&device);
    if (!gl) return -1;
    return gl->readWindow(argb, width, height);
}

}  // namespace testhooks
}  // namespace platform

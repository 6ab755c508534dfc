// The GLES 3 device: EGL surfaceless (headless, Mesa's llvmpipe in CI) or an SDL2 window.
//
//   contexts (EGL, SDL) · formats · GPU resources (targets, meshes, textures) · programs and
//   their variants · drawing · read-back · device creation
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "torvo/core/log.h"
#include "torvo/render/device.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/recording_device.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"
#include "torvo/render/shader_globals.h"
#include "torvo/render/system_info.h"
#include "torvo/render/window_input.h"

namespace torvo {
namespace {

// --- contexts ------------------------------------------------------------------------------

/// Owns the GL context; the device's resources check `alive` before touching GL.
class Context {
 public:
  virtual ~Context() = default;
  virtual void Present(GLuint screen_fbo, int w, int h) = 0;
  virtual bool PumpEvents() { return true; }
  virtual std::vector<PointerInput> TakePointerInput() { return {}; }
  virtual std::string_view kind() const = 0;
  virtual void MakeCurrent() = 0;
};

// A context without any window surface: drawing goes to framebuffer objects only. Create fills the
// object step by step, and a failure at any step returns a status while the destructor releases
// whatever was made so far.
class EglContext final : public Context {
 public:
  EglContext() = default;
  static Result<std::unique_ptr<EglContext>> Create() {
    auto c = std::make_unique<EglContext>();
    // Client extensions are queried without a display, which is possible before one exists; EGL
    // implementations lacking that support return null here.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const bool surfaceless = client && std::strstr(client, "EGL_MESA_platform_surfaceless");
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (surfaceless && get_platform_display)
      c->display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Reached when the surfaceless platform is not offered or gave no display; the default display
    // is tried next.
    if (c->display_ == EGL_NO_DISPLAY) c->display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (c->display_ == EGL_NO_DISPLAY) return Status::Unsupported("no EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(c->display_, &major, &minor)) {
      // Clearing the handle makes the destructor return at once, as there is no context to release
      // on a display that never initialised.
      c->display_ = EGL_NO_DISPLAY;
      return Status::IoError("eglInitialize failed (0x" + Hex(eglGetError()) + ")");
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Status::Unsupported("eglBindAPI(GLES) failed");
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A missing config is not yet an error. A null config is acceptable to eglCreateContext when
    // the display supports contexts without one, which the check below tests.
    if (!eglChooseConfig(c->display_, config_attribs, &config, 1, &count) || count == 0) config = nullptr;
    const char* ext = eglQueryString(c->display_, EGL_EXTENSIONS);
    if (!config && !(ext && std::strstr(ext, "EGL_KHR_no_config_context")))
      return Status::Unsupported("no EGL config for GLES 3");
    const EGLint ctx_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    c->context_ = eglCreateContext(c->display_, config, EGL_NO_CONTEXT, ctx_attribs);
    if (c->context_ == EGL_NO_CONTEXT) return Status::IoError("eglCreateContext(GLES 3) failed (0x" + Hex(eglGetError()) + ")");
    // No draw or read surface is bound, so framebuffer 0 is unusable here; the device draws its
    // screen into a target of its own.
    if (!eglMakeCurrent(c->display_, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context_))
      return Status::IoError("eglMakeCurrent without surface failed (0x" + Hex(eglGetError()) + ")");
    return c;
  }
  // Also runs for a half-built object. The context is released from the thread before it is
  // destroyed, since EGL defers the destruction of a current context.
  ~EglContext() override {
    if (display_ == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    // The display stays initialised: EGL displays are process-wide, and terminating one unloads
    // the driver, whose one-time allocations then read as leaks of an unknown module.
    eglReleaseThread();
  }
  // There is nothing to show, so submitting the queued commands is enough; this does not wait for
  // them to finish.
  void Present(GLuint, int, int) override { glFlush(); }
  std::string_view kind() const override { return "gles3-egl"; }
  void MakeCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }

 private:
  // Lowercase hex digits without a prefix, as the callers write the 0x themselves: 12289 becomes
  // "3001".
  static std::string Hex(EGLint v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(v));
    return b;
  }
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// A window with a GLES 3 context, which also turns SDL events into pointer input. Events are read
// in PumpEvents and queued until TakePointerInput collects them; the positions depend on the
// screen size last seen by Present, or on the options before the first one.
class SdlContext final : public Context {
 public:
  SdlContext() = default;
  static Result<std::unique_ptr<SdlContext>> Create(const DeviceOptions& o) {
    // Hints and GL attributes are read by SDL while it sets up video, window and context, so they
    // come before those calls.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Status::Unsupported(std::string("SDL video: ") + SDL_GetError());
    // The GL library and the video subsystem stay loaded for the process, as the EGL display
    // does: unloading them unloads the driver, whose one-time allocations then read as leaks.
    static const bool gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)gl_loaded;
    auto c = std::make_unique<SdlContext>();
    // These attributes choose the context that the window below is prepared for; setting them
    // after SDL_CreateWindow would be too late for the window's pixel format.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    c->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!c->window_) return Status::IoError(std::string("SDL window: ") + SDL_GetError());
    c->gl_ = SDL_GL_CreateContext(c->window_);
    if (!c->gl_) return Status::Unsupported(std::string("SDL GLES 3 context: ") + SDL_GetError());
    // Swap interval belongs to the current context, which SDL_GL_CreateContext has just made
    // current. The result is ignored, so a driver that refuses vsync still gives a working device.
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    c->screen_w_ = o.width;
    c->screen_h_ = o.height;
    return c;
  }
  // The context goes before the window it was created for. Either may be null when Create stopped
  // early.
  ~SdlContext() override {
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
  }
  // Copies the finished screen target into the window's own framebuffer and swaps. It leaves
  // framebuffer 0 bound for drawing, so the caller has to rebind its target afterwards.
  void Present(GLuint screen_fbo, int w, int h) override {
    screen_w_ = w;
    screen_h_ = h;
    int ww = w, wh = h;
    // The drawable size is in pixels and can be larger than the window size on high-density
    // displays, so the blit stretches to it with linear filtering.
    SDL_GL_GetDrawableSize(window_, &ww, &wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
  }
  // Drains the whole event queue. Once a quit event has been seen the result stays false on later
  // calls too.
  bool PumpEvents() override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) open_ = false;
      else Pointer(e);
    }
    return open_;
  }
  // Hands over the queued input and leaves an empty queue, so each event is delivered once.
  std::vector<PointerInput> TakePointerInput() override { return std::exchange(pointer_, {}); }
  std::string_view kind() const override { return "gles3-sdl"; }
  void MakeCurrent() override { SDL_GL_MakeCurrent(window_, gl_); }

 private:
  // Window points (origin top-left, window units) to pixels of the screen target (origin
  // bottom-left), which Present stretches over the window.
  Vec2 ToScreen(float x, float y) const {
    // With a 640x360 target in a 1280x720 window, the point (640, 180) becomes x = 640 * 640 /
    // 1280 = 320 and y = (720 - 180) * 360 / 720 = 270. The lower bound of 1 on the divisors
    // covers a window reported with zero size.
    int ww = screen_w_, wh = screen_h_;
    SDL_GetWindowSize(window_, &ww, &wh);
    return {x * static_cast<float>(screen_w_) / static_cast<float>(std::max(ww, 1)),
            (static_cast<float>(wh) - y) * static_cast<float>(screen_h_) / static_cast<float>(std::max(wh, 1))};
  }
  // Translates one SDL event into at most one PointerInput. The mouse has id 0 and fingers count
  // from 1, so the two never share an id.
  void Pointer(const SDL_Event& e) {
    using Kind = PointerInput::Kind;
    switch (e.type) {
      // SDL also reports touches as mouse events; those come through the finger events.
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        // The position is remembered because the scroll case reports its input at the last mouse
        // position.
        mouse_ = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        pointer_.push_back({Kind::kMove, mouse_, {}, 0});
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Only the left button produces presses and releases.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
        mouse_ = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        pointer_.push_back({e.type == SDL_MOUSEBUTTONDOWN ? Kind::kPress : Kind::kRelease, mouse_, {}, 0});
        return;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
        // SDL reports inverted values when the platform uses flipped scrolling; negating both axes
        // gives one sign convention.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        pointer_.push_back({Kind::kScroll, mouse_,
                            {flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)}, 0});
        return;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger positions arrive normalized to 0..1 with the origin at the top, so only y is
        // flipped before scaling: (0.5, 0.25) on an 800x600 screen gives (400, 450).
        const Vec2 at{e.tfinger.x * static_cast<float>(screen_w_), (1.0f - e.tfinger.y) * static_cast<float>(screen_h_)};
        auto it = fingers_.find(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          // A second press of a finger already held is dropped, which keeps presses and releases
          // paired.
          if (it != fingers_.end()) return;
          int id = 1;  // the smallest number no finger that is down holds
          // Starts over with the next number whenever a held finger has the current one: with 1
          // and 3 in use, 1 is taken, 2 is free, so the new finger gets 2.
          for (bool taken = true; taken; ) {
            taken = false;
            for (const auto& [finger, n] : fingers_) taken = taken || n == id;
            if (taken) ++id;
          }
          fingers_[e.tfinger.fingerId] = id;
          pointer_.push_back({Kind::kPress, at, {}, id});
        } else if (it != fingers_.end()) {
          // The number is read before the entry is erased. A release frees it for the next finger,
          // and moves or releases of a finger with no recorded press fall through without output.
          pointer_.push_back({e.type == SDL_FINGERUP ? Kind::kRelease : Kind::kMove, at, {}, it->second});
          if (e.type == SDL_FINGERUP) fingers_.erase(it);
        }
        return;
      }
      default:
        return;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  bool open_ = true;
  // Size of the screen target as last presented, which ToScreen and the finger events scale to.
  int screen_w_ = 1, screen_h_ = 1;
  Vec2 mouse_{0.0f};
  // SDL's finger ids mapped to the small numbers handed out, for fingers that are down.
  std::map<SDL_FingerID, int> fingers_;
  std::vector<PointerInput> pointer_;  // read since the last TakePointerInput
};

// --- formats ---------------------------------------------------------------------------------

struct GlFormat {
  GLenum internal, format, type;
};

// The three GL enums have to form a combination that glTexImage2D accepts in GLES 3, so change
// them together. Formats without a case of their own get RGBA8.
GlFormat FormatOf(RenderTextureFormat f) {
  switch (Resolve(f)) {
    case RenderTextureFormat::kARGBHalf: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case RenderTextureFormat::kRGB111110Float: return {GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT};
    case RenderTextureFormat::kRGHalf: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case RenderTextureFormat::kR8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case RenderTextureFormat::kARGB4444: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case RenderTextureFormat::kRGB565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case RenderTextureFormat::kARGB1555: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
  }
}

// Only minification can use mipmaps; for magnification trilinear means plain linear, as GL accepts
// no mipmap filter there.
GLint FilterOf(FilterMode f, bool min) {
  if (f == FilterMode::kPoint) return GL_NEAREST;
  return min && f == FilterMode::kTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}
GLint WrapOf(WrapMode w) {
  return w == WrapMode::kRepeat ? GL_REPEAT : w == WrapMode::kMirror ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
}

// Leaves the texture bound on the active unit, so callers must have selected a unit whose binding
// may change.
void SetSampling(GLuint tex, FilterMode filter, WrapMode wrap, bool mipmaps) {
  glBindTexture(GL_TEXTURE_2D, tex);
  // Without mipmaps trilinear drops to bilinear: a texture with a mipmap filter but no complete
  // mip chain is incomplete in GL and would sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterOf(mipmaps ? filter : (filter == FilterMode::kTrilinear ? FilterMode::kBilinear : filter), true));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FilterOf(filter, false));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapOf(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapOf(wrap));
}

// --- GPU resources ---------------------------------------------------------------------------

struct GlTarget;
/// Shared between the device and its resources: whether the context still lives, and which
/// target is bound (a target being freed unbinds itself).
struct DeviceState {
  // Set to false when the device is destroyed. Resources held elsewhere share this state and can
  // outlive the device, so their destructors ask it before calling GL.
  bool alive = true;
  // A non-owning pointer, null when no target is bound; drawing then selects the screen first.
  GlTarget* bound = nullptr;
};
using Alive = std::shared_ptr<DeviceState>;

// A render target: one framebuffer whose color is a texture and, when multisampled, a second
// framebuffer that is drawn to and later resolved into the first. For depth-only targets the
// `color` name holds the depth texture instead.
struct GlTarget final : DeviceResource {
  Alive alive;
  RenderTextureDesc desc;       // as built (a format the GPU lacks falls back)
  RenderTextureDesc requested;  // as asked for, to notice when the texture changes
  // color is a texture so that shaders can sample it; depth is a renderbuffer, as nothing samples
  // it.
  GLuint fbo = 0, color = 0, depth = 0;
  // All three are renderbuffers or framebuffers used only with more than one sample; msaa_fbo
  // being nonzero is what marks the target as multisampled.
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  // Set by drawing and clearing, cleared by Resolve, so an unchanged target is not copied again
  // for every use.
  bool needs_resolve = false;
  FilterMode filter = FilterMode::kBilinear;
  WrapMode wrap = WrapMode::kClamp;
  ~GlTarget() override {
    // Done before the check of the context, because the shared state must not keep a pointer to a
    // freed target in either case.
    if (alive->bound == this) alive->bound = nullptr;
    if (!alive->alive) return;
    // Names that were never created are 0, and GL ignores zeros in these delete calls.
    GLuint fbos[] = {fbo, msaa_fbo};
    glDeleteFramebuffers(2, fbos);
    glDeleteTextures(1, &color);
    GLuint rbs[] = {depth, msaa_color, msaa_depth};
    glDeleteRenderbuffers(3, rbs);
  }
  // The framebuffer that draws go to; reads use fbo after a resolve.
  GLuint draw_fbo() const { return msaa_fbo ? msaa_fbo : fbo; }
};

// A mesh's buffers on the GPU plus the mesh revision they were built from. An instance without
// submeshes stands for a mesh that failed validation.
struct GlMesh final : DeviceResource {
  Alive alive;
  // Compared with the mesh's own revision to decide whether the buffers are still current.
  std::uint64_t revision = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::vector<std::pair<std::size_t, GLsizei>> submeshes;  // byte offset, index count
  ~GlMesh() override {
    if (!alive->alive) return;
    glDeleteVertexArrays(1, &vao);
    GLuint b[] = {vbo, ibo};
    glDeleteBuffers(2, b);
  }
};

// The cached upload of a Texture2D. It has no destructor of its own: SweepTextures or the device's
// destructor deletes the GL name, and the weak pointer tells when the source is gone.
struct GlTexture {
  std::weak_ptr<const Object> source;
  GLuint id = 0;
  std::uint64_t revision = 0;
  FilterMode filter = FilterMode::kBilinear;
  WrapMode wrap = WrapMode::kClamp;
};

// Uniforms whose value comes from the draw itself rather than from a value lookup; kNone marks
// ordinary ones.
enum Builtin : std::uint8_t { kNone, kObjectToWorld, kMatrixV, kMatrixP, kMatrixVP, kMatrixMVP, kBones };

// What Introspect learned about one active uniform, kept so that a draw needs no name lookups.
struct Uniform {
  GLint location;
  GLenum type;
  GLint count;  // array elements (1 for a plain uniform)
  int property;
  Builtin builtin;
  int unit;  // samplers: the first of `count` units
};

/// What a sampler type binds: its texture target, and whether it reads floats (and so takes
/// the device's default textures when nothing is bound).
struct SamplerKind {
  GLenum target = 0;  // 0: not a sampler
  bool shadow = false;
  bool integer = false;
};

// A target of 0 marks a type that is no sampler, which callers test. The integer flag also stands
// for kinds that have no default texture to fall back on.
SamplerKind SamplerOf(GLenum type) {
  switch (type) {
    case GL_SAMPLER_2D: return {GL_TEXTURE_2D};
    case GL_SAMPLER_2D_SHADOW: return {GL_TEXTURE_2D, true};
    case GL_SAMPLER_3D: return {GL_TEXTURE_3D};
    case GL_SAMPLER_CUBE: return {GL_TEXTURE_CUBE_MAP};
    case GL_SAMPLER_2D_ARRAY: return {GL_TEXTURE_2D_ARRAY};
    // The only depth default is a 2D texture, so cube and array shadow samplers set the third flag
    // as well and EmptyTextureOf gives them no texture.
    case GL_SAMPLER_CUBE_SHADOW: return {GL_TEXTURE_CUBE_MAP, true, true};
    case GL_SAMPLER_2D_ARRAY_SHADOW: return {GL_TEXTURE_2D_ARRAY, true, true};
    case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D: return {GL_TEXTURE_2D, false, true};
    case GL_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_3D: return {GL_TEXTURE_3D, false, true};
    case GL_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_CUBE: return {GL_TEXTURE_CUBE_MAP, false, true};
    case GL_INT_SAMPLER_2D_ARRAY: case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY: return {GL_TEXTURE_2D_ARRAY, false, true};
    default: return {};
  }
}

/// Floats per element of a value uniform; 0 for types the device leaves alone.
int ComponentsOf(GLenum type) {
  switch (type) {
    case GL_FLOAT: case GL_INT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
  }
}

// One linked variant of a shader pass. The weak pointer lets a cache entry be recognised as stale
// once its shader is gone.
struct Program {
  std::weak_ptr<const Object> shader;
  GLuint id = 0;  // 0: failed to build
  std::vector<Uniform> uniforms;
};

// The position in this list is the attribute location. The constants in the device's constructor
// and the stream order in EnsureMesh rely on the same order, so change the three together.
constexpr const char* kAttributes[] = {"a_position", "a_normal", "a_tangent", "a_color",
                                       "a_uv0",      "a_uv1",    "a_boneIndices", "a_boneWeights"};
constexpr GLuint kAttributeCount = 8;

// Returns 0 on failure with the compiler's message in log, and no shader object is left behind. On
// success the caller owns the shader and must delete it.
GLuint CompileStage(GLenum stage, const std::string& source, std::string* log) {
  GLuint s = glCreateShader(stage);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // One byte is held back from GL and the buffer starts zeroed, so the text is terminated even
    // when the message is cut.
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    *log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Draws with GLES on a context that is already current. SetRenderTarget chooses where draws land;
// Draw builds missing buffers and program variants on first use, then sets state, uniforms and
// textures for each pass. GPU copies of meshes and targets live in the objects themselves, while
// textures and programs are cached here. Work on other framebuffers is followed by rebinding the
// current target, which alive_->bound records.
class GlesDevice final : public Device {
 public:
  // Makes GL calls right away, so the context has to be current. Besides its own defaults it fills
  // the process-wide SystemInfo, which therefore describes the device created last.
  GlesDevice(std::unique_ptr<Context> ctx, int w, int h) : ctx_(std::move(ctx)) {
    alive_ = std::make_shared<DeviceState>();
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Rendering to floating-point formats is an extension in GLES 3.0; without it Build replaces
    // such formats and they are not listed as supported below.
    float_targets_ = ext && std::strstr(ext, "GL_EXT_color_buffer_float");
    GLint max_size = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
    SystemInfo& info = SystemInfo::Get();
    info.max_texture_size = max_size;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    info.graphics_device_name = renderer ? renderer : "GLES 3";
    info.render_texture_formats = {RenderTextureFormat::kARGB32,   RenderTextureFormat::kR8,
                                   RenderTextureFormat::kARGB4444, RenderTextureFormat::kRGB565,
                                   RenderTextureFormat::kARGB1555, RenderTextureFormat::kDefault,
                                   RenderTextureFormat::kDepth};
    if (float_targets_) {
      info.render_texture_formats.push_back(RenderTextureFormat::kARGBHalf);
      info.render_texture_formats.push_back(RenderTextureFormat::kRGB111110Float);
      info.render_texture_formats.push_back(RenderTextureFormat::kDefaultHDR);
      info.render_texture_formats.push_back(RenderTextureFormat::kRGHalf);
    }
    // Inputs a mesh lacks read these constants.
    glVertexAttrib4f(1, 0.0f, 0.0f, -1.0f, 0.0f);
    // Location 2, the tangent: along x with handedness 1.
    glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 1.0f);
    // Location 3, the vertex color: white, so multiplying by it changes nothing.
    glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(6, 0.0f, 0.0f, 0.0f, 0.0f);
    // Location 7, the bone weights: full weight on the first slot, which with the zero indices
    // above means bone 0 alone.
    glVertexAttrib4f(7, 1.0f, 0.0f, 0.0f, 0.0f);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &max_units_);
    white_ = SolidTexture(255, 255, 255, 255);
    black_ = SolidTexture(0, 0, 0, 255);
    grey_ = SolidTexture(128, 128, 128, 255);
    bump_ = SolidTexture(128, 128, 255, 255);
    BuildTypedDefaults();
    // Comes last because Build reads the sample limit and float support queried above.
    ResizeScreen(w, h);
  }

  ~GlesDevice() override {
    // GL deletes act on the current context, so without this the names of another device could be
    // freed.
    ctx_->MakeCurrent();  // another device may have been made since
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
    for (auto& [key, p] : programs_)
      if (p.id) glDeleteProgram(p.id);
    const GLuint defaults[] = {white_, black_, grey_, bump_, shadow_white_, white_3d_, white_cube_, white_array_};
    glDeleteTextures(static_cast<GLsizei>(std::size(defaults)), defaults);
    // The screen target has to go while alive is still true, otherwise its destructor would skip
    // the GL deletes.
    screen_.reset();
    alive_->alive = false;  // resources still held by textures and meshes free nothing from now on
  }

  std::string_view kind() const override { return ctx_->kind(); }
  int screen_width() const override { return screen_ ? screen_->desc.width : 0; }
  int screen_height() const override { return screen_ ? screen_->desc.height : 0; }
  const GlesStats& stats() const { return stats_; }
  bool PumpEvents() { return ctx_->PumpEvents(); }
  std::vector<PointerInput> TakePointerInput() { return ctx_->TakePointerInput(); }
  void Finish() { glFinish(); }

  // Sizes are raised to at least 1, and an unchanged size keeps the existing target with its
  // contents. The new screen starts with undefined contents.
  void ResizeScreen(int width, int height) override {
    RenderTextureDesc d;
    d.width = std::max(1, width);
    d.height = std::max(1, height);
    d.depth_bits = 24;
    if (screen_ && screen_->desc.Matches(d)) return;
    // When the screen is the current target, the record of it is cleared, so the next clear or
    // draw binds the new one.
    if (current_target() == nullptr) alive_->bound = nullptr;
    screen_ = Build(d);
  }

  // Makes target, or the screen for null, the destination of later draws and clears. Its GPU side
  // is built or rebuilt first if the description changed.
  void SetRenderTarget(RenderTexture* target, const Rect& viewport) override {
    set_current(target, viewport);
    GlTarget* t = target ? Ensure(*target) : screen_.get();
    alive_->bound = t;
    glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo());
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
    if (target && target->contents_discarded()) {
      const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
      // Tells the driver that the old contents need not be kept, which spares tile-based GPUs from
      // loading them. Depth is named only if the target has a depth renderbuffer. The flag is then
      // cleared so that the next bind keeps what has been drawn.
      glInvalidateFramebuffer(GL_FRAMEBUFFER, t->depth || t->msaa_depth ? 2 : 1, attachments);
      target->clear_discarded();
    }
  }

  void Clear(bool clear_depth, bool clear_color, const Color& c) override {
    // No target recorded, for example after a resize: fall back to the whole screen.
    if (!alive_->bound) SetRenderTarget(nullptr, {0, 0, static_cast<float>(screen_width()), static_cast<float>(screen_height())});
    GLbitfield bits = 0;
    if (clear_color) {
      // Clears obey the write masks, and a previous pass may have turned them off. ApplyState sets
      // both masks again for each pass, so nothing needs restoring here.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(c.r, c.g, c.b, c.a);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clear_depth) {
      glDepthMask(GL_TRUE);
      glClearDepthf(1.0f);
      bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (!bits) return;
    // A clear covers the viewport only, like the draws.
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor box: a viewport of 400x600 at x = 400
    // clears only the right half of an 800x600 target.
    glScissor(static_cast<GLint>(current_viewport().x), static_cast<GLint>(current_viewport().y),
              static_cast<GLsizei>(current_viewport().width), static_cast<GLsizei>(current_viewport().height));
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    MarkDrawn();
  }

  // Draws one submesh with one pass, or with all passes in order when pass is negative. Missing
  // shaders, bad submesh or pass numbers and empty ranges draw nothing and raise no error.
  void Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) override {
    const auto& shader = material.shader();
    if (!shader || !shader->is_supported()) return;
    if (!alive_->bound) SetRenderTarget(nullptr, {0, 0, static_cast<float>(screen_width()), static_cast<float>(screen_height())});
    GlMesh* gm = EnsureMesh(mesh);
    // A mesh that failed validation returns null the first time and an entry without submeshes
    // afterwards; both end here.
    if (!gm || submesh < 0 || submesh >= static_cast<int>(gm->submeshes.size())) return;
    auto [offset, count] = gm->submeshes[static_cast<std::size_t>(submesh)];
    // An index_count of 0 means the whole submesh. Otherwise the range is cut to the submesh: 300
    // indices, first 290 and count 30 draw the 10 that remain, starting 290 * 4 = 1160 bytes
    // further on.
    if (state.index_count > 0) {
      if (state.first_index >= static_cast<std::uint32_t>(count)) return;
      offset += state.first_index * sizeof(std::uint32_t);
      count = static_cast<GLsizei>(std::min<std::uint32_t>(state.index_count, static_cast<std::uint32_t>(count) - state.first_index));
    }
    if (count == 0) return;
    const int first = pass < 0 ? 0 : pass;
    const int last = pass < 0 ? shader->pass_count() - 1 : pass;
    if (first >= shader->pass_count()) return;
    // Keywords from the material, the globals and the draw are simply united; none of the three
    // can switch off what another enables.
    const KeywordSet keywords =
        KeywordSet::Union(KeywordSet::Union(material.keywords(), ShaderGlobals::keywords()), state.extra_keywords);
    // Skinned only with a matrix for every bind pose: a missing one would read stale uniforms.
    const bool skinned = !state.bones.empty() && !mesh.bone_weights.empty() &&
                         state.bones.size() == mesh.bind_poses.size() &&
                         state.bones.size() <= static_cast<std::size_t>(kMaxSkinBones);
    for (int p = first; p <= last; ++p) {
      const Program* prog = GetProgram(*shader, p, keywords, skinned);
      // A pass that does not build is left out and the others still draw.
      if (!prog) continue;
      ApplyState(shader->passes()[static_cast<std::size_t>(p)], state.invert_culling);
      // glUniform calls act on the program in use, so this has to come before BindUniforms.
      glUseProgram(prog->id);
      BindUniforms(*prog, material, state);
      glBindVertexArray(gm->vao);
      // With an element buffer in the vertex array the last argument is a byte offset into it, not
      // an address.
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
      ++stats_.draw_calls;
    }
    // Unbinding keeps later element-buffer bindings from changing this mesh's vertex array.
    glBindVertexArray(0);
    MarkDrawn();
  }

  // Builds the program of every pass ahead of its first draw. Draw also adds global and per-draw
  // keywords, so the caller has to pass that same union for the draw to find the variant built
  // here.
  bool WarmUp(Shader& shader, const KeywordSet& keywords, bool skinned) override {
    bool ok = true;
    // GetProgram stands before `&& ok`, so the remaining passes are still built after one has
    // failed.
    for (int p = 0; p < shader.pass_count(); ++p) ok = GetProgram(shader, p, keywords, skinned) != nullptr && ok;
    return ok;
  }

  // A full-screen triangle drawn into the current target. What the pass samples is found through
  // the usual value lookup in BindUniforms.
  void Blit(const RenderTexture* /*source*/, const Material& material, int pass) override {
    Draw(*Mesh::FullScreenTriangle(), 0, material, pass, DrawState{});
  }

  // Returns a copy of the target's color as 8-bit RGBA, with null meaning the screen. The call
  // waits for the GPU to finish the drawing it reads.
  Result<std::shared_ptr<Texture2D>> ReadPixels(RenderTexture* source) override {
    GlTarget* t = source ? Ensure(*source) : screen_.get();
    if (t->desc.format == RenderTextureFormat::kDepth)
      return Status::Unsupported("a depth-only texture cannot be read back: " + source->name());
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first merged into
    // fbo, which is read below.
    Resolve(*t);
    const int w = t->desc.width, h = t->desc.height;
    auto out = std::make_shared<Texture2D>(source ? source->name() : "Screen", w, h);
    // The pixel buffer is filled for w by h, so a texture that came out with another size would
    // not match the amount read.
    if (out->width() != w || out->height() != h) return Status::Unsupported("read-back texture too large");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    // Rows are written without padding, as the destination is tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    auto& px = out->mutable_pixels();
    // Floating-point framebuffers are read as float RGBA, the combination GLES guarantees for
    // them, and then converted value by value.
    if (IsFloatFormat(t->desc.format)) {
      std::vector<float> f(static_cast<std::size_t>(w) * h * 4);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, f.data());
      for (std::size_t i = 0; i < f.size(); ++i) px[i] = ToByte(f[i]);
    } else {
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    // Rebind what was current for drawing.
    if (alive_->bound) glBindFramebuffer(GL_FRAMEBUFFER, alive_->bound->draw_fbo());
    if (GLenum e = glGetError(); e != GL_NO_ERROR)
      return Status::IoError("glReadPixels failed (0x" + std::to_string(e) + ")");
    return out;
  }

  // Shows the screen target and then restores the framebuffer binding that the context changed.
  // Textures whose source is gone are freed here, once per presented frame.
  void Present() override {
    Resolve(*screen_);
    ctx_->Present(screen_->fbo, screen_->desc.width, screen_->desc.height);
    if (alive_->bound) glBindFramebuffer(GL_FRAMEBUFFER, alive_->bound->draw_fbo());
    SweepTextures();
  }

 private:
  // Called after each draw and clear; for targets without multisampling it does nothing.
  void MarkDrawn() {
    if (alive_->bound && alive_->bound->msaa_fbo) alive_->bound->needs_resolve = true;
  }

  // Copies the multisampled color into the texture if anything was drawn since the last time.
  // Depth is not resolved. The call may come in the middle of a draw, when a sampled target is
  // bound, so the draw framebuffer is rebound at the end.
  void Resolve(GlTarget& t) {
    if (!t.msaa_fbo || !t.needs_resolve) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    // GLES requires equal source and destination rectangles when resolving samples, so this blit
    // cannot scale.
    glBlitFramebuffer(0, 0, t.desc.width, t.desc.height, 0, 0, t.desc.width, t.desc.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    t.needs_resolve = false;
    if (alive_->bound) glBindFramebuffer(GL_FRAMEBUFFER, alive_->bound->draw_fbo());
  }

  // A 1x1 texture of one color, owned by the device and freed in its destructor.
  GLuint SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    GLuint t = 0;
    glGenTextures(1, &t);
    const std::uint8_t px[4] = {r, g, b, a};
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    SetSampling(t, FilterMode::kPoint, WrapMode::kClamp, false);
    return t;
  }

  // Creates the GL objects for a description. The target comes back unbound: framebuffer bindings
  // changed on the way are set back to the current target.
  std::unique_ptr<GlTarget> Build(RenderTextureDesc d) {
    // Kept before any fallback. Ensure compares against what was asked for; comparing against the
    // replaced format would rebuild the target on every use.
    const RenderTextureDesc requested = d;
    if (IsFloatFormat(d.format) && !float_targets_) {
      Log::Error(std::string("Torvo.GlesDevice: cannot render to ") + std::string(ToString(d.format)) +
                 ", using ARGB32");
      d.format = RenderTextureFormat::kARGB32;
    }
    auto t = std::make_unique<GlTarget>();
    t->alive = alive_;
    t->desc = d;
    t->requested = requested;
    if (d.format == RenderTextureFormat::kDepth) return BuildDepthOnly(std::move(t));
    const GlFormat f = FormatOf(d.format);
    glGenTextures(1, &t->color);
    glBindTexture(GL_TEXTURE_2D, t->color);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), d.width, d.height, 0, f.format, f.type, nullptr);
    SetSampling(t->color, d.filter, d.wrap, false);
    t->filter = d.filter;
    t->wrap = d.wrap;
    // From 24 bits up the depth buffer comes with stencil, and the attachment point has to match
    // the format. Lower depths get 16 bits and no stencil.
    const GLenum depth_format = d.depth_bits >= 24 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
    const GLenum depth_attach = d.depth_bits >= 24 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
    // The request is capped at what the GPU offers; 1 or less means no multisampling.
    const int samples = std::min(d.msaa, static_cast<int>(max_samples_));
    // With multisampling the depth buffer is attached to the multisampled framebuffer instead,
    // because attachments drawn to together need the same sample count.
    if (d.depth_bits > 0 && samples <= 1) {
      glGenRenderbuffers(1, &t->depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
      glRenderbufferStorage(GL_RENDERBUFFER, depth_format, d.width, d.height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth_attach, GL_RENDERBUFFER, t->depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("Torvo.GlesDevice: incomplete render target " + std::to_string(d.width) + "x" +
                 std::to_string(d.height) + " " + std::string(ToString(d.format)));
    if (samples > 1) {
      glGenFramebuffers(1, &t->msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t->msaa_fbo);
      glGenRenderbuffers(1, &t->msaa_color);
      glBindRenderbuffer(GL_RENDERBUFFER, t->msaa_color);
      // Uses the same internal format as the texture, which a resolve requires.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internal, d.width, d.height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->msaa_color);
      if (d.depth_bits > 0) {
        glGenRenderbuffers(1, &t->msaa_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t->msaa_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depth_format, d.width, d.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth_attach, GL_RENDERBUFFER, t->msaa_depth);
      }
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Torvo.GlesDevice: multisampled target incomplete; drawing without samples");
        glDeleteFramebuffers(1, &t->msaa_fbo);
        // With msaa_fbo at 0, draw_fbo returns the plain framebuffer and Resolve has nothing to
        // do.
        t->msaa_fbo = 0;
      }
    }
    if (alive_->bound) glBindFramebuffer(GL_FRAMEBUFFER, alive_->bound->draw_fbo());
    return t;
  }

  // The depth buffer is the texture: sampled (nearest only in GLES 3.0) and never read back.
  std::unique_ptr<GlTarget> BuildDepthOnly(std::unique_ptr<GlTarget> t) {
    const RenderTextureDesc& d = t->desc;
    // Depth textures need a data type that fits the internal format: 24 bits go with unsigned int,
    // 16 bits with unsigned short.
    const bool deep = d.depth_bits >= 24;
    glGenTextures(1, &t->color);
    glBindTexture(GL_TEXTURE_2D, t->color);
    glTexImage2D(GL_TEXTURE_2D, 0, deep ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, d.width, d.height, 0,
                 GL_DEPTH_COMPONENT, deep ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    // The requested filter is replaced by point and recorded as such, as GLES 3.0 does not allow
    // linear filtering of depth textures read without comparison.
    SetSampling(t->color, FilterMode::kPoint, d.wrap, false);
    t->filter = FilterMode::kPoint;
    t->wrap = d.wrap;
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t->color, 0);
    const GLenum none = GL_NONE;
    // There is no color attachment, so draw and read buffers are set to none; this is state of the
    // framebuffer object and needs setting once.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("Torvo.GlesDevice: incomplete depth-only target " + std::to_string(d.width) + "x" +
                 std::to_string(d.height));
    if (alive_->bound) glBindFramebuffer(GL_FRAMEBUFFER, alive_->bound->draw_fbo());
    return t;
  }

  // Returns the target's GL side, building it when there is none, when it belongs to another
  // device, or when the description has changed. A rebuild discards the old contents. The texture
  // owns the result, so the pointer holds only until the next rebuild.
  GlTarget* Ensure(RenderTexture& rt) {
    auto* t = dynamic_cast<GlTarget*>(rt.device_resource());
    if (!t || t->alive != alive_ || !t->requested.Matches(rt.desc())) {
      // The old resource is about to be replaced, so Build must not rebind its framebuffer at the
      // end.
      if (rt.device_resource() == alive_->bound) alive_->bound = nullptr;
      rt.set_device_resource(Build(rt.desc()));
      t = static_cast<GlTarget*>(rt.device_resource());
    }
    return t;
  }

  // Returns buffers matching the mesh's current revision, uploading them if needed, or null when
  // validation fails. Changes to a mesh without a new revision are not noticed here.
  GlMesh* EnsureMesh(const Mesh& mesh) {
    auto* gm = dynamic_cast<GlMesh*>(mesh.device_resource());
    if (gm && gm->alive == alive_ && gm->revision == mesh.revision()) return gm;
    if (Status valid = mesh.Validate(); !valid.ok()) {
      // Said once per revision: an empty resource stands for the bad mesh until it changes.
      Log::Error("Torvo.GlesDevice: " + valid.detail());
      auto bad = std::make_unique<GlMesh>();
      bad->alive = alive_;
      bad->revision = mesh.revision();
      mesh.set_device_resource(std::move(bad));
      return nullptr;
    }
    auto fresh = std::make_unique<GlMesh>();
    fresh->alive = alive_;
    fresh->revision = mesh.revision();
    glGenVertexArrays(1, &fresh->vao);
    glGenBuffers(1, &fresh->vbo);
    glGenBuffers(1, &fresh->ibo);
    glBindVertexArray(fresh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, fresh->vbo);
    struct Stream {
      const void* data;
      std::size_t bytes;
      int components;
    };
    const std::size_t n = mesh.positions.size();
    std::vector<float> bone_index, bone_weight;
    // Indices and weights are split from the BoneWeight records into two float streams, four
    // values per vertex, because each attribute is a separate block in the buffer.
    bone_index.reserve(mesh.bone_weights.size() * 4);
    bone_weight.reserve(mesh.bone_weights.size() * 4);
    for (const BoneWeight& w : mesh.bone_weights)
      for (std::size_t k = 0; k < 4; ++k) {
        // An unused slot may name any bone; read bone 0 there so the lookup stays in range.
        bone_index.push_back(w.weight[k] != 0.0f ? static_cast<float>(w.index[k]) : 0.0f);
        bone_weight.push_back(w.weight[k]);
      }
    // The order is that of kAttributes. The streams lie one after another in a single buffer, not
    // interleaved, which is why the attribute pointers use stride 0.
    const Stream streams[] = {
        {mesh.positions.data(), n * sizeof(Vec3), 3},
        {mesh.normals.data(), mesh.normals.size() * sizeof(Vec3), 3},
        {mesh.tangents.data(), mesh.tangents.size() * sizeof(Vec4), 4},
        {mesh.colors.data(), mesh.colors.size() * sizeof(Color), 4},
        {mesh.uv0.data(), mesh.uv0.size() * sizeof(Vec2), 2},
        {mesh.uv1.data(), mesh.uv1.size() * sizeof(Vec2), 2},
        {bone_index.data(), bone_index.size() * sizeof(float), 4},
        {bone_weight.data(), bone_weight.size() * sizeof(float), 4},
    };
    std::size_t total = 0;
    for (const auto& s : streams) total += s.bytes;
    // Allocates the full size first; the loop then fills it piece by piece. For 100 vertices with
    // positions and uv0 only, that is 1200 + 800 = 2000 bytes, with uv0 at offset 1200.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STATIC_DRAW);
    std::size_t at = 0;
    for (GLuint i = 0; i < kAttributeCount; ++i) {
      const Stream& s = streams[i];
      if (s.bytes == 0) {
        // A disabled attribute reads the constant set in the device's constructor instead of the
        // buffer.
        glDisableVertexAttribArray(i);
        continue;
      }
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(s.bytes), s.data);
      glEnableVertexAttribArray(i);
      glVertexAttribPointer(i, s.components, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(at));
      at += s.bytes;
    }
    std::vector<std::uint32_t> indices;
    for (int s = 0; s < mesh.submesh_count(); ++s) {
      const auto& tri = mesh.triangles(s);
      // Submeshes share one index buffer. The offset is taken before the indices are appended:
      // after a first submesh of 36 indices the second starts at byte 144.
      fresh->submeshes.emplace_back(indices.size() * sizeof(std::uint32_t), static_cast<GLsizei>(tri.size()));
      indices.insert(indices.end(), tri.begin(), tri.end());
    }
    // The element buffer binding is stored in the vertex array, which must therefore still be
    // bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fresh->ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    mesh.set_device_resource(std::move(fresh));
    return static_cast<GlMesh*>(mesh.device_resource());
  }

  // Returns the GL texture for a Texture2D, creating it on first use and uploading again when the
  // revision changes. It binds on the active unit, so BindTexture selects the sampler's own unit
  // beforehand.
  GLuint TextureOf(const Texture2D& tex) {
    auto& slot = textures_[tex.instance_id()];
    if (slot.id == 0) {
      glGenTextures(1, &slot.id);
      // A weak reference, so the cache does not keep the texture alive.
      slot.source = tex.weak_from_this();
    }
    const bool mips = tex.filter_mode == FilterMode::kTrilinear;
    if (slot.revision != tex.revision()) {
      glBindTexture(GL_TEXTURE_2D, slot.id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      const int w = std::max(1, tex.width()), h = std::max(1, tex.height());
      const std::uint8_t clear_px[4] = {0, 0, 0, 0};
      // A texture without pixels becomes one transparent black texel, as there is no pixel data to
      // read.
      const bool empty = tex.width() <= 0 || tex.height() <= 0;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   empty ? clear_px : tex.pixels().data());
      if (mips) glGenerateMipmap(GL_TEXTURE_2D);
      slot.revision = tex.revision();
      slot.filter = tex.filter_mode;
      slot.wrap = tex.wrap_mode;
      SetSampling(slot.id, tex.filter_mode, tex.wrap_mode, mips);
      ++stats_.texture_uploads;
    } else if (slot.filter != tex.filter_mode || slot.wrap != tex.wrap_mode) {
      // A switch to trilinear needs mip levels that the earlier upload may not have made. The
      // pixels themselves are unchanged and not sent again.
      if (mips) {
        glBindTexture(GL_TEXTURE_2D, slot.id);
        glGenerateMipmap(GL_TEXTURE_2D);
      }
      SetSampling(slot.id, tex.filter_mode, tex.wrap_mode, mips);
      slot.filter = tex.filter_mode;
      slot.wrap = tex.wrap_mode;
    }
    return slot.id;
  }

  // Frees the textures whose source object no longer exists. Erasing returns the next iterator, so
  // the loop stays valid.
  void SweepTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
      if (it->second.source.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = textures_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Finds or builds the variant of a pass for the enabled keywords. Returns null if it does not
  // build; that result is cached too, so a broken variant is compiled and reported once, not on
  // every draw.
  const Program* GetProgram(Shader& shader, int pass, const KeywordSet& keywords, bool skinned) {
    // Only keywords the shader declares count, in the shader's own order. Unrelated keywords
    // therefore cause no extra variants, and the same set gives the same key.
    std::vector<std::string> defines;
    for (const auto& k : shader.variant_keywords())
      if (keywords.IsEnabled(k)) defines.push_back(k);
    // Shader 12, pass 0, skinned, with keywords A and B gives "12/0/skinned A B".
    std::string key = std::to_string(shader.instance_id()) + "/" + std::to_string(pass) + (skinned ? "/skinned" : "");
    for (const auto& d : defines) key += " " + d;
    auto it = programs_.find(key);
    if (it != programs_.end()) {
      // An id of 0 is a remembered failure. If the shader object is gone the entry is stale, and
      // it is dropped and rebuilt below.
      if (!it->second.shader.expired()) return it->second.id ? &it->second : nullptr;
      if (it->second.id) glDeleteProgram(it->second.id);
      programs_.erase(it);
    }
    Program prog;
    prog.shader = shader.weak_from_this();
    const ShaderPass& sp = shader.passes()[static_cast<std::size_t>(pass)];
    ++stats_.program_compilations;
    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, ShaderPrelude(defines, true, skinned) + sp.vertex, &log);
    // The fragment stage is tried only when the vertex stage compiled, so the log holds the
    // message of the stage that failed first.
    GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, ShaderPrelude(defines, false, false) + sp.fragment, &log) : 0;
    if (vs && fs) {
      GLuint p = glCreateProgram();
      glAttachShader(p, vs);
      glAttachShader(p, fs);
      // Locations take effect at link time, so they must be bound before glLinkProgram. Fixed
      // locations let one vertex array serve every program.
      for (GLuint i = 0; i < kAttributeCount; ++i) glBindAttribLocation(p, i, kAttributes[i]);
      glLinkProgram(p);
      GLint ok = 0;
      glGetProgramiv(p, GL_LINK_STATUS, &ok);
      if (ok) {
        prog.id = p;
      } else {
        char buf[2048] = {};
        glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
        log = buf;
        glDeleteProgram(p);
      }
    }
    // A linked program no longer needs its shader objects. One still attached is only marked, and
    // goes when the program is deleted.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!prog.id) {
      Log::Error("Torvo.GlesDevice: shader \"" + shader.name() + "\" pass " + std::to_string(pass) +
                 " failed to build: " + log);
      // From now on the features that ask is_supported() leave it out (or pass frames through).
      shader.set_supported(false);
      programs_.emplace(key, std::move(prog));
      return nullptr;
    }
    Introspect(prog, shader.name());
    return &programs_.emplace(key, std::move(prog)).first->second;
  }

  // Lists the active uniforms of a freshly linked program and assigns texture units to its
  // samplers. Units are stored in the program, so this happens once and later draws only bind
  // textures to them.
  void Introspect(Program& prog, const std::string& shader_name) const {
    GLint count = 0;
    glGetProgramiv(prog.id, GL_ACTIVE_UNIFORMS, &count);
    // glUniform1iv below writes to the program in use.
    glUseProgram(prog.id);
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
      char name[256] = {};
      GLsizei len = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(prog.id, static_cast<GLuint>(i), sizeof name - 1, &len, &size, &type, name);
      std::string n(name, static_cast<std::size_t>(len));
      // GL reports arrays under the name of their first element, so "weights[0]" is stored as
      // "weights", the name that values are set by.
      if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
      if (n.find('.') != std::string::npos || n.find('[') != std::string::npos) continue;  // structs, array tails
      Uniform u{glGetUniformLocation(prog.id, name), type, std::max(1, size), PropertyToID(n), kNone, -1};
      if (n == "torvo_ObjectToWorld") u.builtin = kObjectToWorld;
      else if (n == "torvo_MatrixV") u.builtin = kMatrixV;
      else if (n == "torvo_MatrixP") u.builtin = kMatrixP;
      else if (n == "torvo_MatrixVP") u.builtin = kMatrixVP;
      else if (n == "torvo_MatrixMVP") u.builtin = kMatrixMVP;
      else if (n == "torvo_Bones") u.builtin = kBones;
      if (SamplerOf(type).target != 0) {
        // Every sampler, each element of a sampler array too, gets a unit of its own: one left
        // on unit 0 would read whatever an earlier sampler bound there.
        if (unit + u.count > max_units_) {
          Log::Error("Torvo.GlesDevice: shader \"" + shader_name + "\" uses more than " + std::to_string(max_units_) +
                     " texture units; \"" + n + "\" is left unbound");
          continue;
        }
        u.unit = unit;
        // Consecutive units: an array of 3 samplers starting at unit 2 gets 2, 3 and 4, and the
        // next sampler starts at 5.
        std::vector<GLint> units(static_cast<std::size_t>(u.count));
        for (GLint& e : units) e = unit++;
        glUniform1iv(u.location, u.count, units.data());
      }
      prog.uniforms.push_back(u);
    }
  }

  // Sets all the fixed state a pass describes, including what it turns off, so nothing from the
  // previous draw or clear carries over.
  void ApplyState(const ShaderPass& p, bool invert_culling) {
    if (p.blend == BlendMode::kOff) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      switch (p.blend) {
        // Alpha has factors of its own: the source alpha is added in full rather than multiplied
        // by itself, so the target's alpha ends up as the combined coverage.
        case BlendMode::kAlpha: glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        case BlendMode::kAdditive: glBlendFunc(GL_ONE, GL_ONE); break;
        case BlendMode::kPremultiplied: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        case BlendMode::kMultiply: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
        case BlendMode::kOff: break;
      }
    }
    // Indexed by the numeric value of CompareFunc, so the order has to follow that enum.
    static constexpr GLenum kFuncs[] = {GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL, GL_ALWAYS, GL_NEVER};
    // GL writes no depth while the depth test is disabled. A pass that always passes but writes
    // depth must therefore keep the test enabled.
    if (p.ztest == CompareFunc::kAlways && !p.zwrite) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(kFuncs[static_cast<int>(p.ztest)]);
    }
    glDepthMask(p.zwrite ? GL_TRUE : GL_FALSE);
    if (p.cull == CullMode::kOff) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      // Front faces are clockwise on screen.
      glFrontFace(GL_CW);
      // Inverting swaps the culled side: back culling with invert_culling set gives GL_FRONT, and
      // front culling gives GL_BACK.
      glCullFace((p.cull == CullMode::kBack) != invert_culling ? GL_BACK : GL_FRONT);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }

  GLuint DefaultTexture(TextureDefault d) const {
    switch (d) {
      case TextureDefault::kBlack: return black_;
      case TextureDefault::kGrey: return grey_;
      case TextureDefault::kBump: return bump_;
      case TextureDefault::kWhite: break;
    }
    return white_;
  }

  /// What a sampler without a texture reads: white (a depth of 1 for shadow samplers) for the
  /// float kinds, nothing (zero) for integer samplers.
  GLuint EmptyTextureOf(const SamplerKind& kind, TextureDefault d) const {
    // Binding 0 leaves the unit without a usable texture. The float defaults would not match an
    // integer sampler's type.
    if (kind.integer) return 0;
    if (kind.shadow) return shadow_white_;
    switch (kind.target) {
      case GL_TEXTURE_3D: return white_3d_;
      case GL_TEXTURE_CUBE_MAP: return white_cube_;
      case GL_TEXTURE_2D_ARRAY: return white_array_;
      default: return DefaultTexture(d);
    }
  }

  // Creates one default per sampler kind, since a texture name belongs to the target it was first
  // bound to and cannot serve another.
  void BuildTypedDefaults() {
    const std::uint8_t px[4 * 6] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Nearest filtering makes these complete without mipmaps; GL's default minification filter
    // would need them.
    auto params = [](GLenum target) {
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    glGenTextures(1, &white_3d_);
    glBindTexture(GL_TEXTURE_3D, white_3d_);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    params(GL_TEXTURE_3D);
    glGenTextures(1, &white_array_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, white_array_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    params(GL_TEXTURE_2D_ARRAY);
    glGenTextures(1, &white_cube_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, white_cube_);
    for (GLenum face = 0; face < 6; ++face)
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    params(GL_TEXTURE_CUBE_MAP);
    // A depth of 1 with comparison on: every shadow lookup passes (lit).
    const std::uint16_t far_depth = 0xFFFF;
    glGenTextures(1, &shadow_white_);
    glBindTexture(GL_TEXTURE_2D, shadow_white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, &far_depth);
    params(GL_TEXTURE_2D);
    // Shadow samplers need comparison mode on the texture; without it their result is undefined.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }

  /// Binds the value's texture to the sampler's first unit (array elements past the first read
  /// the default), or the default its value names, or white.
  void BindTexture(const Uniform& u, const ShaderValue* v) {
    const SamplerKind kind = SamplerOf(u.type);
    const TextureDefault fallback =
        v && v->type == ShaderValueType::kTexture ? v->texture_default : TextureDefault::kWhite;
    for (GLint e = 1; e < u.count; ++e) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.unit + e));
      glBindTexture(kind.target, EmptyTextureOf(kind, fallback));
    }
    // Uploads and sampling changes below bind on the active unit, so it must be this sampler's
    // own: otherwise they would replace what an earlier sampler of the draw bound.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.unit));
    GLuint id = EmptyTextureOf(kind, fallback);
    // Values carry only 2D textures, so other sampler kinds keep the default chosen above.
    if (kind.target == GL_TEXTURE_2D && !kind.integer && v && v->type == ShaderValueType::kTexture) {
      if (!IsNull(v->texture.render_texture)) {
        RenderTexture& rt = *v->texture.render_texture;
        GlTarget* t = Ensure(rt);
        // The shader samples the single-sample texture, so pending multisampled drawing has to
        // reach it first. Resolve also puts the draw framebuffer back.
        Resolve(*t);
        // Filter and wrap can change without a rebuild, so they are compared at each use. Depth
        // textures are left out and stay on point sampling.
        if (t->desc.format != RenderTextureFormat::kDepth && (t->filter != rt.filter_mode() || t->wrap != rt.wrap_mode())) {
          SetSampling(t->color, rt.filter_mode(), rt.wrap_mode(), false);
          t->filter = rt.filter_mode();
          t->wrap = rt.wrap_mode();
        }
        if (t->desc.format == RenderTextureFormat::kDepth) {
          // Comparison only for shadow samplers; a plain sampler reads the depth itself.
          glBindTexture(GL_TEXTURE_2D, t->color);
          // Comparison is state of the texture, not of the sampler in the shader, so it is set at
          // each bind: the same depth texture may feed both kinds of sampler in turn.
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, kind.shadow ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        id = t->color;
      } else if (!IsNull(v->texture.texture) && !kind.shadow) {
        id = TextureOf(*v->texture.texture);
      }
    }
    // Binds explicitly even after uploads, because TextureOf may return a cached name without
    // having bound anything.
    glBindTexture(kind.target, id);
  }

  /// Uploads a value uniform whole: every array element from an array value (a plain value
  /// fills element 0), zero where the value has no element, and zero (matrices identity) when
  /// nothing sets the uniform at all, so no value lingers from the program's previous draw.
  void UploadValue(const Uniform& u, const ShaderValue* v) {
    const int comps = ComponentsOf(u.type);
    if (comps == 0) return;
    // Reuses one buffer across uniforms to avoid an allocation per upload; assign sets each
    // element back to zero.
    std::vector<float>& buf = scratch_;
    buf.assign(static_cast<std::size_t>(comps) * static_cast<std::size_t>(u.count), 0.0f);
    const float* src = nullptr;
    std::size_t stride = 1, elements = 0;
    if (!v) {
      // Diagonal elements of a 4x4 matrix are 5 floats apart, at 0, 5, 10 and 15 within each 16.
      if (comps == 16)
        for (GLint e = 0; e < u.count; ++e)
          for (int d = 0; d < 4; ++d) buf[static_cast<std::size_t>(e * 16 + d * 5)] = 1.0f;
    } else {
      // Describes each kind of value as a run of floats: where it starts, floats per element, and
      // number of elements. A texture value leaves the count at 0, so the uniform gets zeros.
      switch (v->type) {
        case ShaderValueType::kFloat: src = &v->f; stride = 1; elements = 1; break;
        case ShaderValueType::kVector: src = &v->v.x; stride = 4; elements = 1; break;
        case ShaderValueType::kMatrix: src = &v->m[0][0]; stride = 16; elements = 1; break;
        case ShaderValueType::kFloatArray: src = v->array.data(); stride = 1; elements = v->array.size(); break;
        case ShaderValueType::kVectorArray: src = v->array.data(); stride = 4; elements = v->array.size() / 4; break;
        case ShaderValueType::kMatrixArray: src = v->array.data(); stride = 16; elements = v->array.size() / 16; break;
        case ShaderValueType::kTexture: break;
      }
    }
    // Extra elements are dropped: an array of 8 values for a uniform of 4 uploads the first 4.
    const std::size_t n = std::min(elements, static_cast<std::size_t>(u.count));
    for (std::size_t e = 0; e < n; ++e) {
      const float* from = src + e * stride;
      float* to = buf.data() + e * static_cast<std::size_t>(comps);
      if (stride == 1)
        std::fill(to, to + comps, from[0]);  // a number for a vector: every component
      else
        std::copy(from, from + std::min<std::size_t>(stride, static_cast<std::size_t>(comps)), to);
    }
    switch (u.type) {
      case GL_FLOAT: glUniform1fv(u.location, u.count, buf.data()); break;
      case GL_FLOAT_VEC2: glUniform2fv(u.location, u.count, buf.data()); break;
      case GL_FLOAT_VEC3: glUniform3fv(u.location, u.count, buf.data()); break;
      case GL_FLOAT_VEC4: glUniform4fv(u.location, u.count, buf.data()); break;
      case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, u.count, GL_FALSE, buf.data()); break;
      case GL_INT: case GL_BOOL: {
        // Conversion to int cuts off the fraction, so 2.7 arrives as 2.
        std::vector<GLint> ints(buf.begin(), buf.end());
        glUniform1iv(u.location, u.count, ints.data());
        break;
      }
      default: break;
    }
  }

  // Fills the uniforms of the program in use. Built-in matrices come from the draw state, samplers
  // go to BindTexture and the rest to UploadValue.
  void BindUniforms(const Program& prog, const Material& material, const DrawState& state) {
    const Mat4 vp = state.projection * state.view;
    for (const Uniform& u : prog.uniforms) {
      if (u.builtin == kBones) {
        // Uploads no more matrices than the shader's array holds. Without bones nothing is
        // written, as only the skinned variant, which Draw picks when they match, needs them.
        const GLsizei n = static_cast<GLsizei>(std::min<std::size_t>(state.bones.size(), static_cast<std::size_t>(u.count)));
        if (n > 0) glUniformMatrix4fv(u.location, n, GL_FALSE, &state.bones[0][0][0]);
        continue;
      }
      if (u.builtin != kNone) {
        Mat4 m;
        switch (u.builtin) {
          case kObjectToWorld: m = state.model; break;
          case kMatrixV: m = state.view; break;
          case kMatrixP: m = state.projection; break;
          case kMatrixVP: m = vp; break;
          // The model matrix is applied first, then view, then projection, as glm multiplies
          // column vectors from the right.
          default: m = vp * state.model; break;
        }
        glUniformMatrix4fv(u.location, 1, GL_FALSE, &m[0][0]);
        continue;
      }
      // The first match wins: the material, then the draw's extra values, then the globals, then
      // the shader's defaults. A global therefore never overrides a value set on the material.
      const ShaderValue* v = material.values().Find(u.property);
      if (!v) v = state.extra_values.Find(u.property);
      if (!v) v = ShaderGlobals::values().Find(u.property);
      if (!v) v = material.shader()->defaults().Find(u.property);
      if (u.unit >= 0) {
        BindTexture(u, v);
        continue;
      }
      UploadValue(u, v);
    }
  }

  // Declared first and so destroyed last, after the members whose cleanup may still need the
  // context.
  std::unique_ptr<Context> ctx_;
  Alive alive_;
  std::unique_ptr<GlTarget> screen_;
  // Whether floating-point color targets can be rendered to; Build replaces those formats when it
  // is false.
  bool float_targets_ = false;
  GLint max_samples_ = 1;
  GLuint white_ = 0, black_ = 0, grey_ = 0, bump_ = 0;
  GLuint shadow_white_ = 0, white_3d_ = 0, white_cube_ = 0, white_array_ = 0;
  GLint max_units_ = 16;
  std::vector<float> scratch_;
  // Keyed by the texture's instance id. Entries of destroyed textures stay until the next Present.
  std::unordered_map<std::int64_t, GlTexture> textures_;
  // Failed builds are kept as well, with an id of 0. Stale entries are replaced only when their
  // key is asked for again; the rest go with the device.
  std::map<std::string, Program> programs_;
  GlesStats stats_;
};

}  // namespace

// Creates the context before the device, whose constructor already calls GL. A context that cannot
// be created is returned as its status, so the caller can choose another type. The recording
// device needs no GL at all.
Result<std::shared_ptr<Device>> CreateDevice(const DeviceOptions& options) {
  const int w = std::max(1, options.width), h = std::max(1, options.height);
  switch (options.type) {
    case DeviceType::kRecording:
      return std::make_shared<RecordingDevice>(w, h);
    case DeviceType::kHeadless: {
      auto ctx = EglContext::Create();
      if (!ctx) return ctx.status();
      return std::make_shared<GlesDevice>(std::move(*ctx), w, h);
    }
    case DeviceType::kWindow: {
      auto ctx = SdlContext::Create(options);
      if (!ctx) return ctx.status();
      return std::make_shared<GlesDevice>(std::move(*ctx), w, h);
    }
  }
  return Status::InvalidArgument("unknown device type");
}

// Null for a device of another kind. The pointer leads into the device and is valid only as long
// as it lives.
const GlesStats* GetGlesStats(const Device& device) {
  auto* g = dynamic_cast<const GlesDevice*>(&device);
  return g ? &g->stats() : nullptr;
}

// True means keep running, which is also the answer for devices that have no window. False follows
// once the user has closed the window.
bool PumpWindowEvents(Device& device) {
  auto* g = dynamic_cast<GlesDevice*>(&device);
  return g ? g->PumpEvents() : true;
}

// Input read by earlier PumpWindowEvents calls, so pump first. Devices without a window give an
// empty list.
std::vector<PointerInput> TakeWindowPointerInput(Device& device) {
  auto* g = dynamic_cast<GlesDevice*>(&device);
  return g ? g->TakePointerInput() : std::vector<PointerInput>{};
}

// Blocks until the GPU has completed the commands issued so far, which makes time measured around
// it include the GPU's work. Other devices ignore the call.
void FinishGpu(Device& device) {
  if (auto* g = dynamic_cast<GlesDevice*>(&device)) g->Finish();
}

}  // namespace torvo

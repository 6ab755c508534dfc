// The Graphics facade: the current device and immediate drawing.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "render_context.h"
#include "torvo/core/log.h"

namespace torvo {
namespace detail {
// One mutable context for the whole process: immediate drawing, the matrix functions and command
// buffers read or write it in place through this reference.
CameraContext& CurrentCamera() {
  static CameraContext ctx;
  return ctx;
}
// Saves the context in force before replacing it; the destructor puts it back, so nested scopes
// unwind in reverse order and matrix changes made inside a scope end with it.
CameraScope::CameraScope(const CameraContext& ctx) : previous_(CurrentCamera()) { CurrentCamera() = ctx; }
CameraScope::~CameraScope() { CurrentCamera() = previous_; }

std::vector<QueuedMesh>& QueuedMeshes() {
  static std::vector<QueuedMesh> q;
  return q;
}

bool& GlobalInvertCulling() {
  static bool invert = false;
  return invert;
}

// Inequality of two bools is an exclusive or: the camera's flag and the global one cancel out when
// both are set, since mirroring twice restores the winding.
bool InvertCulling() { return CurrentCamera().invert_culling != GlobalInvertCulling(); }

// A null target stands for the screen, whose size comes from the device.
Rect FullViewport(const RenderTexture* target, const Device& device) {
  if (target) return {0.0f, 0.0f, static_cast<float>(target->width()), static_cast<float>(target->height())};
  return {0.0f, 0.0f, static_cast<float>(device.screen_width()), static_cast<float>(device.screen_height())};
}
}  // namespace detail

namespace {
struct DeviceSlot {
  std::shared_ptr<Device> current;
  std::shared_ptr<Device> fallback;
};
DeviceSlot& slot() {
  static DeviceSlot s;
  return s;
}
}  // namespace

// A device given to SetDevice wins. Otherwise one recording device is made on first need and kept,
// so setting a null device later returns to the same recorder and its operations.
std::shared_ptr<Device> Graphics::shared_device() {
  auto& s = slot();
  if (s.current) return s.current;
  if (!s.fallback) s.fallback = std::make_shared<RecordingDevice>();
  return s.fallback;
}

// The slot still owns the device after the temporary pointer is gone. Don't hold the reference
// across a SetDevice, which may drop the last owner.
Device& Graphics::device() { return *shared_device(); }

void Graphics::SetDevice(std::shared_ptr<Device> device) { slot().current = std::move(device); }

// Built on the first call, so the shader lookup happens once and its result is shared by every
// blit that brings no material.
const std::shared_ptr<Material>& Graphics::blit_material() {
  static const std::shared_ptr<Material> m = std::make_shared<Material>(Shader::Find("Hidden/Torvo/Blit"), "Blit");
  return m;
}

// Both checks come before the device's target changes, so a rejected blit leaves the previous
// target bound. A successful one leaves dest bound.
void Graphics::Blit(RenderTexture* source, RenderTexture* dest, Material* material, int pass) {
  Material& mat = material ? *material : *blit_material();
  if (!mat.shader()) {
    Log::Error("Torvo.Graphics.Blit: material without shader: " + mat.name());
    return;
  }
  Device& dev = device();
  // Two null pointers are let through: a blit without a source texture onto the screen is allowed.
  if (source == dest && source != nullptr) {
    Log::Error("Torvo.Graphics.Blit: source and destination are the same texture: " + source->name());
    return;
  }
  // Into the camera's own target, a blit covers the camera's rectangle (the last image effect
  // of a camera that draws on part of the screen); anywhere else the whole target.
  Rect viewport = detail::FullViewport(dest, dev);
  // The comparison also matches a null dest when the camera has no target texture. With a camera
  // on the left half of an 800 pixel wide screen, a blit to null then covers 400 pixels, not 800.
  if (Camera* cam = detail::CurrentCamera().camera;
      cam && dest == (IsNull(cam->target_texture) ? nullptr : cam->target_texture.get()))
    viewport = cam->pixel_rect();
  // The device's Blit takes no destination, so the target has to be bound first.
  dev.SetRenderTarget(dest, viewport);
  static const int main_tex = PropertyToID("_MainTex");
  // A null source still writes an empty reference; otherwise the material would sample whatever
  // texture an earlier blit left there.
  if (source)
    mat.SetTexture(main_tex, SharedFrom(source));
  else
    mat.SetTexture(main_tex, TextureRef{});
  dev.Blit(source, mat, pass);
  // The shared copy material must not keep the last source (often a pooled texture) alive.
  if (!material) mat.SetTexture(main_tex, TextureRef{});
}

void Graphics::Blit(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& dest,
                    const std::shared_ptr<Material>& material, int pass) {
  Blit(source.get(), dest.get(), material.get(), pass);
}

// Takes the whole target even while a camera is rendering; unlike Blit, it doesn't narrow the
// viewport to the camera's rectangle.
void Graphics::SetRenderTarget(RenderTexture* target) {
  Device& dev = device();
  dev.SetRenderTarget(target, detail::FullViewport(target, dev));
}

// Null means the screen, or a shared texture that was destroyed while bound.
RenderTexture* Graphics::active_render_texture() { return device().current_target(); }

void Graphics::ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color) {
  device().Clear(clear_depth, clear_color, color);
}

// Falls back to the camera's background colour when there is no skybox or its material has no
// shader.
void Graphics::ClearWithSkybox(bool clear_depth, Camera& camera) {
  Device& dev = device();
  const auto& skybox = RenderSettings::Get().skybox;
  if (IsNull(skybox) || !skybox->shader()) {
    dev.Clear(clear_depth, true, camera.background_color);
    return;
  }
  // Colour is left alone here because the full-screen triangle drawn below supplies it.
  if (clear_depth) dev.Clear(true, false, camera.background_color);
  DrawState state;
  // The matrices come from the camera passed in, not from the current context; only the culling
  // flag depends on that context.
  state.view = camera.world_to_camera_matrix();
  state.projection = camera.projection_matrix();
  state.invert_culling = detail::InvertCulling();
  dev.Draw(*Mesh::FullScreenTriangle(), 0, *skybox, -1, state);
}

// Draws at once with the context's view and projection, so LoadViewMatrix, LoadOrtho and PopMatrix
// affect it. A material without a shader is skipped silently.
void Graphics::DrawMeshNow(const Mesh& mesh, const Mat4& matrix, const Material& material, int pass, int submesh) {
  if (!material.shader()) return;
  DrawState state;
  state.model = matrix;
  const auto& ctx = detail::CurrentCamera();
  state.view = ctx.view;
  state.projection = ctx.projection;
  state.invert_culling = detail::InvertCulling();
  device().Draw(mesh, submesh, material, pass, state);
}

namespace {
// Pairs of view and projection. The stack is separate from the camera context, so balance pushes
// and pops within one CameraScope: a pop after the scope ends would write the inner camera's
// matrices into the outer context.
std::vector<std::pair<Mat4, Mat4>>& MatrixStack() {
  static std::vector<std::pair<Mat4, Mat4>> stack;
  return stack;
}
}  // namespace

// Stores copies and leaves the current matrices as they are.
void Graphics::PushMatrix() {
  const auto& ctx = detail::CurrentCamera();
  MatrixStack().emplace_back(ctx.view, ctx.projection);
}

void Graphics::PopMatrix() {
  auto& stack = MatrixStack();
  if (stack.empty()) {
    Log::Error("Torvo.Graphics.PopMatrix: no matrices were pushed");
    return;
  }
  // Both matrices are copied out before pop_back destroys the entry they live in.
  detail::CurrentCamera().view = stack.back().first;
  detail::CurrentCamera().projection = stack.back().second;
  stack.pop_back();
}

void Graphics::LoadViewMatrix(const Mat4& view) { detail::CurrentCamera().view = view; }
void Graphics::LoadProjectionMatrix(const Mat4& projection) { detail::CurrentCamera().projection = projection; }

// Maps x and y from 0..1 onto the whole viewport: 0 goes to -1 in clip space, 0.5 to 0 and 1 to 1.
// The near value of -1 keeps geometry at z = 0 inside the volume.
void Graphics::LoadOrtho() {
  detail::CurrentCamera().view = Mat4(1.0f);
  detail::CurrentCamera().projection = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
}

// Only queues the mesh. The entry shares ownership of mesh and material, so the caller may drop
// its own pointers before the queue is drawn.
void Graphics::DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material, int layer,
                        int submesh) {
  if (!mesh || !material) return;
  detail::QueuedMeshes().push_back({std::move(mesh), matrix, std::move(material), layer, submesh});
}

// Passing the context's own camera makes Execute treat the buffer as part of that camera's
// rendering; outside a render the pointer is null.
void Graphics::ExecuteCommandBuffer(const CommandBuffer& buffer) {
  buffer.Execute(device(), detail::CurrentCamera().camera);
}

// Returns true for an empty list, and false if any set failed.
bool Graphics::WarmUp(Shader& shader, std::span<const KeywordSet> keyword_sets, bool skinned) {
  bool ok = true;
  // The call stands left of && on purpose: with ok first, one failure would short-circuit and the
  // remaining sets would not be warmed up.
  for (const KeywordSet& keywords : keyword_sets) ok = device().WarmUp(shader, keywords, skinned) && ok;
  return ok;
}

void Graphics::SetInvertCulling(bool invert) { detail::GlobalInvertCulling() = invert; }
bool Graphics::invert_culling() { return detail::GlobalInvertCulling(); }

// --- command buffers -------------------------------------------------------------------------

struct CommandBuffer::Command {
  // One record type serves every command; the type decides which of the fields below Execute
  // reads, and the others keep their defaults.
  enum class Type : std::uint8_t {
    kSetTarget, kClear, kBlit, kDrawMesh, kGetTemp, kReleaseTemp, kGlobal, kGlobalTexture, kKeyword
  };
  // Has no default, so each recording method must set it.
  Type type;
  // The first is the target of kSetTarget, the source of kBlit or the texture of kGlobalTexture;
  // the second is only the destination of kBlit.
  RenderTargetIdentifier a, b;
  std::shared_ptr<Material> material;
  std::shared_ptr<Mesh> mesh;
  Mat4 matrix{1.0f};
  int pass = -1;
  int submesh = 0;
  int id = 0;
  // For kClear these are depth and colour; for kKeyword the first tells enable from disable.
  bool flag_a = false, flag_b = false;
  Color color{};
  ShaderValue value;
  RenderTextureDesc desc;
  std::string keyword;
};

// Stores the identifier unresolved. Execute looks it up when it reaches the command, so a
// temporary may be named before it exists, provided its GetTemporaryRT runs earlier in the
// sequence.
void CommandBuffer::SetRenderTarget(RenderTargetIdentifier target) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kSetTarget;
  c->a = std::move(target);
  commands_.push_back(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kClear;
  c->flag_a = clear_depth;
  c->flag_b = clear_color;
  c->color = color;
  commands_.push_back(std::move(c));
}

// A null material is kept as null and replaced by the shared copy material during Execute.
void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, std::shared_ptr<Material> material,
                         int pass) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kBlit;
  c->a = std::move(source);
  c->b = std::move(dest);
  c->material = std::move(material);
  c->pass = pass;
  commands_.push_back(std::move(c));
}

// The command shares ownership of mesh and material. Note the argument order: submesh comes before
// pass here, but after it in Graphics::DrawMeshNow.
void CommandBuffer::DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material,
                             int submesh, int pass) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kDrawMesh;
  c->mesh = std::move(mesh);
  c->matrix = matrix;
  c->material = std::move(material);
  c->submesh = submesh;
  c->pass = pass;
  commands_.push_back(std::move(c));
}

// A negative width or height is a divisor of the camera's or screen's size, worked out in Execute.
void CommandBuffer::GetTemporaryRT(int id, const RenderTextureDesc& desc) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kGetTemp;
  c->id = id;
  c->desc = desc;
  commands_.push_back(std::move(c));
}

void CommandBuffer::ReleaseTemporaryRT(int id) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kReleaseTemp;
  c->id = id;
  commands_.push_back(std::move(c));
}

// The value is fixed now but reaches the shader globals only when Execute gets to this command.
void CommandBuffer::SetGlobalFloat(int id, float v) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kGlobal;
  c->id = id;
  c->value = ShaderValue::Float(v);
  commands_.push_back(std::move(c));
}
void CommandBuffer::SetGlobalVector(int id, const Vec4& v) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kGlobal;
  c->id = id;
  c->value = ShaderValue::Vector(v);
  commands_.push_back(std::move(c));
}
void CommandBuffer::SetGlobalMatrix(int id, const Mat4& m) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kGlobal;
  c->id = id;
  c->value = ShaderValue::Matrix(m);
  commands_.push_back(std::move(c));
}
void CommandBuffer::SetGlobalTexture(int id, RenderTargetIdentifier t) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kGlobalTexture;
  c->id = id;
  c->a = std::move(t);
  commands_.push_back(std::move(c));
}
void CommandBuffer::EnableShaderKeyword(std::string keyword) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kKeyword;
  c->keyword = std::move(keyword);
  c->flag_a = true;
  commands_.push_back(std::move(c));
}
void CommandBuffer::DisableShaderKeyword(std::string keyword) {
  auto c = std::make_shared<Command>();
  c->type = Command::Type::kKeyword;
  c->keyword = std::move(keyword);
  c->flag_a = false;
  commands_.push_back(std::move(c));
}

// Replays the commands in recorded order without changing them, so one buffer can run many times.
// Global values and keywords it sets stay in force afterwards.
void CommandBuffer::Execute(Device& device, Camera* camera) const {
  const auto& ctx = detail::CurrentCamera();
  // Run by the camera being rendered, temporaries belong to that camera: later buffers and the
  // camera's own drawing (a global texture set to one) read them until the camera has finished.
  std::map<int, std::shared_ptr<RenderTexture>> own_temps;
  // Without the first test, a null camera outside any render would equal the context's null
  // camera.
  const bool camera_owned = ctx.camera && ctx.camera == camera && ctx.temporaries;
  auto& temps = camera_owned ? *ctx.temporaries : own_temps;
  // A null result alone is ambiguous: with ok true it means the screen, with ok false an unknown
  // or destroyed texture.
  auto resolve = [&](const RenderTargetIdentifier& t, bool* ok) -> RenderTexture* {
    *ok = true;
    switch (t.kind) {
      case RenderTargetIdentifier::Kind::kTexture:
        if (IsNull(t.texture)) *ok = false;
        return t.texture.get();
      case RenderTargetIdentifier::Kind::kCameraTarget:
        // During the camera's own render its scene goes to this target, which need not be the
        // camera's target texture.
        if (ctx.camera && ctx.camera == camera) return ctx.scene_target;
        return camera && !IsNull(camera->target_texture) ? camera->target_texture.get() : nullptr;
      case RenderTargetIdentifier::Kind::kTemporary: {
        auto it = temps.find(t.temporary_id);
        if (it == temps.end()) {
          *ok = false;
          return nullptr;
        }
        return it->second.get();
      }
    }
    return nullptr;
  };
  // The context's viewport applies only to the camera target of the camera being rendered; other
  // targets are covered in full.
  auto viewport_of = [&](RenderTexture* target, const RenderTargetIdentifier& t) {
    if (t.kind == RenderTargetIdentifier::Kind::kCameraTarget && ctx.camera && ctx.camera == camera) return ctx.viewport;
    return detail::FullViewport(target, device);
  };
  for (const auto& c : commands_) {
    bool ok = true;
    switch (c->type) {
      case Command::Type::kSetTarget: {
        RenderTexture* t = resolve(c->a, &ok);
        // An unresolved target is skipped, because passing its null on would select the screen.
        if (ok) device.SetRenderTarget(t, viewport_of(t, c->a));
        break;
      }
      case Command::Type::kClear:
        device.Clear(c->flag_a, c->flag_b, c->color);
        break;
      case Command::Type::kBlit: {
        // A second flag is needed since resolve resets its flag to true: with one flag, a good
        // destination would hide a bad source.
        bool ok_b = true;
        RenderTexture* src = resolve(c->a, &ok);
        RenderTexture* dst = resolve(c->b, &ok_b);
        if (!ok || !ok_b) {
          Log::Error("Torvo.CommandBuffer.Blit: unknown texture in " + name());
          break;
        }
        Material* mat = c->material ? c->material.get() : Graphics::blit_material().get();
        device.SetRenderTarget(dst, viewport_of(dst, c->b));
        static const int main_tex = PropertyToID("_MainTex");
        mat->SetTexture(main_tex, src ? TextureRef(SharedFrom(src)) : TextureRef{});
        if (mat->shader()) device.Blit(src, *mat, c->pass);
        if (!c->material) mat->SetTexture(main_tex, TextureRef{});
        break;
      }
      case Command::Type::kDrawMesh: {
        if (!c->mesh || !c->material || !c->material->shader()) break;
        DrawState state;
        state.model = c->matrix;
        // A given camera supplies its own matrices, so matrices loaded into the context count only
        // when there is no camera.
        state.view = camera ? camera->world_to_camera_matrix() : ctx.view;
        state.projection = camera ? camera->projection_matrix() : ctx.projection;
        state.invert_culling = detail::InvertCulling();
        device.Draw(*c->mesh, c->submesh, *c->material, c->pass, state);
        break;
      }
      case Command::Type::kGetTemp: {
        // Asking for an id that is already held gives the old texture back first; the map entry is
        // then overwritten.
        if (auto it = temps.find(c->id); it != temps.end()) RenderTexture::ReleaseTemporary(it->second);
        // Sizes are worked out on a copy, so the recorded divisor still fits when the buffer is
        // replayed at another resolution.
        RenderTextureDesc desc = c->desc;
        const int full_w = camera ? camera->pixel_width() : device.screen_width();
        const int full_h = camera ? camera->pixel_height() : device.screen_height();
        // With a full width of 1920, -2 gives 1920 / 2 = 960. A width of 3 with -4 gives 0, which
        // is raised to 1.
        if (desc.width < 0) desc.width = std::max(1, full_w / -desc.width);
        if (desc.height < 0) desc.height = std::max(1, full_h / -desc.height);
        auto rt = RenderTexture::GetTemporary(desc);
        temps[c->id] = rt;
        // The temporary's id doubles as a shader property, so shaders can sample it without a
        // separate SetGlobalTexture.
        ShaderGlobals::SetTexture(c->id, rt);
        break;
      }
      case Command::Type::kReleaseTemp:
        // Erasing the entry keeps the texture from being released a second time by the final loop
        // or by a later command. An id not held is ignored.
        if (auto it = temps.find(c->id); it != temps.end()) {
          RenderTexture::ReleaseTemporary(it->second);
          temps.erase(it);
        }
        break;
      case Command::Type::kGlobal:
        switch (c->value.type) {
          case ShaderValueType::kFloat: ShaderGlobals::SetFloat(c->id, c->value.f); break;
          case ShaderValueType::kVector: ShaderGlobals::SetVector(c->id, c->value.v); break;
          case ShaderValueType::kMatrix: ShaderGlobals::SetMatrix(c->id, c->value.m); break;
          default: break;  // only numbers, vectors and matrices are recorded
        }
        break;
      case Command::Type::kGlobalTexture: {
        RenderTexture* t = resolve(c->a, &ok);
        // An unknown texture or the screen empties the global, so shaders don't go on reading an
        // older one.
        ShaderGlobals::SetTexture(c->id, ok && t ? TextureRef(SharedFrom(t)) : TextureRef{});
        break;
      }
      case Command::Type::kKeyword:
        if (c->flag_a)
          ShaderGlobals::EnableKeyword(c->keyword);
        else
          ShaderGlobals::DisableKeyword(c->keyword);
        break;
    }
  }
  // Releases what the buffer left over. For a camera-owned run this map is empty, and the textures
  // stay with the camera.
  for (auto& [id, rt] : own_temps) RenderTexture::ReleaseTemporary(rt);
}

}  // namespace torvo

// Screen transitions: the live SceneDistort object, its renderer, and SceneFade.
#include "graphics/posteffects/scene_distort.h"

#include "graphics/posteffects/full_screen.h"
#include "graphics/quality/shader_cache.h"
#include "launch/shell_services.h"
#include "torvo/assets/template.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace {

/// The live object and its component (the class's static state, an entry of ShellServices).
struct SceneDistortState {
  // Either handle can come up empty, so each use tests what Get returns.
  torvo::Handle<torvo::SceneObject> distortGO;
  torvo::Handle<SceneDistort> distort;
  static SceneDistortState& Get() { return ShellServices::Current().Get<SceneDistortState>(); }
};

int DistortTex() {
  static const int id = torvo::PropertyToID("_DistortTex");
  return id;
}

// Returns null when the shader isn't found, which is why each use of _material is guarded.
std::shared_ptr<torvo::Material> DistortMaterial(const char* name) {
  auto shader = Vantrel::ShaderCache::Find(SceneDistort::kShaderName);
  return shader ? std::make_shared<torvo::Material>(shader, name) : nullptr;
}

/// Renders `camera` once into a new texture of its pixel size, then gives it back its target.
std::shared_ptr<torvo::RenderTexture> CapturePicture(torvo::Camera& camera) {
  torvo::RenderTextureDesc d;
  // A camera with no pixels still gets a texture of at least 1 x 1.
  d.width = std::max(1, camera.pixel_width());
  d.height = std::max(1, camera.pixel_height());
  d.depth_bits = 16;
  auto picture = torvo::RenderTexture::Create(d, "SceneDistort Capture");
  auto previous = camera.target_texture;
  // The camera draws into the picture for this one render; without the restore below it would go
  // on drawing there instead of to its own target.
  camera.target_texture = picture;
  camera.Render();
  camera.target_texture = previous;
  return picture;
}

}  // namespace

// --- SceneDistort -----------------------------------------------------------------------------

SceneDistort::~SceneDistort() = default;

std::shared_ptr<SceneDistort> SceneDistort::Live() { return SceneDistortState::Get().distort.Get(); }

// Builds the object from its template on first need, keeps it across scene loads and switches it
// on. When a step fails before the handle is stored, the next call tries again. An object that
// Close has switched off is used again, not rebuilt.
void SceneDistort::ActiveSceneDistort() {
  auto& s = SceneDistortState::Get();
  auto go = s.distortGO.Get();
  if (!go) {
    if (!torvo::World::HasCurrent()) return;
    auto tmpl = Vantrel::ShaderCache::Find<torvo::Template>(kTemplatePath);
    if (!tmpl) return;
    torvo::World& world = torvo::World::Current();
    go = tmpl->Instantiate(world);
    if (!go) return;
    go->set_name("SceneDistort");
    world.KeepAcrossLoads(*go);
    s.distortGO = go;
    auto distort = go->GetComponent<SceneDistort>();
    s.distort = distort;
    if (distort)
      for (torvo::AnimationCurve* c : {&distort->distortStrength, &distort->distortRadius}) {
        // Past its first or last key, a clamped curve holds that key's value instead of repeating.
        c->pre_wrap_mode = torvo::CurveWrapMode::kClamp;
        c->post_wrap_mode = torvo::CurveWrapMode::kClamp;
      }
  }
  go->SetActive(true);
}

// A missing source falls back to the main camera and a missing target to the object named
// UICamera. The picture is taken from the source and drawn over the target, and the fade starts
// only if the capture worked.
void SceneDistort::FadeIn(const std::shared_ptr<torvo::Camera>& source, const std::shared_ptr<torvo::Camera>& target) {
  ActiveSceneDistort();
  auto distort = Live();
  if (!distort) return;
  torvo::World& world = distort->world();
  std::shared_ptr<torvo::Camera> from = torvo::IsNull(source) ? torvo::Camera::main(world) : source;
  std::shared_ptr<torvo::Camera> to = target;
  if (torvo::IsNull(to))
    if (auto ui = world.FindObject("UICamera")) to = ui->GetComponent<torvo::Camera>();
  if (torvo::IsNull(from) || torvo::IsNull(to)) return;
  if (distort->Capture(from)) distort->FadeInInternal(to);
}

void SceneDistort::FadeOut() {
  ActiveSceneDistort();
  if (auto distort = Live()) distort->FadeOutInternal();
}

void SceneDistort::Close() {
  // Deactivating runs OnDisable, which also stops the renderer: left on, it would keep drawing
  // the material over the target camera with its picture gone.
  if (auto go = SceneDistortState::Get().distortGO.Get()) go->SetActive(false);
}

// Refuses a camera whose object is inactive, and then leaves the earlier picture as it was.
bool SceneDistort::Capture(const std::shared_ptr<torvo::Camera>& camera) {
  if (torvo::IsNull(camera) || !camera->object() || !camera->object()->active_in_hierarchy()) return false;
  rt = CapturePicture(*camera);
  if (_material) _material->SetTexture(DistortTex(), rt);
  return true;
}

void SceneDistort::FadeInInternal(const std::shared_ptr<torvo::Camera>& target) {
  if (!torvo::IsNull(target) && target->object()) {
    auto renderer = target->object()->GetComponent<SceneDistortRenderer>();
    if (!renderer) renderer = target->object()->AddComponent<SceneDistortRenderer>();
    renderer->material = _material;
    renderer->set_enabled(true);
    _renderer = renderer;
  }
  // The last fade-out left alpha at 0, so it has to be put back to full before the picture is
  // shown again.
  if (_material) _material->SetFloat("_Alpha", 1.0f);
  state_ = FadeState::FadeIn;
  currentProgress_ = 0.0f;
}

void SceneDistort::FadeOutInternal() {
  if (object()) object()->SetActive(true);
  // A fade-out asked for during a fade-in waits: OnUpdate starts it once the fade-in is complete.
  if (state_ == FadeState::FadeIn) {
    delayFadeOut = true;
    return;
  }
  state_ = FadeState::FadeOut;
  delayFadeOut = false;
}

void SceneDistort::OnCreate() { _material = DistortMaterial("SceneDistort"); }

void SceneDistort::StopRenderer() {
  if (auto r = _renderer.Get()) r->set_enabled(false);
  _renderer.Reset();
}

void SceneDistort::OnUpdate() {
  const float dt = world().time().delta_time();
  if (state_ == FadeState::FadeOut) {
    // Progress falls from 1 to 0 and serves as alpha: with fadeOutTime 0.5 and a step of 0.1 s, it
    // goes from 1 to 0.8. With a time of 0 it drops by 1 an update, and as the test below is
    // strict, a full fade-out ends on the second update.
    currentProgress_ -= fadeOutTime > 0.0f ? dt / fadeOutTime : 1.0f;
    if (currentProgress_ < 0.0f) {
      currentProgress_ = 0.0f;
      state_ = FadeState::None;
      StopRenderer();
      if (_material) _material->SetFloat("_Alpha", currentProgress_);
      // Deactivating comes last, since it runs OnDisable, which drops the picture.
      object()->SetActive(false);
      return;
    }
    if (_material) _material->SetFloat("_Alpha", currentProgress_);
  } else if (state_ == FadeState::FadeIn) {
    currentProgress_ += fadeInTime > 0.0f ? dt / fadeInTime : 1.0f;
    // Strictly above 1, so with a fadeInTime of 0 the first update reaches 1 and the second one
    // ends the fade.
    if (currentProgress_ > 1.0f) {
      currentProgress_ = 1.0f;
      state_ = FadeState::None;
      if (delayFadeOut) {
        // Progress is 1 here, so the postponed fade-out starts from full alpha on the next update.
        state_ = FadeState::FadeOut;
        delayFadeOut = false;
      }
    }
    // This also runs in the update that ends the fade, so the curves get their value at exactly 1.
    // After that the picture stays as it is until a fade-out.
    if (_material) {
      _material->SetFloat("_Strength", distortStrength.Evaluate(currentProgress_));
      _material->SetFloat("_Radius", distortRadius.Evaluate(currentProgress_));
      _material->SetFloat("_Width", width);
    }
  }
}

void SceneDistort::OnDisable() {
  rt.reset();
  // The material refers to the picture as well as rt does, so both have to let go of it.
  if (_material) _material->ClearProperty(DistortTex());
  delayFadeOut = false;
  StopRenderer();
}

// --- SceneDistortRenderer ---------------------------------------------------------------------

void SceneDistortRenderer::OnPostRender(torvo::Camera& camera) {
  if (torvo::IsNull(material) || !material->shader()) return;
  Vantrel::FullScreen::Blit(nullptr, torvo::IsNull(camera.target_texture) ? nullptr : camera.target_texture.get(),
                            *material, 0);
}

// --- SceneFade --------------------------------------------------------------------------------

SceneFade::~SceneFade() = default;

void SceneFade::OnCreate() {
  _material = DistortMaterial("SceneFade");
  _camera = object()->GetComponent<torvo::Camera>();
}

void SceneFade::Capture() {
  auto cam = _camera.Get();
  if (!cam) return;
  rt = CapturePicture(*cam);
  if (_material) _material->SetTexture(DistortTex(), rt);
}

// Captures this camera's own picture and lays it over the camera's later output. isFading_ is set
// after the capture, so when no fade is running, OnPostRender draws nothing should the capture's
// render reach it.
void SceneFade::Fade() {
  if (!_camera.Get()) return;
  Capture();
  if (_material) _material->SetFloat("_Alpha", 1.0f);
  currentProgress_ = 0.0f;
  isFading_ = true;
}

void SceneFade::DropPicture() {
  rt.reset();
  if (_material) _material->ClearProperty(DistortTex());
}

void SceneFade::OnUpdate() {
  if (!isFading_) return;
  // With fadeTime 0.5 and a step of 0.1 s, progress grows by 0.2. Without a positive time the step
  // of 2 passes 1 at once, so the fade ends in a single update.
  currentProgress_ += fadeTime > 0.0f ? world().time().delta_time() / fadeTime : 2.0f;
  if (currentProgress_ <= 1.0f) {
    if (_material) {
      _material->SetFloat("_Strength", distortStrength.Evaluate(currentProgress_));
      _material->SetFloat("_Radius", distortRadius.Evaluate(currentProgress_));
      _material->SetFloat("_Width", width);
      _material->SetFloat("_Alpha", alphaCurve.Evaluate(currentProgress_));
    }
    return;
  }
  currentProgress_ = 1.0f;
  // The curves aren't evaluated on this last update; the picture simply goes, and OnPostRender
  // stops drawing once isFading_ is false.
  DropPicture();
  isFading_ = false;
}

void SceneFade::OnPostRender(torvo::Camera& camera) {
  if (!isFading_ || !_material) return;
  Vantrel::FullScreen::Blit(nullptr, torvo::IsNull(camera.target_texture) ? nullptr : camera.target_texture.get(),
                            *_material, 0);
}

void SceneFade::OnDisable() { DropPicture(); }

#pragma once
// Screen transitions: SceneDistort freezes the scene picture and draws it over the screen
// through a ripple, fading in and out (one process-wide live object made from the template
// "Base/Prefabs/SceneDistort"); SceneDistortRenderer draws that material after its camera;
// SceneFade is the same bound to one camera with its own alpha curve. All use the shader
// "Hiden/Vantrel/FX/Distort/SceneDistort" ("_DistortTex", "_Alpha", "_Strength", "_Radius",
// "_Width"). Times are scaled game seconds. Main thread only.

#include <memory>

#include "torvo/anim/curve.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/render_texture.h"

/// Draws `material` over the whole output after its camera has rendered.
class SceneDistortRenderer final : public torvo::Component {
 public:
  const char* type_name() const override { return "SceneDistortRenderer"; }
  std::shared_ptr<torvo::Material> material;
  void OnPostRender(torvo::Camera& camera) override;
};

class SceneDistort final : public torvo::Component {
 public:
  enum class FadeState { None = 0, FadeIn = 1, FadeOut = 2 };
  static constexpr const char* kShaderName = "Hiden/Vantrel/FX/Distort/SceneDistort";
  static constexpr const char* kTemplatePath = "Base/Prefabs/SceneDistort";
  const char* type_name() const override { return "SceneDistort"; }
  ~SceneDistort() override;

  float fadeInTime = 1.0f;
  float fadeOutTime = 1.0f;
  torvo::AnimationCurve distortStrength = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.1f);
  torvo::AnimationCurve distortRadius = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  float width = 0.1f;

  /// Freezes `source` (null: the main camera) and draws it after `target` (null: the camera of
  /// the object "UICamera"), the distortion growing over fadeInTime. Nothing without the
  /// template, or when either camera is missing or the source's object is inactive.
  static void FadeIn(const std::shared_ptr<torvo::Camera>& source = nullptr,
                     const std::shared_ptr<torvo::Camera>& target = nullptr);
  /// Fades the picture out over fadeOutTime (after the fade-in, when one is running), then
  /// hides the object.
  static void FadeOut();
  /// Hides the live object at once, and the drawing with it.
  static void Close();
  /// Makes the live object from the template when there is none (kept across scene loads) and
  /// activates it.
  static void ActiveSceneDistort();
  /// The live component; null when none.
  static std::shared_ptr<SceneDistort> Live();

  /// Renders `camera` once into a new picture of its pixel size and binds it as "_DistortTex".
  /// False for a missing camera or one on an inactive object.
  bool Capture(const std::shared_ptr<torvo::Camera>& camera);
  void FadeInInternal(const std::shared_ptr<torvo::Camera>& target);
  void FadeOutInternal();

  FadeState state() const { return state_; }
  float currentProgress() const { return currentProgress_; }
  const std::shared_ptr<torvo::Material>& distort_material() const { return _material; }

  void OnCreate() override;
  void OnUpdate() override;
  void OnDisable() override;

 private:
  void StopRenderer();

  std::shared_ptr<torvo::Material> _material;
  torvo::Handle<SceneDistortRenderer> _renderer;
  FadeState state_ = FadeState::None;
  float currentProgress_ = 0.0f;
  bool delayFadeOut = false;
  std::shared_ptr<torvo::RenderTexture> rt;
};

/// A transition on one camera: Fade() freezes the camera's picture and plays it out through
/// the distortion with its alpha curve over fadeTime.
class SceneFade final : public torvo::Component {
 public:
  const char* type_name() const override { return "SceneFade"; }
  ~SceneFade() override;

  float fadeTime = 1.0f;
  torvo::AnimationCurve distortStrength = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.1f);
  torvo::AnimationCurve distortRadius = torvo::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  torvo::AnimationCurve alphaCurve = torvo::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
  float width = 0.1f;

  /// Only with a camera: captures it and starts the fade.
  void Fade();
  /// Renders the camera once into the picture ("_DistortTex").
  void Capture();
  bool isFading() const { return isFading_; }
  float currentProgress() const { return currentProgress_; }

  void OnCreate() override;
  void OnUpdate() override;
  void OnPostRender(torvo::Camera& camera) override;
  void OnDisable() override;

 private:
  void DropPicture();

  std::shared_ptr<torvo::Material> _material;
  torvo::Handle<torvo::Camera> _camera;
  float currentProgress_ = 0.0f;
  bool isFading_ = false;
  std::shared_ptr<torvo::RenderTexture> rt;
};

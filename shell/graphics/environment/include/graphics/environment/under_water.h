#pragma once
// UnderWater: while the main camera is below the water, the global keyword "UNDERWATER", the
// under-water fog and animated caustics ("_CausticTex"). One per scene with water.
// UnderWaterCameraAnimation: a camera animation that dives marks the character as swimming, so
// that the under-water test looks below the surface. Main thread.

#include <memory>
#include <vector>

#include "torvo/anim/animation.h"
#include "torvo/assets/texture.h"
#include "torvo/core/handle.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/transform.h"
#include "torvo/render/render_settings.h"

class UnderWater final : public torvo::Component {
 public:
  const char* type_name() const override { return "UnderWater"; }

  /// Under water whatever the camera does: keyword and caustics, but the scene fog untouched.
  bool forceUnderWater = false;
  /// The surface height; replaced at the start by the component's own world height.
  float height = 61.0f;
  torvo::Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float fogStart = 10.0f;
  float fogEnd = 100.0f;
  /// Frames of the caustics animation (may be empty: no caustic texture is set).
  std::vector<std::shared_ptr<torvo::Texture2D>> causticTextures;
  float framePerSecond = 8.0f;

  // The values shaders read ("_CausticParam", "_SunDir", "_SunColor", "_UnderWaterCol"); a
  // write publishes them again.
  const torvo::Color& UnderWaterCol() const { return underWaterCol_; }
  void SetUnderWaterCol(const torvo::Color& c);
  float CausticScale() const { return causticScale_; }
  void SetCausticScale(float scale);
  const torvo::Color& CausticColor() const { return causticColor_; }
  void SetCausticColor(const torvo::Color& c);
  std::weak_ptr<torvo::Transform> Sun() const { return sun_; }
  void SetSun(std::weak_ptr<torvo::Transform> sun);
  const torvo::Color& SunColor() const { return sunColor_; }
  void SetSunColor(const torvo::Color& c);

  /// The state the last UnderWater evaluated decided (process-wide).
  static bool IsUnderWater();
  /// (caustic colour r, g, b, 1 / causticScale), as published.
  const torvo::Vec4& causticParam() const { return causticParam_; }
  /// The under-water test of this frame: forced; else, with GraphicsManager::IsSwimming and a
  /// main camera, no corner of the camera's near plane above `height`.
  bool TestUnderWater() const;
  /// The caustic frame shown at `seconds` of game time: floor(seconds * framePerSecond) modulo
  /// the number of frames (-1 without frames).
  int CausticIndex(double seconds) const;

  void OnStart() override;
  /// The keyword, the fog and the caustics of this frame. The scene fog is saved when the camera
  /// goes under and given back when it comes up (on the transitions only, so that what others
  /// set meanwhile above water stays). The under-water fog is linear and switched on while under.
  void OnLateUpdate() override;
  /// The keyword off, the scene fog back, and not under water.
  void OnDisable() override;

 private:
  void UploadShaderValues();
  void Enter();
  void Leave();

  torvo::Color underWaterCol_ = torvo::Color::White();
  float causticScale_ = 32.0f;
  torvo::Color causticColor_ = torvo::Color::White();
  std::weak_ptr<torvo::Transform> sun_;
  torvo::Color sunColor_ = torvo::Color::White();
  torvo::Vec4 causticParam_{1.0f, 1.0f, 1.0f, 1.0f / 32.0f};

  // The scene fog to give back, saved when the fog was taken over.
  struct SavedFog {
    bool fog = false;
    torvo::FogMode mode = torvo::FogMode::kLinear;
    torvo::Color color;
    float start = 0.0f, end = 0.0f;
  };
  SavedFog defaultFog_;
  bool applied_ = false;    // this component switched the under-water state on
  bool fogTaken_ = false;   // ... and took the scene fog over
};

class UnderWaterCameraAnimation final : public torvo::Component {
 public:
  const char* type_name() const override { return "UnderWaterCameraAnimation"; }

  /// Takes the Animation of its own object.
  void OnCreate() override;
  /// While that animation plays, GraphicsManager::IsSwimming is set (never cleared here).
  void OnLateUpdate() override;

 private:
  torvo::Handle<torvo::Animation> animation;
};

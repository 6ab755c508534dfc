/*
 * Copies the main camera's picture, before the transparent objects are drawn, into a half-size
 * texture that shaders read as _SceneTex. Components ask for it with Use and give it up with
 * Unuse. The first user attaches the command buffer to the camera and the last one to leave
 * detaches it, so the copy costs nothing while it isn't wanted.
 */
#include "graphics/posteffects/scene2texture_handler.h"

#include <algorithm>

#include "launch/l.h"
#include "launch/shell_services.h"
#include "torvo/core/world.h"
#include "torvo/render/shader_values.h"

namespace Vantrel {

Scene2TextureHandler& Scene2TextureHandler::Instance() { return ShellServices::Current().Get<Scene2TextureHandler>(); }

// Unlike Instance, this goes through Live and Find and can return null, so callers must test the
// result.
Scene2TextureHandler* Scene2TextureHandler::Existing() {
  ShellServices* live = ShellServices::Live();
  return live ? live->Find<Scene2TextureHandler>() : nullptr;
}

Scene2TextureHandler::Scene2TextureHandler()
    : commandBuffer_(std::make_shared<torvo::CommandBuffer>("Bilt screen for distortion")) {
  static const int screen_copy = torvo::PropertyToID("_ScreenCopyTexture");
  static const int scene_tex = torvo::PropertyToID("_SceneTex");
  torvo::RenderTextureDesc half;
  half.width = -2;  // half the camera's pixel size, taken when the buffer runs
  half.height = -2;
  half.depth_bits = 0;
  half.format = torvo::RenderTextureFormat::kDefault;
  half.filter = torvo::FilterMode::kBilinear;
  // The order counts: the temporary texture must exist before the blit fills it, and be filled
  // before shaders see it. A camera of 1920 x 1080 gives a copy of 960 x 540.
  commandBuffer_->GetTemporaryRT(screen_copy, half);
  commandBuffer_->Blit(torvo::RenderTargetIdentifier::CameraTarget(), torvo::RenderTargetIdentifier::Temporary(screen_copy));
  commandBuffer_->SetGlobalTexture(scene_tex, torvo::RenderTargetIdentifier::Temporary(screen_copy));
}

Scene2TextureHandler::~Scene2TextureHandler() {
  // At the end of the process the camera may be gone with the engine; only a release in time
  // gives the camera back its own setting.
  if (ShellServices::Releasing()) Detach();
}

void Scene2TextureHandler::DropDestroyedUsers() {
  std::erase_if(users_, [](const User& u) { return torvo::IsNull(u.alive.lock()); });
}

std::size_t Scene2TextureHandler::user_count() const {
  return static_cast<std::size_t>(
      std::count_if(users_.begin(), users_.end(), [](const User& u) { return !torvo::IsNull(u.alive.lock()); }));
}

void Scene2TextureHandler::Use(torvo::Component& user) {
  // Destroyed users go first: a new component at a reused address would otherwise pass for one
  // already listed.
  DropDestroyedUsers();
  if (std::none_of(users_.begin(), users_.end(), [&](const User& u) { return u.key == &user; }))
    users_.push_back({&user, torvo::SharedFrom(&user)});
  if (camera_ || !user.object()) return;
  if (auto main = torvo::Camera::main(user.world())) Attach(*main);
}

void Scene2TextureHandler::Unuse(torvo::Component& user) {
  DropDestroyedUsers();
  const auto it = std::find_if(users_.begin(), users_.end(), [&](const User& u) { return u.key == &user; });
  if (it != users_.end()) users_.erase(it);
  auto recorded = camera_.Get();
  if (!users_.empty() || !recorded) return;
  if (user.object()) {
    auto main = torvo::Camera::main(user.world());
    // A changed main camera is only reported; Detach still works on the camera that was recorded.
    if (main && main != recorded) L::LogError("current camera is not main camera");
  }
  Detach();
}

void Scene2TextureHandler::Attach(torvo::Camera& camera) {
  camera.AddCommandBuffer(torvo::CameraEvent::kBeforeForwardAlpha, commandBuffer_);
  // The camera's own setting is saved before it is overwritten. A second Attach without a Detach
  // would save the forced value instead, which is why Use attaches only when no camera is
  // recorded.
  cameraWasForced_ = camera.force_into_render_texture;
  camera.force_into_render_texture = true;
  camera_ = torvo::SharedFrom(&camera);
}

void Scene2TextureHandler::Detach() {
  if (auto camera = camera_.Get()) {
    camera->RemoveCommandBuffer(torvo::CameraEvent::kBeforeForwardAlpha, commandBuffer_);
    camera->force_into_render_texture = cameraWasForced_;
  }
  camera_.Reset();
  cameraWasForced_ = false;
}

}  // namespace Vantrel

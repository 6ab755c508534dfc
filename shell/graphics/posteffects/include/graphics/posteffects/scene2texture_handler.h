#pragma once
// The scene copy: a half-size picture of the scene as it looks before transparent objects are
// drawn, for heat haze and refracting surfaces, made only while some such object needs it.
// Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/camera.h"
#include "torvo/render/command_buffer.h"

namespace Vantrel {

/// Attaches the copy to the main camera while it has users. The copy is the command buffer
/// "Bilt screen for distortion", run before the camera's transparent objects: a temporary
/// "_ScreenCopyTexture" of half the camera's pixel size (no depth, bilinear), the camera's
/// target copied into it, and the global texture "_SceneTex" set to it. While attached the
/// camera renders into an intermediate (so that its target can be read); detached, it goes back
/// to what it did before.
///
/// Users are kept as a set: a user registers once however often it calls Use, and an Unuse of a
/// user that is not registered changes nothing, so the copy cannot run for ever after a missed
/// Unuse nor stay off after one too many. A destroyed user leaves the set at the next call.
class Scene2TextureHandler {
 public:
  /// The process-wide handler (an entry of ShellServices), made on first use.
  static Scene2TextureHandler& Instance();
  /// The handler when one was made (and the shell's state not released since); null otherwise.
  /// For users giving the copy up, which must not make a handler at the end of the process.
  static Scene2TextureHandler* Existing();

  /// Registers `user`. While there are users and the buffer is attached nowhere, it is attached
  /// to the main camera of the user's world (none: it waits for the next Use).
  void Use(torvo::Component& user);
  /// Unregisters `user` (nothing for one not registered); when none is left, detaches the buffer
  /// from its camera (the error line "current camera is not main camera" when the main camera
  /// is another one by then).
  void Unuse(torvo::Component& user);

  /// The registered users still alive.
  std::size_t user_count() const;
  /// The camera the buffer is attached to; null when none (or it was destroyed).
  std::shared_ptr<torvo::Camera> camera() const { return camera_.Get(); }
  const std::shared_ptr<torvo::CommandBuffer>& command_buffer() const { return commandBuffer_; }

  Scene2TextureHandler();
  ~Scene2TextureHandler();
  Scene2TextureHandler(const Scene2TextureHandler&) = delete;
  Scene2TextureHandler& operator=(const Scene2TextureHandler&) = delete;

 private:
  struct User {
    const torvo::Component* key;
    std::weak_ptr<torvo::Component> alive;
  };
  void DropDestroyedUsers();
  void Attach(torvo::Camera& camera);
  void Detach();

  std::shared_ptr<torvo::CommandBuffer> commandBuffer_;
  std::vector<User> users_;
  torvo::Handle<torvo::Camera> camera_;
  bool cameraWasForced_ = false;  // the camera's own setting before the copy forced it
};

}  // namespace Vantrel

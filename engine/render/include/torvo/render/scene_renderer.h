#pragma once
// The per-World scene renderer.

#include <cstdint>
#include <memory>
#include <vector>

#include "torvo/render/device.h"
#include "torvo/render/renderer.h"

namespace torvo {

class World;
class Camera;
class UiPass;

/// Renders every enabled camera of a World by depth in FramePhase::kRender, then the overlay UI
/// canvases; ticks the temporary pool, sends the visibility hooks and presents. UI canvases in
/// camera mode are drawn by their camera after its transparent queue. Removing it (destruction)
/// removes the system.
class SceneRenderer {
 public:
  /// Installs on `world`; makes `device` the current device. Destroy it before the world.
  SceneRenderer(World& world, std::shared_ptr<Device> device);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Renders one frame now (what the frame system does).
  void RenderFrame();
  /// Renders one camera through the device with all its hooks (UI canvases only inside frames).
  static void RenderCamera(Camera& camera, Device& device);
  /// Present after each frame (default true).
  void set_present(bool present) { present_ = present; }
  Device& device() { return *device_; }
  int frames_rendered() const { return frames_; }

 private:
  World& world_;
  std::shared_ptr<Device> device_;
  std::uint64_t system_id_ = 0;
  std::vector<std::weak_ptr<Renderer>> visible_last_;
  std::unique_ptr<UiPass> ui_;
  int frames_ = 0;
  bool present_ = true;
};

}  // namespace torvo

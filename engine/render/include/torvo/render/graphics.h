#pragma once
// The Graphics facade: the current device and immediate drawing.

#include <memory>
#include <span>

#include "torvo/core/math.h"
#include "torvo/render/command_buffer.h"
#include "torvo/render/device.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"
#include "torvo/render/shader_values.h"

namespace torvo {

class Camera;

/// Immediate drawing through the current device.
class Graphics {
 public:
  /// The device drawing goes to. Without one set, a process-wide recording device is used.
  static Device& device();
  static std::shared_ptr<Device> shared_device();
  static void SetDevice(std::shared_ptr<Device> device);

  /// Makes `dest` (null: the screen) the target, binds `source` as _MainTex of `material`
  /// (null: the built-in copy) and draws a full-screen triangle with `pass` (-1: all). While a
  /// camera renders, a blit into that camera's own target covers the camera's rectangle.
  static void Blit(RenderTexture* source, RenderTexture* dest, Material* material = nullptr, int pass = -1);
  static void Blit(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& dest,
                   const std::shared_ptr<Material>& material = nullptr, int pass = -1);
  /// Full target viewport; null means the screen.
  static void SetRenderTarget(RenderTexture* target);
  static RenderTexture* active_render_texture();
  static void ClearRenderTarget(bool clear_depth, bool clear_color, const Color& color);
  /// Clears the current target to the scene's skybox as `camera` sees it (colour when there is
  /// no skybox material), depth untouched unless asked. The skybox material is drawn on the
  /// full-screen triangle (clip-space positions) with the camera's matrices, so its shader
  /// finds view directions through inverse(torvo_MatrixVP).
  static void ClearWithSkybox(bool clear_depth, Camera& camera);
  /// Draws at once into the current target with the current matrices: those of the camera being
  /// rendered (from its OnPreCull on), identity outside camera rendering, or what
  /// LoadViewMatrix / LoadProjectionMatrix set.
  static void PushMatrix();
  static void PopMatrix();
  static void LoadViewMatrix(const Mat4& view);
  static void LoadProjectionMatrix(const Mat4& projection);
  /// View identity, projection mapping x, y in 0..1 to the whole target.
  static void LoadOrtho();
  static void DrawMeshNow(const Mesh& mesh, const Mat4& matrix, const Material& material, int pass = -1, int submesh = 0);
  /// Queues a mesh for the cameras of the next rendered frame (like a renderer on `layer`).
  static void DrawMesh(std::shared_ptr<Mesh> mesh, const Mat4& matrix, std::shared_ptr<Material> material,
                       int layer = 0, int submesh = 0);
  static void ExecuteCommandBuffer(const CommandBuffer& buffer);
  /// Builds the programs of every pass of `shader` for each keyword set (one variant per set;
  /// an empty set is the variant without keywords) on the current device, ahead of the first
  /// draw; with `skinned`, the forms skinned draws use. False when one failed to build.
  static bool WarmUp(Shader& shader, std::span<const KeywordSet> keyword_sets, bool skinned = false);
  /// Inverts culling for every draw from now on, on top of each camera's own invert_culling
  /// (process-wide; reflection code sets it around a mirrored render and clears it after).
  static void SetInvertCulling(bool invert);
  static bool invert_culling();
  /// The built-in copy material (shader "Hidden/Torvo/Blit").
  static const std::shared_ptr<Material>& blit_material();
};

}  // namespace torvo

#pragma once
// The render layer: what the scene draws and how. This header includes every part; each part
// has its own header that documents it:
//
//   shader_values.h     property ids, shader values, value sheets, keyword sets
//   shader_globals.h    the global shader state
//   shader.h            shaders (assets found by name), passes, render queues
//   material.h          materials
//   render_texture.h    render textures, formats and the temporary pool
//   device_resource.h   GPU-side state a device attaches to textures and meshes
//   mesh.h              meshes
//   renderer.h          renderers (mesh, skinned mesh) and mesh filters
//   static_batching.h   static batches: meshes of renderers that never move, combined
//   particle_system_renderer.h   the camera-facing quads of particle systems
//   light.h, projector.h, render_settings.h (fog, ambient, lightmaps), system_info.h
//   command_buffer.h    command buffers and the camera events they run at
//   camera.h            cameras and their hooks
//   device.h            devices (GLES 3 over EGL or an SDL window) and screenshots
//   recording_device.h  the recording device tests read
//   graphics.h          the Graphics facade (immediate drawing)
//   scene_renderer.h    the per-World scene renderer
//   glyph_atlas.h       glyph atlases (FreeType)
//   render_assets.h, render_components.h   asset decoders, built-in assets, scene components
//
// Everything here runs on the main thread. Process-wide state is the engine's own: the property
// id table, the global shader values and keywords, the shader registry, the temporary pool, the
// render and lightmap settings, the capability table and the current device.
//
// A program that shows frames: CreateDevice (headless EGL, an SDL window, or recording), one
// SceneRenderer on the World (it renders and presents in each World::Step), PumpWindowEvents
// once per frame for a window, SaveScreenshot for a PNG of the screen.
//
// Coordinates: left-handed world (x right, y up, z forward); cameras look along +z of their
// transform. Viewport coordinates run 0..1 from the bottom-left of the camera's rectangle;
// screen coordinates are pixels from the bottom-left of the target.

#include "torvo/render/shader_values.h"
#include "torvo/render/shader_globals.h"
#include "torvo/render/shader.h"
#include "torvo/render/material.h"
#include "torvo/render/device_resource.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/mesh.h"
#include "torvo/render/renderer.h"
#include "torvo/render/static_batching.h"
#include "torvo/render/particle_system_renderer.h"
#include "torvo/render/light.h"
#include "torvo/render/projector.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/system_info.h"
#include "torvo/render/command_buffer.h"
#include "torvo/render/camera.h"
#include "torvo/render/device.h"
#include "torvo/render/recording_device.h"
#include "torvo/render/graphics.h"
#include "torvo/render/scene_renderer.h"
#include "torvo/render/glyph_atlas.h"
#include "torvo/render/render_assets.h"
#include "torvo/render/render_components.h"

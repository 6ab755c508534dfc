/*
 * Steps a texture through the tiles of a sheet by writing _MainTex_ST to the materials taken at
 * start. The tile follows from the time since level load, not from a counter.
 */
#include "graphics/effects/texture_sheet_animation.h"

#include <algorithm>
#include <cmath>

#include "torvo/anim/particle_system.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/renderer.h"

int TextureSheetAnimation::MainTexST() {
  static const int id = torvo::PropertyToID("_MainTex_ST");
  return id;
}

void TextureSheetAnimation::OnStart() {
  if (auto renderer = object()->GetComponent<torvo::Renderer>()) materials = renderer->materials();
}

void TextureSheetAnimation::OnUpdate() {
  if (materials.empty()) return;
  const double frames = world().time().time_since_level_load() * static_cast<double>(framesPerSecond);
  // The clamps keep the count at 1 or more, so fmod has a valid divisor. A 4 by 2 sheet at 10
  // frames per second and 1.25 seconds gives frame 12, and so tile 4.
  const double tiles = static_cast<double>(std::clamp(tileX, 1, torvo::kMaxSheetTiles)) *
                       std::clamp(tileY, 1, torvo::kMaxSheetTiles);
  // A rate that is not a number (or runs backwards) stays on the first tile.
  const int frame = std::isfinite(frames) && frames > 0.0 ? static_cast<int>(std::fmod(std::floor(frames), tiles)) : 0;
  const torvo::Vec4 st = torvo::SheetTile(tileX, tileY, frame);
  for (const auto& m : materials)
    if (!torvo::IsNull(m)) m->SetVector(MainTexST(), st);
}

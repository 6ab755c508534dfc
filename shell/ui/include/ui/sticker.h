#pragma once
// Sticker: a frame-by-frame sprite animation shown on one or more UI images, advanced by its
// owner once per frame (the link text drives the stickers of its animated emoticons). Frames
// have one constant time (SetConstFrameTime) or a time each. Frame times come from chat text, so
// any value is taken safely: negative or non-finite times count as 0, and a wrap or an advance
// of any size is one division, never a loop. A plain object; main thread.

#include <memory>
#include <vector>

#include "torvo/assets/texture.h"
#include "torvo/core/handle.h"
#include "torvo/ui/graphic.h"

class Sticker {
 public:
  /// Seconds per frame for every frame; 0 (or less, or not finite) means each frame has its own.
  void SetConstFrameTime(float frameTime);
  bool IsConstFrameTime() const { return constFrameTime > 0.0f; }

  /// An image that shows the animation (held weakly: a destroyed image is skipped).
  void AddImage(const std::shared_ptr<torvo::Image>& image);
  /// Appends a frame; `frameTime` (seconds) is ignored with a constant frame time.
  void AddFrame(const std::shared_ptr<torvo::Sprite>& sprite, float frameTime);
  /// Advances by `deltaSeconds` and shows the frame reached on every image. Nothing without
  /// frames.
  void Update(float deltaSeconds);
  /// Every image shows no sprite; images, frames and times are emptied.
  void Clear();

  int currentFrame() const { return _currentFrame; }
  float currentTime() const { return _currentTime; }
  float length() const { return _length; }
  float constFrameTime = 0.0f;
  const std::vector<std::shared_ptr<torvo::Sprite>>& sprites() const { return _sprites; }
  /// Cumulative end times of the frames (variable mode only).
  const std::vector<float>& frames() const { return _frames; }
  std::size_t image_count() const { return _images.size(); }

 private:
  void Show();

  std::vector<torvo::Handle<torvo::Image>> _images;
  std::vector<std::shared_ptr<torvo::Sprite>> _sprites;
  std::vector<float> _frames;
  float _currentTime = 0.0f;
  int _currentFrame = 0;
  float _length = 0.0f;
};

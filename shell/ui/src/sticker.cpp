/*
 * Plays a list of sprites as a looping animation on the images added to it. With a constant frame
 * time, Update divides the elapsed time by it; otherwise it searches the running end times that
 * AddFrame recorded. Set the constant time before adding frames, since it decides whether an end
 * time is kept.
 */
#include "ui/sticker.h"

#include <algorithm>
#include <cmath>

namespace {
// NaN, infinite and negative times count as 0, so one bad value cannot spoil the running sums.
float Seconds(float t) { return std::isfinite(t) && t > 0.0f ? t : 0.0f; }
}  // namespace

void Sticker::SetConstFrameTime(float frameTime) { constFrameTime = Seconds(frameTime); }

void Sticker::AddImage(const std::shared_ptr<torvo::Image>& image) {
  if (!torvo::IsNull(image)) _images.emplace_back(image);
}

void Sticker::AddFrame(const std::shared_ptr<torvo::Sprite>& sprite, float frameTime) {
  _sprites.push_back(sprite);
  if (IsConstFrameTime()) {
    _length += constFrameTime;
    return;
  }
  _length += Seconds(frameTime);
  _frames.push_back(_length);
}

void Sticker::Update(float deltaSeconds) {
  if (_sprites.empty()) return;
  _currentTime += Seconds(deltaSeconds);
  const auto count = static_cast<double>(_sprites.size());
  if (IsConstFrameTime()) {
    if (_currentTime <= constFrameTime) return;
    // In doubles: a tiny frame time makes n far larger than an int.
    const double n = std::floor(static_cast<double>(_currentTime) / constFrameTime);
    _currentTime = static_cast<float>(_currentTime - n * constFrameTime);
    if (!(_currentTime >= 0.0f)) _currentTime = 0.0f;
    // With 4 sprites, frame 3 and n = 6: 6 mod 4 is 2, 3 + 2 is 5, and 5 mod 4 gives frame 1.
    _currentFrame = static_cast<int>(std::fmod(_currentFrame + std::fmod(n, count), count));
    Show();
    return;
  }
  // Frames added before a switch to variable times have no end time: they count as ending at 0.
  const auto index = static_cast<std::size_t>(_currentFrame);
  const float end = index < _frames.size() ? _frames[index] : 0.0f;
  if (_currentTime <= end) return;
  if (_currentTime > _length) _currentTime = _length > 0.0f ? std::fmod(_currentTime, _length) : 0.0f;
  // With end times 1, 3 and 6, a time of 4 finds index 2; a time of exactly 6 finds index 3, which
  // wraps to 0.
  const auto first = std::upper_bound(_frames.begin(), _frames.end(), _currentTime);
  _currentFrame = static_cast<int>(static_cast<std::size_t>(first - _frames.begin()) % _sprites.size());
  Show();
}

void Sticker::Show() {
  const auto& sprite = _sprites[static_cast<std::size_t>(_currentFrame)];
  for (const auto& h : _images)
    if (auto img = h.Get()) img->set_sprite(sprite);
}

// This also drops the constant frame time, so set it again before adding new frames.
void Sticker::Clear() {
  for (const auto& h : _images)
    if (auto img = h.Get()) img->set_sprite(nullptr);
  _images.clear();
  _sprites.clear();
  _frames.clear();
  _currentTime = 0.0f;
  _currentFrame = 0;
  _length = 0.0f;
  constFrameTime = 0.0f;
}

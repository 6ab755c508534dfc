/*
 * Moves an object's children by doLocalMoveY one after another, in a loop. Play sends the last
 * child back and the next one out, and the outward tween's completion calls Play again. OnCreate
 * must have gathered the children and the rest height before OnEnable starts the chain.
 */
#include "ui/text_animation.h"

#include <algorithm>

#include "torvo/core/scene_object.h"

void TextAnimation::OnCreate() {
  _childs.clear();
  for (const auto& child : object()->children()) _childs.emplace_back(child->transform_ptr());
  // The first child's height becomes the rest height of them all: Stop and Play put every child
  // back to it.
  if (auto first = _childs.empty() ? nullptr : _childs.front().Get()) _startYPos = first->local_position().y;
  _endYPos = _startYPos + static_cast<float>(doLocalMoveY);
}

void TextAnimation::OnEnable() {
  Stop();
  _isStart = _playing = true;
  if (!_childs.empty()) Play();
}

void TextAnimation::Stop() {
  _playing = false;
  _playIndex = _lastIndex = -1;
  for (const auto& h : _childs)
    if (auto t = h.Get()) {
      torvo::Vec3 p = t->local_position();
      p.y = _startYPos;
      t->set_local_position(p);
    }
  // Moved to a local first, so nothing that happens during Kill can change the list being walked.
  auto tweens = std::move(_tweenList);
  _tweenList.clear();
  for (auto& tween : tweens) tween->Kill();
}

void TextAnimation::Play() {
  if (!_playing || _childs.empty()) return;
  // The end height follows a distance set after creation (a template's field comes later).
  _endYPos = _startYPos + static_cast<float>(doLocalMoveY);
  // With 3 children, index 2 is followed by 0; the -1 left by Stop also leads to 0.
  _playIndex = _playIndex + 1 >= static_cast<int>(_childs.size()) ? 0 : _playIndex + 1;
  const auto index = static_cast<std::size_t>(_playIndex);
  if (_isStart) {
    _isStart = false;
  } else if (_lastIndex == _playIndex) {
    // One child: moving it down and up at once would leave two tweens fighting over it, so it
    // starts again from the bottom.
    if (auto t = _childs[index].Get()) {
      torvo::Vec3 p = t->local_position();
      p.y = _startYPos;
      t->set_local_position(p);
    }
  } else if (_lastIndex >= 0) {
    Move(static_cast<std::size_t>(_lastIndex), _startYPos, false);
  }
  // Only this move continues the chain. If the returning one did so too, each step would start two
  // more.
  Move(index, _endYPos, true);
  _lastIndex = _playIndex;
}

void TextAnimation::Move(std::size_t index, float y, bool then_play) {
  auto t = _childs[index].Get();
  if (!t) return;
  auto tween = torvo::DoLocalMoveY(*t, y, duration);
  std::weak_ptr<TextAnimation> self = torvo::SharedFrom(this);
  // The tween owns its callback, so a strong pointer to itself in there would keep it alive in a
  // cycle.
  std::weak_ptr<torvo::Tween> weak = tween;
  tween->OnComplete([self, weak, then_play] {
    auto me = self.lock();
    if (torvo::IsNull(me)) return;
    std::erase_if(me->_tweenList, [&](const torvo::TweenPtr& p) { return p == weak.lock(); });
    if (then_play) me->Play();
  });
  _tweenList.push_back(std::move(tween));
}

#pragma once
// TextAnimation: the direct children of the object rise one after another in a loop: each in
// turn moves up by doLocalMoveY over `duration` seconds while the one before it drops back to
// the start. A single child rises, snaps back and rises again. Children are taken when the
// component is created; without children playing does nothing. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/transform.h"
#include "torvo/tween/tween.h"

class TextAnimation final : public torvo::Component {
 public:
  const char* type_name() const override { return "TextAnimation"; }
  void OnCreate() override;
  /// Stops, then plays from the first child.
  void OnEnable() override;
  void OnDisable() override { Stop(); }

  /// Seconds per move.
  float duration = 1.0f;
  /// How far each child rises (local Y units).
  int doLocalMoveY = 0;

  /// The next child rises (nothing unless playing and there are children).
  void Play();
  /// Every child back at the start height; running moves are killed.
  void Stop();

  int playIndex() const { return _playIndex; }
  bool playing() const { return _playing; }
  float startYPos() const { return _startYPos; }
  float endYPos() const { return _endYPos; }
  std::size_t tween_count() const { return _tweenList.size(); }

 private:
  /// Moves child `index` to local Y `y`; `then_play` chains the next step on its completion.
  void Move(std::size_t index, float y, bool then_play);

  std::vector<torvo::Handle<torvo::Transform>> _childs;
  std::vector<torvo::TweenPtr> _tweenList;
  int _playIndex = -1;
  int _lastIndex = -1;
  bool _isStart = true;
  bool _playing = true;
  float _startYPos = 0.0f;
  float _endYPos = 0.0f;
};

#include "luahost/frame_manager.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "launch/shell_services.h"

FrameManager& FrameManager::GetInstance() { return ShellServices::Current().Instance<FrameManager>(); }

FrameManager::FrameManager() {
  if (!ShellServices::Current().Claim(this)) throw std::logic_error("单件实例错误");
}

FrameManager::~FrameManager() {
  if (auto* services = ShellServices::Live()) services->Unclaim(this);
}

void FrameManager::Update() {
  // The snapshot keeps every timer of the pass alive, whatever the callbacks remove.
  const std::vector<std::shared_ptr<FrameTick>> pass(_frames.begin(), _frames.end());
  for (const auto& tick : pass) tick->Update();
}

void FrameManager::AddTimer(std::shared_ptr<FrameTick> frames) { _frames.push_back(std::move(frames)); }

void FrameManager::RemoveTimer(const std::shared_ptr<FrameTick>& frames) {
  auto it = std::find(_frames.begin(), _frames.end(), frames);
  if (it != _frames.end()) _frames.erase(it);
}

void FrameManager::Dispose() { _frames.clear(); }

std::shared_ptr<FrameTick> FrameTick::Create(int frame, Event tickFun) {
  auto tick = std::make_shared<FrameTick>(frame, std::move(tickFun));
  if (frame <= 0) {
    tick->_isDestroy = true;
    if (tick->_tickFun) tick->_tickFun();
  } else {
    FrameManager::GetInstance().AddTimer(tick);
  }
  return tick;
}

void FrameTick::Update() {
  // A timer stopped by an earlier callback of the same pass must not fire: the caller that
  // stopped it (a cancelled load step, say) relies on that.
  if (_isDestroy) return;
  if (--_frame <= 0) {
    auto self = shared_from_this();  // the callback may drop the last other reference
    try {
      if (_tickFun) _tickFun();
    } catch (...) {
      // A failing callback still ends its timer; otherwise it would fire again every frame.
      Destroy();
      throw;
    }
    Destroy();
  }
}

void FrameTick::Destroy() {
  if (_isDestroy) return;
  _isDestroy = true;
  FrameManager::GetInstance().RemoveTimer(shared_from_this());
}

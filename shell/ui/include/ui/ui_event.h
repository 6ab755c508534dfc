#pragma once
// The engine-event shape the widgets expose to the scripts: a list of listeners called in the
// order they were added. Listeners may add or remove listeners while it is raised; the change
// applies from the next raise.

#include <functional>
#include <utility>
#include <vector>

namespace Pellwyn::UI {

template <class... Args>
class ListenerEvent {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener fn) {
    if (fn) listeners_.push_back(std::move(fn));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t GetListenerCount() const { return listeners_.size(); }
  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (auto& fn : snapshot) fn(args...);
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace Pellwyn::UI

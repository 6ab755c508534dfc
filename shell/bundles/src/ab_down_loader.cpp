/*
 * Loads a set of bundles and their dependencies one after another and reports progress and
 * completion for the set as a whole. Load signs the loaders and passes an empty completion to
 * DownLoader, which queues it for Step; Step counts what finished and starts the next loader,
 * whose callback feeds the queue again. In synchronous mode the next start may be put off to a
 * later frame. UnLoad rewinds the batch and raises _run, so callbacks from an earlier run are
 * ignored. ABTemporary only signs loaders and starts no load.
 */
#include "bundles/ab_down_loader.h"

#include <algorithm>
#include <unordered_set>

#include "bundles/ab_dl_manager.h"
#include "bundles/bundle_links.h"
#include "launch/shell_services.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/world.h"

std::shared_ptr<ABDownLoader> ABDownLoader::Create(const std::vector<std::string>& paths, const std::string& sign,
                                                   bool async) {
  return std::make_shared<ABDownLoader>(paths, sign, async);
}

std::shared_ptr<ABDownLoader> ABDownLoader::Create(const std::string& path, const std::string& sign, bool async) {
  return Create(std::vector<std::string>{path}, sign, async);
}

ABDownLoader::ABDownLoader(const std::vector<std::string>& paths, std::string sign, bool async)
    : _sign(std::move(sign)), _async(async) {
  ABDLManager& manager = ABDLManager::GetInstance();
  // The list is in load order, dependencies ahead of their dependents unless they need each other.
  // _downLoader runs parallel to it, so one index serves both.
  _loadPath = manager.GetDependencies(paths, true);
  _downLoader.reserve(_loadPath.size());
  for (const auto& p : _loadPath) _downLoader.push_back(manager.DownLoader(p));
}

void ABDownLoader::Load(Event complete, EventWithFloat progress) {
  switch (_state) {
    case DownLoaderState::Running:
      if (complete) _completes.push_back(std::move(complete));
      if (progress) _progress.push_back(std::move(progress));
      return;
    case DownLoaderState::Complete:
      if (progress) progress(1.0f);
      if (complete) complete();
      return;
    case DownLoaderState::None:
      break;
  }
  if (complete) _completes.push_back(std::move(complete));
  if (progress) _progress.push_back(std::move(progress));
  // All loaders are signed before the first one starts, so another owner giving up its sign cannot
  // unload a bundle that still waits for its turn here.
  AddSign();
  _state = DownLoaderState::Running;
  ++_run;
  DownLoader(nullptr);
}

void ABDownLoader::AddSign() {
  if (_addSign) return;
  _addSign = true;
  for (const auto& loader : _downLoader) loader->AddSign(_sign);
}

float ABDownLoader::Progress() const {
  if (_state == DownLoaderState::None) return 0.0f;
  if (_state == DownLoaderState::Complete || _loadPath.empty()) return 1.0f;
  return static_cast<float>(_completeCount) / static_cast<float>(_loadPath.size());
}

void ABDownLoader::DownLoader(std::shared_ptr<::DownLoader> finished) {
  _queued.push_back(std::move(finished));
  // A loader that is already complete calls back from inside its Load. Its result is only queued
  // here and the outer loop picks it up, so a run of ready bundles does not recurse once per
  // bundle.
  if (_inStep) return;
  _inStep = true;
  auto self = shared_from_this();  // a callback may drop the last outside reference
  while (!_queued.empty()) {
    auto next = std::move(_queued.front());
    _queued.pop_front();
    Step(next);
  }
  _inStep = false;
}

void ABDownLoader::Step(const std::shared_ptr<::DownLoader>& finished) {
  if (_state != DownLoaderState::Running) return;
  const int count = static_cast<int>(_loadPath.size());
  if (finished) {
    ++_completeCount;
    const float progress = Progress();
    // Works on a copy because a callback may call Load or UnLoad, which change _progress. The
    // count is already raised: with 4 paths the first completion reports 0.25 and the last 1.0,
    // before the complete callbacks run.
    for (auto& p : std::vector<EventWithFloat>(_progress)) p(progress);
    if (_state != DownLoaderState::Running) return;  // a progress callback stopped the batch
    if (_completeCount == count) {
      Completes();
      return;
    }
  } else if (count == 0) {
    // Nothing to load: the batch would otherwise wait for completions that never come.
    Completes();
    return;
  }
  if (_loadIndex >= count) return;
  if (_async) {
    NextDownLoader();
    return;
  }
  // A start time of 0 means no slice is open. With a slice of 0.01 opened at 5.000, a completion
  // at 5.006 starts the next loader at once, while one at 5.012 closes the slice and defers the
  // next loader.
  if (syncLoadTimeSlice > 0) {
    const double now = torvo::World::Current().time().realtime_since_startup();
    if (_frameStartTime == 0) {
      _frameStartTime = now;
      NextDownLoader();
    } else if (now - _frameStartTime <= syncLoadTimeSlice) {
      NextDownLoader();
    } else {
      _frameStartTime = 0;
      Defer();
    }
    return;
  }
  if (FpsNum <= 0 || _nowFpsNum < FpsNum) {
    NextDownLoader();
  } else {
    _nowFpsNum = 0;
    Defer();
  }
}

void ABDownLoader::Defer() {
  auto self = shared_from_this();
  const std::uint64_t run = _run;
  auto step = [self, run] {
    if (self->_run != run || self->_state != DownLoaderState::Running) return;
    // Cleared before the next loader starts: that one may finish at once and end in another Defer,
    // whose new cancel handle would be wiped if this came later.
    self->_cancelDeferred = nullptr;
    self->NextDownLoader();
  };
  auto& nextFrame = ShellServices::Current().Get<BundleLinks>().nextFrame;
  if (!nextFrame) {
    step();
    return;
  }
  _cancelDeferred = nextFrame(std::move(step));
}

void ABDownLoader::NextDownLoader() {
  auto loader = _downLoader[static_cast<std::size_t>(_loadIndex)];
  ++_loadIndex;
  if (loader->State() != DownLoaderState::Complete) ++_nowFpsNum;
  auto self = shared_from_this();
  const std::uint64_t run = _run;
  loader->Load(
      [self, run](std::shared_ptr<::DownLoader> done) {
        if (self->_run == run) self->DownLoader(std::move(done));
      },
      _async, _sign);
}

void ABDownLoader::Completes() {
  _state = DownLoaderState::Complete;
  auto completes = std::move(_completes);
  _completes.clear();
  _progress.clear();
  for (auto& c : completes) c();
}

void ABDownLoader::UnLoad() {
  if (_state == DownLoaderState::None) return;
  _completeCount = 0;
  _loadIndex = 0;
  _completes.clear();
  _progress.clear();
  if (auto cancel = std::exchange(_cancelDeferred, nullptr)) cancel();
  _queued.clear();
  _state = DownLoaderState::None;
  _addSign = false;
  ++_run;
  for (const auto& loader : _downLoader) loader->UnLoad(_sign);
}

ABTemporary::ABTemporary(std::string sign) : _sign(std::move(sign)) {}

// Replaces the held set without letting go of what both sets share. Holding a and b and asked for
// b and c, it keeps b, releases a and signs c. The holding set also drops paths that occur twice
// in the request.
void ABTemporary::Temporary(const std::vector<std::string>& path) {
  const std::vector<std::string> next = ABDLManager::GetInstance().GetDependencies(path, true);
  const std::unordered_set<std::string> wanted(next.begin(), next.end());
  std::vector<std::string> kept;
  for (auto& held : _list) {
    if (wanted.count(held)) {
      kept.push_back(std::move(held));
    } else {
      ABDLManager::GetInstance().DownLoader(held)->UnLoad(_sign);
    }
  }
  std::unordered_set<std::string> holding(kept.begin(), kept.end());
  for (const auto& p : next) {
    if (!holding.insert(p).second) continue;
    ABDLManager::GetInstance().DownLoader(p)->AddSign(_sign);
    kept.push_back(p);
  }
  _list = std::move(kept);
}

void ABTemporary::Destroy() {
  for (const auto& held : _list) ABDLManager::GetInstance().DownLoader(held)->UnLoad(_sign);
  _list.clear();
}

void RegisterBundleComponents() {
  static const bool registered = [] {
    torvo::ComponentRegistry::Register<AssetsList>("AssetsList")
        .ScriptPath("AssetsList")
        .Field("Assets", &AssetsList::Assets);
    return true;
  }();
  (void)registered;
}

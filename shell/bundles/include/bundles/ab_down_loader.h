#pragma once
// Batches on top of the bundle registry:
//   ABDownLoader  loads bundles with everything they depend on, in dependency order, under one
//                 sign, with progress and completion callbacks; in synchronous mode it can spread
//                 the loads over frames (FpsNum loads, or syncLoadTimeSlice seconds, per frame).
//   ABTemporary   holds a changing set of bundles under one sign.
//   AssetsList    a component holding asset references for the scripts.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bundles/down_loader.h"
#include "torvo/assets/asset.h"
#include "torvo/core/component.h"

class ABDownLoader : public std::enable_shared_from_this<ABDownLoader> {
 public:
  using Event = std::function<void()>;
  using EventWithFloat = std::function<void(float)>;

  /// Takes the load order of `paths` from the bundle manager and the loader of each path. Hold
  /// the batch by shared_ptr: a pending load or deferred step keeps it alive by itself.
  static std::shared_ptr<ABDownLoader> Create(const std::vector<std::string>& paths, const std::string& sign,
                                              bool async);
  static std::shared_ptr<ABDownLoader> Create(const std::string& path, const std::string& sign, bool async);
  ABDownLoader(const std::vector<std::string>& paths, std::string sign, bool async);

  /// Both callbacks optional. On a completed batch: progress(1), then complete, at once.
  void Load(Event complete = {}, EventWithFloat progress = {});
  /// Gives the sign to every loader of the batch, once per run.
  void AddSign();
  /// Stops the batch (a deferred step is cancelled) and releases its sign from every loader.
  void UnLoad();
  /// 0 before loading, 1 when complete, else the share of loaders finished.
  float Progress() const;
  DownLoaderState State() const { return _state; }
  const std::string& Sign() const { return _sign; }
  const std::vector<std::string>& LoadPath() const { return _loadPath; }

  /// Synchronous mode: most not-yet-loaded bundles started per frame; 0 or less: no limit.
  int FpsNum = 0;
  /// Synchronous mode: real seconds of loading per frame; above 0 it takes precedence.
  float syncLoadTimeSlice = 0;

  /// One step: `finished` is the loader that has just finished, null to start.
  void DownLoader(std::shared_ptr<::DownLoader> finished);

 private:
  void Step(const std::shared_ptr<::DownLoader>& finished);
  void NextDownLoader();
  void Defer();
  void Completes();

  std::vector<std::string> _loadPath;
  std::vector<std::shared_ptr<::DownLoader>> _downLoader;
  std::string _sign;
  bool _async;
  std::vector<Event> _completes;
  std::vector<EventWithFloat> _progress;
  DownLoaderState _state = DownLoaderState::None;
  bool _addSign = false;
  int _completeCount = 0;
  int _loadIndex = 0;
  int _nowFpsNum = 0;
  double _frameStartTime = 0;
  // Cancels the deferred step (the next host frame's, through BundleLinks); empty when none.
  std::function<void()> _cancelDeferred;
  // Steps reached from inside a step are run after it, in order, so that a long synchronous
  // batch does not nest one call per bundle on the stack.
  std::deque<std::shared_ptr<::DownLoader>> _queued;
  bool _inStep = false;
  std::uint64_t _run = 0;
};

class ABTemporary {
 public:
  explicit ABTemporary(std::string sign);
  /// Holds exactly the load order of `path`: releases the sign from the bundles that leave the
  /// set and gives it to those that join (nothing is loaded).
  void Temporary(const std::vector<std::string>& path);
  /// Releases the sign from every held bundle.
  void Destroy();
  const std::vector<std::string>& List() const { return _list; }
  const std::string& Sign() const { return _sign; }

 private:
  std::string _sign;
  std::vector<std::string> _list;
};

/// Asset references kept on a scene object, placed in a scene document or template (field
/// "Assets", an asset list) or filled by the scripts. Described once: documents, copies and the
/// scripts' class Native.AssetsList all come from RegisterBundleComponents.
class AssetsList final : public torvo::Component {
 public:
  const char* type_name() const override { return "AssetsList"; }
  std::vector<std::shared_ptr<torvo::Asset>> Assets;
};

/// Registers AssetsList with the component registry (idempotent). Main thread, before scene
/// documents or templates that hold one are read and before the Lua classes are made.
void RegisterBundleComponents();

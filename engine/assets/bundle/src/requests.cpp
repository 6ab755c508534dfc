/*
 * Defers bundle opens and asset loads to a later frame without a thread: the work runs inside
 * whichever call first triggers it, on the caller's thread. Polling done() starts it once a frame
 * has passed; reading a result or status runs it at once. The pending job or bundle doubles as the
 * "not finished" flag, so each request runs once.
 */
#include "torvo/assets/bundle.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {
// Without a world there are no frames to wait for, so the first done() runs the work. With one, a
// request made in frame 7 stays pending in 7 and runs in 8.
std::uint64_t CurrentFrame() { return World::HasCurrent() ? World::Current().time().frame_count() : 0; }
// A staged request runs in a frame after the one that made it, like the engine's own loads.
bool FrameHasPassed(std::uint64_t start) { return !World::HasCurrent() || CurrentFrame() > start; }
}  // namespace

BundleOpenRequest::BundleOpenRequest(std::function<Result<std::shared_ptr<AssetBundle>>()> job)
    : job_(std::move(job)), start_frame_(CurrentFrame()) {}

void BundleOpenRequest::Run() const {
  if (!job_) return;
  auto job = std::move(job_);
  // A moved-from std::function need not be empty, and done() reads this as the finished flag.
  job_ = nullptr;
  auto opened = job();
  if (opened) {
    bundle_ = std::move(*opened);
  } else {
    status_ = opened.status();
  }
}

bool BundleOpenRequest::done() const {
  if (job_ && FrameHasPassed(start_frame_)) Run();
  return !job_;
}

std::shared_ptr<AssetBundle> BundleOpenRequest::bundle() const {
  Run();
  return bundle_;
}

const Status& BundleOpenRequest::status() const {
  Run();
  return status_;
}

AssetLoadRequest::AssetLoadRequest(std::shared_ptr<AssetBundle> bundle, std::string name, bool all)
    : bundle_(std::move(bundle)), name_(std::move(name)), all_(all), start_frame_(CurrentFrame()) {}

void AssetLoadRequest::Run() const {
  if (!bundle_) return;
  auto bundle = std::move(bundle_);
  bundle_ = nullptr;
  if (all_) {
    auto loaded = bundle->LoadAllAssets();
    assets_ = std::move(loaded.assets);
    // Loading all can fill both: the assets that decoded and the joined errors of those that did
    // not.
    status_ = std::move(loaded.failures);
  } else if (auto asset = bundle->LoadAsset(name_)) {
    assets_.push_back(std::move(*asset));
  } else {
    status_ = asset.status();
  }
}

bool AssetLoadRequest::done() const {
  if (bundle_ && FrameHasPassed(start_frame_)) Run();
  return !bundle_;
}

std::shared_ptr<Asset> AssetLoadRequest::asset() const {
  Run();
  return assets_.empty() ? nullptr : assets_.front();
}

const std::vector<std::shared_ptr<Asset>>& AssetLoadRequest::all_assets() const {
  Run();
  return assets_;
}

const Status& AssetLoadRequest::status() const {
  Run();
  return status_;
}

}  // namespace torvo

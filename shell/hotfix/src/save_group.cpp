#include "save_group.h"

#include <algorithm>
#include <chrono>

#include "torvo/files/files.h"

namespace {
// A group lives at least this long (real seconds); a slow flush stretches it to kCostFactor times
// the flush's own duration.
constexpr double kMinInterval = 0.2;
constexpr double kCostFactor = 10.0;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SaveGroup::SaveGroup(std::string folder, std::string versionPath, std::shared_ptr<std::string> text)
    : folder_(std::move(folder)), versionPath_(std::move(versionPath)), text_(std::move(text)), interval_(kMinInterval) {}

torvo::Status SaveGroup::Save(const std::string& name, std::string_view bytes, std::string_view line) {
  torvo::Status status = torvo::files::WriteFileAtomic(folder_ + "/" + name, bytes.data(), bytes.size(),
                                                       torvo::files::Durability::kLater);
  if (!status) return status;
  text_->append(line);
  ++pending_;
  return status;
}

torvo::Status SaveGroup::SaveMoved(const std::string& name, const std::string& temp, std::string_view line) {
  torvo::Status status = torvo::files::RenameInto(temp, folder_ + "/" + name, torvo::files::Durability::kLater);
  if (!status) return status;
  text_->append(line);
  ++pending_;
  return status;
}

bool SaveGroup::Due(double now) const { return pending_ > 0 && now - lastFlush_ >= interval_; }

torvo::Status SaveGroup::Flush(double now) {
  if (pending_ == 0) return torvo::Status::Ok();
  // The flush's own cost is measured on the wall clock: a virtual clock would make it zero.
  const double start = WallSeconds();
  torvo::Status status = torvo::files::SyncFolder(folder_);
  if (!status) return status;
  status = torvo::files::WriteFileAtomic(versionPath_, *text_);
  if (!status) return status;
  pending_ = 0;
  lastFlush_ = now;
  interval_ = std::max(kMinInterval, kCostFactor * (WallSeconds() - start));
  return status;
}

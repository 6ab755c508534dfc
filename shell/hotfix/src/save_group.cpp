#include "save_group.h"

#include <algorithm>
#include <chrono>

#include "torvo/files/files.h"

namespace {
// A group lives at least this long (real seconds); a slow flush stretches it to kCostFactor times
// the flush's own duration.
constexpr double kMinInterval = 0.2;
constexpr double kCostFactor = 10.0;
// Bytes the writes behind may hold before Save waits for the disk.
constexpr std::size_t kMostQueuedBytes = 32u << 20;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SaveGroup::SaveGroup(std::string folder, std::string versionPath, std::shared_ptr<std::string> text, bool writeBehind)
    : folder_(std::move(folder)),
      versionPath_(std::move(versionPath)),
      text_(std::move(text)),
      interval_(kMinInterval),
      writeBehind_(writeBehind) {}

SaveGroup::~SaveGroup() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  writer_.join();
}

torvo::Status SaveGroup::WriteNow(const std::string& path, std::string_view bytes, const std::string& from) {
  torvo::Status status =
      from.empty() ? torvo::files::WriteFileAtomic(path, bytes.data(), bytes.size(), torvo::files::Durability::kLater)
                   : torvo::files::RenameInto(from, path, torvo::files::Durability::kLater);
  if (status) syncer_.Add(path);
  return status;
}

torvo::Status SaveGroup::Enter(Write write, std::string_view line) {
  if (!failure_) return failure_;
  if (!writeBehind_) {
    torvo::Status status = WriteNow(write.path, write.view.data() ? write.view : write.bytes, write.from);
    if (!status) return status;
  } else {
    if (write.view.data()) write.bytes = std::string(write.view);  // the caller keeps its bytes
    write.view = {};
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return queuedBytes_ < kMostQueuedBytes || !writeFailure_; });
    if (!writeFailure_) {
      failure_ = writeFailure_;
      return failure_;
    }
    queuedBytes_ += write.bytes.size();
    queue_.push_back(std::move(write));
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteBehind(); });
    lock.unlock();
    queued_.notify_one();
  }
  text_->append(line);
  ++pending_;
  return torvo::Status::Ok();
}

torvo::Status SaveGroup::Save(const std::string& name, std::string_view bytes, std::string_view line) {
  return Enter({folder_ + "/" + name, bytes, {}, {}}, line);
}

torvo::Status SaveGroup::Save(const std::string& name, std::string&& bytes, std::string_view line) {
  return Enter({folder_ + "/" + name, {}, std::move(bytes), {}}, line);
}

torvo::Status SaveGroup::SaveMoved(const std::string& name, const std::string& temp, std::string_view line) {
  return Enter({folder_ + "/" + name, {}, {}, temp}, line);
}

void SaveGroup::WriteBehind() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stopping drops the writes not begun: their files are not named by anything.
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Write write = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // After a failure the rest is not written: it could never be named.
    const bool write_it = writeFailure_.ok();
    lock.unlock();
    torvo::Status status = write_it ? WriteNow(write.path, write.bytes, write.from) : torvo::Status::Ok();
    lock.lock();
    writing_ = false;
    queuedBytes_ -= write.bytes.size();
    if (!status && writeFailure_) writeFailure_ = std::move(status);
    done_.notify_all();
  }
}

torvo::Status SaveGroup::WaitForWrites() {
  if (!writeBehind_) return torvo::Status::Ok();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && !writing_; });
  return writeFailure_;
}

bool SaveGroup::Due(double now) const { return pending_ > 0 && now - lastFlush_ >= interval_; }

torvo::Status SaveGroup::Flush(double now) {
  if (pending_ == 0) return torvo::Status::Ok();
  if (!failure_) return failure_;
  // The flush's own cost is measured on the wall clock: a virtual clock would make it zero.
  const double start = WallSeconds();
  torvo::Status status = WaitForWrites();
  // A file whose write or flush failed may have its line in the text: no flush may name it now.
  if (status) status = syncer_.Wait();
  if (!status) {
    failure_ = status;
    return status;
  }
  status = torvo::files::SyncFolder(folder_);
  if (!status) return status;
  status = torvo::files::WriteFileAtomic(versionPath_, *text_);
  if (!status) return status;
  pending_ = 0;
  lastFlush_ = now;
  interval_ = std::max(kMinInterval, kCostFactor * (WallSeconds() - start));
  return status;
}

#include "torvo/files/file_syncer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "fault_hook.h"

namespace torvo::files {

namespace {
// Starts the write-back of a file's dirty pages without waiting for it, so the flush later finds
// them written (or on their way) and the file system's blocks already allocated. Only speed rides
// on it: a failure here is found again by the flush.
void StartWriteBack(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

// One file's flush: its bytes and what reading them back needs (the size), not its times.
Status Flush(const std::filesystem::path& path) {
  if (detail::AskFaults(path) != WriteFault::kNone) {
    errno = EIO;
    return Status::FromErrno(errno, "cannot sync " + path.string());
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, "cannot open " + path.string());
  Status status;
  if (::fdatasync(fd) != 0) status = Status::FromErrno(errno, "cannot sync " + path.string());
  ::close(fd);
  if (status.ok()) detail::NoteDurable(path);
  return status;
}
}  // namespace

FileSyncer::FileSyncer(int threads) : threads_(std::max(1, threads)) {}

FileSyncer::~FileSyncer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void FileSyncer::Add(std::filesystem::path path) {
  {
    std::lock_guard lock(mutex_);
    group_.push_back(path);
    queue_.push_back({std::move(path), false});
    // A thread more only while the ones there are all busy: a slow trickle of files keeps one.
    if (workers_.size() < static_cast<std::size_t>(threads_) && running_ + queue_.size() > workers_.size())
      workers_.emplace_back([this] { Work(); });
  }
  work_.notify_one();
}

Status FileSyncer::Wait() {
  std::unique_lock lock(mutex_);
  for (auto& path : group_) queue_.push_back({std::move(path), true});
  group_.clear();
  while (workers_.size() < static_cast<std::size_t>(threads_) && workers_.size() < queue_.size())
    workers_.emplace_back([this] { Work(); });
  work_.notify_all();
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  return std::exchange(failure_, Status::Ok());
}

void FileSyncer::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stopping still drains the queue (the write-backs started, the flushes asked for).
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    Status status;
    if (job.flush) {
      status = Flush(job.path);
    } else {
      StartWriteBack(job.path);
    }
    lock.lock();
    --running_;
    if (!status.ok() && failure_.ok()) failure_ = std::move(status);
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace torvo::files

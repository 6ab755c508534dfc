/*
 * Reads, lists, replaces, flushes and deletes files, handing failures back as a Status, a bool, -1
 * or a shorter list. A write asks AskFaults first, works on the disk next and calls NoteWrite
 * last, so a test can inject failures and later cut the files that are not durable yet. The hook
 * and its set of unsynced paths are process-wide and share one mutex. Durability takes two steps:
 * kNow flushes a file's bytes before its rename, and SyncFolder flushes the folder entry that the
 * rename changed.
 */
#include "torvo/files/files.h"

#include "fault_hook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace torvo::files {
namespace fs = std::filesystem;

namespace {
std::mutex g_fault_mutex;
std::function<WriteFault(const fs::path&)> g_faults;  // test hook, see ScopedWriteFaults
std::set<fs::path> g_unsynced;                        // kLater targets while the hook lives

// Reads errno, so it must run before another system call, such as the close on a failure path, can
// overwrite it.
Status ErrnoStatus(const char* what, const fs::path& path) {
  return Status::FromErrno(errno, std::string(what) + " " + path.string());
}


// Called after the rename. A kNow write also erases an older kLater mark, since the path now names
// flushed bytes.
void NoteWrite(const fs::path& target, Durability durability) {
  std::lock_guard lock(g_fault_mutex);
  if (!g_faults) return;
  if (durability == Durability::kLater) {
    g_unsynced.insert(target);
  } else {
    g_unsynced.erase(target);
  }
}
}  // namespace

namespace detail {
WriteFault AskFaults(const fs::path& target) {
  std::lock_guard lock(g_fault_mutex);
  // The hook runs while the mutex is held, so it must not write through these functions itself:
  // the lock is not recursive.
  return g_faults ? g_faults(target) : WriteFault::kNone;
}

void NoteDurable(const fs::path& target) {
  std::lock_guard lock(g_fault_mutex);
  if (g_faults) g_unsynced.erase(target);
}
}  // namespace detail
using detail::AskFaults;

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Result<Bytes> ReadAll(const fs::path& path) {
  // Without O_NONBLOCK a FIFO would block the open until a writer came; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoStatus("cannot open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Status failed = ErrnoStatus("cannot read", path);
    ::close(fd);
    return failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::InvalidArgument("not a regular file: " + path.string());
  }
  Bytes out;
  // The size is only a hint: the loop below reads to the end even if the file grows meanwhile.
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0) {
      if (errno == EINTR) continue;
      Status failed = ErrnoStatus("cannot read", path);
      ::close(fd);
      return failed;
    }
    if (r == 0) break;
    out.insert(out.end(), buffer, buffer + r);
  }
  ::close(fd);
  return out;
}

Result<std::string> ReadText(const fs::path& path) {
  auto bytes = ReadAll(path);
  if (!bytes) return bytes.status();
  return std::string(bytes->begin(), bytes->end());
}

std::int64_t FileSize(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

std::vector<std::string> ListFolder(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Directory order is unspecified, so sorting makes the list repeatable. A folder that cannot be
  // opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListFilesRecursive(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Delete(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  // Judged by the outcome: true also when nothing was there, false for a folder that still has
  // entries.
  return !Exists(path);
}

bool CreateFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories returns false for a folder that already exists, so the answer comes from
  // the disk instead.
  return IsDirectory(folder);
}

Status WriteFileAtomic(const fs::path& target, const void* data, std::size_t size, Durability durability) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path temp = target;
  // The temporary sits beside the target because a rename cannot cross file systems.
  temp += ".tmp-" + std::to_string(rng() ^ counter.fetch_add(1));

  WriteFault fault = AskFaults(target);
  if (fault == WriteFault::kFail) {
    errno = ENOSPC;
    return ErrnoStatus("cannot write", target);
  }

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoStatus("cannot create", temp);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The half-written temporary stays behind, as after a real crash, and the target is untouched:
  // of 101 bytes, 50 are written.
  if (fault == WriteFault::kCrashBefore) {
    WriteAllFd(fd, bytes, size / 2, "").IgnoreError();
    ::close(fd);
    return Status::IoError("simulated crash while writing " + target.string());
  }
  Status status = WriteAllFd(fd, bytes, size, "cannot write " + temp.string());
  // The flush must come before the rename, or a power loss could leave the target's name on
  // incomplete bytes.
  if (status.ok() && durability == Durability::kNow && ::fsync(fd) != 0) status = ErrnoStatus("cannot write", temp);
  if (::close(fd) != 0 && status.ok()) status = ErrnoStatus("cannot close", temp);
  if (status.ok() && ::rename(temp.c_str(), target.c_str()) != 0) status = ErrnoStatus("cannot replace", target);
  if (!status.ok()) {
    ::unlink(temp.c_str());
    return status;
  }
  NoteWrite(target, durability);
  return status;
}

Status RenameInto(const fs::path& from, const fs::path& target, Durability durability) {
  // Every fault other than kNone fails here, before the disk is touched.
  if (AskFaults(target) != WriteFault::kNone) {
    errno = ENOSPC;
    return ErrnoStatus("cannot write", target);
  }
  if (durability == Durability::kNow) {
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoStatus("cannot open", from);
    bool ok = ::fsync(fd) == 0;
    Status failed = ok ? Status() : ErrnoStatus("cannot write", from);
    ::close(fd);
    if (!ok) return failed;
  }
  if (::rename(from.c_str(), target.c_str()) != 0) return ErrnoStatus("cannot replace", target);
  NoteWrite(target, durability);
  return Status();
}

Status WriteAllFd(int fd, const void* data, std::size_t size, std::string_view what) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(errno, what);
    }
    // A write may take fewer bytes than asked: when 4 of 10 are taken, p moves on by 4 and 6
    // remain.
    p += w;
    size -= static_cast<std::size_t>(w);
  }
  return Status::Ok();
}

Status SyncFolder(const fs::path& folder) {
  if (AskFaults(folder) != WriteFault::kNone) {
    errno = EIO;
    return ErrnoStatus("cannot sync", folder);
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoStatus("cannot open", folder);
  Status status;
  if (::fsync(fd) != 0) status = ErrnoStatus("cannot sync", folder);
  ::close(fd);
  return status;
}

int RemoveStaleTemporaries(const fs::path& folder) {
  int removed = 0;
  for (const auto& name : ListFolder(folder)) {
    // The mark matches anywhere in the name, so the temporary of a running WriteFileAtomic matches
    // too; call this while nothing writes to the folder.
    if (name.find(".tmp-") == std::string::npos) continue;
    if (IsFile(folder / name) && Delete(folder / name)) ++removed;
  }
  return removed;
}

ScopedWriteFaults::ScopedWriteFaults(std::function<WriteFault(const fs::path&)> decide) {
  std::lock_guard lock(g_fault_mutex);
  g_faults = std::move(decide);
}

ScopedWriteFaults::~ScopedWriteFaults() {
  std::lock_guard lock(g_fault_mutex);
  // Clears the hook instead of restoring an earlier one, so these scopes must not nest.
  g_faults = nullptr;
  g_unsynced.clear();
}

int ScopedWriteFaults::LoseUnsyncedWrites() {
  std::lock_guard lock(g_fault_mutex);
  int cut = 0;
  for (const auto& path : g_unsynced) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) continue;
    // Cuts the file to half, rounded down: 101 bytes become 50. Files that are gone by now are
    // skipped and not counted.
    fs::resize_file(path, size / 2, ec);
    if (!ec) ++cut;
  }
  g_unsynced.clear();
  return cut;
}

}  // namespace torvo::files

#pragma once
// A benchmark's temporary files, removed when the program ends. Held by a static, so the removal
// runs in that static's destructor, while the path it reads still lives (an exit handler
// registered while the static was being made runs after the static is gone).

#include <filesystem>
#include <system_error>
#include <utility>

class RemovedAtExit {
 public:
  explicit RemovedAtExit(std::filesystem::path path) : path_(std::move(path)) {}
  RemovedAtExit(RemovedAtExit&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  RemovedAtExit& operator=(RemovedAtExit&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ~RemovedAtExit() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

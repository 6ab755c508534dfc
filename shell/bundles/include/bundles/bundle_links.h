#pragma once
// What the bundle part reaches in the parts above it: the component its staged loads run on,
// the files the hot update is still downloading in the background, and the next host frame.
// The boot fills BundleLinks (an entry of ShellServices) before the Lua host starts. Main thread
// only.

#include <functional>
#include <memory>
#include <string>

namespace torvo {
class Component;
}

/// The files of the hot update still being downloaded in the background, as the bundle loaders
/// see them. The hot-update manager implements it.
class PendingDownloads {
 public:
  virtual ~PendingDownloads() = default;
  /// The file of this storage name is still listed by the background download.
  virtual bool IsHotFixFile(const std::string& storageName) const = 0;
  /// The file of this storage name is shipped in alternate-package form.
  virtual bool IsMaJia(const std::string& storageName) const = 0;
  /// The answer for a file no version file lists: with the alternate key set and no hot update,
  /// every file is shipped in alternate form. (Also the answer while there is no download.)
  static bool IsMaJiaUnlisted();
  /// The background download has nothing left (or never ran).
  virtual bool IsHoxFixComplete() const = 0;
  /// Fetches the file now; `done` is called once with its bytes, or with null when the fetch
  /// failed. The bytes are valid during the call only.
  virtual void LoadPendingFile(const std::string& storageName, std::function<void(const std::string* bytes)> done) = 0;
  /// Moves the file to the front of the background order.
  virtual void SequenceHoxFixFile(const std::string& storageName) = 0;
};

struct BundleLinks {
  /// The component staged loads run on (the Lua host's); empty or null: the web requests' task
  /// component (PostWebRequest::TaskHost).
  std::function<std::shared_ptr<torvo::Component>()> taskHost;
  /// The background download, or null when there is none; with `create` the hot-update manager
  /// is made when missing (the registry's own queries do that).
  std::function<std::shared_ptr<PendingDownloads>(bool create)> downloads;
  /// Calls `step` during the next host frame and returns what cancels it; empty: `step` runs
  /// at once.
  std::function<std::function<void()>(std::function<void()> step)> nextFrame;
};

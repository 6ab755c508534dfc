#pragma once
// ABDLManager: the process-wide bundle registry. This part holds the storage names every
// resource file is stored under and the dependency table read once at start from the bundle
// manifest ("streamingassets"). Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "torvo/core/task.h"

class ABDLManager {
 public:
  /// The process-wide instance, created on first use.
  static ABDLManager& GetInstance();
  /// Ends the instance (host teardown and tests).
  static void ResetInstance();
  /// Throws std::logic_error("单件实例错误") when an instance exists.
  ABDLManager();
  ~ABDLManager();
  ABDLManager(const ABDLManager&) = delete;
  ABDLManager& operator=(const ABDLManager&) = delete;

  /// 32 lower-case hex digits of the MD5 of the UTF-8 bytes of `s` lower-cased.
  static std::string GetStringByMd5(std::string_view s);

  /// Staged: builds the dependency table from the manifest bundle, once. Nothing when resources
  /// are not bundles.
  torvo::Task WriteDependencies();
  /// Breadth-first closure of one bundle's lists, the bundle itself excluded.
  static std::vector<std::string> GetAllDependencies(
      const std::string& pathRoot, const std::unordered_map<std::string, std::vector<std::string>>& dependencie);
  /// The table entry of the lower-cased path (an empty one is created when missing); with
  /// `contain`, the entry followed by the path itself.
  std::vector<std::string> GetDependencies(const std::string& path, bool contain);

  bool IsWrite() const { return _isWrite; }

 private:
  std::unordered_map<std::string, std::vector<std::string>> _dependencies;
  bool _isWrite = false;
};

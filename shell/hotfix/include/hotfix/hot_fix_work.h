#pragma once
// HotFixWork: the full update before play. Asks the player to confirm the download size, then
// fetches the listed files one after the other, saving each file and then the grown version
// file, with progress in the update window and a download report to the SDK at most once a
// second. Its pending callbacks (a question shown, a fetch under way) keep it alive.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "hotfix/hot_fix_version.h"

class HotFixWork : public std::enable_shared_from_this<HotFixWork> {
 public:
  /// Starts the run: shows the size question (text 12).
  static std::shared_ptr<HotFixWork> Start(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
                                           std::vector<HotFixFile> list, HotFixCompletes completes);
  HotFixWork(const std::string& versionFileName, std::shared_ptr<std::string> stringBuilder,
             std::vector<HotFixFile> list, HotFixCompletes completes);

  void Load();
  void HotFixDownLoaderEvent(HotFixEvent hotEvt, const std::string* bytes);
  /// Writes the file, then the version text naming it; throws on a storage failure.
  void SaveHotFixFile(const std::string& bytes);
  void SendSDKDownLoad();
  void OnCompletes();

  double _size = 0;
  double _totalSizeNum = 0;
  std::string _totalSize;
  float _lastSendTimer = 0;
  double _lastDownSize = 0;

 private:
  std::shared_ptr<std::string> _stringBuilder;
  std::string _localVersionPath;
  std::vector<HotFixFile> _hotFixFileList;
  HotFixCompletes _completesFunc;
  HotFixFile _hotFixFile;
};

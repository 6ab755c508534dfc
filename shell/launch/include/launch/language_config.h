#pragma once
// The launcher's text table, in the language of the distribution channel.

#include <map>
#include <memory>
#include <string>

class LanguageConfig {
 public:
  /// Absent until Init; then 22 texts (ids 1..19, 100..102). Never rebuilt: a later change of
  /// AssetDataPath::ChannelStatus() has no effect (reset() it to build again).
  /// An entry of the shell's state, valid until it is released.
  static std::unique_ptr<std::map<int, std::string>>& Dictionary();
  /// Builds the table for the current ChannelStatus when it is absent.
  static void Init();
};

/*
 * Builds the id-to-text map once, from the table of the current channel, and keeps it in
 * ShellServices; a later change of ChannelStatus has no effect while that map exists.
 */
#include "launch/language_config.h"

#include "language_tables.h"
#include "launch/asset_data_path.h"
#include "launch/shell_services.h"

namespace {
struct LanguageTable {
  std::unique_ptr<std::map<int, std::string>> dictionary;
};
}  // namespace

std::unique_ptr<std::map<int, std::string>>& LanguageConfig::Dictionary() {
  return ShellServices::Current().Get<LanguageTable>().dictionary;
}

void LanguageConfig::Init() {
  if (Dictionary()) return;
  const launch_texts::TextTable* table = &launch_texts::kSimplified;
  switch (AssetDataPath::ChannelStatus()) {
    case 2: table = &launch_texts::kTraditional; break;
    case 3: table = &launch_texts::kKorean; break;
    case 5: table = &launch_texts::kVietnamese; break;
    case 14: table = &launch_texts::kEnglish1; break;
    case 15: case 17: table = &launch_texts::kEnglish2; break;
    default: break;
  }
  auto dictionary = std::make_unique<std::map<int, std::string>>();
  for (const auto& [id, text] : *table) dictionary->emplace(id, text);
  // Channel 16 has no case above, so it starts from the simplified texts; three of them lose a
  // trailing "...", as "Wait..." would become "Wait".
  if (AssetDataPath::ChannelStatus() == 16) {
    for (int id : {1, 3, 4}) {
      std::string& t = (*dictionary)[id];
      if (t.ends_with("...")) t.resize(t.size() - 3);
    }
  }
  Dictionary() = std::move(dictionary);
}

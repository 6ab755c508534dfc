#include <cctype>

#include "launch/asset_data_path.h"
#include "launch/get_json.h"
#include "luahost/game_utils.h"
#include "platform/sdk_manager.h"
#include "torvo/core/log.h"
#include "torvo/core/object.h"
#include "torvo/core/world.h"

namespace {
bool HasScheme(const std::string& s, std::string_view scheme) {
  if (s.size() <= scheme.size() || s[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != scheme[i]) return false;
  return true;
}
}  // namespace

std::string GameUtils::GetJson(std::string_view sFind, std::optional<std::string_view> sJson) {
  return ::GetJson(sFind, sJson);
}

bool GameUtils::IsNull(const std::shared_ptr<torvo::Object>& obj) { return torvo::IsNull(obj); }

void GameUtils::OpenURL(const std::string& s) {
  if (AssetDataPath::OS == OperatingSystem::IOS) {
    if (auto sdk = SDKManager::GetInstance(); sdk && sdk->MsdkApi) sdk->MsdkApi->AfSdk_Event("Web," + s);
    return;
  }
  // Only web pages and files: an address must never name another program to run.
  if (!HasScheme(s, "http") && !HasScheme(s, "https") && !HasScheme(s, "file")) {
    torvo::Log::Error("Torvo.GameUtils.OpenURL: not an http, https or file address: " + s);
    return;
  }
  if (!torvo::World::Current().application().OpenURL(s))
    torvo::Log::Error("Torvo.GameUtils.OpenURL: no browser could be started for " + s);
}

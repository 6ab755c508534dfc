/*
 * Forwards GameUtils calls for JSON lookup, null tests and opening URLs to the code that does the
 * work.
 */
#include "launch/get_json.h"
#include "luahost/game_utils.h"
#include "platform/sdk_manager.h"
#include "torvo/core/object.h"

std::string GameUtils::GetJson(std::string_view sFind, std::optional<std::string_view> sJson) {
  // The leading :: reaches the free function; without it the method would call itself.
  return ::GetJson(sFind, sJson);
}

bool GameUtils::IsNull(const std::shared_ptr<torvo::Object>& obj) { return torvo::IsNull(obj); }

void GameUtils::OpenURL(const std::string& s) { SDKManager::OpenURL(s); }

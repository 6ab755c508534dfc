/*
 * Works out where the server configuration is read from and parses it into shared values held in
 * ShellServices. ReadAppConfig comes first, since it fills the platform and ditch ids and the
 * DateTicks flag that SeverConfigUrl builds on. ReadServerConfig then takes the fetched text and,
 * depending on DateTicks and Flags, replaces some of its values with built-in ones. PostWebRequest
 * uses the resulting address and the MD5 helper.
 */
#include "launch/server_config.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <pugixml.hpp>

#include "launch/asset_data_path.h"
#include "launch/get_json.h"
#include "launch/l.h"
#include "launch/shell_services.h"
#include "number_text.h"
#include "torvo/crypto/digest.h"

namespace {

// Row of the channel in ServerConfig::ChannelUrls(), or -1 for the built-in copy.
int ChannelRow(int channel) {
  // Several channels share a row, for example 1, 6, 9 and 16 use row 0. The row indexes
  // ChannelUrls() unchecked, so that list needs at least nine entries in this order.
  switch (channel) {
    case 1: case 6: case 9: case 16: return 0;
    case 2: return 1;
    case 3: return 2;
    case 5: return 3;
    case 8: return 4;
    case 10: case 11: return 5;
    case 14: return 6;
    case 15: return 7;
    case 17: return 8;
    default: return -1;
  }
}

// Reads `key` as a decimal int; damaged when it is not one.
torvo::Status ReadIntField(std::string_view json, const char* key, int* out) {
  std::string value = GetJson(key, json);
  // On failure *out keeps its earlier value.
  if (auto v = launch_detail::ParseInt32(value)) {
    *out = *v;
    return torvo::Status::Ok();
  }
  return torvo::Status::Damaged(std::string("\"") + key + "\": \"" + value + "\" is not an integer");
}

}  // namespace

std::string ServerConfig::SeverConfigUrl() {
  return SeverConfigUrl_In(AssetDataPath::ChannelStatus(), PlatId(), DitchId(), DateTicks());
}

std::string ServerConfig::SeverConfigUrl_In(int iChannel, std::string_view sPlat, std::string_view sDitch,
                                            bool IsShenHe) {
  int row = ChannelRow(iChannel);
  // This test also keeps the -1 row away from the index below.
  if (IsShenHe || row < 0) return AssetDataPath::StreamingAssetsPath() + "ServerConfig";
  return ChannelUrls()[static_cast<std::size_t>(row)] + "/login/getLoginParams?plat_id=" + std::string(sPlat) +
         "&ditch_id=" + std::string(sDitch);
}

torvo::Status ServerConfig::ReadAppConfig(std::string_view text) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    return torvo::Status::Damaged(std::string("AppConfig: ") + parsed.description() + " at offset " +
                                  std::to_string(parsed.offset));
  // Takes the first element of that name at any depth. The text is copied because doc, which owns
  // it, ends with this function.
  auto first_text = [&](const char* tag) -> std::optional<std::string> {
    pugi::xml_node node = doc.find_node([tag](pugi::xml_node n) {
      return n.type() == pugi::node_element && std::string_view(n.name()) == tag;
    });
    if (!node) return std::nullopt;
    return std::string(node.text().get());
  };
  PlatId() = first_text("plat_id").value_or("");
  DitchId() = first_text("ditch_id").value_or("");
  std::string ticks_text = first_text("date_ticks").value_or("");
  if (ticks_text.empty()) return torvo::Status::Ok();
  auto ticks = launch_detail::ParseInt64(ticks_text);
  if (!ticks) return torvo::Status::Damaged("AppConfig: date_ticks \"" + ticks_text + "\" is not a 64-bit integer");
  // Sets the flag while the local clock is still before date_ticks; it is not set back to false
  // here, so an earlier true stays.
  if (LocalNowTicks() < *ticks) DateTicks() = true;
  return torvo::Status::Ok();
}

torvo::Status ServerConfig::ReadServerConfig(std::string_view text) {
  ServerConfigParams() = std::string(text);
  // A damaged number ends the reading at once: ServerConfigParams already holds the new text,
  // while the fields further down keep their earlier values.
  if (auto read = ReadIntField(text, "ResVersion", &ResVersion()); !read) return read;
  if (auto read = ReadIntField(text, "ClientVersion", &ClientVersion()); !read) return read;
  Resource() = GetJson("Resource", text);
  Client() = GetJson("Client", text);
  UpdateNotice() = GetJson("UpdateNotice", text);
  ServerList() = GetJson("ServerList", text);
  ClientBiUrl() = GetJson("ClientBiUrl", text);
  ClientMsgUrl() = GetJson("ClientMsgUrl", text);
  PostWebRequestURL() = GetJson("PostWebRequestURL", text);
  if (AssetDataPath::ChannelStatus() == 4) {
    if (auto read = ReadIntField(text, "SmallGameToggle", &SmallGameToggle()); !read) return read;
  }
  int flags = 0;
  // "flags" is optional and counts as 0 when missing or empty; ReadIntField alone would report
  // that as damaged.
  if (!GetJson("flags", text).empty()) {
    if (auto read = ReadIntField(text, "flags", &flags); !read) return read;
  }
  Flags() = flags == AssetDataPath::Flags();
  // These replacements must follow the reads above, which would otherwise overwrite them.
  if (DateTicks()) {
    UpdateNotice() = AssetDataPath::StreamingAssetsPath() + "UpdateNotice";
    ServerList() = AssetDataPath::StreamingAssetsPath() + "ServerList";
  }
  if (Flags()) {
    ClientVersion() = AssetDataPath::ClientVersion();
    ResVersion() = AssetDataPath::ResVersion();
  }
  return torvo::Status::Ok();
}

void ServerConfig::ChangeServerInfo(std::string_view ip, int port) {
  // An invalid pair changes nothing, so Ip and Port are only replaced together.
  if (port <= 0 || ip.empty()) {
    L::LogError("Ip地址无效");
    return;
  }
  Ip() = std::string(ip);
  Port() = port;
}

std::string ServerConfig::GetMD5HashFromString(std::string_view s, std::string_view key) {
  // With a key, it is appended after s: "ab" and "c" hash "abc". Without one, s is hashed directly
  // and no copy is made.
  if (key.empty()) return torvo::Md5Hex(s);
  std::string input;
  input.reserve(s.size() + key.size());
  input.append(s).append(key);
  return torvo::Md5Hex(input);
}

std::int64_t ServerConfig::LocalNowTicks() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  // Needed for tm_gmtoff, the local offset from UTC in seconds; the reentrant form avoids the
  // shared buffer of localtime.
  localtime_r(&t, &local);
  // Ticks at the Unix epoch: 719162 days from 0001-01-01 to 1970-01-01.
  constexpr std::int64_t kEpochTicks = 621355968000000000LL;
  std::int64_t unix_100ns = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(now.time_since_epoch()).count();
  // One tick is 100 ns, so a second is 10000000 ticks. At UTC+8 tm_gmtoff is 28800, which adds
  // 288000000000 ticks.
  return kEpochTicks + unix_100ns + static_cast<std::int64_t>(local.tm_gmtoff) * 10000000LL;
}

// The reference ends with ShellServices::Release, so it must not be kept beyond that.
ServerConfigValues& ServerConfig::V() { return ShellServices::Current().Get<ServerConfigValues>(); }

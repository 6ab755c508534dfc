#pragma once
// The server configuration fetched at launch, the application configuration and the
// game-server address. Process-wide fields; main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "torvo/core/status.h"

/// The fields of ServerConfig, one block in ShellServices; ServerConfig's accessors of the
/// same names reach them.
struct ServerConfigValues {
  std::string Ip;
  int Port = 5200;
  std::string PlatId = "0";
  std::string DitchId = "0";
  bool DateTicks = false;
  std::optional<std::string> ServerConfigParams;
  int ResVersion = 0;
  int ClientVersion = 0;
  std::optional<std::string> Resource;
  std::optional<std::string> Client;
  std::optional<std::string> UpdateNotice;
  std::optional<std::string> ServerList;
  std::optional<std::string> ClientBiUrl;
  std::optional<std::string> ClientMsgUrl;
  std::optional<std::string> PostWebRequestURL;
  int SmallGameToggle = 0;
  bool Flags = false;
  std::array<std::string, 9> ChannelUrls;
};

class ServerConfig {
 public:
  // References valid until the shell's state is released.
  /// The game-server address; Ip starts as the package's "DevServerIp".
  static std::string& Ip() { return V().Ip; }
  static int& Port() { return V().Port; }
  static std::string& PlatId() { return V().PlatId; }
  static std::string& DitchId() { return V().DitchId; }
  /// Review mode (until the moment of "date_ticks"); never set back to false.
  static bool& DateTicks() { return V().DateTicks; }
  static std::optional<std::string>& ServerConfigParams() { return V().ServerConfigParams; }
  static int& ResVersion() { return V().ResVersion; }
  static int& ClientVersion() { return V().ClientVersion; }
  static std::optional<std::string>& Resource() { return V().Resource; }
  static std::optional<std::string>& Client() { return V().Client; }
  static std::optional<std::string>& UpdateNotice() { return V().UpdateNotice; }
  static std::optional<std::string>& ServerList() { return V().ServerList; }
  static std::optional<std::string>& ClientBiUrl() { return V().ClientBiUrl; }
  static std::optional<std::string>& ClientMsgUrl() { return V().ClientMsgUrl; }
  static std::optional<std::string>& PostWebRequestURL() { return V().PostWebRequestURL; }
  static int& SmallGameToggle() { return V().SmallGameToggle; }
  /// The configuration's "flags" equals AssetDataPath::Flags().
  static bool& Flags() { return V().Flags; }

  /// The nine configuration base addresses by channel row (package "ChannelUrls"); an empty
  /// entry yields an address without scheme and host.
  static std::array<std::string, 9>& ChannelUrls() { return V().ChannelUrls; }

  /// The address of the server-configuration document for the current settings.
  static std::string SeverConfigUrl();
  /// The configuration address of channel `iChannel`, or the built-in copy in review mode
  /// (`IsShenHe`) and for channels without an address.
  static std::string SeverConfigUrl_In(int iChannel, std::string_view sPlat, std::string_view sDitch, bool IsShenHe);

  /// Reads "plat_id", "ditch_id" and "date_ticks" of the XML text. Damaged when the XML does not
  /// parse or "date_ticks" is not a 64-bit integer (fields read before stay). Scripts see a bool.
  static torvo::Status ReadAppConfig(std::string_view text);
  /// Reads the JSON text into the fields. Damaged when a value that must be an integer is not
  /// one; the fields stored before it keep their new values. Scripts see a bool.
  static torvo::Status ReadServerConfig(std::string_view text);
  /// Sets the game-server address; an empty ip or a port of 0 or less is refused with the error
  /// line "Ip地址无效".
  static void ChangeServerInfo(std::string_view ip, int port);
  /// 32 lower-case hex digits of MD5(UTF-8 of s + key).
  static std::string GetMD5HashFromString(std::string_view s, std::string_view key = {});

  /// The current local time in ticks (100 ns since 0001-01-01 00:00 local time).
  static std::int64_t LocalNowTicks();

 private:
  static ServerConfigValues& V();
};

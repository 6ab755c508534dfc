#pragma once
// The server configuration fetched at launch, the application configuration and the
// game-server address. Process-wide fields; main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ServerConfig {
 public:
  /// The game-server address; Ip starts as the package's "DevServerIp".
  static inline std::string Ip;
  static inline int Port = 5200;
  static inline std::string PlatId = "0";
  static inline std::string DitchId = "0";
  /// Review mode (until the moment of "date_ticks"); never set back to false.
  static inline bool DateTicks = false;
  static inline std::optional<std::string> ServerConfigParams;
  static inline int ResVersion = 0;
  static inline int ClientVersion = 0;
  static inline std::optional<std::string> Resource;
  static inline std::optional<std::string> Client;
  static inline std::optional<std::string> UpdateNotice;
  static inline std::optional<std::string> ServerList;
  static inline std::optional<std::string> ClientBiUrl;
  static inline std::optional<std::string> ClientMsgUrl;
  static inline std::optional<std::string> PostWebRequestURL;
  static inline int SmallGameToggle = 0;
  /// The configuration's "flags" equals AssetDataPath::Flags.
  static inline bool Flags = false;

  /// The nine configuration base addresses by channel row (package "ChannelUrls"); an empty
  /// entry yields an address without scheme and host.
  static inline std::array<std::string, 9> ChannelUrls;

  /// The address of the server-configuration document for the current settings.
  static std::string SeverConfigUrl();
  /// The configuration address of channel `iChannel`, or the built-in copy in review mode
  /// (`IsShenHe`) and for channels without an address.
  static std::string SeverConfigUrl_In(int iChannel, std::string_view sPlat, std::string_view sDitch, bool IsShenHe);

  /// Reads "plat_id", "ditch_id" and "date_ticks" of the XML text. False with `error` set when
  /// the XML does not parse or "date_ticks" is not a 64-bit integer (fields read before stay).
  static bool ReadAppConfig(std::string_view text, std::string* error = nullptr);
  /// Reads the JSON text into the fields. False with `error` set when a value that must be an
  /// integer is not one; the fields stored before it keep their new values.
  static bool ReadServerConfig(std::string_view text, std::string* error = nullptr);
  /// Sets the game-server address; an empty ip or a port of 0 or less is refused with the error
  /// line "Ip地址无效".
  static void ChangeServerInfo(std::string_view ip, int port);
  /// 32 lower-case hex digits of MD5(UTF-8 of s + key).
  static std::string GetMD5HashFromString(std::string_view s, std::string_view key = {});

  /// The current local time in ticks (100 ns since 0001-01-01 00:00 local time).
  static std::int64_t LocalNowTicks();
  /// Restores every field to its initial value (ChannelUrls and Ip become empty).
  static void Reset();
};

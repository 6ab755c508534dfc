#pragma once
// GameUtils: static services the scripts and the shell call. This header holds the codecs and
// digests, the script-bundle cipher and the alternate-package scramble. Byte arrays are
// std::string (they reach Lua as strings). Main thread only, except the pure functions (codecs,
// digests, ciphers), which any thread may call.

#include <cstdint>
#include <string>
#include <string_view>

namespace torvo {
class PackageSettings;
}

class GameUtils {
 public:
  // --- keys (configuration values of the package) --------------------------------------------
  /// Takes "config.BundleKey" (33 ASCII characters), "config.AuthCodePrefix" (11 characters)
  /// and "build.KeyMaJia" from the package settings.
  static void LoadKeys(const torvo::PackageSettings& settings);
  static void SetKeys(std::string bundleKey, std::string authCodePrefix, std::string keyMaJia);
  static const std::string& BundleKey();
  static const std::string& KeyMaJia();

  // --- script-bundle cipher and alternate-package scramble ----------------------------------
  /// Deciphers a script bundle: skips the alternate-package prefix (as long as KeyMaJia) when
  /// isMaJia, then XORs with the bundle key repeated from the first byte. The input is unchanged.
  static std::string ABDecryption(const std::string& bt, bool isMaJia);
  /// XORs the bytes in place with KeyMaJia repeated; nothing when the key is empty.
  static std::string& AbKey(std::string& bt);

  // --- codecs and digests ---------------------------------------------------------------------
  /// Standard Base64 (RFC 4648) with padding.
  static std::string GetBase64(std::string_view bytes);
  /// Decodes standard Base64; throws std::invalid_argument on malformed text.
  static std::string GetBase64_Byte(std::string_view s);
  /// Two lower-case hexadecimal digits per byte.
  static std::string GetStrX2(std::string_view bytes);
  static std::string GetStrByte(std::string_view s) { return std::string(s); }
  /// Lower-case hex of the SHA-256 of the UTF-8 bytes (64 characters).
  static std::string GetSHA256(std::string_view s);
  /// The 32 bytes of HMAC-SHA-256.
  static std::string GetHMACSHA256(std::string_view bytesS, std::string_view byteKey);
  /// The text cipher shared with the game's web services. iT: validity in seconds; iNowT: the
  /// current time in seconds, both from the caller. Deciphering reports every failure as "".
  static std::string AuthCode(std::string_view s, bool isCode, std::string_view sKey, std::int64_t iT,
                              std::int64_t iNowT);
};

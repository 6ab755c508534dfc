#pragma once
// GameUtils: static services the scripts and the shell call. This header holds the codecs and
// digests, the script-bundle cipher and the alternate-package scramble. Byte arrays are
// std::string (they reach Lua as strings). Main thread only, except the pure functions (codecs,
// digests, ciphers), which any thread may call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/core/task.h"

namespace torvo {
class AssetBundle;
class AudioClip;
class Object;
class PackageSettings;
}  // namespace torvo

class GameUtils {
 public:
  // --- keys (configuration values of the package) --------------------------------------------
  /// Takes "config.BundleKey" (33 ASCII characters), "config.AuthCodePrefix" (11 characters)
  /// and "build.KeyMaJia" from the package settings; the bundle keys go to BundleCipher.
  static void LoadKeys(const torvo::PackageSettings& settings);
  static void SetKeys(std::string bundleKey, std::string authCodePrefix, std::string keyMaJia);
  static const std::string& BundleKey();
  static const std::string& KeyMaJia();

  // --- script bundles ------------------------------------------------------------------------
  // Entries of the shell's state, valid until it is released (which unloads both bundles).
  /// The open configuration and script bundles, or null.
  static std::shared_ptr<torvo::AssetBundle>& ConfigBundle();
  static std::shared_ptr<torvo::AssetBundle>& CodeBundle();
  /// Development-tree file paths ("/" separators), filled only when scripts come from files.
  static std::vector<std::string>& ConfigFileName();
  static std::vector<std::string>& CodeFileName();
  /// The module loader serves requests.
  static bool& HaveBundle();
  /// A development run's folder of Lua sources (absolute), set before the start; empty for a
  /// game that runs from its script bundles. Its modules come before the bundles' and are
  /// reloaded when their files change (TotalManager).
  static std::string& ScriptFolder();

  /// Staged: fetches and deciphers "script/config.bytes" and "script/lua.bytes" (or lists the
  /// development tree) and opens them; each heavy step ends its frame.
  static torvo::Task LoadABBytes();
  /// Unloads both bundles with their objects; the module loader serves nothing afterwards.
  static void UnLoadABBytes();
  /// The module loader: the bytes of a module ("Config/..." from the configuration bundle,
  /// anything else from the script bundle), or none once the bundles are unloaded. Throws
  /// std::runtime_error for a module that is not there.
  static std::optional<std::string> ReadAllBytesByBundle(const std::string& path);
  /// The address a file of this logical name is read from: the persistent copy when there is
  /// one, else the built-in one (then isMaJia says whether it is in alternate form).
  static std::string GetWWWFullPathByMd5(const std::string& path, bool& isMaJia);

  // --- script-bundle cipher and alternate-package scramble (bundles/bundle_cipher.h) ----------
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

  // --- audio clips -----------------------------------------------------------------------------
  /// The two WAV header pieces ("RIFF"; "WAVE" .. "data"), built by the first GetWav (an entry
  /// of the shell's state).
  static std::vector<std::string>& Wav();
  /// A clip of data.size() samples per channel; with several channels each sample is repeated
  /// on every channel.
  static std::shared_ptr<torvo::AudioClip> GetClip(const std::string& name, int iRoad, int frequency,
                                                   const std::vector<float>& data);
  /// Samples start..end-1 of the clip's first samples() values; throws std::out_of_range when
  /// end is past the sample count or start is above end.
  static std::vector<float> GetClipFloats(const torvo::AudioClip& clip, int start, int end);
  /// Signed 16-bit little-endian PCM: each sample times 32767, truncated toward zero.
  static std::string GetClipByte(const std::vector<float>& data);
  /// One float per byte pair (divided by 32767); an odd last byte is ignored.
  static std::vector<float> GetFloatByByte(std::string_view bytes);
  /// A mono 16-bit WAV file of `data` (recorded at iSoundHz) resampled to iWavHZ by picking.
  static std::string GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz);

  // --- configuration text ------------------------------------------------------------------------
  /// The quoted string value of "sFind" in a JSON text (see launch/get_json.h).
  static std::string GetJson(std::string_view sFind, std::optional<std::string_view> sJson);

  // --- script utilities ------------------------------------------------------------------------
  /// True for a missing reference and for a destroyed engine object.
  static bool IsNull(const std::shared_ptr<torvo::Object>& obj);
  /// On iOS the host opens the page (SDK event "Web," + s); elsewhere the system's browser, for
  /// http, https and file addresses only, started without a shell.
  static void OpenURL(const std::string& s);
};

/// Development mode of the editor: scripts from a bundle in the built-in folder's "1/" folder.
struct ProjectSetting {
  /// An entry of the shell's state, valid until it is released.
  static bool& Debugging();
};

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "bundles/bundle_cipher.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/game_utils.h"
#include "text_units.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/strings.h"
#include "torvo/crypto/base64.h"
#include "torvo/crypto/digest.h"

namespace {

// The text-cipher prefix, a configuration value of the package; the bundle keys belong to the
// bundle cipher.
struct TextCipherKey {
  std::string auth_prefix;
};
TextCipherKey& keys() { return ShellServices::Current().Get<TextCipherKey>(); }

// Base64 text with the whitespace a script may carry (line breaks of a pasted text) left out.
torvo::Result<std::string> DecodeBase64(std::string_view s) {
  std::string compact;
  compact.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  auto bytes = torvo::Base64Decode(compact);
  if (!bytes) return bytes.status();
  return std::string(bytes->begin(), bytes->end());
}

// The characters that stay as they are when a text is escaped for the cipher.
bool KeepsUnescaped(char16_t c) {
  if (c == u' ') return true;
  if (c < 33 || c > 126) return false;
  static constexpr std::u16string_view kEscaped = u"@&;:<>=?\"'/\\!#%+$,{}|^[]`";
  return kEscaped.find(c) == std::u16string_view::npos;
}

std::string Escape(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string units = text::Utf8ToUtf16(utf8);
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    if (KeepsUnescaped(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // A surrogate pair is one character: escape its four UTF-8 bytes together.
    std::u16string one(1, c);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) one += units[++i];
    for (unsigned char b : text::Utf16ToUtf8(one)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Undoes the URL escapes: "+" is a space, %XX a byte; the bytes must be UTF-8.
std::string Unescape(std::string_view s) {
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      bytes += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) throw std::invalid_argument("incomplete escape at " + std::to_string(i));
      int hi = torvo::HexDigitValue(s[i + 1]), lo = torvo::HexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) throw std::invalid_argument("bad escape at " + std::to_string(i));
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      bytes += s[i];
    }
  }
  if (!text::IsValidUtf8(bytes)) throw std::invalid_argument("escaped bytes are not UTF-8");
  return bytes;
}

// The stream of the text cipher, over UTF-16 code units.
std::u16string Stream(const std::u16string& input, const std::string& cryptkey) {
  std::array<int, 256> box;
  for (int i = 0; i < 256; ++i) box[i] = i;
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + box[i] + static_cast<unsigned char>(cryptkey[static_cast<std::size_t>(i) % cryptkey.size()])) % 256;
    std::swap(box[i], box[j]);
  }
  std::u16string out;
  out.reserve(input.size());
  int a = 1;
  int j = 0;
  for (char16_t ch : input) {
    j = (j + box[a]) % 256;
    std::swap(box[a], box[j]);
    out += static_cast<char16_t>(ch ^ box[(box[a] + box[j]) % 256]);
    a = (a + 1) % 256;
  }
  return out;
}

}  // namespace

void GameUtils::LoadKeys(const torvo::PackageSettings& settings) {
  SetKeys(settings.GetString("config", "BundleKey"), settings.GetString("config", "AuthCodePrefix"),
          settings.GetString("build", "KeyMaJia"));
}

void GameUtils::SetKeys(std::string bundleKey, std::string authCodePrefix, std::string keyMaJia) {
  BundleCipher::SetKeys(std::move(bundleKey), std::move(keyMaJia));
  keys().auth_prefix = std::move(authCodePrefix);
}

const std::string& GameUtils::BundleKey() { return BundleCipher::BundleKey(); }
const std::string& GameUtils::KeyMaJia() { return BundleCipher::KeyMaJia(); }

std::string GameUtils::ABDecryption(const std::string& bt, bool isMaJia) { return BundleCipher::ABDecryption(bt, isMaJia); }

std::string& GameUtils::AbKey(std::string& bt) { return BundleCipher::AbKey(bt); }

std::string GameUtils::GetBase64(std::string_view bytes) { return torvo::Base64Encode(bytes); }

std::string GameUtils::GetBase64_Byte(std::string_view s) {
  auto bytes = DecodeBase64(s);
  // The scripts' call: the binding turns this into a Lua error naming the fault.
  if (!bytes) throw std::invalid_argument(bytes.status().detail());
  return std::move(*bytes);
}

std::string GameUtils::GetStrX2(std::string_view bytes) { return torvo::HexText(bytes); }

std::string GameUtils::GetSHA256(std::string_view s) { return torvo::Sha256Hex(s); }

std::string GameUtils::GetHMACSHA256(std::string_view bytesS, std::string_view byteKey) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), byteKey.data(), static_cast<int>(byteKey.size()),
       reinterpret_cast<const unsigned char*>(bytesS.data()), bytesS.size(), out, &len);
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string GameUtils::AuthCode(std::string_view s, bool isCode, std::string_view sKey, std::int64_t iT,
                                std::int64_t iNowT) {
  const std::string key = torvo::Md5Hex(sKey);
  const std::string keya = torvo::Md5Hex(key.substr(0, 16));
  const std::string keyb = torvo::Md5Hex(key.substr(16, 16));

  if (isCode) {
    const std::string keyc = torvo::Md5Hex(keys().auth_prefix + std::to_string(iNowT)).substr(28, 4);
    const std::string cryptkey = keya + torvo::Md5Hex(keya + keyc);
    std::string escaped = Escape(s);
    // Wraps like the web services' 64-bit sum; a signed overflow would be undefined.
    const auto expiry = static_cast<std::int64_t>(static_cast<std::uint64_t>(iT) + static_cast<std::uint64_t>(iNowT));
    std::string plain = std::to_string(expiry) + torvo::Md5Hex(escaped + keyb).substr(0, 16) + escaped;
    std::u16string ciphered = Stream(text::Utf8ToUtf16(plain), cryptkey);
    std::string b64 = GetBase64(text::Utf16ToUtf8(ciphered));
    std::string out;
    for (char c : b64) {
      if (c == '=') continue;
      out += c == '/' ? '_' : c == '+' ? '-' : c;
    }
    return keyc + out;
  }

  std::u16string input = text::Utf8ToUtf16(s);
  if (input.size() < 16 || input.find(u'"') != std::u16string::npos) return std::string(s);
  std::string t(s);
  for (char& c : t) c = c == '_' ? '/' : c == '-' ? '+' : c;
  // keyc is the first four characters; the cipher only emits ASCII, so bytes and units agree.
  const std::string keyc = text::Utf16ToUtf8(input.substr(0, 4));
  std::string body = text::Utf16ToUtf8(text::Utf8ToUtf16(t).substr(4));
  while (body.size() % 4 != 0) body += '=';
  // The cipher never writes white space: refused wherever it stands (GetBase64_Byte, the
  // scripts' decoder, would skip it, but the padding above has counted it already).
  const auto white = body.find_first_of(" \t\r\n");
  auto decoded_bytes = white == std::string::npos
                           ? torvo::Base64Decode(body)
                           : torvo::Result<std::vector<std::uint8_t>>(torvo::Status::Damaged(
                                 "white space in the Base64 at " + std::to_string(white + 4)));
  if (!decoded_bytes) {
    torvo::Log::Error("Torvo.AuthCode:" + decoded_bytes.status().detail() + "\n" + t);
    return {};
  }
  const std::string decoded(decoded_bytes->begin(), decoded_bytes->end());
  const std::string cryptkey = keya + torvo::Md5Hex(keya + keyc);
  std::u16string r = Stream(text::Utf8ToUtf16(decoded), cryptkey);
  if (r.size() < 26) {
    torvo::Log::Error("Torvo.AuthCode: deciphered text too short (" + std::to_string(r.size()) + ")");
    return {};
  }
  std::string tail = text::Utf16ToUtf8(r.substr(26));
  if (text::Utf16ToUtf8(r.substr(10, 16)) != torvo::Md5Hex(tail + keyb).substr(0, 16)) return {};
  try {
    return Unescape(tail);
  } catch (const std::exception& e) {
    torvo::Log::Error(std::string("Torvo.AuthCode.s26:") + e.what() + "\n" + tail);
    return {};
  }
}

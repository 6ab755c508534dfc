#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "net/proto_msg.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"

namespace {

struct CodeTable {
  std::mutex lock;
  bool loaded = false;
  std::array<std::uint8_t, SocketEncryption::kCodeCount> codes{};
};

// The table is a process-wide configuration value, installed once at start.
CodeTable& Table() {
  static CodeTable table;
  return table;
}

std::string OpenSslError(const char* what) {
  std::string text = what;
  const unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

}  // namespace

bool SocketEncryption::SetCodes(const std::vector<std::int64_t>& codes) {
  if (codes.size() != kCodeCount) {
    torvo::Log::Error("SocketEncryption.SetCodes: the XorTable needs 255 values, got " + std::to_string(codes.size()));
    return false;
  }
  std::array<std::uint8_t, kCodeCount> table{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] < 0 || codes[i] > 255) {
      torvo::Log::Error("SocketEncryption.SetCodes: XorTable value " + std::to_string(i) + " is not a byte: " +
                        std::to_string(codes[i]));
      return false;
    }
    table[i] = static_cast<std::uint8_t>(codes[i]);
  }
  CodeTable& t = Table();
  std::lock_guard lock(t.lock);
  t.codes = table;
  t.loaded = true;
  return true;
}

bool SocketEncryption::LoadCodes(const torvo::PackageSettings& settings) {
  const auto* value = settings.Find("config", "XorTable");
  const auto* list = value ? std::get_if<std::vector<torvo::PackageSettings::Scalar>>(value) : nullptr;
  if (list == nullptr) {
    torvo::Log::Error("SocketEncryption.LoadCodes: the package settings have no list config.XorTable");
    return false;
  }
  std::vector<std::int64_t> codes;
  codes.reserve(list->size());
  for (const auto& item : *list) {
    const double* number = std::get_if<double>(&item);
    // A non-integral or huge entry becomes -1, which SetCodes refuses with the entry's position;
    // the range test comes first, as converting a double beyond 64 bits is undefined.
    const bool integral = number && std::fabs(*number) < 1e18 && *number == std::trunc(*number);
    codes.push_back(integral ? static_cast<std::int64_t>(*number) : -1);
  }
  return SetCodes(codes);
}

std::string& SocketEncryption::DecryptXor(std::string& bytes, int keyIndex) {
  if (bytes.empty()) return bytes;
  if (keyIndex < 0 || keyIndex >= kCodeCount) {
    throw std::out_of_range("SocketEncryption.DecryptXor: key index " + std::to_string(keyIndex) +
                            " is outside 0 to 254");
  }
  std::uint8_t code = 0;
  {
    CodeTable& t = Table();
    std::lock_guard lock(t.lock);
    if (!t.loaded) throw std::logic_error("SocketEncryption.DecryptXor: no XorTable is configured");
    code = t.codes[static_cast<std::size_t>(keyIndex)];
  }
  for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ code);
  return bytes;
}

std::string SocketEncryption::Encrypt(const std::string& bytes, const std::string& key, const std::string& iv) {
  const EVP_CIPHER* cipher = nullptr;
  switch (key.size()) {
    case 16: cipher = EVP_aes_128_cfb128(); break;
    case 24: cipher = EVP_aes_192_cfb128(); break;
    case 32: cipher = EVP_aes_256_cfb128(); break;
    default:
      throw std::invalid_argument("SocketEncryption.Encrypt: the key must be 16, 24 or 32 bytes, got " +
                                  std::to_string(key.size()));
  }
  if (iv.size() != 16) {
    throw std::invalid_argument("SocketEncryption.Encrypt: the IV must be 16 bytes, got " + std::to_string(iv.size()));
  }
  // CFB is a stream mode, so the cipher library pads nothing; the block padding is applied here.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) - 16) {
    throw std::length_error("SocketEncryption.Encrypt: input too long");
  }
  const std::size_t pad = 16 - bytes.size() % 16;
  std::string input = bytes;
  input.append(pad, static_cast<char>(pad));

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_CIPHER_CTX_new"));
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, k, v) != 1) {
    throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptInit_ex"));
  }
  std::string output(input.size(), '\0');
  int written = 0;
  int tail = 0;
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                        static_cast<int>(input.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1) {
    throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
  }
  output.resize(static_cast<std::size_t>(written + tail));
  return output;
}

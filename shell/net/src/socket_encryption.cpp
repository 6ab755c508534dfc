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

namespace {

using CipherPtr = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Fetched once per process: an implicit fetch by name on every init costs more than enciphering
// a short message.
const EVP_CIPHER* FetchedCfb(std::size_t key_size) {
  static const CipherPtr aes128(EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr), &EVP_CIPHER_free);
  static const CipherPtr aes192(EVP_CIPHER_fetch(nullptr, "AES-192-CFB", nullptr), &EVP_CIPHER_free);
  static const CipherPtr aes256(EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr), &EVP_CIPHER_free);
  switch (key_size) {
    case 16: return aes128.get();
    case 24: return aes192.get();
    case 32: return aes256.get();
    default: return nullptr;
  }
}

// The context of the last key used on this thread: its key schedule is kept, so a message with
// the same key only sets the IV.
struct KeyedContext {
  std::string key;
  CipherContext ctx{nullptr, &EVP_CIPHER_CTX_free};
};

EVP_CIPHER_CTX* ContextFor(const EVP_CIPHER* cipher, const std::string& key, const unsigned char* iv) {
  thread_local KeyedContext last;
  if (!last.ctx) {
    last.ctx.reset(EVP_CIPHER_CTX_new());
    if (!last.ctx) throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_CIPHER_CTX_new"));
    last.key.clear();
  }
  const bool same_key = !last.key.empty() && last.key == key;
  const auto* k = same_key ? nullptr : reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_EncryptInit_ex2(last.ctx.get(), same_key ? nullptr : cipher, k, iv, nullptr) != 1) {
    last.key.clear();  // the context's state is unknown now: the next message sets the key again
    throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptInit_ex2"));
  }
  if (!same_key) last.key = key;
  return last.ctx.get();
}

}  // namespace

std::string SocketEncryption::Encrypt(const std::string& bytes, const std::string& key, const std::string& iv) {
  const EVP_CIPHER* cipher = FetchedCfb(key.size());
  if (cipher == nullptr) {
    if (key.size() == 16 || key.size() == 24 || key.size() == 32)
      throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_CIPHER_fetch"));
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
  EVP_CIPHER_CTX* ctx = ContextFor(cipher, key, reinterpret_cast<const unsigned char*>(iv.data()));
  // Enciphered in place, in one pass over the message and its padding.
  std::string output;
  output.reserve(bytes.size() + pad);
  output.append(bytes).append(pad, static_cast<char>(pad));
  auto* data = reinterpret_cast<unsigned char*>(output.data());
  int written = 0;
  int tail = 0;
  if (EVP_EncryptUpdate(ctx, data, &written, data, static_cast<int>(output.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, data + written, &tail) != 1) {
    throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
  }
  output.resize(static_cast<std::size_t>(written + tail));
  return output;
}

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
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

// Padded messages up to this size are enciphered block by block over the block cipher: a CFB
// context must be initialised again for every IV, which costs as much as enciphering a short
// message. Longer ones go through the CFB context, whose one call beats a call per block.
constexpr std::size_t kShortMessageBytes = 192;

// Fetched once per process: an implicit fetch by name on every init costs more than enciphering
// a short message.
const EVP_CIPHER* Fetched(std::size_t key_size, bool block_cipher) {
  static const CipherPtr cfb[] = {{EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr), &EVP_CIPHER_free},
                                  {EVP_CIPHER_fetch(nullptr, "AES-192-CFB", nullptr), &EVP_CIPHER_free},
                                  {EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr), &EVP_CIPHER_free}};
  static const CipherPtr ecb[] = {{EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr), &EVP_CIPHER_free},
                                  {EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr), &EVP_CIPHER_free},
                                  {EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr), &EVP_CIPHER_free}};
  if (key_size != 16 && key_size != 24 && key_size != 32) return nullptr;
  const std::size_t index = (key_size - 16) / 8;
  return (block_cipher ? ecb : cfb)[index].get();
}

// A context of the last key used on this thread, in one mode: its key schedule is kept, so a
// message with the same key sets no key (and for CFB, only the IV).
struct KeyedContext {
  std::string key;
  CipherContext ctx{nullptr, &EVP_CIPHER_CTX_free};

  EVP_CIPHER_CTX* For(const EVP_CIPHER* cipher, const std::string& new_key, const unsigned char* iv) {
    if (!ctx) {
      ctx.reset(EVP_CIPHER_CTX_new());
      if (!ctx) throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_CIPHER_CTX_new"));
      key.clear();
    }
    const bool same_key = !key.empty() && key == new_key;
    if (same_key && iv == nullptr) return ctx.get();
    const auto* k = same_key ? nullptr : reinterpret_cast<const unsigned char*>(new_key.data());
    if (EVP_EncryptInit_ex2(ctx.get(), same_key ? nullptr : cipher, k, iv, nullptr) != 1 ||
        (!same_key && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)) {
      key.clear();  // the context's state is unknown now: the next message sets the key again
      throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptInit_ex2"));
    }
    if (!same_key) key = new_key;
    return ctx.get();
  }
};

// CFB-128 in place over whole blocks, by the block cipher: each block is XORed with the
// encipherment of the ciphertext block before it (the IV for the first).
void EncryptCfbByBlocks(EVP_CIPHER_CTX* block_cipher, const unsigned char* iv, unsigned char* data, std::size_t size) {
  unsigned char feedback[16];
  unsigned char stream[16];
  std::memcpy(feedback, iv, 16);
  for (std::size_t at = 0; at < size; at += 16) {
    int written = 0;
    if (EVP_EncryptUpdate(block_cipher, stream, &written, feedback, 16) != 1 || written != 16)
      throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
    for (std::size_t k = 0; k < 16; ++k) feedback[k] = data[at + k] ^= stream[k];
  }
}

}  // namespace

std::string SocketEncryption::Encrypt(const std::string& bytes, const std::string& key, const std::string& iv) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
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
  const bool short_message = bytes.size() + pad <= kShortMessageBytes;
  const EVP_CIPHER* cipher = Fetched(key.size(), short_message);
  if (cipher == nullptr) throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_CIPHER_fetch"));
  // Enciphered in place, in one pass over the message and its padding.
  std::string output;
  output.reserve(bytes.size() + pad);
  output.append(bytes).append(pad, static_cast<char>(pad));
  auto* data = reinterpret_cast<unsigned char*>(output.data());
  const auto* iv_bytes = reinterpret_cast<const unsigned char*>(iv.data());
  thread_local KeyedContext blocks;
  if (short_message) {
    EncryptCfbByBlocks(blocks.For(cipher, key, nullptr), iv_bytes, data, output.size());
    return output;
  }
  thread_local KeyedContext stream;
  // The last ciphertext block of the stream's previous message: CFB enciphers the next byte with
  // the encipherment of that block.
  thread_local std::array<unsigned char, 16> last{};
  thread_local bool has_last = false;
  EVP_CIPHER_CTX* ctx = nullptr;
  int written = 0;
  if (has_last && stream.key == key) {
    // Steered to the new IV instead of initialised again (which costs as much as enciphering a
    // few blocks): the block IV ^ E(last) enciphers to IV itself, and from there the kept stream
    // goes on exactly as a fresh one started at IV.
    EVP_CIPHER_CTX* block = blocks.For(Fetched(key.size(), true), key, nullptr);
    unsigned char steer[16];
    unsigned char discard[16];
    if (EVP_EncryptUpdate(block, steer, &written, last.data(), 16) != 1 || written != 16) {
      has_last = false;
      throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
    }
    for (std::size_t k = 0; k < 16; ++k) steer[k] ^= iv_bytes[k];
    ctx = stream.ctx.get();
    if (EVP_EncryptUpdate(ctx, discard, &written, steer, 16) != 1 || written != 16) {
      has_last = false;
      stream.key.clear();
      throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
    }
  } else {
    ctx = stream.For(cipher, key, iv_bytes);
  }
  // Whole blocks of a stream mode: nothing is held back for a final call.
  has_last = false;
  if (EVP_EncryptUpdate(ctx, data, &written, data, static_cast<int>(output.size())) != 1 ||
      static_cast<std::size_t>(written) != output.size()) {
    stream.key.clear();
    throw std::runtime_error(OpenSslError("SocketEncryption.Encrypt: EVP_EncryptUpdate"));
  }
  std::memcpy(last.data(), data + output.size() - 16, 16);
  has_last = true;
  return output;
}

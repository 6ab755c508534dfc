/*
 * Creates a new project folder from the built-in starter files. All of them are copied as they
 * are, except project.json, whose placeholders are filled with fresh random keys and a random
 * table on the way; the signing key is made last. A failed random draw or write throws PackError
 * and leaves the files written so far.
 */
#include <openssl/rand.h>

#include <string>
#include <utility>
#include <string_view>

#include "json_tree.h"
#include "signing.h"
#include "starter.h"
#include "torvo/files/files.h"

namespace torvo::pack {
namespace {

// Letters and digits only, so the key stands in JSON as it is.
std::string RandomKey(std::size_t length) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string key;
  while (key.size() < length) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw PackError("no random bytes for the project's keys");
    // 248 = 4 * 62: taking only bytes below it keeps every character equally likely.
    if (byte < 248) key += kAlphabet[byte % kAlphabet.size()];
  }
  return key;
}

// The 255 bytes are drawn independently, so values may repeat; they come out as decimal text such
// as "17, 203, 5".
std::string RandomTable() {
  unsigned char bytes[255];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw PackError("no random bytes for the project's keys");
  std::string list;
  for (unsigned char b : bytes) list += (list.empty() ? "" : ", ") + std::to_string(b);
  return list;
}

// Replaces the first occurrence only and returns the text unchanged when there is none.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

void InitProject(const std::filesystem::path& dir, std::ostream& progress) {
  std::error_code ec;
  // A folder that exists but is empty is accepted, so the user may create it beforehand.
  if (std::filesystem::exists(dir, ec) && !(std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec)))
    throw PackError(dir.string() + ": exists and is not an empty folder; init writes only into a new one");
  for (const StarterFile& file : StarterFiles()) {
    const std::filesystem::path target = dir / file.path;
    std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    std::string text;
    if (std::string_view(file.path) == "project.json") {
      text = std::string(bytes);
      // Each placeholder gets its own draw, so the put and get keys differ although their lengths
      // are equal.
      for (const auto& [name, length] : {std::pair{"${BUNDLE_KEY}", 33}, {"${AUTH_CODE_PREFIX}", 11},
                                         {"${PUT_KEY}", 24}, {"${GET_KEY}", 24}})
        text = Replace(std::move(text), name, RandomKey(length));
      text = Replace(std::move(text), "${XOR_TABLE}", RandomTable());
      // bytes now looks into text, which is why text is declared outside this block and lives
      // until the file is written.
      bytes = text;
    }
    if (!files::CreateFolders(target.parent_path())) throw PackError(target.parent_path().string() + ": cannot create folder");
    if (auto written = files::WriteFileAtomic(target, bytes); !written) throw PackError(target.string() + ": " + written.detail());
    progress << "  " << file.path << "\n";
  }
  SigningKey::Create(dir / kSigningKeyFile);
  progress << "  " << kSigningKeyFile << " (the private signing key: keep it, never ship it)\n"
           << "torvo-pack: new project in " << dir.string() << "; its README.md says how to pack and run it\n";
}

}  // namespace torvo::pack

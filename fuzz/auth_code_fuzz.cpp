// AuthCode deciphers texts that come back from the game's web services.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "luahost/game_utils.h"

namespace {
constexpr std::string_view kKey = "fuzz-key";
constexpr std::int64_t kNow = 1767225600;  // ten decimal digits, like every expiry of this era
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  GameUtils::SetKeys(std::string(33, 'k'), "fuzz-prefix", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = torvo::fuzz::Text(data, size);
  (void)GameUtils::AuthCode(text, false, kKey, 0, kNow);
  // Printable ASCII must survive a round trip through the cipher.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    const std::string code = GameUtils::AuthCode(text, true, kKey, 3600, kNow);
    if (GameUtils::AuthCode(code, false, kKey, 0, kNow) != text) torvo::fuzz::Fail("AuthCode does not read back its own text");
  }
  return 0;
}

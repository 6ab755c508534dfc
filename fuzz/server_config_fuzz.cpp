// The server configuration is a JSON document fetched at launch; GetJson is the key lookup the
// scripts use on it.
#include <array>

#include "fuzz_support.h"
#include "launch/get_json.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = torvo::fuzz::Text(data, size);
  static constexpr std::array<std::string_view, 5> kKeys = {"resource", "client", "ip", "", "\""};
  for (std::string_view key : kKeys) {
    const std::string value = GetJson(key, text);
    if (value.size() > text.size()) torvo::fuzz::Fail("GetJson answered more than its input");
  }
  // The input split at its first NUL: the key before, the document after.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) (void)GetJson(text.substr(0, nul), text.substr(nul + 1));
  (void)ServerConfig::ReadServerConfig(text);
  ShellServices::Release();  // each input starts from the initial fields
  return 0;
}

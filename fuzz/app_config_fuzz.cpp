// The application configuration is an XML file of the package.
#include "fuzz_support.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)ServerConfig::ReadAppConfig(torvo::fuzz::Text(data, size));
  ShellServices::Release();  // each input starts from the initial fields
  return 0;
}

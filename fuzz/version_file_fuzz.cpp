// Version files come from the resource server and the persistent folder.
#include "fuzz_support.h"
#include "hotfix/hot_fix_version.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const VersionParseResult parsed = ParseHotFixVersion(torvo::fuzz::Text(data, size));
  for (const HotFixFile& file : parsed.version.Files()) {
    // A name that could leave the persistent folder must never get through.
    const std::string& n = file.Name;
    if (n.empty() || n == "." || n == ".." || n.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
      torvo::fuzz::Fail("a storage name that leaves its folder was accepted");
    if (parsed.version.Find(n) == nullptr) torvo::fuzz::Fail("an entry cannot be found by its own name");
    (void)KeptEntryLine(file);
  }
  if (!parsed.error.empty() && (parsed.version.ResVersion != 0 || parsed.version.IsResFull))
    torvo::fuzz::Fail("a bad version file kept its version");
  return 0;
}

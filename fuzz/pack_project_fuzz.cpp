// torvo-pack reads project files written by hand; a fault in one must be a PackError naming
// the file and line, never a crash.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "json_tree.h"
#include "project.h"

namespace {
std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  folder = std::filesystem::temp_directory_path() / ("torvo-pack-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "content");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = folder / "project.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    const torvo::pack::Project project = torvo::pack::LoadProject(file);
    for (std::size_t v = 0; v < project.versions.size(); ++v) {
      (void)torvo::pack::BundlesOf(project, v);
      (void)torvo::pack::LocalOf(project, v);
    }
  } catch (const torvo::pack::PackError&) {
  }
  return 0;
}

// torvo-pack imports models from wherever artists got them; a damaged glTF file, text or
// binary, must be a PackError naming the file, never a crash or a read past its bytes. Input
// starting with "glTF" is written as a .glb, anything else as a .gltf.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "json_tree.h"
#include "model_import.h"

namespace {
std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  folder = std::filesystem::temp_directory_path() / ("torvo-model-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const auto file = folder / (binary ? "model.glb" : "model.gltf");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    (void)torvo::pack::ImportModel(file, "");
  } catch (const torvo::pack::PackError&) {
  }
  return 0;
}

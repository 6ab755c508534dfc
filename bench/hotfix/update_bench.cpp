// One full hot update, timed from the manager's start to the hand-over to the Lua host.
//
//   update_bench BUILTIN_FOLDER SERVER_ROOT_URL [RES_VERSION]
//
// Frames are not paced. Prints "seconds files bytes" on stdout. The run-update-bench.sh script
// beside this file makes the package and the server, and compares with curl.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot/shell_boot.h"
#include "hotfix/hot_fix_manager.h"
#include "launch/asset_data_path.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/total_manager.h"
#include "torvo/core/log.h"
#include "torvo/core/world.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: update_bench BUILTIN_FOLDER SERVER_ROOT_URL [RES_VERSION]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path persistent = fs::temp_directory_path() / ("torvo-update-bench-" + std::to_string(::getpid()));
  fs::remove_all(persistent);
  fs::create_directories(persistent);
  torvo::Log::SetConsoleLevel(torvo::LogLevel::kException);

  double seconds = 0;
  {
    torvo::World world;
    world.application().set_platform(torvo::Platform::kWindows);
    world.application().set_streaming_assets_path(argv[1]);
    world.application().set_persistent_data_path(persistent.string());
    ShellBoot::Wire();
    AssetDataPath::GetInstance();
    AssetDataPath::IsHotfixNow() = true;  // no one answers the size question
    AssetDataPath::HotFixPlayAndDown() = false;
    ServerConfig::Resource() = argv[2];
    ServerConfig::ResVersion() = argc > 3 ? std::atoi(argv[3]) : 1000010;
    ServerConfig::ClientVersion() = AssetDataPath::ClientVersion();

    auto start = std::chrono::steady_clock::now();
    auto manager = HotFixManager::GetInstance();
    while (torvo::IsNull(TotalManager::Instance())) {
      world.Step();
      if (world.application().quit_requested()) {
        std::fprintf(stderr, "update_bench: the update stopped (see the log)\n");
        return 1;
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %d\n", seconds, manager->SavedFileCount());
    ShellServices::Release();
  }
  fs::remove_all(persistent);
  return 0;
}

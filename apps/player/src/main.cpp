// torvo-player: runs a game package.
#include <cstdio>

#include "boot.h"
#include "options.h"
#include "player.h"
#include "torvo/io/files.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  auto options = ParsePlayerOptions(argc, argv, &exit_code);
  if (!options) return exit_code;
  if (!torvo::io::IsDirectory(options->package)) {
    std::fprintf(stderr, "torvo-player: the package folder %s does not exist\n", options->package.c_str());
    return 2;
  }
  if (!torvo::io::CreateFolders(options->persistent)) {
    std::fprintf(stderr, "torvo-player: cannot create the persistent folder %s\n", options->persistent.c_str());
    return 2;
  }
  Player player(*options);
  int code = 0;
  {
    Boot boot(player);
    code = player.Run();
    player.PrintSummary();
  }
  return code;
}

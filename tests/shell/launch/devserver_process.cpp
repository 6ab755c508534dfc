/*
 * Starts the dev server as a child process and reads its port from the first line it prints. If
 * the start, the wait or the prefix fails, port_ stays 0 and ok() is false.
 */
#include "devserver_process.h"

#include <cstdlib>

DevServerProcess::DevServerProcess(const std::vector<std::string>& args) {
  const char* bin = std::getenv("TORVO_BINARY_DIR");
  // Without TORVO_BINARY_DIR the path starts at the current folder.
  std::vector<std::string> argv{std::string(bin ? bin : ".") + "/apps/devserver/torvo-devserver", "--http-port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  process_ = std::make_unique<ChildProcess>(argv);
  std::string line;
  const std::string prefix = "http 127.0.0.1:";
  if (process_->started() && process_->ReadLine(&line, std::chrono::seconds(10)) && line.starts_with(prefix))
    port_ = std::atoi(line.c_str() + prefix.size());
}

DevServerProcess::~DevServerProcess() = default;

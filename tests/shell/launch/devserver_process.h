#pragma once
// A real torvo-devserver for the tests: started with posix_spawn on a free port, stopped with
// SIGTERM when the object goes away.

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

class DevServerProcess {
 public:
  /// Starts "<binary dir>/apps/devserver/torvo-devserver --http-port 0" + `args` and waits (at
  /// most 10 s) for its "http 127.0.0.1:PORT" line; ok() tells whether it came.
  explicit DevServerProcess(const std::vector<std::string>& args);
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  /// "http://127.0.0.1:PORT"
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

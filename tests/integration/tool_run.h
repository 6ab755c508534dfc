#pragma once
// What the whole-program tests share: reading what a tool wrote, and torvo-devserver on free
// loopback ports with a server configuration that names the game port it got.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace torvo::testing {

/// The file's text, or "" when it cannot be read (a test then fails on what is missing).
std::string Text(const std::filesystem::path& p);
/// How often `what` stands in `text`, counting non-overlapping places.
std::size_t Count(const std::string& text, const std::string& what);
/// The value of one line of torvo-player's closing summary ("  label<padded to 22> value"), or "".
std::string SummaryLine(const std::string& output, const std::string& label);

/// torvo-pack build `project` --out `out`, without a shell; what it printed (stderr, then stdout)
/// goes to `log`. True when it exited with 0.
bool Pack(const std::filesystem::path& project, const std::filesystem::path& out, const std::filesystem::path& log);

/// The devserver on free ports. It starts with an empty configuration, reads the ports it
/// printed, then writes `config(game_port)` into `dir`/server-config.json (the server reads that
/// file at each request). `extra` is appended to the command line (--resources, --keys, ...).
/// started() is false when a port was not printed within 10 s; the process ends with the object.
class DevServer {
 public:
  DevServer(const std::filesystem::path& dir, std::vector<std::string> extra,
            const std::function<std::string(int game_port)>& config);
  bool started() const { return http_port_ > 0 && game_port_ > 0 && config_written_; }
  int http_port() const { return http_port_; }
  int game_port() const { return game_port_; }
  /// "http://127.0.0.1:PORT", for torvo-player's --config-server.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(http_port_); }

 private:
  std::unique_ptr<ChildProcess> process_;
  int http_port_ = 0;
  int game_port_ = 0;
  bool config_written_ = false;
};

/// demo/server/server-config.json with its ${GAME_PORT} replaced, or "" when the file names none.
std::string DemoServerConfig(int game_port);
/// A configuration of resource version 1000009 on this devserver and its game port.
std::string PlainServerConfig(int game_port);

}  // namespace torvo::testing

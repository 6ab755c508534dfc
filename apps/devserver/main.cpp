// torvo-devserver: a local server for development and tests, on 127.0.0.1 only. Each half is
// started by its options; the program prints one "<what> 127.0.0.1:PORT" line per listener and
// runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game_server.h"
#include "http_server.h"

namespace {

constexpr const char* kUsage =
    "usage: torvo-devserver [options]\n"
    "  --game-port N          serve the game protocol on port N (0 = a free port)\n"
    "  --game-close-after N   close each game connection after its N-th message\n"
    "  --game-bad-length      after a login, send a frame length of 2 GiB\n"
    "  --game-stall           accept game connections but never answer\n"
    "  --http-port N          serve HTTP on port N (0 = a free port); prints \"http 127.0.0.1:PORT\"\n"
    "  --server-config FILE   JSON answered at /login/getLoginParams?plat_id=..&ditch_id=..,\n"
    "                         with ${HTTP} replaced by http://127.0.0.1:PORT\n"
    "  --keys FILE            PutKey and GetKey of the put-and-get service /putget? (a\n"
    "                         package-settings.json, or a JSON object holding the two keys)\n"
    "  --resources DIR        static files served below /\n"
    "  --fault PREFIX:SWITCHES  for paths starting with PREFIX: status=N answers status N,\n"
    "                         delay=MS waits first, close ends the connection before the body,\n"
    "                         truncate=BYTES sends only that much of the body, stall sends\n"
    "                         nothing at all, junk=BYTES answers that many junk bytes (chunked:\n"
    "                         without declaring their size); comma-separated, repeatable. At run\n"
    "                         time: GET /__fault?prefix=P&status=N&body=TEXT&delay=MS&close=1&\n"
    "                         truncate=BYTES&stall=1&junk=BYTES&chunked=1, or /__fault?prefix=P&\n"
    "                         clear=1 and /__fault?clear=1; /__hits?prefix=P counts the requests\n"
    "                         a fault met. /__echo answers the request's method, path, headers\n"
    "                         and body as text\n"
    "  --version              print the version\n"
    "  --help                 this text\n";

std::optional<int> ParsePort(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

int Fail(const std::string& message) {
  std::cerr << "torvo-devserver: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any server thread starts, so every thread inherits the mask and only the
  // sigwait below receives them: the servers then stop from the main thread, in order.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bool game_enabled = false;
  devserver::GameServerOptions game;
  bool http_enabled = false;
  devserver::HttpServerOptions http;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](int low, int high) -> std::optional<int> {
      if (i + 1 >= argc) return std::nullopt;
      return ParsePort(argv[++i], low, high);
    };
    if (arg == "--game-port") {
      const auto port = value(0, 65535);
      if (!port) return Fail("--game-port needs a port number from 0 to 65535");
      game.port = *port;
      game_enabled = true;
    } else if (arg == "--game-close-after") {
      const auto count = value(1, 1 << 30);
      if (!count) return Fail("--game-close-after needs a positive count");
      game.close_after = *count;
    } else if (arg == "--game-bad-length") {
      game.bad_length = true;
    } else if (arg == "--game-stall") {
      game.stall = true;
    } else if (arg == "--http-port") {
      const auto port = value(0, 65535);
      if (!port) return Fail("--http-port needs a port number from 0 to 65535");
      http.port = *port;
      http_enabled = true;
    } else if (arg == "--server-config" || arg == "--keys" || arg == "--resources" || arg == "--fault") {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
      const std::string text = argv[++i];
      if (arg == "--server-config") {
        http.server_config_file = text;
      } else if (arg == "--resources") {
        http.resources = text;
      } else if (arg == "--keys") {
        if (torvo::Status loaded = devserver::LoadKeys(text, &http.put_key, &http.get_key); !loaded.ok())
          return Fail(loaded.detail());
      } else {
        std::string prefix;
        devserver::HttpFault fault;
        if (torvo::Status parsed = devserver::ParseFault(text, &prefix, &fault); !parsed.ok()) return Fail(parsed.detail());
        http.faults[prefix] = fault;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "torvo-devserver 0.1.0\n";
      return 0;
    } else {
      return Fail("unknown option " + std::string(arg));
    }
  }

  std::unique_ptr<devserver::GameServer> game_server;
  if (game_enabled) {
    game_server = std::make_unique<devserver::GameServer>(game);
    if (torvo::Status started = game_server->Start(); !started.ok()) {
      std::cerr << "torvo-devserver: " << started.detail() << "\n";
      return 1;
    }
    std::cout << "game 127.0.0.1:" << game_server->port() << std::endl;
  }
  std::unique_ptr<devserver::HttpServer> http_server;
  if (http_enabled) {
    http_server = std::make_unique<devserver::HttpServer>(http);
    if (torvo::Status started = http_server->Start(); !started.ok()) {
      std::cerr << "torvo-devserver: " << started.detail() << "\n";
      return 1;
    }
    std::cout << "http 127.0.0.1:" << http_server->port() << std::endl;
  }
  if (!game_enabled && !http_enabled) return Fail("nothing to serve");

  int received = 0;
  sigwait(&stop_signals, &received);
  if (http_server) http_server->Stop();
  if (game_server) game_server->Stop();
  return 0;
}

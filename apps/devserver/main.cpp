// torvo-devserver: a local server for development and tests, on 127.0.0.1 only. Each half is
// started by its options; the program prints one "<what> 127.0.0.1:PORT" line per listener and
// runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game_server.h"
#include "http_server.h"

namespace {

// Parses the options into two option structs, starts the requested servers and then sleeps until a
// stop signal arrives. Key file and faults are read into the HTTP options before the HTTP server
// is built from them, so new settings have to be filled in before that point as well. A bad key
// file, a bad fault or a run with nothing to serve ends with code 2, a server that fails to start
// with code 1, and a normal stop with code 0.
constexpr const char* kFaultHelp =
    "for paths starting with PREFIX: status=N answers status N, delay=MS waits first, close ends the "
    "connection before the body, truncate=BYTES sends only that much of the body, stall sends nothing at all, "
    "junk=BYTES answers that many junk bytes (chunked: without declaring their size); comma-separated, "
    "repeatable. At run time: GET /__fault?prefix=P&status=N&body=TEXT&delay=MS&close=1&truncate=BYTES&stall=1&"
    "junk=BYTES&chunked=1, or /__fault?prefix=P&clear=1 and /__fault?clear=1; /__hits?prefix=P counts the "
    "requests a fault met. /__echo answers the request's method, path, headers and body as text";

// Returns the exit code for a wrong request, so callers can write "return Fail(...)"; start
// failures print their own message and return 1, without the hint at --help.
int Fail(const std::string& message) {
  std::cerr << "torvo-devserver: " << message << "\n(see torvo-devserver --help)\n";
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

  // The options below write straight into these variables while parsing, so they must be declared
  // before app and stay alive until Parse has returned.
  devserver::GameServerOptions game;
  devserver::HttpServerOptions http;
  std::string keys;
  std::vector<std::string> faults;
  CLI::App app{"A local server for development and tests, on 127.0.0.1 only. Each half is started by its "
               "options; it prints one \"<what> 127.0.0.1:PORT\" line per listener and runs until SIGINT or "
               "SIGTERM.",
               "torvo-devserver"};
  torvo::apps::Describe(app, "torvo-devserver 0.1.0");
  // The pointer is kept because the value alone cannot tell whether the option was given: 0 is a
  // valid port request.
  auto* game_port = app.add_option("--game-port", game.port, "serve the game protocol on port N (0 = a free port)")
                        ->check(CLI::Range(0, 65535).description(""))
                        ->type_name("N");
  app.add_option("--game-close-after", game.close_after, "close each game connection after its N-th message")
      ->check(CLI::Range(1, 1 << 30).description(""))
      ->type_name("N");
  app.add_flag("--game-bad-length", game.bad_length, "after a login, send a frame length of 2 GiB");
  app.add_flag("--game-stall", game.stall, "accept game connections but never answer");
  auto* http_port =
      app.add_option("--http-port", http.port, "serve HTTP on port N (0 = a free port); prints \"http 127.0.0.1:PORT\"")
          ->check(CLI::Range(0, 65535).description(""))
          ->type_name("N");
  app.add_option("--server-config", http.server_config_file,
                 "JSON answered at /login/getLoginParams?plat_id=..&ditch_id=.., with ${HTTP} replaced by "
                 "http://127.0.0.1:PORT")
      ->type_name("FILE");
  app.add_option("--keys", keys,
                 "PutKey and GetKey of the put-and-get service /putget? (a package-settings.json, or a JSON object "
                 "holding the two keys)")
      ->type_name("FILE");
  app.add_option("--resources", http.resources, "static files served below /")->type_name("DIR");
  // expected(1) lets each --fault take one value, so it does not swallow the arguments after it,
  // and take_all gathers the repeats into the list.
  app.add_option("--fault", faults, kFaultHelp)->type_name("PREFIX:SWITCHES")->expected(1)->take_all();
  // A returned code means the program ends here with it; without one the run goes on.
  if (auto code = torvo::apps::Parse(app, argc, argv)) return *code;

  if (!keys.empty())
    if (torvo::Status loaded = devserver::LoadKeys(keys, &http.put_key, &http.get_key); !loaded.ok())
      return Fail(loaded.detail());
  for (const auto& text : faults) {
    std::string prefix;
    devserver::HttpFault fault;
    if (torvo::Status parsed = devserver::ParseFault(text, &prefix, &fault); !parsed.ok()) return Fail(parsed.detail());
    // Faults are stored by prefix, so a later --fault with the same prefix replaces the earlier
    // one instead of adding to it.
    http.faults[prefix] = fault;
  }
  const bool game_enabled = game_port->count() > 0;
  const bool http_enabled = http_port->count() > 0;

  std::unique_ptr<devserver::GameServer> game_server;
  if (game_enabled) {
    game_server = std::make_unique<devserver::GameServer>(game);
    if (torvo::Status started = game_server->Start(); !started.ok()) {
      std::cerr << "torvo-devserver: " << started.detail() << "\n";
      return 1;
    }
    // port() is asked after Start because a request for port 0 gets its real number only then.
    // std::endl flushes, so a script reading through a pipe sees the line at once.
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
  // Options such as --resources start nothing by themselves: without one of the two port options
  // the run ends here.
  if (!game_enabled && !http_enabled) return Fail("nothing to serve");

  int received = 0;
  // Returns as soon as one of the two blocked signals is pending, even if it came while the
  // servers were starting.
  sigwait(&stop_signals, &received);
  if (http_server) http_server->Stop();
  if (game_server) game_server->Stop();
  return 0;
}

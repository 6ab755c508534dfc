/*
 * Helpers that run the command-line tools as child processes and turn their files and printed
 * lines into strings a test can compare. Failures come back as an empty string, false or an
 * unstarted server rather than an exception, so callers must check the result. The server helper
 * depends on order: a placeholder file, then the process, then its ports, then the real
 * configuration.
 */
#include "tool_run.h"

#include <chrono>
#include <cstdlib>

#include "test_world.h"
#include "torvo/files/files.h"

namespace torvo::testing {

std::string Text(const std::filesystem::path& p) {
  return files::ReadText(p).value_or("");
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Stepping by the length of `what` skips overlaps: "aa" in "aaa" counts once. `what` must not be
  // empty, or the search would never advance.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

std::string SummaryLine(const std::string& output, const std::string& label) {
  // The leading newline ties the label to a line start. For "input", 17 spaces pad it to 22
  // columns; a label may have at most 22 characters.
  const std::string key = "\n  " + label + std::string(22 - label.size(), ' ') + " ";
  const auto at = output.find(key);
  if (at == std::string::npos) return "";
  const auto start = at + key.size();
  return output.substr(start, output.find('\n', start) - start);
}

bool Pack(const std::filesystem::path& project, const std::filesystem::path& out, const std::filesystem::path& log) {
  std::string printed;
  int code = -1;
  {
    ChildProcess pack({TORVO_PACK_BINARY, "build", project.string(), "--out", out.string()}, log.string());
    code = pack.Finish(&printed, std::chrono::minutes(5));
  }
  // The log is read before it is overwritten, which keeps stderr ahead of stdout.
  const std::string text = Text(log) + printed;
  return files::WriteFileAtomic(log, text).ok() && code == 0;
}

DevServer::DevServer(const std::filesystem::path& dir, std::vector<std::string> extra,
                     const std::function<std::string(int game_port)>& config) {
  const auto file = dir / "server-config.json";
  if (!files::WriteFileAtomic(file, std::string_view("{}"))) return;
  std::vector<std::string> argv{TORVO_DEVSERVER_BINARY, "--http-port", "0", "--game-port", "0",
                                "--server-config",      file.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  process_ = std::make_unique<ChildProcess>(argv, (dir / "server.err").string());
  // Port 0 asks for a free port, so the real numbers are known only from these lines. Both
  // prefixes are 15 characters long, hence the offset.
  for (std::string line; (http_port_ == 0 || game_port_ == 0) &&
                         process_->ReadLine(&line, std::chrono::seconds(10));) {
    if (line.starts_with("http 127.0.0.1:")) http_port_ = std::atoi(line.c_str() + 15);
    if (line.starts_with("game 127.0.0.1:")) game_port_ = std::atoi(line.c_str() + 15);
  }
  if (http_port_ == 0 || game_port_ == 0) return;
  const std::string text = config(game_port_);
  config_written_ = !text.empty() && files::WriteFileAtomic(file, text).ok();
}

std::string DemoServerConfig(int game_port) {
  std::string text = Text(SourceDir() / "demo/server/server-config.json");
  const std::string key = "${GAME_PORT}";
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  // Only the first placeholder is replaced.
  return text.replace(at, key.size(), std::to_string(game_port));
}

std::string PlainServerConfig(int game_port) {
  return R"({"ResVersion":"1000009","ClientVersion":"1","Resource":"${HTTP}","flags":"0",)"
         R"("GameIp":"127.0.0.1","GamePort":")" +
         std::to_string(game_port) + "\"}";
}

}  // namespace torvo::testing

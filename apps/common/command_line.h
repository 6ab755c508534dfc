#pragma once
// The three tools read their command lines through CLI11, so that help, version and errors look
// alike: "--help" and "--version" print and exit 0; a fault prints "TOOL: what is wrong" and
// "(see TOOL --help)" on stderr and exits 2.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace torvo::apps {

// Option texts wrapped to 100 columns beside the option names, so long ones stay readable.
class WrappingFormatter final : public CLI::Formatter {
 public:
  static constexpr std::size_t kColumn = 26, kWidth = 100;
  WrappingFormatter() { column_width(kColumn); }
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    std::vector<std::string> lines{""};
    std::istringstream words(make_option_desc(opt));
    for (std::string word; words >> word;) {
      if (!lines.back().empty() && kColumn + lines.back().size() + 1 + word.size() > kWidth) lines.emplace_back();
      lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    std::string out = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    for (std::size_t i = 0; i < lines.size(); ++i)
      out += (i == 0 && out.size() < kColumn ? std::string(kColumn - out.size(), ' ') : "\n" + std::string(kColumn, ' ')) +
             lines[i];
    return out + "\n";
  }
};

/// A tool's parser with its version flag.
inline void Describe(CLI::App& app, const std::string& version) {
  app.set_version_flag("--version", version, "print the version");
  app.set_help_flag("--help,-h", "print this text");
  app.formatter(std::make_shared<WrappingFormatter>());
}

/// Parses argv into `app`; nullopt to go on, else the code to exit with.
inline std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::Success& e) {
    return app.exit(e);  // help (of the subcommand asked about) or the version, on stdout
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << "\n(see " << app.get_name() << " --help)\n";
    return 2;
  }
}

}  // namespace torvo::apps

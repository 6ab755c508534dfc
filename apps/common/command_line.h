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

// Texts wrapped to 100 columns (beside the names of options and subcommands), so long ones stay
// readable.
class WrappingFormatter final : public CLI::Formatter {
 public:
  static constexpr std::size_t kColumn = 26, kWidth = 100;
  WrappingFormatter() { column_width(kColumn); }

  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    return Entry("  " + make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return Entry("  " + sub->get_display_name(true), sub->get_description());
  }
  std::string make_description(const CLI::App* app) const override {
    std::string out;
    for (const auto& line : Wrap(app->get_description(), kWidth)) out += line + "\n";
    return out;
  }

 private:
  static std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines{""};
    std::istringstream words(text);
    for (std::string word; words >> word;) {
      if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
      lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
  }
  static std::string Entry(std::string name, const std::string& text) {
    const auto lines = Wrap(text, kWidth - kColumn);
    for (std::size_t i = 0; i < lines.size(); ++i)
      name += (i == 0 && name.size() < kColumn ? std::string(kColumn - name.size(), ' ')
                                                : "\n" + std::string(kColumn, ' ')) +
              lines[i];
    return name + "\n";
  }
};

/// Accepts a whole number from 1 up, with a plain message otherwise.
inline CLI::Validator Positive() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        long value = 0;
        return CLI::detail::lexical_cast(text, value) && value >= 1 ? "" : "needs a positive number, not " + text;
      },
      "");
}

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

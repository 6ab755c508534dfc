/*
 * Log output and text lookup for the launcher: Log is silent unless IsLog is set, LogError has no
 * such switch, and Language fills numbered placeholders in a table text.
 */
#include "launch/l.h"

#include <stdexcept>

#include "launch/asset_data_path.h"
#include "launch/language_config.h"
#include "torvo/core/log.h"

void L::Log(std::string_view s) {
  if (AssetDataPath::IsLog()) torvo::Log::Info(s);
}

void L::LogError(std::string_view s) { torvo::Log::Error(s); }

std::string L::Language(int id, const std::vector<std::string>& par) {
  // Dictionary() is null until Init has run.
  LanguageConfig::Init();
  auto it = LanguageConfig::Dictionary()->find(id);
  if (it == LanguageConfig::Dictionary()->end())
    throw std::out_of_range("L.Language: no text with id " + std::to_string(id));
  std::string text = it->second;
  // In order, so "$1" also rewrites the start of "$10": the texts rely on no more than "$1".
  for (std::size_t i = 0; i < par.size(); ++i) {
    std::string placeholder = "$" + std::to_string(i + 1);
    std::string out;
    std::size_t from = 0;
    // The search resumes behind the placeholder in the old text, so inserted text is not scanned
    // in this pass, though later passes see it: "$1/$2" with "3" and "9" becomes "3/$2", then
    // "3/9".
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
      out.append(text, from, at - from).append(par[i]);
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

#pragma once
// rapidjson as this module reads documents: iterative (no recursion on deep input), validated
// UTF-8, with comments and trailing commas allowed for hand-written files.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>
#include <string_view>

#include "torvo/core/status.h"

namespace torvo::detail {

inline constexpr unsigned kJsonFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                       rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag;

/// Damaged ("JSON error at byte N: ...") when the text is not a JSON document.
inline Status ParseJson(std::string_view text, rapidjson::Document* doc) {
  doc->Parse<kJsonFlags>(text.data(), text.size());
  if (!doc->HasParseError()) return Status::Ok();
  return Status::Damaged("JSON error at byte " + std::to_string(doc->GetErrorOffset()) + ": " +
                         rapidjson::GetParseError_En(doc->GetParseError()));
}

/// Reads an array of exactly `n` finite numbers into `out`.
inline bool ReadFloats(const rapidjson::Value& v, float* out, rapidjson::SizeType n) {
  if (!v.IsArray() || v.Size() != n) return false;
  for (rapidjson::SizeType i = 0; i < n; ++i) {
    if (!v[i].IsNumber()) return false;
    const double d = v[i].GetDouble();
    if (!(d > -3.4e38 && d < 3.4e38)) return false;
    out[i] = static_cast<float>(d);
  }
  return true;
}

}  // namespace torvo::detail

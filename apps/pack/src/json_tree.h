#pragma once
// A JSON document read into a tree that remembers the line of every value, so that errors in a
// project file can name the line (comments are allowed).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvo::pack {

/// A fault in an input file or the command line; the message is printed as it stands.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonMember;

struct JsonNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // the number was written without fraction or exponent
  std::int64_t integer = 0;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;  // in document order
  int line = 0;

  bool is_object() const { return kind == Kind::kObject; }
  bool is_array() const { return kind == Kind::kArray; }
  bool is_string() const { return kind == Kind::kString; }
  /// The member of that name, or null.
  const JsonNode* Get(std::string_view key) const;
  static std::string_view KindName(Kind kind);
};

// A named type rather than a pair: a pair's members need JsonNode complete where the vector is
// declared, which only some standard libraries let pass.
struct JsonMember {
  std::string key;
  JsonNode value;
};

/// Parses `text`; a syntax error throws PackError "<file>:<line>: <message>".
JsonNode ParseJsonWithLines(const std::string& text, const std::string& file);

}  // namespace torvo::pack

/*
 * Parses JSON text into a tree whose nodes remember their line, so later faults can point into the
 * project file. The reader sends events to Builder, which hangs each value under the innermost
 * open object or array on its stack, and LineTable turns the stream's offsets into line numbers.
 * The table and the stream must outlive the builder, which keeps references to both. Syntax
 * faults, too deep nesting and trailing text all leave as PackError with file and line.
 */
#include "json_tree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>

namespace torvo::pack {
namespace {

class LineTable {
 public:
  explicit LineTable(const std::string& text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }
  int LineOf(std::size_t offset) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  }

 private:
  std::vector<std::size_t> starts_;
};

// Builds the tree from reader events; the line of a value is where its last character was read.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  Builder(const rapidjson::StringStream& stream, const LineTable& lines) : stream_(stream), lines_(lines) {}
  JsonNode root;

  bool Null() { return Add(JsonNode{}); }
  bool Bool(bool b) {
    JsonNode n;
    n.kind = JsonNode::Kind::kBool;
    n.boolean = b;
    return Add(std::move(n));
  }
  bool Int(int i) { return Integer(i); }
  bool Uint(unsigned u) { return Integer(u); }
  bool Int64(std::int64_t i) { return Integer(i); }
  bool Uint64(std::uint64_t u) {
    JsonNode n;
    n.kind = JsonNode::Kind::kNumber;
    n.number = static_cast<double>(u);
    return Add(std::move(n));
  }
  bool Double(double d) {
    JsonNode n;
    n.kind = JsonNode::Kind::kNumber;
    n.number = d;
    return Add(std::move(n));
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    JsonNode n;
    n.kind = JsonNode::Kind::kString;
    n.text.assign(s, len);
    return Add(std::move(n));
  }
  bool StartObject() {
    JsonNode n;
    n.kind = JsonNode::Kind::kObject;
    return Open(std::move(n));
  }
  // The line is kept with the key because a member's value is reported at its key, even if the
  // value itself stands further down.
  bool Key(const char* s, rapidjson::SizeType len, bool) {
    key_.assign(s, len);
    key_line_ = Line();
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() {
    JsonNode n;
    n.kind = JsonNode::Kind::kArray;
    return Open(std::move(n));
  }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  // Tell() is the offset after the last character read, so one is taken off to stay on that
  // character's line; the check for 0 keeps the subtraction from wrapping.
  int Line() const { return lines_.LineOf(stream_.Tell() == 0 ? 0 : stream_.Tell() - 1); }
  bool Integer(std::int64_t i) {
    JsonNode n;
    n.kind = JsonNode::Kind::kNumber;
    n.number = static_cast<double>(i);
    n.integer = i;
    n.integral = true;
    return Add(std::move(n));
  }
  // The returned pointer leads into the parent's vector and would dangle if that vector grew. It
  // stays good while the node is open, because new values go only to the top of the stack: a
  // parent gets its next child after the current one is closed.
  JsonNode* Place(JsonNode n) {
    if (stack_.empty()) {
      n.line = Line();
      root = std::move(n);
      return &root;
    }
    JsonNode* parent = stack_.back();
    if (parent->is_object()) {
      n.line = key_line_;
      parent->members.push_back(JsonMember{key_, std::move(n)});
      return &parent->members.back().value;
    }
    n.line = Line();
    parent->items.push_back(std::move(n));
    return &parent->items.back();
  }
  bool Add(JsonNode n) {
    Place(std::move(n));
    return true;
  }
  bool Open(JsonNode n) {
    // The tree is freed recursively; no project needs more than a few levels.
    if (stack_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Place(std::move(n)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  static constexpr std::size_t kMaxDepth = 64;

 public:
  bool too_deep_ = false;

 private:
  const rapidjson::StringStream& stream_;
  const LineTable& lines_;
  std::vector<JsonNode*> stack_;
  std::string key_;
  int key_line_ = 0;
};

}  // namespace

// Members are kept in file order with duplicates, so the first one with the key wins. A node
// without members, whatever its kind, gives null.
const JsonNode* JsonNode::Get(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::string_view JsonNode::KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "a boolean";
    case Kind::kNumber: return "a number";
    case Kind::kString: return "a string";
    case Kind::kArray: return "an array";
    case Kind::kObject: return "an object";
  }
  return "?";
}

JsonNode ParseJsonWithLines(const std::string& text, const std::string& file) {
  LineTable lines(text);
  rapidjson::StringStream stream(text.c_str());
  Builder builder(stream, lines);
  rapidjson::Reader reader;
  // Comments are allowed up to the end of the document. The iterative parser keeps nesting off the
  // call stack, and stopping when done leaves the rest of the text to the check below.
  auto result = reader.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseStopWhenDoneFlag |
                             rapidjson::kParseIterativeFlag>(stream, builder);
  if (result.IsError()) {
    // An error at the very end belongs to the last line, not to the empty one after it.
    std::size_t at = result.Offset();
    if (at >= text.size()) {
      at = text.empty() ? 0 : text.size() - 1;
      while (at > 0 && std::isspace(static_cast<unsigned char>(text[at]))) --at;
    }
    throw PackError(file + ":" + std::to_string(lines.LineOf(at)) + ": " +
                    (builder.too_deep_ ? "nested more than 64 levels deep"
                                       : rapidjson::GetParseError_En(result.Code())));
  }
  // Anything but white space after the document is a mistake too.
  for (std::size_t i = stream.Tell(); i < text.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i])))
      throw PackError(file + ":" + std::to_string(lines.LineOf(i)) + ": text after the end of the document");
  return std::move(builder.root);
}

}  // namespace torvo::pack

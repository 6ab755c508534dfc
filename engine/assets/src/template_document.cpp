// Reading template and scene documents into TemplateNode trees. The form is documented in
// template.h; every fault names the node it was found in.

#include "json.h"
#include "torvo/assets/template.h"

namespace torvo {
namespace {

using rapidjson::Value;

std::string Str(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// The functions that know the node path return a Status built by Fail. ReadValue, ReadKeys,
// ReadCurve and ReadGradient know no path and return plain text, which ReadComponent completes
// with the path, component and field name.
class DocumentReader {
 public:
  // Fills `node` in place and stops at the first fault, leaving it partly filled. An optional
  // member that is absent leaves the node's default as it was, and a member with an unknown name
  // is ignored here, unlike in a curve or gradient.
  static Status ReadNode(const Value& v, const std::string& path, int depth, TemplateNode* node) {
    // Checked before anything else, so the recursion is bounded whatever the document holds. Parse
    // starts roots at depth 1, so a node at depth kMaxDepth is still read and its children are
    // refused.
    if (depth > Template::kMaxDepth) return Fail(path, "nested deeper than " + std::to_string(Template::kMaxDepth));
    if (!v.IsObject()) return Fail(path, "must be an object");
    auto name = v.FindMember("name");
    if (name == v.MemberEnd() || !name->value.IsString()) return Fail(path, "\"name\" must be a string");
    node->name = Str(name->value);
    if (auto m = v.FindMember("active"); m != v.MemberEnd()) {
      if (!m->value.IsBool()) return Fail(path, "\"active\" must be true or false");
      node->active = m->value.GetBool();
    }
    if (auto m = v.FindMember("layer"); m != v.MemberEnd()) {
      // IsInt comes first because GetInt may only be called on an integer. A layer written as 3.0
      // is a double to the parser and is refused.
      if (!m->value.IsInt() || m->value.GetInt() < 0 || m->value.GetInt() > 31)
        return Fail(path, "\"layer\" must be an integer 0..31");
      node->layer = m->value.GetInt();
    }
    if (auto m = v.FindMember("static"); m != v.MemberEnd()) {
      if (!m->value.IsBool()) return Fail(path, "\"static\" must be true or false");
      node->is_static = m->value.GetBool();
    }
    if (auto m = v.FindMember("tag"); m != v.MemberEnd()) {
      if (!m->value.IsString()) return Fail(path, "\"tag\" must be a string");
      node->tag = Str(m->value);
    }
    if (auto m = v.FindMember("transform"); m != v.MemberEnd())
      if (Status read = ReadTransform(m->value, path, node); !read.ok()) return read;
    if (auto m = v.FindMember("components"); m != v.MemberEnd()) {
      if (!m->value.IsArray()) return Fail(path, "\"components\" must be an array");
      for (rapidjson::SizeType i = 0; i < m->value.Size(); ++i) {
        node->components.emplace_back();
        if (Status read = ReadComponent(m->value[i], path, i, &node->components.back()); !read.ok()) return read;
      }
    }
    if (auto m = v.FindMember("children"); m != v.MemberEnd()) {
      if (!m->value.IsArray()) return Fail(path, "\"children\" must be an array");
      // Sized once before the recursion, so each child is read straight into its final slot and
      // finished subtrees are not moved again.
      node->children.resize(m->value.Size());
      for (rapidjson::SizeType i = 0; i < m->value.Size(); ++i)
        if (Status read = ReadNode(m->value[i], ChildPath(path, m->value[i], i), depth + 1, &node->children[i]); !read.ok())
          return read;
    }
    return Status::Ok();
  }

  // Makes the path used in messages. Under "Door", a child named "Knob" gives "Door/Knob", while a
  // third child without a string name gives "Door/[2]". It runs before ReadNode has checked the
  // child, so it must cope with one that is not an object.
  static std::string ChildPath(const std::string& parent, const Value& child, rapidjson::SizeType index) {
    // Built piece by piece: GCC 12 at -O3 warns falsely on "[" + std::string.
    std::string step = "[";
    step += std::to_string(index);
    step += ']';
    if (child.IsObject())
      if (auto n = child.FindMember("name"); n != child.MemberEnd() && n->value.IsString()) step = Str(n->value);
    return parent.empty() ? step : parent + "/" + step;
  }

  static Status Fail(const std::string& path, const std::string& why) {
    return Status::Damaged("node '" + path + "': " + why);
  }

 private:
  // Position, rotation and scale are each optional; one that is left out keeps the node's default.
  static Status ReadTransform(const Value& v, const std::string& path, TemplateNode* node) {
    if (!v.IsObject()) return Fail(path, "\"transform\" must be an object");
    struct Part {
      const char* key;
      Vec3* out;
    };
    for (const Part& p : {Part{"position", &node->position}, Part{"rotation", &node->rotation}, Part{"scale", &node->scale}}) {
      auto m = v.FindMember(p.key);
      if (m == v.MemberEnd()) continue;
      // The numbers go to the node only after ReadFloats has accepted all three, so a faulty part
      // does not overwrite its default.
      float f[3];
      if (!detail::ReadFloats(m->value, f, 3)) return Fail(path, std::string("transform \"") + p.key + "\" must be 3 numbers");
      *p.out = Vec3(f[0], f[1], f[2]);
    }
    return Status::Ok();
  }

  // `index` serves only the messages. Whether the type is registered is not checked here;
  // TemplateBuilder looks it up when the tree is built.
  static Status ReadComponent(const Value& v, const std::string& path, rapidjson::SizeType index, TemplateComponent* c) {
    const std::string where = "component " + std::to_string(index);
    if (!v.IsObject()) return Fail(path, where + " must be an object");
    auto type = v.FindMember("type");
    if (type == v.MemberEnd() || !type->value.IsString() || type->value.GetStringLength() == 0)
      return Fail(path, where + ": \"type\" must be a non-empty string");
    c->type = Str(type->value);
    const std::string what = "component " + std::to_string(index) + " (" + c->type + ")";
    if (auto m = v.FindMember("enabled"); m != v.MemberEnd()) {
      if (!m->value.IsBool()) return Fail(path, what + ": \"enabled\" must be true or false");
      c->enabled = m->value.GetBool();
    }
    if (auto m = v.FindMember("fields"); m != v.MemberEnd()) {
      if (!m->value.IsObject()) return Fail(path, what + ": \"fields\" must be an object");
      // Fields stay in document order. A name given twice yields two entries, and SetFields later
      // applies them one after the other.
      for (auto f = m->value.MemberBegin(); f != m->value.MemberEnd(); ++f) {
        TemplateValue value;
        const std::string field = Str(f->name);
        // A text starting with "must" reads on from the field name, as in: field "speed" must be
        // true/false, a number and so on. Other texts follow a colon, as in: field "path": element
        // 2: and the reason. Changing the first word of a ReadValue message therefore changes how
        // it is joined.
        if (auto why = ReadValue(f->value, &value); !why.empty())
          return Fail(path, what + ": field \"" + field + "\"" + (why.starts_with("must") ? " " : ": ") + why);
        c->fields.emplace_back(field, std::move(value));
      }
    }
    return Status::Ok();
  }

  // Reads one field value; `nested` is set inside an array, where only numbers may nest again.
  // Returns what is wrong, or an empty text.
  static std::string ReadValue(const Value& v, TemplateValue* out, bool nested = false) {
    using Kind = TemplateValue::Kind;
    // The kind is taken from the shape of the JSON alone. Whether it suits the component's field
    // is decided later by TemplateBuilder::Convert, which knows the field's type.
    if (v.IsNull()) {
      out->kind = Kind::kNull;
    } else if (v.IsBool()) {
      out->kind = Kind::kBool;
      out->boolean = v.GetBool();
    } else if (v.IsNumber()) {
      out->kind = Kind::kNumber;
      out->number = v.GetDouble();
    } else if (v.IsString()) {
      out->kind = Kind::kString;
      out->text = Str(v);
    } else if (v.IsArray()) {
      // [1, 2] becomes kNumbers and [1, "a"] becomes kArray with two items. An empty array has no
      // item to clear the flag, so it becomes kNumbers with no entries; Convert relies on that
      // when it accepts an empty list for every array kind.
      bool numbers = true;
      for (const auto& item : v.GetArray()) numbers = numbers && item.IsNumber();
      if (numbers) {
        out->kind = Kind::kNumbers;
        for (const auto& item : v.GetArray()) out->numbers.push_back(item.GetDouble());
        return {};
      }
      // [[0, 1], [2, 3]] is accepted as two number lists, but [[[1]]] is refused at its inner
      // array. This also keeps the recursion to two levels.
      if (nested) return "an array inside an array must hold numbers only";
      out->kind = Kind::kArray;
      out->items.resize(v.Size());
      for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
        if (auto why = ReadValue(v[i], &out->items[i], true); !why.empty())
          return "element " + std::to_string(i) + ": " + why;
    } else if (v.HasMember("curve")) {
      // Only an object can get this far. "curve" is tested before "gradient", so an object holding
      // both is read as a curve and then refused by ReadCurve for the extra member.
      out->kind = Kind::kCurve;
      return ReadCurve(v, &out->curve);
    } else if (v.HasMember("gradient") || v.HasMember("alpha")) {
      // Either key is enough; an object with only "alpha" gives a gradient with no colour keys.
      out->kind = Kind::kGradient;
      return ReadGradient(v, &out->gradient);
    } else {
      const char* expected = "must be true/false, a number, a string, an array, {\"asset\": name}, {\"object\": path}, "
                             "{\"curve\": keys}, {\"gradient\": keys} or null";
      // The count is tested first, so an empty object is refused before MemberBegin is
      // dereferenced.
      if (v.MemberCount() != 1 || !v.MemberBegin()->value.IsString()) return expected;
      const auto& m = *v.MemberBegin();
      const std::string key = Str(m.name);
      if (key == "asset")
        out->kind = Kind::kAsset;
      else if (key == "object")
        out->kind = Kind::kObject;
      else
        return expected;
      // Only the name or path is stored. It is resolved when the template is instantiated.
      out->text = Str(m.value);
    }
    return {};
  }

  // Keys as arrays of numbers with 2 or more of them: `min` to `max` numbers each.
  template <class F>
  static std::string ReadKeys(const Value& v, const char* what, rapidjson::SizeType min, rapidjson::SizeType max, F take) {
    if (!v.IsArray()) return std::string("\"") + what + "\" must be an array of keys";
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      const Value& key = v[i];
      // Entries the key does not supply stay 0. The size test below runs before ReadFloats, so
      // `max` must not exceed the five floats held here.
      float f[5] = {0, 0, 0, 0, 0};
      const bool sized = key.IsArray() && key.Size() >= min && key.Size() <= max;
      if (!sized || !detail::ReadFloats(key, f, key.Size()))
        return std::string(what) + " key " + std::to_string(i) + " must be " + std::to_string(min) +
               (min == max ? "" : " to " + std::to_string(max)) + " numbers";
      // An empty array of keys is accepted and never calls `take`.
      take(f, key.Size());
    }
    return {};
  }

  static std::string ReadCurve(const Value& v, AnimationCurve* curve) {
    std::vector<Keyframe> keys;
    // ReadValue has already found "curve", which operator[] requires. A key [0, 1] becomes {0, 1,
    // 0, 0}, [0, 1, 2] becomes {0, 1, 2, 2}, and [0, 1, 2, 3] is taken as it stands.
    auto why = ReadKeys(v["curve"], "curve", 2, 4, [&](const float* f, rapidjson::SizeType n) {
      // Two numbers: flat tangents; three: the same slope on both sides.
      keys.push_back({f[0], f[1], n >= 3 ? f[2] : 0.0f, n == 4 ? f[3] : (n == 3 ? f[2] : 0.0f)});
    });
    if (!why.empty()) return why;
    curve->set_keys(std::move(keys));
    for (auto [name, mode] : {std::pair{"preWrap", &curve->pre_wrap_mode}, std::pair{"postWrap", &curve->post_wrap_mode}}) {
      auto m = v.FindMember(name);
      if (m == v.MemberEnd()) continue;
      if (!m->value.IsString() || !ParseWrapMode(Str(m->value), mode))
        return std::string("\"") + name + "\" must be \"clamp\", \"loop\" or \"pingpong\"";
    }
    // The set of members is closed, so a misspelt "prewrap" is reported instead of silently
    // leaving the default mode.
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
      if (const std::string key = Str(m->name); key != "curve" && key != "preWrap" && key != "postWrap")
        return "a curve has no \"" + key + "\"";
    return {};
  }

  static std::string ReadGradient(const Value& v, Gradient* gradient) {
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    if (auto m = v.FindMember("gradient"); m != v.MemberEnd()) {
      auto why = ReadKeys(m->value, "gradient", 4, 4, [&](const float* f, rapidjson::SizeType) {
        // The document puts the position first and the key struct puts it last: [0.5, 1, 0, 0]
        // becomes Color(1, 0, 0) at 0.5. Alpha keys are swapped the same way below.
        colors.push_back({Color(f[1], f[2], f[3]), f[0]});
      });
      if (!why.empty()) return why;
    }
    if (auto m = v.FindMember("alpha"); m != v.MemberEnd()) {
      auto why = ReadKeys(m->value, "alpha", 2, 2, [&](const float* f, rapidjson::SizeType) { alphas.push_back({f[1], f[0]}); });
      if (!why.empty()) return why;
    }
    GradientMode mode = GradientMode::kBlend;
    if (auto m = v.FindMember("mode"); m != v.MemberEnd())
      if (!m->value.IsString() || !ParseGradientMode(Str(m->value), &mode)) return "\"mode\" must be \"blend\" or \"fixed\"";
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
      if (const std::string key = Str(m->name); key != "gradient" && key != "alpha" && key != "mode")
        return "a gradient has no \"" + key + "\"";
    *gradient = Gradient(std::move(colors), std::move(alphas), mode);
    return {};
  }
};

}  // namespace

// A shallow test: text that does not parse gives false, and the roots themselves are not examined.
// A text that passes can still be refused by Parse, which parses it again.
bool Template::IsDocument(std::string_view json) {
  rapidjson::Document doc;
  if (!detail::ParseJson(json, &doc).ok() || !doc.IsObject()) return false;
  auto roots = doc.FindMember("roots");
  return roots != doc.MemberEnd() && roots->value.IsArray();
}

// All or nothing: the nodes are held locally until every root has been read, so a fault discards
// them. `fail` refers to `name`, which is why `name` is moved only in the final return.
Result<std::shared_ptr<Template>> Template::Parse(AssetType type, std::string name, std::string_view json) {
  auto fail = [&](const std::string& why) { return Status::Damaged("Template.Parse(" + name + "): " + why); };
  rapidjson::Document doc;
  if (Status parsed = detail::ParseJson(json, &doc); !parsed.ok()) return fail(parsed.detail());
  if (!doc.IsObject()) return fail("the document must be a JSON object");
  auto roots = doc.FindMember("roots");
  if (roots == doc.MemberEnd() || !roots->value.IsArray()) return fail("\"roots\" must be an array");
  // Only a kTemplate is held to one root; a document of another type may have none or several.
  if (type == AssetType::kTemplate && roots->value.Size() != 1)
    return fail("a template has exactly one root, this one has " + std::to_string(roots->value.Size()));
  std::vector<TemplateNode> nodes(roots->value.Size());
  for (rapidjson::SizeType i = 0; i < roots->value.Size(); ++i)
    if (Status read = DocumentReader::ReadNode(roots->value[i], DocumentReader::ChildPath("", roots->value[i], i), 1, &nodes[i]);
        !read.ok())
      return fail(read.detail());
  return std::make_shared<Template>(type, std::move(name), std::move(nodes));
}

}  // namespace torvo

// Building object trees: instances of templates, scene documents, and copies of live trees.
// Both builders make the whole tree with its root switched off, attach every component, set
// the fields (object references last known only then), and only then switch the root on, so no
// OnCreate sees a half-built tree.

#include <cmath>
#include <unordered_map>

#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/core/scene.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

// An empty parent gives the bare name, so a path never gains a leading slash from it.
std::string Join(const std::string& parent, const std::string& name) { return parent.empty() ? name : parent + "/" + name; }

// Works in two passes. BuildNode creates the objects and components and queues each component in
// pending_; SetFields then fills them from the queue. The world and template are held by reference
// and must outlive the builder.
class TemplateBuilder {
 public:
  TemplateBuilder(World& world, const Template& tpl) : world_(world), tpl_(tpl) {}

  // Faults in components and fields are logged and skipped, so a root is returned even when parts
  // of the template could not be applied.
  std::shared_ptr<SceneObject> Build(const TemplateNode& node, SceneObject* parent) {
    pending_.clear();
    auto root = BuildNode(node, parent, node.name, true);
    // Waits for the whole tree because an object reference may name a node that is created after
    // the component holding it, such as a later sibling.
    for (const auto& p : pending_) SetFields(p, *root);
    pending_.clear();
    // A template whose root is marked inactive stays switched off here, so its caller has to
    // activate it.
    root->SetActive(node.active);
    return root;
  }

 private:
  // `source` points into the template's own nodes, which must therefore stay unchanged until the
  // fields are set. `path` is kept only for messages.
  struct Pending {
    std::shared_ptr<Component> component;
    const ComponentType* type;
    const TemplateComponent* source;
    std::string path;
  };

  std::shared_ptr<SceneObject> BuildNode(const TemplateNode& node, SceneObject* parent, const std::string& path, bool root) {
    auto object = world_.CreateObject(node.name, parent);
    // Switched off before any component is attached. Descendants can take their own flag at once
    // because the root above them is off.
    object->SetActive(root ? false : node.active);
    object->set_layer(node.layer);
    object->set_tag(node.tag);
    object->set_static(node.is_static);
    Transform& t = object->transform();
    t.set_local_position(node.position);
    t.set_local_euler_angles(node.rotation);
    t.set_local_scale(node.scale);
    for (const auto& c : node.components) {
      const ComponentType* type = ComponentRegistry::Find(c.type);
      // An unknown type costs only this component; the rest of the node and its children are still
      // built.
      if (!type) {
        Error("unknown component type '" + c.type + "' on '" + path + "'; skipped");
        continue;
      }
      auto component = type->Create();
      if (!component) {
        Error("component type '" + c.type + "' made nothing on '" + path + "'; skipped");
        continue;
      }
      component->set_enabled(c.enabled);
      object->Attach(component);
      // The move has to come after Attach, which would otherwise be handed an empty pointer.
      pending_.push_back({std::move(component), type, &c, path});
    }
    for (const auto& child : node.children) BuildNode(child, object.get(), Join(path, child.name), false);
    return object;
  }

  // Each field stands alone: one that is unknown, does not convert or is refused by its setter is
  // logged, and the component keeps the value it had.
  void SetFields(const Pending& p, SceneObject& root) {
    for (const auto& [name, value] : p.source->fields) {
      const std::string where = "field '" + name + "' of " + p.type->name() + " on '" + p.path + "'";
      const FieldInfo* field = p.type->FindField(name);
      if (!field) {
        Error("unknown " + where + "; skipped");
        continue;
      }
      std::string why;
      auto converted = Convert(*field, value, root, &why);
      if (!converted) {
        Error(where + ": " + why + "; skipped");
        continue;
      }
      if (!field->set(*p.component, *converted))
        Error(where + ": the value does not fit a " + std::string(ToString(field->kind)) + " field; skipped");
    }
  }

  // The field's declared kind decides which document shapes are accepted. On failure it returns
  // nullopt with the reason in `why`.
  std::optional<FieldValue> Convert(const FieldInfo& field, const TemplateValue& v, SceneObject& root, std::string* why) {
    using Kind = TemplateValue::Kind;
    const FieldKind kind = field.kind;
    if (kind == FieldKind::kCurve && v.kind == Kind::kCurve) return FieldValue(v.curve);
    if (kind == FieldKind::kGradient && v.kind == Kind::kGradient) return FieldValue(v.gradient);
    if (!IsArrayKind(kind)) {
      auto one = ConvertOne(kind, field.asset_type, v, root, why);
      // An empty `why` means the value had the wrong shape. A more exact reason from ConvertOne,
      // such as a missing asset, is kept.
      if (!one && why->empty()) *why = "expected " + std::string(ToString(kind));
      return one;
    }
    // An array: a list of numbers is a list of ints or floats, or an empty list of anything.
    const FieldKind element = ElementKind(kind);
    // Declared outside the branch because `items` may point at it until the loop below has
    // finished.
    std::vector<TemplateValue> numbers;
    const std::vector<TemplateValue>* items = &v.items;
    // For an int array, [1, 2] is rewrapped as two single numbers so that each passes the checks
    // in ConvertOne. For a Vec2 array the same list is refused, since each element there must
    // itself be a list, as in [[1, 2], [3, 4]].
    if (v.kind == Kind::kNumbers && (v.numbers.empty() || element == FieldKind::kInt || element == FieldKind::kFloat)) {
      for (double n : v.numbers) {
        numbers.emplace_back();
        numbers.back().kind = Kind::kNumber;
        numbers.back().number = n;
      }
      items = &numbers;
    } else if (v.kind != Kind::kArray) {
      *why = "expected " + std::string(ToString(kind)) + " (an array)";
      return std::nullopt;
    }
    std::vector<FieldValue> converted;
    // One bad element rejects the whole field: [1, 2.5] for an int array fails at element 1, and
    // no shortened array is set.
    for (std::size_t i = 0; i < items->size(); ++i) {
      auto one = ConvertOne(element, field.asset_type, (*items)[i], root, why);
      if (!one) {
        *why = "element " + std::to_string(i) + ": " + (why->empty() ? "expected " + std::string(ToString(element)) : *why);
        return std::nullopt;
      }
      converted.push_back(std::move(*one));
    }
    return MakeArray(kind, converted);
  }

  // The alternatives of one element kind, gathered into the array alternative of `kind`.
  static FieldValue MakeArray(FieldKind kind, std::vector<FieldValue>& items) {
    // The tag carries the element type into the lambda as a value. std::get throws if an item
    // holds another alternative, so ConvertOne must return exactly the alternative belonging to
    // the element kind. The items are moved from and of no use afterwards.
    auto gather = [&](auto tag) {
      using E = typename decltype(tag)::type;
      std::vector<E> out;
      for (auto& item : items) out.push_back(std::move(std::get<E>(item)));
      return FieldValue(std::move(out));
    };
    switch (kind) {
      case FieldKind::kInts: return gather(std::type_identity<int>{});
      case FieldKind::kFloats: return gather(std::type_identity<float>{});
      case FieldKind::kStrings: return gather(std::type_identity<std::string>{});
      case FieldKind::kVec2s: return gather(std::type_identity<Vec2>{});
      case FieldKind::kVec3s: return gather(std::type_identity<Vec3>{});
      case FieldKind::kVec4s: return gather(std::type_identity<Vec4>{});
      case FieldKind::kAssets: return gather(std::type_identity<AssetRef>{});
      // Object references are handled here. A new array kind needs its own case, or its items
      // would be read as ObjectRef and std::get would throw.
      default: return gather(std::type_identity<ObjectRef>{});
    }
  }

  // One value of a kind that is not an array, curve or gradient; nullopt with `why` set (or
  // left empty for "expected <kind>").
  std::optional<FieldValue> ConvertOne(FieldKind kind, std::optional<AssetType> asset_type, const TemplateValue& v,
                                       SceneObject& root, std::string* why) {
    using Kind = TemplateValue::Kind;
    const auto& n = v.numbers;
    switch (kind) {
      case FieldKind::kBool:
        if (v.kind == Kind::kBool) return FieldValue(v.boolean);
        break;
      // Document numbers are doubles, so 3.0 is accepted as 3, while 2.5 fails the trunc
      // comparison.
      case FieldKind::kInt:
        // Range first: converting an out-of-range double to an integer is undefined.
        if (v.kind == Kind::kNumber && v.number >= -2147483648.0 && v.number <= 2147483647.0 &&
            std::trunc(v.number) == v.number)
          return FieldValue(static_cast<int>(v.number));
        break;
      case FieldKind::kFloat:
        // The limit lies just below the largest float, about 3.4028e38, so the cast cannot
        // overflow. NaN fails both comparisons.
        if (v.kind == Kind::kNumber && v.number > -3.4e38 && v.number < 3.4e38) return FieldValue(static_cast<float>(v.number));
        break;
      case FieldKind::kString:
        if (v.kind == Kind::kString) return FieldValue(v.text);
        break;
      case FieldKind::kVec2:
        // The length must match exactly: three numbers for a Vec2 are refused, not cut short. The
        // kind and size tests come before the indexing.
        if (v.kind == Kind::kNumbers && n.size() == 2 && Finite(n)) return FieldValue(Vec2(n[0], n[1]));
        break;
      case FieldKind::kVec3:
        if (v.kind == Kind::kNumbers && n.size() == 3 && Finite(n)) return FieldValue(Vec3(n[0], n[1], n[2]));
        break;
      case FieldKind::kVec4:
        if (v.kind == Kind::kNumbers && n.size() == 4 && Finite(n)) return FieldValue(Vec4(n[0], n[1], n[2], n[3]));
        break;
      case FieldKind::kColor:
        // Three numbers give an opaque colour with alpha 1. A colour may also be written as hex
        // text, handled below.
        if (v.kind == Kind::kNumbers && (n.size() == 3 || n.size() == 4) && Finite(n))
          return FieldValue(Color(n[0], n[1], n[2], n.size() == 4 ? static_cast<float>(n[3]) : 1.0f));
        if (v.kind == Kind::kString) {
          if (auto c = ParseHexColor(v.text)) return FieldValue(*c);
          *why = "colour '" + v.text + "' is not #rrggbb or #rrggbbaa";
          return std::nullopt;
        }
        break;
      case FieldKind::kAsset:
        // An explicit null sets an empty reference and is not an error, unlike a name that cannot
        // be found.
        if (v.kind == Kind::kNull) return FieldValue(AssetRef{});
        if (v.kind == Kind::kAsset) {
          // A lookup set on the template replaces the general LookupAsset entirely; there is no
          // second try when it finds nothing.
          auto asset = tpl_.lookup ? tpl_.lookup(v.text, asset_type) : LookupAsset(v.text, asset_type);
          if (asset) return FieldValue(AssetRef{std::move(asset)});
          *why = "asset '" + v.text + "' not found";
          return std::nullopt;
        }
        break;
      case FieldKind::kObject:
        if (v.kind == Kind::kNull) return FieldValue(ObjectRef{});
        if (v.kind == Kind::kObject) {
          // The search starts at the root of the built tree, not at the component's own object, so
          // a path means the same on every node. An empty path means the root itself.
          Transform* t = v.text.empty() ? &root.transform() : root.transform().Find(v.text);
          if (t) return FieldValue(ObjectRef{SharedFrom(&t->object()), nullptr});
          *why = "no object '" + v.text + "' below '" + root.name() + "'";
          return std::nullopt;
        }
        break;
      default:
        break;
    }
    return std::nullopt;
  }

  // Stricter than finite: 1e39 is a finite double but would overflow a float. The negated test
  // also turns NaN away, since every comparison with it is false.
  static bool Finite(const std::vector<double>& n) {
    for (double d : n)
      if (!(d > -3.4e38 && d < 3.4e38)) return false;
    return true;
  }

  static std::optional<Color> ParseHexColor(const std::string& text) {
    // Seven characters are '#' and three byte pairs, nine add a pair for alpha; the short form
    // #rgb is refused. Both lengths are odd, so the pairs read below never run past the end.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // The last byte is alpha, which stays 255 when the text has only six digits.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 1; i < text.size(); i += 2) {
      unsigned value = 0;
      for (std::size_t j = i; j < i + 2; ++j) {
        const char c = text[j];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
      }
      // i runs over 1, 3, 5 and 7, so i / 2 gives 0 to 3. In "#ff8000" the pairs give 15 * 16 + 15
      // = 255, 8 * 16 + 0 = 128 and 0.
      bytes[i / 2] = static_cast<std::uint8_t>(value);
    }
    return Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
  }

  void Error(const std::string& text) { Log::Error("Template.Instantiate(" + tpl_.name() + "): " + text); }

  World& world_;
  const Template& tpl_;
  std::vector<Pending> pending_;
};

// Copy first makes every object and component and records which copy belongs to which source;
// CopyFields then uses those maps to redirect references. The maps are not cleared, so a builder
// serves one Build, and CloneObject makes a new one each time.
class CloneBuilder {
 public:
  explicit CloneBuilder(World& world) : world_(world) {}

  std::shared_ptr<SceneObject> Build(SceneObject& source, SceneObject* parent) {
    // A copy placed inside its own source is built apart first, or it would copy itself.
    const bool inside = parent && parent->transform().IsChildOf(source.transform());
    auto root = Copy(source, inside ? nullptr : parent, source.name(), true);
    // The finished copy is hung in place while its root is still switched off.
    if (inside) root->transform().SetParent(&parent->transform(), false);
    // Needs the complete maps, because a reference may point at any object or component in the
    // tree, including one copied after its holder.
    for (const auto& p : pairs_) CopyFields(p);
    root->SetActive(source.active_self());
    return root;
  }

 private:
  // `source` is a plain pointer, so the source tree must stay alive throughout Build. `type` is
  // null for an unregistered component that was copied by Clone().
  struct Pair {
    const Component* source;
    std::shared_ptr<Component> copy;
    const ComponentType* type;
    bool cloned;  // by Clone(): only object references need pointing at the copies
  };

  std::shared_ptr<SceneObject> Copy(SceneObject& source, SceneObject* parent, const std::string& path, bool root) {
    auto object = world_.CreateObject(source.name(), parent);
    object->SetActive(root ? false : source.active_self());
    object->set_layer(source.layer());
    object->set_tag(source.tag());
    object->set_static(source.is_static());
    Transform& t = object->transform();
    t.set_local_position(source.transform().local_position());
    t.set_local_rotation(source.transform().local_rotation());
    t.set_local_scale(source.transform().local_scale());
    // Recorded for every object, the root included, since Repoint treats an object missing from
    // this map as lying outside the tree.
    copies_[&source] = object;
    // Snapshots: nothing runs hooks here, but the lists are the source's own.
    auto components = source.components();
    for (const auto& c : components) {
      if (IsNull(c)) continue;
      const ComponentType* type = ComponentRegistry::FindFor(*c);
      // Clone() is preferred. Without it a registered type is created afresh, and its enabled
      // flag, name and registered fields are copied separately.
      std::shared_ptr<Component> copy = c->Clone();
      // Must be noted before `copy` can be replaced by a created component, because CopyFields
      // treats the two cases differently.
      const bool cloned = copy != nullptr;
      if (!copy && type) {
        copy = type->Create();
        if (copy) copy->set_enabled(c->enabled());
      }
      if (!copy) {
        Log::Error(std::string("CloneObject: ") + c->type_name() + " on '" + path +
                   "' has neither Clone() nor registered fields; skipped");
        continue;
      }
      if (!cloned) copy->set_name(c->name());
      object->Attach(copy);
      // A component skipped above has no entry here, so Repoint clears the component part of
      // references to it.
      component_copies_[c.get()] = copy;
      pairs_.push_back({c.get(), std::move(copy), type, cloned});
    }
    auto children = source.children();
    for (const auto& child : children)
      if (!IsNull(child)) Copy(*child, object.get(), Join(path, child->name()), false);
    return object;
  }

  void CopyFields(const Pair& p) {
    // Without a type only Clone() can have made the copy, so whatever it set is left alone, object
    // references included.
    if (!p.type) return;
    for (const auto& field : p.type->fields()) {
      const bool refers = field.kind == FieldKind::kObject || field.kind == FieldKind::kObjects;
      // A created component gets every registered field, while a cloned one is visited only for
      // its references.
      if (p.cloned && !refers) continue;
      FieldValue value = field.get(*p.source);
      bool inside = false;  // some reference points into the copied tree
      if (auto* ref = std::get_if<ObjectRef>(&value)) inside = Repoint(*ref);
      // Repoint stands first in the || so that it runs for every element; the other order would
      // stop redirecting after the first hit.
      if (auto* refs = std::get_if<std::vector<ObjectRef>>(&value))
        for (auto& ref : *refs) inside = Repoint(ref) || inside;
      if (p.cloned && !inside) continue;  // Clone() already holds the same outside references
      if (!field.set(*p.copy, value))
        Log::Error("CloneObject: field '" + field.name + "' of " + p.type->name() + " could not be copied");
    }
  }

  // Points a reference into the copied tree at the copy (its component or transform too); false
  // for a reference outside the tree, which stays as it is.
  bool Repoint(ObjectRef& ref) {
    // An empty reference is treated like one outside the tree and left unchanged.
    auto it = ref.object ? copies_.find(ref.object.get()) : copies_.end();
    if (it == copies_.end()) return false;
    ref.object = it->second;
    if (auto* c = dynamic_cast<Component*>(ref.part.get())) {
      auto copy = component_copies_.find(c);
      // If the component was not copied, the part becomes null rather than still pointing into the
      // source tree; the object itself is redirected all the same.
      ref.part = copy == component_copies_.end() ? nullptr : copy->second;
    } else if (ref.part) {
      // A part that is set but is not a component is taken to be the object's transform.
      ref.part = it->second->transform_ptr();
    }
    return true;
  }

  World& world_;
  std::unordered_map<const SceneObject*, std::shared_ptr<SceneObject>> copies_;
  std::unordered_map<const Component*, std::shared_ptr<Component>> component_copies_;
  std::vector<Pair> pairs_;
};

}  // namespace

// Builds only the first root, even when the document has several. Returns null, with an error
// logged, if there is no root or the parent is destroyed.
std::shared_ptr<SceneObject> Template::Instantiate(World& world, SceneObject* parent) const {
  if (roots_.empty()) {
    Log::Error("Template.Instantiate(" + name() + "): the document has no root");
    return nullptr;
  }
  if (parent && parent->destroyed()) {
    Log::Error("Template.Instantiate(" + name() + "): the parent is destroyed");
    return nullptr;
  }
  return TemplateBuilder(world, *this).Build(roots_.front(), parent);
}

std::vector<std::shared_ptr<SceneObject>> Template::InstantiateAll(World& world, SceneObject* parent) const {
  std::vector<std::shared_ptr<SceneObject>> out;
  if (parent && parent->destroyed()) {
    Log::Error("Template.Instantiate(" + name() + "): the parent is destroyed");
    return out;
  }
  // Each root gets its own builder and is completed and switched on before the next is started.
  // Object paths are therefore resolved within one root and cannot reach another. A document
  // without roots gives an empty list and no error.
  for (const auto& root : roots_) out.push_back(TemplateBuilder(world, *this).Build(root, parent));
  return out;
}

Scene& LoadSceneDocument(World& world, const Template& document, std::string scene_name) {
  // The scene is loaded before any object is built, and the roots are then created without a
  // parent. An empty scene name falls back to the document's name.
  Scene& scene = world.LoadScene(scene_name.empty() ? document.name() : std::move(scene_name));
  document.InstantiateAll(world, nullptr);
  return scene;
}

std::shared_ptr<SceneObject> CloneObject(World& world, SceneObject& source, SceneObject* parent) {
  if (source.destroyed()) {
    Log::Error("CloneObject: the source '" + source.name() + "' is destroyed");
    return nullptr;
  }
  // A destroyed parent is dropped and the copy is made without one, whereas Template::Instantiate
  // refuses to build in that case.
  if (parent && parent->destroyed()) parent = nullptr;
  return CloneBuilder(world).Build(source, parent);
}

}  // namespace torvo

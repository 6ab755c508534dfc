#pragma once
// Templates and scenes: JSON documents of object trees, the component registry that turns their
// component entries into live components, and the copy of a live object tree.
//
// Document form (a template has exactly one root; a scene document, .torvo, any number):
//
//   {
//     "roots": [
//       {
//         "name": "HotFixView",                        // required, may be empty
//         "active": true, "layer": 5, "tag": "UI",     // optional: true, 0 (0..31), "Untagged"
//         "static": true,                              // optional: false; never moves (batching)
//         "transform": {"position": [0, 0, 0],         // optional, local; rotation is Euler
//                       "rotation": [0, 0, 0],         // degrees, scale defaults to [1, 1, 1]
//                       "scale": [1, 1, 1]},
//         "components": [
//           {"type": "Image",                          // a name given to ComponentRegistry
//            "enabled": true,                          // optional
//            "fields": {"color": [1, 1, 1, 1],
//                       "sprite": {"asset": "CSWindow/Textures/bg"},
//                       "target": {"object": "MessagePanel/Slider"},
//                       "fillAmount": 0.5}}
//         ],
//         "children": [
//           {"name": "MessagePanel", "children": [{"name": "Slider", "active": false}]}
//         ]
//       }
//     ]
//   }
//
// Field values, by the kind of the field (component_registry.h describes the fields):
//   bool                true / false
//   int, float          a number (an int field takes only whole numbers)
//   string              "text"
//   vec2, vec3, vec4    [x, y], [x, y, z], [x, y, z, w]
//   color               [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa"
//   asset               {"asset": name}, found through the template's asset lookup when it is
//                       instantiated; null for none
//   object              {"object": path}, names below the instance's root separated by "/" (""
//                       for the root itself); null for none. A field holding a component takes
//                       the first component of its type on that object
//   int[], float[]      [1, 2, 3] (any length, [] for none)
//   string[]            ["a", "b"]
//   vec2[] .. vec4[]    [[0, 0], [1, 2]]
//   asset[], object[]   [{"asset": "a"}, null, {"asset": "b"}], [{"object": "A/B"}, {"object": ""}]
//   curve               {"curve": [[time, value, inTangent, outTangent], ...],
//                        "preWrap": "clamp", "postWrap": "loop"}   // wraps: clamp, loop, pingpong
//                       a key of [time, value] is flat, [time, value, slope] has one slope on
//                       both sides; both wraps default to clamp
//   gradient            {"gradient": [[time, r, g, b], ...], "alpha": [[time, a], ...],
//                        "mode": "blend"}                          // modes: blend, fixed
//                       times in 0..1; no colour keys is white, no alpha keys is opaque
// Comments and trailing commas are allowed. Registering the component types a document names is
// component_registry.h's business (one description per type, shared with copies and scripts).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/assets/component_registry.h"
#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/core/scene_object.h"

namespace torvo {

class World;
class Scene;

// --- templates -----------------------------------------------------------------------------------

/// A field value as written in the document, before the field's kind is known.
struct TemplateValue {
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kNumbers, kAsset, kObject, kArray, kCurve, kGradient };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string text;            // kString, the asset name of kAsset, the path of kObject
  std::vector<double> numbers; // kNumbers: an array of numbers only, of any length (also [])
  std::vector<TemplateValue> items;  // kArray: an array with anything but numbers in it
  AnimationCurve curve;        // kCurve
  Gradient gradient;           // kGradient
};

struct TemplateComponent {
  std::string type;
  bool enabled = true;
  std::vector<std::pair<std::string, TemplateValue>> fields;  // in document order
};

struct TemplateNode {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  bool is_static = false;
  Vec3 position{0.0f};
  Vec3 rotation{0.0f};  // local Euler degrees
  Vec3 scale{1.0f};
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

/// A decoded template (kTemplate) or scene document (kScene). Its trees do not change once
/// decoded; any number of instances can be made from it, on the main thread.
class Template final : public Asset {
 public:
  static constexpr AssetType kAssetType = AssetType::kTemplate;
  /// Trees deeper than this fail to decode (they would only come from a damaged file).
  static constexpr int kMaxDepth = 256;

  Template(AssetType type, std::string name, std::vector<TemplateNode> roots)
      : Asset(type, std::move(name)), roots_(std::move(roots)) {}
  const char* type_name() const override { return "Template"; }

  /// Parses a document; damaged, with a detail naming the node path ("Root/Child/...") and the
  /// fault, for a bad one. A kTemplate document must have exactly one root.
  static Result<std::shared_ptr<Template>> Parse(AssetType type, std::string name, std::string_view json);
  /// True when `json` is a JSON object with a "roots" array (how a .json resource is told apart).
  static bool IsDocument(std::string_view json);

  const std::vector<TemplateNode>& roots() const { return roots_; }

  /// Resolves {"asset": ...} fields; unset means LookupAsset. The loader that made the template
  /// sets it (the built-in resources point it at themselves); it must stay safe to call for as
  /// long as the template lives.
  AssetLookup lookup;

  /// Builds the first root's tree under `parent` (null: a root of the active scene). Components
  /// get their fields before any OnCreate runs; OnCreate and OnEnable then run, per the core's
  /// rules, for what is active. Unknown component types and fields, and values of the wrong
  /// kind, are skipped with an error line. Null when there is no root or `parent` is destroyed.
  std::shared_ptr<SceneObject> Instantiate(World& world, SceneObject* parent = nullptr) const;
  /// Every root, in document order.
  std::vector<std::shared_ptr<SceneObject>> InstantiateAll(World& world, SceneObject* parent = nullptr) const;

 private:
  std::vector<TemplateNode> roots_;
};

/// Makes a new active scene named `scene_name` (empty: the document's name) and builds every
/// root of the document in it. Returns the new scene.
Scene& LoadSceneDocument(World& world, const Template& document, std::string scene_name = {});

/// Copies the tree below `source` (itself included) under `parent` (null: a root of the active
/// scene): names, active flags, layers, tags, static flags, local poses and components. A component is copied
/// by its Clone(), or, when that gives null, by its registered fields; object references into the
/// copied tree are pointed at the copies. Components that can be copied neither way are skipped
/// with an error line. Null when `source` is destroyed.
std::shared_ptr<SceneObject> CloneObject(World& world, SceneObject& source, SceneObject* parent = nullptr);

}  // namespace torvo

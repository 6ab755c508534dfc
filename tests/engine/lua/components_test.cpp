// A component described once: the same values through a scene document, the generated Lua
// class and a copy, for every field kind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/assets/template.h"
#include "torvo/lua/lua.h"

namespace torvo::lua {
namespace {

// Checks that one registration of a component's fields drives three paths: loading from a scene
// document, access from Lua and cloning. Describe registers Sample, and kRows gives each
// registered field a document value and an expected kind. The fixture registers the type, binds
// Lua and builds a small tree from kRows; the tests then read values through the registry's
// FieldInfo getters and compare them as text from Show. Because Show names references without
// identifying them, pointer checks follow wherever the identity of the target matters.
enum class Mood { kCalm = 0, kGlad = 3 };

class Sample : public Component {
 public:
  const char* type_name() const override { return "Sample"; }
  float scaled() const { return scaled_; }
  void set_scaled(float v) {
    scaled_ = v;
    // The counter is not a registered field, so loading, Lua assignment and cloning do not carry
    // it over as a value. A count of exactly 1 after each of them shows that the value went
    // through the setter once, not straight into scaled_ and not twice.
    ++scaled_sets;
  }
  int scaled_sets = 0;  // a property's change goes through its setter

  bool flag = false;
  int count = 0;
  float speed = 0.0f;
  std::string label;
  Vec2 v2{0.0f};
  Vec3 v3{0.0f};
  Vec4 v4{0.0f};
  Color tint;
  Mood mood = Mood::kCalm;
  std::shared_ptr<TextAsset> note;
  std::weak_ptr<SceneObject> target;
  std::shared_ptr<Sample> peer;
  std::shared_ptr<Transform> pivot;
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<std::string> names;
  std::vector<Vec2> v2s;
  std::vector<Vec3> v3s;
  std::vector<Vec4> v4s;
  std::vector<std::shared_ptr<TextAsset>> notes;
  std::vector<std::shared_ptr<SceneObject>> targets;
  AnimationCurve curve;
  Gradient gradient;

 private:
  float scaled_ = 0.0f;
};

// The order of the fields here must match the order of kRows, because the round-trip test pairs
// type->Defaults() with the rows by index. A new field needs an entry in both places, at the same
// position. Each test's fixture calls this again, so registering an already registered type has to
// work.
void Describe() {
  ComponentRegistry::Register<Sample>("Sample")
      .ScriptPath("Test.Sample")
      .Field("flag", &Sample::flag)
      .Field("count", &Sample::count)
      .Field("speed", &Sample::speed)
      .Field("label", &Sample::label)
      .Field("v2", &Sample::v2)
      .Field("v3", &Sample::v3)
      .Field("v4", &Sample::v4)
      .Field("tint", &Sample::tint)
      .Field("mood", &Sample::mood)
      .Field("note", &Sample::note)
      .Field("target", &Sample::target)
      .Field("peer", &Sample::peer)
      .Field("pivot", &Sample::pivot)
      .Field("ints", &Sample::ints)
      .Field("floats", &Sample::floats)
      .Field("names", &Sample::names)
      .Field("v2s", &Sample::v2s)
      .Field("v3s", &Sample::v3s)
      .Field("v4s", &Sample::v4s)
      .Field("notes", &Sample::notes)
      .Field("targets", &Sample::targets)
      .Field("curve", &Sample::curve)
      .Field("gradient", &Sample::gradient)
      .Property("scaled", &Sample::scaled, &Sample::set_scaled);
}

// One row per field: its value in the document (none is a default), and the kind it must have.
struct Row {
  const char* field;
  const char* json;
  FieldKind kind;
};
// Some kinds are wider than the member types: the enum is described as kInt, so 3 stands for
// kGlad, and peer and pivot are both kObject although one holds a Sample and the other a
// Transform. Object paths are relative to the root, "A/B" being the grandchild and "" the root
// itself. The null inside notes checks that an empty entry keeps its place in the list.
const Row kRows[] = {
    {"flag", "true", FieldKind::kBool},
    {"count", "7", FieldKind::kInt},
    {"speed", "1.5", FieldKind::kFloat},
    {"label", R"("hi")", FieldKind::kString},
    {"v2", "[1, 2]", FieldKind::kVec2},
    {"v3", "[1, 2, 3]", FieldKind::kVec3},
    {"v4", "[1, 2, 3, 4]", FieldKind::kVec4},
    {"tint", R"("#ff800040")", FieldKind::kColor},
    {"mood", "3", FieldKind::kInt},
    {"note", R"({"asset": "hello"})", FieldKind::kAsset},
    {"target", R"({"object": "A"})", FieldKind::kObject},
    {"peer", R"({"object": "A/B"})", FieldKind::kObject},
    {"pivot", R"({"object": "A/B"})", FieldKind::kObject},
    {"ints", "[10, 20, 30]", FieldKind::kInts},
    {"floats", "[0.5, 1.5]", FieldKind::kFloats},
    {"names", R"(["x", "y"])", FieldKind::kStrings},
    {"v2s", "[[1, 2], [3, 4]]", FieldKind::kVec2s},
    {"v3s", "[[1, 2, 3]]", FieldKind::kVec3s},
    {"v4s", "[[1, 2, 3, 4], [5, 6, 7, 8]]", FieldKind::kVec4s},
    {"notes", R"([{"asset": "hello"}, null, {"asset": "bye"}])", FieldKind::kAssets},
    {"targets", R"([{"object": "A/B"}, {"object": ""}])", FieldKind::kObjects},
    {"curve", R"({"curve": [[0, 0, 0, 2], [2, 1]], "preWrap": "loop", "postWrap": "pingpong"})", FieldKind::kCurve},
    {"gradient", R"({"gradient": [[0, 1, 0, 0], [1, 0, 0, 1]], "alpha": [[0, 1], [0.5, 0]], "mode": "fixed"})",
     FieldKind::kGradient},
    {"scaled", "4", FieldKind::kFloat},  // a property
};

// A value as text, with references by name: the same text means the same value, whichever
// tree the references point into.
std::string Show(const FieldValue& value) {
  std::ostringstream out;
  // A reference to a component adds its type after the object's name, so peer prints as "B:Sample"
  // while a reference to the object alone prints as "B". An original and its clone print the same.
  auto ref = [&](const ObjectRef& r) {
    out << (r.object ? r.object->name() : "null");
    if (r.part) out << ":" << r.part->type_name();
  };
  std::visit(
      [&](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int> || std::is_same_v<V, float> ||
                      std::is_same_v<V, std::string>) {
          out << v;
        } else if constexpr (std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Vec4>) {
          for (int i = 0; i < V::length(); ++i) out << v[i] << " ";
        } else if constexpr (std::is_same_v<V, Color>) {
          out << v.r << " " << v.g << " " << v.b << " " << v.a;
        } else if constexpr (std::is_same_v<V, AssetRef>) {
          out << (v.asset ? v.asset->name() : "null");
        } else if constexpr (std::is_same_v<V, ObjectRef>) {
          ref(v);
        } else if constexpr (std::is_same_v<V, AnimationCurve>) {
          // The first key of the curve row prints as "0,0,0,2 ": time, value, incoming and
          // outgoing tangent. The wrap modes follow, since two curves with equal keys can still
          // differ outside their key range.
          for (const Keyframe& k : v.keys()) out << k.time << "," << k.value << "," << k.in_tangent << "," << k.out_tangent << " ";
          out << ToString(v.pre_wrap_mode) << " " << ToString(v.post_wrap_mode);
        } else if constexpr (std::is_same_v<V, Gradient>) {
          // The channels are printed without a separator, so a red key at time 0 gives "0:100 ".
          // That is enough for comparing the simple colours in kRows, but 1 then 11 and 11 then 1
          // would look the same.
          for (const auto& k : v.color_keys()) out << k.time << ":" << k.color.r << k.color.g << k.color.b << " ";
          for (const auto& k : v.alpha_keys()) out << k.time << ":" << k.alpha << " ";
          out << ToString(v.mode);
        } else {
          // What remains are the list kinds. Each element is wrapped as a FieldValue of its own
          // and goes through Show again, so {10, 20, 30} becomes "10; 20; 30; ". An empty list
          // gives empty text, and a null reference inside a list still shows as "null".
          for (const auto& e : v) out << Show(FieldValue(e)) << "; ";
        }
      },
      value);
  return out.str();
}

class DescribedComponentTest : public testing::WorldTest {
 protected:
  // Sample is registered before the core is bound, so the registry already knows the type when the
  // Lua state is set up.
  DescribedComponentTest() {
    Describe();
    BindCore(lua_);
  }

  // The document with every row's value on the root's Sample; A/B carries a Sample too.
  std::shared_ptr<SceneObject> Instantiate() {
    std::string fields;
    // Joins the rows into the body of one JSON object, as in "flag": true, "count": 7. The json
    // texts go in verbatim, so string values in kRows must carry their own quotes. The comma is
    // left out while fields is still empty.
    for (const Row& r : kRows) fields += std::string(fields.empty() ? "" : ", ") + "\"" + r.field + "\": " + r.json;
    const std::string json = R"({"roots": [{"name": "Root", "static": true, "components": [{"type": "Sample", "fields": {)" + fields +
                             R"(}}], "children": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Sample"}]}]}]}]})";
    auto parsed = Template::Parse(AssetType::kScene, "doc", json);
    EXPECT_TRUE(parsed.ok()) << parsed.status();
    // EXPECT_TRUE does not stop the function, so a failed parse has to leave here before *parsed
    // is read. Callers assert on the returned root for the same reason.
    if (!parsed) return nullptr;
    auto tpl = *parsed;
    // Resolves the asset names of the document, "hello" and "bye", against assets_. It is set
    // before InstantiateAll, which builds the objects that refer to them. The requested type is
    // ignored, so names in assets_ must be unique across types. The lambda holds this, so the
    // template must not be used after the fixture is gone.
    tpl->lookup = [this](std::string_view name, std::optional<AssetType>) -> std::shared_ptr<Asset> {
      for (const auto& a : assets_)
        if (a->name() == name) return a;
      return nullptr;
    };
    auto roots = tpl->InstantiateAll(*world_);
    return roots.empty() ? nullptr : roots.front();
  }

  std::vector<std::shared_ptr<Asset>> assets_{std::make_shared<TextAsset>("hello", "h"),
                                              std::make_shared<TextAsset>("bye", "b")};
  // As a member of the derived fixture, the Lua state is destroyed before the base fixture's
  // members, and before assets_, which is declared ahead of it.
  State lua_;
};

TEST_F(DescribedComponentTest, EveryFieldKindRoundTripsThroughDocumentLuaAndCopy) {
  const ComponentType* type = ComponentRegistry::Find("Sample");
  ASSERT_NE(type, nullptr);
  auto root = Instantiate();
  ASSERT_TRUE(root);
  const auto errors = log_.Texts(LogLevel::kError);
  // errors.front() is evaluated only when the check fails, and then the list has at least one
  // entry.
  EXPECT_TRUE(errors.empty()) << errors.front();
  auto source = root->GetComponent<Sample>();
  ASSERT_TRUE(source);

  // The document's values, with the defaults of a new Sample beside them.
  const std::vector<FieldValue> defaults = type->Defaults();
  // Guards the index into defaults below, and fails when a field is registered without a row in
  // kRows or the other way round.
  ASSERT_EQ(defaults.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const FieldInfo* field = type->FindField(kRows[i].field);
    ASSERT_NE(field, nullptr) << kRows[i].field;
    EXPECT_EQ(field->kind, kRows[i].kind) << kRows[i].field;
    // A value the loader skipped would still agree after the Lua and clone steps, both sides
    // holding the default. Requiring a difference here keeps those later comparisons meaningful.
    EXPECT_NE(Show(field->get(*source)), Show(defaults[i])) << kRows[i].field << " kept its default";
  }
  EXPECT_EQ(source->mood, Mood::kGlad);
  EXPECT_EQ(source->tint, Color::FromBytes(255, 128, 0, 64));
  EXPECT_EQ(source->peer, root->transform().Find("A/B")->object().GetComponent<Sample>());
  EXPECT_EQ(source->pivot.get(), root->transform().Find("A/B"));
  EXPECT_FLOAT_EQ(source->scaled(), 4.0f);
  EXPECT_EQ(source->scaled_sets, 1);
  // Time 2.5 lies past the last key at 2, and ping-pong wrapping reflects it to 1.5. That is three
  // quarters of the segment: the rise to value 1 gives 0.84375, and the outgoing tangent 2 over a
  // length of 2 adds 0.046875 * 4 = 0.1875, together 1.03125. So keys, tangents and wrap mode must
  // all have been loaded.
  EXPECT_NEAR(source->curve.Evaluate(2.5f), 1.03125f, 1e-5f);

  // A binder naming the class under another path extends the same class and names it there too.
  ClassBinder<Sample>(lua_, "Old.Sample").StaticFunction("Twice", [](int n) { return 2 * n; });

  // Lua: each field read from the document's Sample and written into a new one.
  lua_.SetGlobal("source", std::static_pointer_cast<Object>(source));
  // The variable copy is a global on purpose, because the chunks run for each row below assign to
  // it. Lua lists count from 1, so notes[3] is the entry after the null. The alpha byte 64 reads
  // as 64/255, about 0.251, and the curve at 0.5 gives 0.71875, which a straight line between the
  // keys (0.25) would not.
  lua_.Run(R"lua(
    local T = Native.Torvo
    local other = T.SceneObject("Other")
    copy = other:AddComponent(Native.Test.Sample)
    assert(other:GetComponent("Sample") == copy and other:GetComponent("Test.Sample") == copy)
    assert(Native.Old.Sample == Native.Test.Sample and Native.Old.Sample.Twice(2) == 4)
    -- the values as scripts see them
    assert(source.v3.y == 2 and source.tint.a > 0.25 and source.ints[3] == 30 and #source.v2s == 2)
    assert(source.notes[1].name == "hello" and source.notes[2] == nil and source.notes[3].name == "bye")
    assert(source.target.name == "A" and source.peer.speed == 0 and source.pivot.childCount == 0)
    assert(source.targets[2] == source.gameObject and source.curve:Evaluate(0.5) > 0.7)
    assert(source.gradient.mode == T.GradientMode.Fixed and source.flag == true and source.label == "hi")
  )lua", "read");
  // Each field gets a chunk of its own, named after the field, so an error points at the one that
  // failed.
  for (const Row& r : kRows) lua_.Run("copy." + std::string(r.field) + " = source." + r.field, r.field);
  auto via_lua = world_->FindObject("Other")->GetComponent<Sample>();
  ASSERT_TRUE(via_lua);
  EXPECT_EQ(via_lua->scaled_sets, 1);
  for (const Row& r : kRows) {
    const FieldInfo* field = type->FindField(r.field);
    EXPECT_EQ(Show(field->get(*via_lua)), Show(field->get(*source))) << "through Lua: " << r.field;
  }

  // A copy of the tree: equal values, references pointed at the copied objects.
  auto copy_root = CloneObject(*world_, *root);
  ASSERT_TRUE(copy_root);
  auto copied = copy_root->GetComponent<Sample>();
  ASSERT_TRUE(copied);
  // The clone is a new Sample whose counter starts at 0, so the 1 comes from applying the scaled
  // property to it.
  EXPECT_EQ(copied->scaled_sets, 1);
  for (const Row& r : kRows) {
    const FieldInfo* field = type->FindField(r.field);
    EXPECT_EQ(Show(field->get(*copied)), Show(field->get(*source))) << "through the copy: " << r.field;
  }
  Transform* copy_b = copy_root->transform().Find("A/B");
  ASSERT_NE(copy_b, nullptr);
  // Show cannot tell the copied B from the original one, as their names are equal. These pointer
  // checks establish that references inside the tree were redirected to the copies, for
  // components, transforms, weak references and list entries alike.
  EXPECT_EQ(copied->peer, copy_b->object().GetComponent<Sample>());
  EXPECT_EQ(copied->pivot.get(), copy_b);
  EXPECT_EQ(copied->target.lock().get(), &copy_root->transform().Find("A")->object());
  EXPECT_EQ(copied->targets.at(1), copy_root);
  EXPECT_EQ(copied->note, source->note);  // assets are shared, not copied
  EXPECT_TRUE(root->is_static());
  EXPECT_TRUE(copy_root->is_static());
  // Only the root is marked static in the document. The flag must follow each object by itself and
  // not spread to the children.
  EXPECT_FALSE(copy_b->object().is_static());
}

TEST_F(DescribedComponentTest, ScriptsFindEveryComponentOfATypeInTheWorld) {
  auto root = Instantiate();  // two Samples
  ASSERT_TRUE(root);
  auto off = world_->CreateObject("Off");
  off->AddComponent<Sample>();
  off->SetActive(false);
  // The inactive object's Sample is left out unless the second argument is true. The type can be
  // given by name or as the class table.
  EXPECT_EQ(lua_.Eval<int>("return #Native.Torvo.Object.FindObjectsOfType('Sample')"), 2);
  EXPECT_EQ(lua_.Eval<int>("return #Native.Torvo.Object.FindObjectsOfType(Native.Test.Sample, true)"), 3);
  // The Sample on B has an empty label, so "hi" shows that the root's component comes first in the
  // result.
  EXPECT_EQ(lua_.Eval<std::string>("return Native.Torvo.Object.FindObjectsOfType('Sample')[1].label"), "hi");
  // An unknown type name raises an error, so a misspelt name cannot pass for an empty result.
  EXPECT_THROW(lua_.Run("Native.Torvo.Object.FindObjectsOfType('Nothing')", "t"), Error);
  // Registering the type again (its fields listed anew) leaves the bound class working.
  Describe();
  EXPECT_EQ(lua_.Eval<int>("return Native.Torvo.Object.FindObjectsOfType('Sample')[1].count"), 7);
}

TEST_F(DescribedComponentTest, LuaRefusesValuesOfTheWrongKindNamingTheField) {
  auto holder = world_->CreateObject("Holder");
  lua_.SetGlobal("sample", std::static_pointer_cast<Object>(holder->AddComponent<Sample>()));
  struct Case {
    const char* code;
    const char* message;
  };
  // Each message is matched as a part of the error text, leaving the chunk position free. The last
  // case differs from the others: a scene object is an acceptable kind of value for peer, but this
  // one carries no Sample to refer to, so the refusal comes from the field and not from the
  // argument check.
  const Case cases[] = {
      {"sample.v3 = 'up'", "bad argument #1 to 'v3' (Torvo.Vector3 expected, got string)"},
      {"sample.count = 1.5", "bad argument #1 to 'count' (number has no integer representation)"},
      {"sample.ints = {1, 'x'}", "bad argument #1 to 'ints' (element #2: number expected, got string)"},
      {"sample.note = Native.Torvo.SceneObject('x')", "bad argument #1 to 'note' (Torvo.Asset expected, got Torvo.SceneObject)"},
      {"sample.target = 3", "bad argument #1 to 'target' (Torvo.SceneObject expected, got number)"},
      {"sample.peer = Native.Torvo.SceneObject('empty')", "the value does not fit the object field"},
  };
  for (const Case& c : cases) {
    try {
      lua_.Run(c.code, "t");
      // Records the failure and goes on, so one accepted value does not hide the results of the
      // remaining cases.
      ADD_FAILURE() << c.code << " raised nothing";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A destroyed component reads as null and its fields raise instead of reaching freed state.
  world_->DestroyImmediate(holder);
  // The Lua variable still holds its value after the destruction, so scripts have to ask IsNull to
  // learn that the component is gone.
  EXPECT_TRUE(lua_.Eval<bool>("return Native.Torvo.IsNull(sample)"));
  EXPECT_THROW(lua_.Run("return sample.speed", "t"), Error);
}

}  // namespace
}  // namespace torvo::lua

/*
 * Tests JSON object templates from text to live objects. Template::Parse checks a document's shape
 * and Instantiate then builds a tree from it in the test world; CloneObject and LoadSceneDocument
 * cover copying a live tree and replacing the active scene. Components are found by registered
 * name, so the fixture registers the test types before a test body runs. Asset names in a document
 * go through the template's lookup, which a test sets between parsing and instantiating. Probe
 * notes what it sees in OnCreate, which lets the tests check that fields and children are in place
 * by then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/assets/template.h"
#include "torvo/assets/template_instance.h"
#include "torvo/core/scene.h"

namespace torvo {
namespace {

// The gap between 0 and 2 lets the test tell a value from a position: "mode": 2 in the JSON must
// arrive as kRun.
enum class Mode { kIdle = 0, kRun = 2 };

// Carries one registered member for each kind of field the tests write. It has no Clone(), so
// CloneObject has to copy it through its registered fields. The three *_at_create and creates
// members are not registered, so neither a template nor a clone fills them.
class Probe : public Component {
 public:
  const char* type_name() const override { return "Probe"; }
  // Takes a snapshot of state that a later assignment could hide: if speed were set after this
  // call, speed_at_create would hold 0 instead of 1.5.
  void OnCreate() override {
    ++creates;
    speed_at_create = speed;
    children_at_create = object()->transform().child_count();
  }
  const std::string& text() const { return text_; }
  // The prefix proves that the registry went through the setter: "t" in the JSON must read back as
  // "set:t".
  void set_text(std::string t) { text_ = "set:" + t; }

  bool flag = false;
  int count = 0;
  float speed = 0.0f;
  std::string label;
  Vec2 v2{0.0f};
  Vec3 v3{0.0f};
  Vec4 v4{0.0f};
  Color tint;
  Mode mode = Mode::kIdle;
  // In JSON both target and peer are written as an object path; for peer the registry must then
  // pick the Probe on that object.
  std::weak_ptr<SceneObject> target;
  std::shared_ptr<Probe> peer;
  std::shared_ptr<TextAsset> note;

  int creates = 0;
  // Both snapshots start at -1, which no test value or child count equals, so a missing OnCreate
  // call shows up.
  float speed_at_create = -1.0f;
  int children_at_create = -1;

 private:
  std::string text_;
};

// Copies itself through Clone(); its reference is registered so copies can be re-pointed.
class Cloneable : public Component {
 public:
  Cloneable() = default;
  Cloneable(const Cloneable&) = default;
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  // Left unregistered on purpose of the check: 42 can reach a copy only through Clone(), not
  // through the field list.
  int value = 0;
  std::weak_ptr<SceneObject> ref;
};

// Has neither Clone() nor a registration, so CloneObject has no way to copy it and must skip it
// with an error line.
class NotCopyable : public Component {};

// Runs for each TemplateTest, so within one test process the same names are registered again and
// again. A field added to Probe must be listed here too, or templates report it as unknown.
void RegisterTypes() {
  ComponentRegistry::Register<Probe>("Probe")
      .Field("flag", &Probe::flag)
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("label", &Probe::label)
      .Field("v2", &Probe::v2)
      .Field("v3", &Probe::v3)
      .Field("v4", &Probe::v4)
      .Field("tint", &Probe::tint)
      .Field("mode", &Probe::mode)
      .Field("target", &Probe::target)
      .Field("peer", &Probe::peer)
      .Field("note", &Probe::note)
      .Property("text", &Probe::text, &Probe::set_text);
  ComponentRegistry::Register<Cloneable>("Cloneable").Field("ref", &Cloneable::ref);
}

// Returns null after a failed parse. EXPECT is used since gtest's ASSERT macros cannot return from
// a function with a result; callers therefore have to ASSERT on the pointer before using it.
std::shared_ptr<Template> ParseOrDie(std::string_view json, AssetType type = AssetType::kTemplate) {
  auto t = Template::Parse(type, "t", json);
  EXPECT_TRUE(t.ok()) << t.status();
  return t.value_or(nullptr);
}

class TemplateTest : public testing::WorldTest {
 protected:
  TemplateTest() { RegisterTypes(); }
};

// The references to "A/B" and "A" stand before the children they name, so they can be resolved
// only once the whole tree exists. Paths are relative to the object that holds the component. The
// comment and the trailing comma after C are part of the test: the parser must accept both.
constexpr std::string_view kTree = R"({
  "roots": [{
    "name": "Root", "layer": 5, "tag": "UI",
    "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [{"type": "Probe", "fields": {
      "flag": true, "count": 7, "speed": 1.5, "label": "hi", "v2": [1, 2], "v3": [1, 2, 3],
      "v4": [1, 2, 3, 4], "tint": [1, 0, 0], "mode": 2, "text": "t",
      "target": {"object": "A/B"}, "peer": {"object": "A"}, "note": {"asset": "notes/hello"}}}],
    "children": [
      {"name": "A", "components": [{"type": "Probe", "fields": {"speed": 2}}],
       "children": [{"name": "B", "active": false, "components": [{"type": "Probe"}]}]},
      {"name": "C", "components": [{"type": "Probe", "enabled": false}]},  // trailing comma next
    ]
  }]
})";

// Builds the same template twice, once below a holder and once as a scene root, and holds both
// results to the same expectations.
TEST_F(TemplateTest, InstancesAreIndependentTreesWithFieldsSetBeforeOnCreate) {
  auto tpl = ParseOrDie(kTree);
  ASSERT_TRUE(tpl);
  auto note = std::make_shared<TextAsset>("hello", "hi there");
  std::vector<std::string> asked;
  // Captures note and asked by reference, so both must outlive the Instantiate calls below.
  tpl->lookup = [&](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    asked.push_back(std::string(name));
    // The document gives no type for the asset; kText has to come from the field, which is a
    // pointer to TextAsset.
    EXPECT_EQ(type, AssetType::kText);
    return name == "notes/hello" ? note : nullptr;
  };
  auto holder = world_->CreateObject("Holder");
  auto first = tpl->Instantiate(*world_, holder.get());
  auto second = tpl->Instantiate(*world_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->parent(), holder.get());
  EXPECT_EQ(second->parent(), nullptr);
  // One request per instance: the name is resolved at each Instantiate, not once while parsing.
  EXPECT_EQ(asked.size(), 2u);

  for (const auto& root : {first, second}) {
    SCOPED_TRACE(root == first ? "first" : "second");
    EXPECT_EQ(root->name(), "Root");
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->tag(), "UI");
    EXPECT_EQ(root->transform().local_position(), Vec3(1, 2, 3));
    EXPECT_NEAR(root->transform().local_euler_angles().y, 90.0f, 1e-3f);
    EXPECT_EQ(root->transform().local_scale(), Vec3(2, 2, 2));
    ASSERT_EQ(root->transform().child_count(), 2);
    Transform* a = root->transform().Find("A");
    Transform* b = root->transform().Find("A/B");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(b->object().active_self());

    auto probe = root->GetComponent<Probe>();
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->flag);
    EXPECT_EQ(probe->count, 7);
    EXPECT_EQ(probe->label, "hi");
    EXPECT_EQ(probe->v2, Vec2(1, 2));
    EXPECT_EQ(probe->v3, Vec3(1, 2, 3));
    EXPECT_EQ(probe->v4, Vec4(1, 2, 3, 4));
    // The JSON gives three numbers, [1, 0, 0]; the missing alpha becomes 1.
    EXPECT_EQ(probe->tint, Color(1, 0, 0, 1));
    EXPECT_EQ(probe->mode, Mode::kRun);
    EXPECT_EQ(probe->text(), "set:t");
    // Pointer equality: assets are shared between instances, while objects and components are not.
    EXPECT_EQ(probe->note, note);
    // References point into their own instance.
    EXPECT_EQ(probe->target.lock().get(), &b->object());
    EXPECT_EQ(probe->peer, a->object().GetComponent<Probe>());
    // OnCreate ran once, after the fields and the whole tree were in place.
    EXPECT_EQ(probe->creates, 1);
    EXPECT_FLOAT_EQ(probe->speed_at_create, 1.5f);
    EXPECT_EQ(probe->children_at_create, 2);
    EXPECT_EQ(b->object().GetComponent<Probe>()->creates, 0);  // inactive
    EXPECT_FALSE(root->transform().Find("C")->object().GetComponent<Probe>()->enabled());
  }
  EXPECT_NE(first->transform().Find("A/B"), second->transform().Find("A/B"));
  // Changing one instance must leave the other at the 1.5 from the document.
  first->GetComponent<Probe>()->speed = 9.0f;
  EXPECT_FLOAT_EQ(second->GetComponent<Probe>()->speed, 1.5f);
}

// Parsing accepts these documents because it does not check types or fields against the registry.
// Instantiate finds the mistakes, logs each one and still builds the rest.
TEST_F(TemplateTest, UnknownTypesAndBadFieldsAreSkippedWithAnErrorLine) {
  auto tpl = ParseOrDie(R"({"roots": [{"name": "Root", "components": [
      {"type": "Nope"},
      {"type": "Probe", "fields": {"speed": "fast", "bogus": 1, "count": 2.5, "label": "kept",
                                   "target": {"object": "Missing"}, "note": {"asset": "absent"}}}]}]})");
  ASSERT_TRUE(tpl);
  tpl->lookup = [](std::string_view, std::optional<AssetType>) { return std::shared_ptr<Asset>(); };
  auto root = tpl->Instantiate(*world_);
  ASSERT_TRUE(root);
  // The lines come in document order, with the accepted "label" leaving no trace. A count of 2.5
  // is refused rather than cut to 2, and each line names the template, the component and the
  // object.
  const std::vector<std::string> expected = {
      "Template.Instantiate(t): unknown component type 'Nope' on 'Root'; skipped",
      "Template.Instantiate(t): field 'speed' of Probe on 'Root': expected float; skipped",
      "Template.Instantiate(t): unknown field 'bogus' of Probe on 'Root'; skipped",
      "Template.Instantiate(t): field 'count' of Probe on 'Root': expected int; skipped",
      "Template.Instantiate(t): field 'target' of Probe on 'Root': no object 'Missing' below 'Root'; skipped",
      "Template.Instantiate(t): field 'note' of Probe on 'Root': asset 'absent' not found; skipped",
  };
  EXPECT_EQ(log_.Texts(LogLevel::kError), expected);
  // Only the unknown type is dropped. A Probe with bad fields is still added, and those fields
  // keep their default values.
  ASSERT_EQ(root->components().size(), 1u);
  auto probe = root->GetComponent<Probe>();
  EXPECT_EQ(probe->label, "kept");
  EXPECT_EQ(probe->count, 0);
  EXPECT_FLOAT_EQ(probe->speed, 0.0f);
}

// Needs no world and no registered types: the component type "P" is unknown, yet the cases fail on
// the shape of their data alone.
TEST(TemplateParseTest, BadDocumentsNameTheNode) {
  // Closes all its brackets, so the text is valid JSON and the 300 levels of children are the only
  // thing wrong with it.
  std::string deep = R"({"roots": [)";
  for (int i = 0; i < 300; ++i) deep += R"({"name": "d", "children": [)";
  deep += R"({"name": "d"})";
  for (int i = 0; i < 300; ++i) deep += "]}";
  deep += "]}";
  struct Case {
    std::string json;
    std::string message;
  };
  // Each message is a fragment of the expected error. A node is named by its path from the root;
  // one without a name is given by its index among its siblings, so the second child of Root is
  // 'Root/[1]'.
  const Case cases[] = {
      {"not json", "JSON error at byte"},
      {"[1, 2]", "the document must be a JSON object"},
      {R"({"objects": []})", "\"roots\" must be an array"},
      {R"({"roots": [{"name": "a"}, {"name": "b"}]})", "exactly one root, this one has 2"},
      {R"({"roots": [{"name": "Root", "children": [{"name": "A"}, {"active": true}]}]})", "node 'Root/[1]': \"name\" must be a string"},
      {R"({"roots": [{"name": "Root", "children": [{"name": "A", "layer": 40}]}]})", "node 'Root/A': \"layer\" must be an integer 0..31"},
      {R"({"roots": [{"name": "R", "transform": {"scale": [1, 2]}}]})", "node 'R': transform \"scale\" must be 3 numbers"},
      {R"({"roots": [{"name": "R", "components": [{"fields": {}}]}]})", "node 'R': component 0: \"type\" must be a non-empty string"},
      {R"({"roots": [{"name": "R", "components": [{"type": "P", "fields": {"v": [[1, "a"]]}}]}]})",
       "node 'R': component 0 (P): field \"v\": element 0: an array inside an array must hold numbers only"},
      {R"({"roots": [{"name": "R", "components": [{"type": "P", "fields": {"c": {"curve": [[0, 1, 2, 3, 4]]}}}]}]})",
       "field \"c\": curve key 0 must be 2 to 4 numbers"},
      {R"({"roots": [{"name": "R", "components": [{"type": "P", "fields": {"c": {"curve": [], "postWrap": "bounce"}}}]}]})",
       "field \"c\": \"postWrap\" must be \"clamp\", \"loop\" or \"pingpong\""},
      {R"({"roots": [{"name": "R", "components": [{"type": "P", "fields": {"g": {"gradient": [[0, 1, 1]]}}}]}]})",
       "field \"g\": gradient key 0 must be 4 numbers"},
      {R"({"roots": [{"name": "R", "components": [{"type": "P", "fields": {"v": {"thing": "x"}}}]}]})", "node 'R': component 0 (P): field \"v\" must be"},
      {deep, "nested deeper than 256"},
  };
  for (const Case& c : cases) {
    auto parsed = Template::Parse(AssetType::kTemplate, "bad", c.json);
    EXPECT_EQ(parsed.status().code(), StatusCode::kDamaged) << c.message;
    const std::string& error = parsed.status().detail();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // rfind with start position 0 matches only at the beginning, so this checks that the error
    // opens with the call and the asset name.
    EXPECT_EQ(error.rfind("Template.Parse(bad): ", 0), 0u) << error;
  }
}

// The source has one reference into its own tree (kid) and one out of it (outside_probe). The
// first must move to the copied kid, the second must stay as it is.
TEST_F(TemplateTest, CloneCopiesTheTreeAndRepointsInnerReferences) {
  auto outside = world_->CreateObject("Outside");
  auto outside_probe = outside->AddComponent<Probe>();
  auto source = world_->CreateObject("S");
  source->set_layer(3);
  source->set_tag("T");
  source->transform().set_local_position({4, 5, 6});
  auto kid = world_->CreateObject("K", source.get());
  kid->SetActive(false);
  auto probe = source->AddComponent<Probe>();
  probe->speed = 3.0f;
  probe->label = "copied";
  probe->target = kid;
  probe->peer = outside_probe;
  auto cloneable = source->AddComponent<Cloneable>();
  cloneable->value = 42;
  cloneable->ref = kid;
  source->AddComponent<NotCopyable>();
  auto parent = world_->CreateObject("P");

  auto copy = CloneObject(*world_, *source, parent.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->parent(), parent.get());
  EXPECT_EQ(copy->name(), "S");
  EXPECT_EQ(copy->layer(), 3);
  EXPECT_EQ(copy->tag(), "T");
  EXPECT_EQ(copy->transform().local_position(), Vec3(4, 5, 6));
  ASSERT_EQ(copy->transform().child_count(), 1);
  SceneObject& copied_kid = copy->transform().GetChild(0)->object();
  EXPECT_FALSE(copied_kid.active_self());
  EXPECT_NE(&copied_kid, kid.get());

  auto p = copy->GetComponent<Probe>();
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->speed, 3.0f);
  EXPECT_EQ(p->label, "copied");
  EXPECT_EQ(p->target.lock().get(), &copied_kid);
  EXPECT_EQ(p->peer, outside_probe);  // outside the copied tree: the same object
  // The counter is not a registered field, so this 1 comes from the copy's own OnCreate.
  EXPECT_EQ(p->creates, 1);
  auto c = copy->GetComponent<Cloneable>();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, 42);
  EXPECT_EQ(c->ref.lock().get(), &copied_kid);
  EXPECT_FALSE(copy->GetComponent<NotCopyable>());
  // NotCopyable does not override type_name(), hence "Component" in the message. The count is
  // taken before the second clone below, which meets the same component again.
  EXPECT_EQ(log_.Count("CloneObject: Component on 'S' has neither Clone() nor registered fields; skipped"), 1u);
  // The source is untouched.
  EXPECT_EQ(probe->target.lock(), kid);
  EXPECT_EQ(source->components().size(), 3u);

  // Into its own child: built apart first, so it holds one copy of the tree and no more.
  auto nested = CloneObject(*world_, *source, kid.get());
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->parent(), kid.get());
  // S has the single child K. If the new tree were attached under K while K was still being
  // copied, the copy of K would contain the new S; so K's copy must have no children.
  ASSERT_EQ(nested->transform().child_count(), 1);
  EXPECT_EQ(nested->transform().GetChild(0)->child_count(), 0);
}

// A scene document may have two roots, which Parse refuses for a template.
TEST_F(TemplateTest, SceneDocumentReplacesTheActiveScene) {
  auto old = world_->CreateObject("Old");
  auto doc = ParseOrDie(R"({"roots": [{"name": "Ground"}, {"name": "Sky", "components": [{"type": "Probe"}]}]})",
                        AssetType::kScene);
  ASSERT_TRUE(doc);
  Scene& scene = LoadSceneDocument(*world_, *doc, "level");
  EXPECT_EQ(scene.name(), "level");
  ASSERT_EQ(scene.roots().size(), 2u);
  EXPECT_EQ(scene.roots()[0]->name(), "Ground");
  EXPECT_EQ(scene.roots()[1]->GetComponent<Probe>()->creates, 1);
  // The shared_ptr old is itself not empty, so IsNull has to report that the object behind it was
  // destroyed.
  EXPECT_TRUE(IsNull(old));
}

// A scene names a model's tree by its template: the instance is built under the placing object
// once, at creation, with the template's own lookup.
TEST_F(TemplateTest, ATemplateInstanceBuildsItsTreeOnceUnderItsObject) {
  RegisterTemplateInstance();
  auto model = ParseOrDie(kTree);
  ASSERT_TRUE(model);
  // The model's note is not found here, which costs an error line but not the tree. Had the
  // scene's lookup been used instead, its check for kTemplate would fail on the note's kText.
  model->lookup = [](std::string_view, std::optional<AssetType>) { return std::shared_ptr<Asset>(); };
  auto scene = ParseOrDie(R"({"roots": [{"name": "Spot", "transform": {"position": [5, 0, 0]},
                              "components": [{"type": "TemplateInstance", "fields": {"template": {"asset": "model"}}}]}]})",
                          AssetType::kScene);
  ASSERT_TRUE(scene);
  scene->lookup = [&](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    EXPECT_EQ(type, AssetType::kTemplate);
    return name == "model" ? model : nullptr;
  };
  auto spot = scene->Instantiate(*world_);
  ASSERT_TRUE(spot);
  ASSERT_EQ(spot->children().size(), 1u);
  const auto& root = spot->children().front();
  EXPECT_EQ(root->name(), "Root");
  // The component stays on the placing object and is not repeated on the tree it built.
  EXPECT_EQ(root->GetComponent<TemplateInstance>(), nullptr);
  EXPECT_EQ(spot->GetComponent<TemplateInstance>()->instance(), root);
  // The model's position is relative to Spot: (5, 0, 0) + (1, 2, 3) = (6, 2, 3).
  EXPECT_EQ(root->transform().position(), Vec3(6, 2, 3));
  ASSERT_TRUE(root->transform().Find("A/B"));
  // Switching the object off and on again builds nothing more.
  spot->SetActive(false);
  spot->SetActive(true);
  EXPECT_EQ(spot->children().size(), 1u);
}

}  // namespace
}  // namespace torvo

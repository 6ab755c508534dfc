/*
 * Reads animation clips from JSON, writes them back and keeps their curves and events. Decode
 * parses the text and hands it to ClipReader, which checks the fields and fills the clip through
 * SetCurve and AddEvent; these two also keep the automatic length and the event order up to date.
 * ToJson writes the same keys that ClipReader accepts. SampleAnimation poses an object from one
 * clip alone, and RegisterAnimationAssetDecoders links Decode to the asset loader.
 */
#include "torvo/anim/animation_clip.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "animation_pose.h"
#include "torvo/core/scene_object.h"

namespace torvo {
namespace {

using rapidjson::Value;

// Used both ways and as the list of valid values, so a new mode needs an entry: without one it
// would be written as "unknown", which reading refuses.
constexpr std::pair<AnimationWrapMode, std::string_view> kWrapNames[] = {
    {AnimationWrapMode::kDefault, "default"}, {AnimationWrapMode::kOnce, "once"},
    {AnimationWrapMode::kLoop, "loop"},       {AnimationWrapMode::kPingPong, "pingpong"},
    {AnimationWrapMode::kClampForever, "clampforever"},
};

// The position is the CurveTarget value, cast in both directions; the order must match the enum.
constexpr std::string_view kTransformProperties[] = {
    "localPosition.x", "localPosition.y", "localPosition.z", "localRotation.x", "localRotation.y",
    "localRotation.z", "localRotation.w", "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z",
    "localScale.x", "localScale.y", "localScale.z",
};

std::string Str(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// The shortest text that reads back as the same float ("0.3", not 0.30000001192092896).
void WriteFloat(rapidjson::Writer<rapidjson::StringBuffer>& w, float f) {
  // Room enough for any float in its shortest form. to_chars adds no terminator, so the length is
  // passed on. f must be finite, as "inf" or "nan" would not be JSON.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  w.RawValue(text, static_cast<std::size_t>(end - text), rapidjson::kNumberType);
}

// Reads a clip document; every fault names where it is ("curve 3: ...").
class ClipReader {
 public:
  explicit ClipReader(AnimationClip& clip) : clip_(clip) {}

  // Returns an empty string on success, otherwise the first fault. The clip is filled while
  // reading and may be left half done, so Decode gives it out only after success.
  std::string Read(const Value& doc) {
    if (!doc.IsObject()) return "not an object";
    // Unknown keys are refused so that a misspelt optional key is reported instead of silently
    // doing nothing; only the top level is checked this way.
    for (auto m = doc.MemberBegin(); m != doc.MemberEnd(); ++m) {
      const std::string key = Str(m->name);
      if (key != "name" && key != "frameRate" && key != "length" && key != "wrapMode" && key != "curves" &&
          key != "events")
        return "a clip has no \"" + key + "\"";
    }
    if (auto m = doc.FindMember("frameRate"); m != doc.MemberEnd()) {
      if (!m->value.IsNumber() || !(m->value.GetDouble() > 0.0) || m->value.GetDouble() > 1000.0)
        return "\"frameRate\" must be a number above 0 and at most 1000";
      clip_.set_frame_rate(static_cast<float>(m->value.GetDouble()));
    }
    if (auto m = doc.FindMember("length"); m != doc.MemberEnd()) {
      if (!m->value.IsNumber() || !Finite(m->value) || m->value.GetDouble() < 0.0)
        return "\"length\" must be a number of seconds, 0 or more";
      clip_.set_length(static_cast<float>(m->value.GetDouble()));
    }
    if (auto m = doc.FindMember("wrapMode"); m != doc.MemberEnd()) {
      if (!m->value.IsString() || !ParseAnimationWrapMode(Str(m->value), &clip_.wrap_mode))
        return "\"wrapMode\" must be one of \"default\", \"once\", \"loop\", \"pingpong\", \"clampforever\"";
    }
    // The one key a clip must have, though the array may be empty.
    auto curves = doc.FindMember("curves");
    if (curves == doc.MemberEnd() || !curves->value.IsArray()) return "\"curves\" must be an array";
    if (curves->value.Size() > AnimationClip::kMaxCurves)
      return "more than " + std::to_string(AnimationClip::kMaxCurves) + " curves";
    for (rapidjson::SizeType i = 0; i < curves->value.Size(); ++i)
      if (std::string why = ReadCurve(curves->value[i]); !why.empty()) return "curve " + std::to_string(i) + ": " + why;
    if (auto m = doc.FindMember("events"); m != doc.MemberEnd()) {
      if (!m->value.IsArray()) return "\"events\" must be an array";
      if (m->value.Size() > AnimationClip::kMaxEvents)
        return "more than " + std::to_string(AnimationClip::kMaxEvents) + " events";
      for (rapidjson::SizeType i = 0; i < m->value.Size(); ++i)
        if (std::string why = ReadEvent(m->value[i]); !why.empty()) return "event " + std::to_string(i) + ": " + why;
    }
    return {};
  }

 private:
  // Finite as a float: 1e300 is a number but no float.
  static bool Finite(const Value& v) { return v.IsNumber() && std::isfinite(static_cast<float>(v.GetDouble())); }
  static float F(const Value& v) { return static_cast<float>(v.GetDouble()); }

  std::string ReadCurve(const Value& v) {
    if (!v.IsObject()) return "must be an object";
    std::string texts[3];
    const char* names[3] = {"path", "type", "property"};
    for (int k = 0; k < 3; ++k) {
      auto m = v.FindMember(names[k]);
      if (m == v.MemberEnd() || !m->value.IsString()) return std::string("\"") + names[k] + "\" must be a string";
      texts[k] = Str(m->value);
    }
    if (texts[1].empty() || texts[2].empty()) return "\"type\" and \"property\" must not be empty";
    bool step = false;
    if (auto m = v.FindMember("step"); m != v.MemberEnd()) {
      if (!m->value.IsBool()) return "\"step\" must be true or false";
      step = m->value.GetBool();
    }
    auto keys = v.FindMember("keys");
    if (keys == v.MemberEnd() || !keys->value.IsArray()) return "\"keys\" must be an array";
    // Counted over the whole clip and before anything is reserved, so many middling curves cannot
    // add up past the limit.
    total_keys_ += keys->value.Size();
    if (total_keys_ > AnimationClip::kMaxKeys)
      return "more than " + std::to_string(AnimationClip::kMaxKeys) + " keys in the clip";
    std::vector<Keyframe> out;
    out.reserve(keys->value.Size());
    for (rapidjson::SizeType i = 0; i < keys->value.Size(); ++i) {
      const Value& k = keys->value[i];
      if (!k.IsArray() || k.Size() < 2 || k.Size() > 4)
        return "key " + std::to_string(i) + " must be [time, value], [time, value, slope] or [time, value, in, out]";
      for (const Value& n : k.GetArray())
        if (!Finite(n)) return "key " + std::to_string(i) + " must hold finite numbers only";
      // Two numbers give flat tangents. [1, 5, 2] has slope 2 on both sides of the key, [1, 5, 2,
      // 3] comes in with 2 and leaves with 3.
      Keyframe key{F(k[0]), F(k[1]), 0.0f, 0.0f};
      if (k.Size() == 3) key.in_tangent = key.out_tangent = F(k[2]);
      if (k.Size() == 4) key.in_tangent = F(k[2]), key.out_tangent = F(k[3]);
      if (key.time < 0.0f) return "key " + std::to_string(i) + " lies before 0";
      // Overrides slopes given in the key. Infinite tangents are how a step curve is kept; ToJson
      // knows it by them.
      if (step) key.out_tangent = key.in_tangent = INFINITY;
      out.push_back(key);
    }
    if (!clip_.SetCurve(texts[0], texts[1], texts[2], AnimationCurve(std::move(out))))
      return "\"" + texts[2] + "\" is not a Transform property (localPosition.x, localRotation.w, "
             "localEulerAngles.y, localScale.z, ...)";
    return {};
  }

  std::string ReadEvent(const Value& v) {
    if (!v.IsObject()) return "must be an object";
    AnimationEvent e;
    auto time = v.FindMember("time");
    if (time == v.MemberEnd() || !Finite(time->value) || time->value.GetDouble() < 0.0)
      return "\"time\" must be a number of seconds, 0 or more";
    e.time = F(time->value);
    auto fn = v.FindMember("function");
    if (fn == v.MemberEnd() || !fn->value.IsString() || fn->value.GetStringLength() == 0)
      return "\"function\" must be a non-empty string";
    e.function_name = Str(fn->value);
    if (auto m = v.FindMember("string"); m != v.MemberEnd()) {
      if (!m->value.IsString()) return "\"string\" must be a string";
      e.string_parameter = Str(m->value);
    }
    if (auto m = v.FindMember("float"); m != v.MemberEnd()) {
      if (!Finite(m->value)) return "\"float\" must be a finite number";
      e.float_parameter = F(m->value);
    }
    if (auto m = v.FindMember("int"); m != v.MemberEnd()) {
      // IsInt also refuses 3.0 and numbers beyond 32 bits.
      if (!m->value.IsInt()) return "\"int\" must be a whole number";
      e.int_parameter = m->value.GetInt();
    }
    clip_.AddEvent(std::move(e));
    return {};
  }

  AnimationClip& clip_;
  std::size_t total_keys_ = 0;
};

Result<std::shared_ptr<Asset>> DecodeClipAsset(std::string name, std::span<const std::uint8_t> bytes) {
  return AnimationClip::Decode(std::move(name), bytes);
}

}  // namespace

std::string_view ToString(AnimationWrapMode mode) {
  for (auto [m, name] : kWrapNames)
    if (m == mode) return name;
  return "unknown";
}

// "clamp" is a second spelling of "once"; ToString gives "once", so a clip read with it is written
// back differently. On failure *mode keeps its value.
bool ParseAnimationWrapMode(std::string_view text, AnimationWrapMode* mode) {
  if (text == "clamp") {
    *mode = AnimationWrapMode::kOnce;
    return true;
  }
  for (auto [m, name] : kWrapNames)
    if (name == text) {
      *mode = m;
      return true;
    }
  return false;
}

bool IsAnimationWrapMode(int value) {
  for (auto [m, name] : kWrapNames)
    if (static_cast<int>(m) == value) return true;
  return false;
}

bool ParseTransformProperty(std::string_view property, CurveTarget* target) {
  for (std::size_t i = 0; i < std::size(kTransformProperties); ++i)
    if (kTransformProperties[i] == property) {
      *target = static_cast<CurveTarget>(i);
      return true;
    }
  return false;
}

std::string_view ToString(CurveTarget target) {
  const auto i = static_cast<std::size_t>(target);
  return i < std::size(kTransformProperties) ? kTransformProperties[i] : "component";
}

AnimationClip::AnimationClip(std::string name) : Asset(AssetType::kAnimationClip, std::move(name)) {}

void AnimationClip::set_frame_rate(float fps) {
  // A bad rate is ignored and the old one kept.
  if (std::isfinite(fps) && fps > 0.0f) frame_rate_ = fps;
}

// A set length wins, even if it is shorter than the keys; a negative length_ means none is set.
// With the last key at 1.5 and an event at 2, the automatic length is 2, and after set_length(1)
// it is 1.
float AnimationClip::length() const { return length_ >= 0.0f ? length_ : keys_end_; }

// A negative or non-finite value returns to the automatic length.
void AnimationClip::set_length(float seconds) { length_ = std::isfinite(seconds) && seconds >= 0.0f ? seconds : -1.0f; }

// Appends without looking for an earlier curve of the same path and property. The property is
// checked before anything changes, so a refusal leaves the clip as it was. Types other than
// Transform take any property and keep kComponent.
bool AnimationClip::SetCurve(std::string path, std::string type, std::string property, AnimationCurve curve) {
  CurveTarget target = CurveTarget::kComponent;
  if (type == "Transform" && !ParseTransformProperty(property, &target)) return false;
  // Takes the last key for the latest, so keys must be in time order. keys_end_ never shrinks
  // here.
  if (!curve.keys().empty()) keys_end_ = std::max(keys_end_, curve.keys().back().time);
  curves_.push_back(ClipCurve{std::move(path), std::move(type), std::move(property), std::move(curve), target});
  return true;
}

void AnimationClip::AddEvent(AnimationEvent event) {
  keys_end_ = std::max(keys_end_, event.time);
  // upper_bound puts an event behind others of the same time, so these go out in the order they
  // were added when playing forward. SendEvents walks the list as it stands and counts on this
  // order.
  auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  events_.insert(at, std::move(event));
}

Result<std::shared_ptr<AnimationClip>> AnimationClip::Decode(std::string name, std::span<const std::uint8_t> bytes) {
  rapidjson::Document doc;
  // Iterative: a deeply nested damaged file costs no stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Found before errors are reported, so they name the clip as its document does. A missing, empty
  // or non-text name falls back to the caller's.
  std::string shown = name;
  if (!doc.HasParseError() && doc.IsObject())
    if (auto m = doc.FindMember("name"); m != doc.MemberEnd() && m->value.IsString() && m->value.GetStringLength() > 0)
      shown = Str(m->value);
  const std::string where = "clip \"" + shown + "\": ";
  if (doc.HasParseError())
    return Status::Damaged(where + "JSON: " + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                           std::to_string(doc.GetErrorOffset()));
  auto clip = std::make_shared<AnimationClip>(shown);
  if (std::string why = ClipReader(*clip).Read(doc); !why.empty()) return Status::Damaged(where + why);
  return clip;
}

std::string AnimationClip::ToJson() const {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("name");
  w.String(name().c_str(), static_cast<rapidjson::SizeType>(name().size()));
  w.Key("frameRate");
  WriteFloat(w, frame_rate_);
  // Left out when automatic: written, it would become fixed on reading and no longer follow the
  // keys.
  if (length_ >= 0.0f) {
    w.Key("length");
    WriteFloat(w, length_);
  }
  w.Key("wrapMode");
  const std::string_view mode = ToString(wrap_mode);
  w.String(mode.data(), static_cast<rapidjson::SizeType>(mode.size()));
  w.Key("curves");
  w.StartArray();
  for (const ClipCurve& c : curves_) {
    w.StartObject();
    w.Key("path");
    w.String(c.path.c_str(), static_cast<rapidjson::SizeType>(c.path.size()));
    w.Key("type");
    w.String(c.type.c_str(), static_cast<rapidjson::SizeType>(c.type.size()));
    w.Key("property");
    w.String(c.property.c_str(), static_cast<rapidjson::SizeType>(c.property.size()));
    const auto& keys = c.curve.keys();
    // A curve counts as a step curve only when every key leaves with an infinite tangent. The
    // empty check matters, as all_of is true for no keys.
    const bool step = !keys.empty() && std::all_of(keys.begin(), keys.end(), [](const Keyframe& k) {
      return std::isinf(k.out_tangent);
    });
    if (step) {
      w.Key("step");
      w.Bool(true);
    }
    w.Key("keys");
    w.StartArray();
    for (const Keyframe& k : keys) {
      w.StartArray();
      WriteFloat(w, k.time);
      WriteFloat(w, k.value);
      // Infinite tangents cannot be written; a step curve says so once, above.
      if (!step && (k.in_tangent != 0.0f || k.out_tangent != 0.0f)) {
        // One number when both tangents agree, two when they differ, none when both are 0: the
        // three forms ReadCurve takes. In a curve that mixes them, an infinite tangent is written
        // as 0.
        WriteFloat(w, std::isfinite(k.in_tangent) ? k.in_tangent : 0.0f);
        if (k.out_tangent != k.in_tangent) WriteFloat(w, std::isfinite(k.out_tangent) ? k.out_tangent : 0.0f);
      }
      w.EndArray();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  if (!events_.empty()) {
    w.Key("events");
    w.StartArray();
    for (const AnimationEvent& e : events_) {
      w.StartObject();
      w.Key("time");
      WriteFloat(w, e.time);
      w.Key("function");
      w.String(e.function_name.c_str(), static_cast<rapidjson::SizeType>(e.function_name.size()));
      if (!e.string_parameter.empty()) {
        w.Key("string");
        w.String(e.string_parameter.c_str(), static_cast<rapidjson::SizeType>(e.string_parameter.size()));
      }
      if (e.float_parameter != 0.0f) {
        w.Key("float");
        WriteFloat(w, e.float_parameter);
      }
      if (e.int_parameter != 0) {
        w.Key("int");
        w.Int(e.int_parameter);
      }
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

void AnimationClip::SampleAnimation(SceneObject& root, float time) const {
  // Pose and binding are made anew for every call and then dropped, unlike in Animation, which
  // keeps them between frames. Bind comes before Begin since it may add slots to the pose.
  detail::AnimationPose pose;
  detail::ClipBinding binding = detail::ClipBinding::Bind(*this, root.transform(), pose, root.name());
  pose.Begin();
  const float len = length();
  // Clamped at full weight whatever the wrap mode: 5 s into a 2 s loop shows its end, not 1 s. A
  // non-finite time shows the start.
  binding.Accumulate(*this, std::isfinite(time) ? std::clamp(time, 0.0f, len) : 0.0f, 1.0f, pose);
  pose.Apply();
}

void RegisterAnimationAssetDecoders() {
  // Later calls, also from other threads, register nothing more, so callers need not keep count.
  static std::once_flag once;
  std::call_once(once, [] { RegisterAssetDecoder(AssetType::kAnimationClip, &DecodeClipAsset); });
}

}  // namespace torvo

/*
 * Helpers for the scripts: fading an object through its canvas group, picking a random list index
 * and reading numbers from text. The fades go through one lookup that finds or adds the group and
 * remembers it per object in the shell's current services. The number readers share one strict
 * parser and answer an empty optional for text that is not wholly a number.
 */
#include "luahost/extension_method.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "launch/shell_services.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/transform.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas_group.h"

namespace {

// Keyed by the object's instance id. The pointers are weak, so the cache never keeps a destroyed
// object's group alive.
struct CanvasGroupDict {
  std::unordered_map<std::int64_t, std::weak_ptr<torvo::CanvasGroup>> groups;
};

// Leading and trailing blanks are allowed, as the number readers of the scripts' strings allow.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::shared_ptr<torvo::CanvasGroup> ExtensionMethod::GetCanvasGroup(torvo::Transform& target) {
  torvo::SceneObject& object = target.object();
  auto& groups = ShellServices::Current().Get<CanvasGroupDict>().groups;
  auto& entry = groups[object.instance_id()];
  auto group = entry.lock();
  // A remembered group counts only while it is alive and still sits on this very object; otherwise
  // the component is looked up again, and added if the object has none.
  if (torvo::IsNull(group) || group->object() != &object) {
    group = object.GetComponent<torvo::CanvasGroup>();
    if (!group) group = object.AddComponent<torvo::CanvasGroup>();
    entry = group;
  }
  // Entries of destroyed objects are dropped as the map grows, so it stays as large as the
  // set of live groups (amortised).
  if (groups.size() > 64 && groups.size() % 64 == 0) std::erase_if(groups, [](const auto& kv) {
    return torvo::IsNull(kv.second.lock());
  });
  return group;
}

void ExtensionMethod::SetAlpha(torvo::Transform& target, float value) { GetCanvasGroup(target)->set_alpha(value); }

torvo::TweenPtr ExtensionMethod::DOAlpha(torvo::Transform& target, float endValue, float duration) {
  return torvo::DoFade(*GetCanvasGroup(target), endValue, duration);
}

std::size_t ExtensionMethod::CanvasGroupDictCount() {
  const auto* dict = ShellServices::Current().Find<CanvasGroupDict>();
  if (!dict) return 0;
  std::size_t n = 0;
  for (const auto& [id, group] : dict->groups) n += !torvo::IsNull(group.lock());
  return n;
}

std::optional<std::size_t> ExtensionMethod::RandomIndex(std::size_t count) {
  if (count == 0) {
    torvo::Log::Error("ExtensionMethod.RandomItem: the list is empty");
    return std::nullopt;
  }
  if (!torvo::World::HasCurrent()) return 0;  // no generator outside a World: the first item
  // The generator takes int bounds, so a larger count is clamped before the cast could turn it
  // negative.
  const int max = static_cast<int>(std::min<std::size_t>(count, 0x7fffffff));
  return static_cast<std::size_t>(torvo::World::Current().random().Range(0, max));
}

std::optional<std::int32_t> ExtensionMethod::ToInt(std::string_view text) {
  const auto value = ToFloat(text);
  // "3.0" gives 3 while "3.5" gives nothing. The range is tested before the cast, because
  // converting a double that does not fit an int32 is undefined.
  if (!value || std::trunc(*value) != *value || *value < -2147483648.0 || *value > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<double> ExtensionMethod::ToFloat(std::string_view text) {
  const std::string s(Trim(text));
  if (s.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  // The whole trimmed text must be consumed: "12a" stops at the a and is refused, while "1e3"
  // reads as 1000.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"/"nan"; the scripts' numbers are decimal.
  if (s.find_first_of("xXpP") != std::string::npos) return std::nullopt;
  return value;
}

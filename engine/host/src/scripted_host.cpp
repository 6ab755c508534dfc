/*
 * Plays the host for tests from three tables: declared entries, prepared answers and the call
 * record. Classes and objects share one id sequence, and the id links an entry to its answers. The
 * three member calls go through Answer, which records first and checks afterwards, so failing
 * calls show up in the record too.
 */
#include "torvo/host/host_bridge.h"

namespace torvo {

HostObject ScriptedHost::AddClass(std::string class_name) {
  for (const auto& [id, entry] : entries_)
    if (entry.is_class && entry.name == class_name) return HostObject{id};
  // Ids start at 1, which keeps 0 free for the null handle.
  std::int64_t id = next_id_++;
  entries_[id] = Entry{std::move(class_name), true};
  return HostObject{id};
}

HostObject ScriptedHost::AddObject(std::string name) {
  // Unlike classes, two objects with the same name get separate handles.
  std::int64_t id = next_id_++;
  entries_[id] = Entry{std::move(name), false};
  return HostObject{id};
}

void ScriptedHost::SetAnswer(HostObject target, std::string member, HostValue value) {
  // A later answer replaces the earlier one. The key holds neither the arguments nor the kind of
  // call, so a static field and a static method with the same name share one answer.
  answers_[{target.id, std::move(member)}] = std::move(value);
}

std::vector<ScriptedHost::Call> ScriptedHost::CallsOf(std::string_view member) const {
  std::vector<Call> out;
  for (const auto& c : calls_)
    if (c.member == member) out.push_back(c);
  return out;
}

Result<HostValue> ScriptedHost::FindClass(std::string_view class_name) {
  calls_.push_back(Call{CallKind::kFindClass, std::string(class_name), {}, {}});
  for (const auto& [id, entry] : entries_)
    if (entry.is_class && entry.name == class_name) return HostValue{HostObject{id}};
  return Status::NotFound("class not found: " + std::string(class_name));
}

Result<HostValue> ScriptedHost::GetStaticField(HostObject cls, std::string_view field, HostType type) {
  return Answer(CallKind::kGetStaticField, cls, field, {}, type);
}

Result<HostValue> ScriptedHost::CallStatic(HostObject cls, std::string_view method, std::span<const HostValue> args,
                                    HostType result) {
  return Answer(CallKind::kCallStatic, cls, method, args, result);
}

Result<HostValue> ScriptedHost::CallMethod(HostObject object, std::string_view method, std::span<const HostValue> args,
                                    HostType result) {
  return Answer(CallKind::kCallMethod, object, method, args, result);
}

Result<HostValue> ScriptedHost::Answer(CallKind kind, HostObject target, std::string_view member,
                                std::span<const HostValue> args, HostType result) {
  auto entry = entries_.find(target.id);
  // Any undeclared id is recorded as "<null>", not just 0.
  std::string target_name = entry == entries_.end() ? "<null>" : entry->second.name;
  calls_.push_back(Call{kind, target_name, std::string(member), {args.begin(), args.end()}});
  if (entry == entries_.end()) return Status::InvalidArgument("null host handle for " + std::string(member));
  // Static fields and static methods need a class handle, instance methods an object handle.
  bool wants_class = kind != CallKind::kCallMethod;
  if (entry->second.is_class != wants_class)
    return Status::InvalidArgument(target_name + " is not " + (wants_class ? "a class" : "an object"));
  auto answer = answers_.find({target.id, std::string(member)});
  if (answer == answers_.end()) {
    // A call without a result needs no prepared answer and succeeds with monostate.
    if (result == HostType::kVoid) return HostValue{};
    return Status::NotFound("no answer for " + target_name + "." + std::string(member));
  }
  // Types must match exactly, without conversion: an int answer of 5 fails a call that asks for
  // kLong, and also one that asks for kVoid.
  if (TypeOf(answer->second) != result)
    return Status::InvalidArgument(target_name + "." + std::string(member) + " answers " +
                                   std::string(ToString(TypeOf(answer->second))) + ", not " +
                                   std::string(ToString(result)));
  return answer->second;
}

}  // namespace torvo

/*
 * Gives each object a process-unique id from one atomic counter starting at 1; a copy takes the
 * name but draws a fresh id.
 */
#include "torvo/core/object.h"

namespace torvo {
namespace {
std::int64_t NextInstanceId() {
  static std::atomic<std::int64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Object::Object() : instance_id_(NextInstanceId()) {}
Object::Object(std::string name) : name_(std::move(name)), instance_id_(NextInstanceId()) {}
Object::Object(const Object& other) : std::enable_shared_from_this<Object>(), name_(other.name_), instance_id_(NextInstanceId()) {}
Object::~Object() = default;

}  // namespace torvo

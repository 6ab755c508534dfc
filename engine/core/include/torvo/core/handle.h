#pragma once
// Handle<T>: a reference to an engine object held by someone else. It never keeps the object
// alive and reads as null once the object is destroyed (or freed), so a cached component or a
// picture shown by another object cannot be used after its end. Main thread only, like the
// objects it refers to.

#include <memory>
#include <type_traits>

#include "torvo/core/object.h"

namespace torvo {

template <class T>
class Handle {
  static_assert(std::is_base_of_v<Object, T>, "a Handle refers to an engine object");

 public:
  Handle() = default;
  /// Refers to `object` (null: to nothing); the caller's ownership is unchanged.
  Handle(const std::shared_ptr<T>& object) : object_(object) {}  // NOLINT: implicit on purpose
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const std::shared_ptr<U>& object) : object_(std::shared_ptr<T>(object)) {}  // NOLINT

  /// The object, or null when it was destroyed or freed. The result keeps it alive only as long
  /// as the caller holds it.
  std::shared_ptr<T> Get() const {
    auto object = object_.lock();
    return IsNull(object) ? nullptr : object;
  }
  explicit operator bool() const { return Get() != nullptr; }
  /// Refers to nothing afterwards.
  void Reset() { object_.reset(); }
  /// The same object (a destroyed one included) as `object`.
  bool Is(const T* object) const { return object != nullptr && object_.lock().get() == object; }

 private:
  std::weak_ptr<T> object_;
};

}  // namespace torvo

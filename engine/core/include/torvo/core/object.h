#pragma once
// The root of every engine object: scene objects, components, transforms and assets.
// Engine objects are held by std::shared_ptr. Destroying one marks it destroyed and detaches it;
// every reference that survives reads as null through IsNull, which is the scripts' null test.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace torvo {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  explicit Object(std::string name);
  virtual ~Object();
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  /// Unique for the process's lifetime, never 0.
  std::int64_t instance_id() const { return instance_id_; }
  bool destroyed() const { return destroyed_; }
  /// Short type name for logs and the Lua binding ("SceneObject", "Texture2D", ...).
  virtual const char* type_name() const { return "Object"; }

 protected:
  /// A copy carries the name and gets an id of its own; it is never destroyed.
  Object(const Object& other);
  friend class World;
  /// Tears the object down at once: hooks, detaching, then the destroyed mark. The World calls
  /// it at the end of the frame for a deferred Destroy, or at once for DestroyImmediate.
  virtual void DestroyNow() { destroyed_ = true; }
  void MarkDestroyed() { destroyed_ = true; }

 private:
  std::string name_;
  std::int64_t instance_id_;
  bool destroyed_ = false;
  bool destroy_pending_ = false;
};

/// The scripts' null test: true for an empty pointer and for a destroyed object.
inline bool IsNull(const Object* object) { return object == nullptr || object->destroyed(); }
template <class T>
bool IsNull(const std::shared_ptr<T>& object) {
  return IsNull(static_cast<const Object*>(object.get()));
}
template <class T>
bool IsNull(const std::weak_ptr<T>& object) {
  return IsNull(object.lock());
}

/// shared_ptr to an object from inside it, typed.
template <class T>
std::shared_ptr<T> SharedFrom(T* object) {
  return object ? std::static_pointer_cast<T>(object->shared_from_this()) : nullptr;
}

}  // namespace torvo

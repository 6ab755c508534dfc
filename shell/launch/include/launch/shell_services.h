#pragma once
// ShellServices: the one owner of the shell's process-wide state. The singletons' GetInstance()
// accessors, the state blocks of the static classes and the links the boot hands each part are
// all entries here: made on first use, and destroyed together by Release, newest first. A part
// stores only its own types, so this lowest part knows none of the parts above it.
//
// Main thread only.

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

class ShellServices {
 public:
  /// The live set, made on first use.
  static ShellServices& Current();
  /// Destroys every entry, newest first; an entry made while the others go is destroyed too.
  /// The next access starts from an empty set. Call it while the World still lives: entries hold
  /// scene objects. The one reset of the shell's state, for the end of a run and for tools and
  /// tests that boot the shell several times in one process.
  static void Release();
  /// The live set, or null when none is made (destructors that only unregister use it).
  static ShellServices* Live();
  /// True while Release runs. An entry whose end reaches the engine (its log, the World) does so
  /// only then: at the end of the process the engine's own state may already be gone.
  static bool Releasing();

  /// The entry of type T, made by T's default constructor on first use. Valid until Release.
  template <class T>
  T& Get() {
    if (T* found = Find<T>()) return *found;
    // Made before it is stored: a constructor that reaches other entries may add them first.
    auto made = std::make_shared<T>();
    T& ref = *made;
    Put<T>(std::move(made));
    return ref;
  }
  /// The entry of type T, or null when none was made.
  template <class T>
  T* Find() const {
    for (const auto& entry : entries_)
      if (entry.type == typeid(T)) return static_cast<T*>(entry.object.get());
    return nullptr;
  }
  /// Stores `object` as the entry of type T (an implementation of an interface T, made by a part
  /// above the one that declares T), replacing an earlier one in place.
  template <class T>
  void Put(std::shared_ptr<T> object) {
    for (auto& entry : entries_)
      if (entry.type == typeid(T)) {
        entry.object = std::move(object);
        return;
      }
    entries_.push_back({typeid(T), std::move(object)});
  }
  /// The singletons that refuse a second construction register here from their constructor
  /// (an instance made by Get, or one a caller owns): false when an instance of T is registered
  /// already. Unclaim in the destructor; it drops only `self`'s registration.
  template <class T>
  bool Claim(T* self) {
    for (const auto& claim : claims_)
      if (claim.type == typeid(T)) return claim.object == self;
    claims_.push_back({typeid(T), self});
    return true;
  }
  template <class T>
  void Unclaim(T* self) {
    for (auto it = claims_.begin(); it != claims_.end(); ++it)
      if (it->type == typeid(T) && it->object == self) {
        claims_.erase(it);
        return;
      }
  }
  /// The registered instance of T, or null.
  template <class T>
  T* Claimed() const {
    for (const auto& claim : claims_)
      if (claim.type == typeid(T)) return static_cast<T*>(claim.object);
    return nullptr;
  }
  /// The registered instance of T, else one made by Get.
  template <class T>
  T& Instance() {
    if (T* claimed = Claimed<T>()) return *claimed;
    return Get<T>();
  }

  ShellServices() = default;
  ~ShellServices();
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  struct Claim_ {
    std::type_index type;
    void* object;
  };
  void DestroyAll();
  std::vector<Entry> entries_;
  std::vector<Claim_> claims_;
};

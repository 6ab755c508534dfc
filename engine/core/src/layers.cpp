/*
 * Keeps 32 layer slots, each with a name and a bit mask of the layers it collides with. Changing a
 * pair writes both masks, and loading turns a one-sided entry into no collision, so the matrix
 * stays symmetric. Settings travel through the "layers" section: loading checks copies and commits
 * both tables together, and storing writes them back in the form that loading accepts.
 */
#include "torvo/core/layers.h"

#include <vector>

#include "torvo/core/package_settings.h"

namespace torvo {
namespace {

constexpr std::string_view kSection = "layers";
constexpr bool InRange(int layer) { return layer >= 0 && layer < Layers::kCount; }

}  // namespace

// Every pair collides until told otherwise, and only slot 0 starts with a name.
Layers::Layers() {
  names_[0] = "Default";
  collision_.fill(0xFFFFFFFFu);
}

const std::string& Layers::LayerToName(int layer) const {
  static const std::string kNone;
  return InRange(layer) ? names_[static_cast<std::size_t>(layer)] : kNone;
}

int Layers::NameToLayer(std::string_view name) const {
  // Unnamed slots hold an empty string, so an empty query would otherwise match the first of them.
  if (name.empty()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (names_[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

// Duplicate names are accepted; NameToLayer then reports the lowest slot.
bool Layers::SetName(int layer, std::string name) {
  if (!InRange(layer)) return false;
  names_[static_cast<std::size_t>(layer)] = std::move(name);
  return true;
}

bool Layers::Collide(int a, int b) const {
  // Bit b of row a decides: a mask of 5 (binary 101) collides with layers 0 and 2.
  return InRange(a) && InRange(b) && (collision_[static_cast<std::size_t>(a)] >> b & 1u) != 0;
}

bool Layers::SetCollide(int a, int b, bool collide) {
  if (!InRange(a) || !InRange(b)) return false;
  auto set = [collide](std::uint32_t& mask, int bit) {
    if (collide) mask |= 1u << bit;
    else mask &= ~(1u << bit);
  };
  set(collision_[static_cast<std::size_t>(a)], b);
  set(collision_[static_cast<std::size_t>(b)], a);
  return true;
}

std::uint32_t Layers::CollisionMask(int layer) const {
  return InRange(layer) ? collision_[static_cast<std::size_t>(layer)] : 0u;
}

Status Layers::Load(const PackageSettings& settings) {
  auto fail = [](const std::string& why) { return Status::Damaged("layers: " + why); };
  // Work on copies so a failure in either list leaves the current tables untouched; an absent key
  // keeps its present values.
  auto names = names_;
  auto collision = collision_;
  if (const auto* value = settings.Find(kSection, "Names")) {
    const auto* list = std::get_if<std::vector<PackageSettings::Scalar>>(value);
    if (!list || list->size() != kCount) return fail("\"Names\" must be 32 strings");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto* name = std::get_if<std::string>(&(*list)[i]);
      if (!name) return fail("\"Names\" must be 32 strings");
      names[i] = *name;
    }
  }
  if (const auto* value = settings.Find(kSection, "Collision")) {
    const auto* list = std::get_if<std::vector<PackageSettings::Scalar>>(value);
    if (!list || list->size() != kCount) return fail("\"Collision\" must be 32 integers");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto* mask = std::get_if<double>(&(*list)[i]);
      // The round trip through uint32 rejects fractions: 2.5 becomes 2 and no longer matches.
      if (!mask || *mask < 0 || *mask > 4294967295.0 || static_cast<double>(static_cast<std::uint32_t>(*mask)) != *mask)
        return fail("\"Collision\" entry " + std::to_string(i) + " must be an integer 0..4294967295");
      collision[i] = static_cast<std::uint32_t>(*mask);
    }
    // One matrix, both ways: a pair collides only when both entries say so.
    for (int a = 0; a < kCount; ++a)
      for (int b = 0; b < kCount; ++b)
        if ((collision[static_cast<std::size_t>(b)] >> a & 1u) == 0) collision[static_cast<std::size_t>(a)] &= ~(1u << b);
  }
  names_ = std::move(names);
  collision_ = collision;
  return Status::Ok();
}

void Layers::Store(PackageSettings& settings) const {
  std::vector<PackageSettings::Scalar> names(names_.begin(), names_.end());
  std::vector<PackageSettings::Scalar> masks;
  // A double holds every 32-bit integer exactly, so masks survive storing and loading unchanged.
  for (std::uint32_t m : collision_) masks.emplace_back(static_cast<double>(m));
  settings.Set(kSection, "Names", std::move(names));
  settings.Set(kSection, "Collision", std::move(masks));
}

}  // namespace torvo

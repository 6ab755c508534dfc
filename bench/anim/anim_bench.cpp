// One frame of 100 skinned figures of 30 bones each: every Animation advanced (its clip sampled
// and written to the bone transforms) and every SkinnedMeshRenderer's skin matrices taken from
// them, against an anchor that does the same arithmetic on flat arrays (key search, Hermite
// interpolation, quaternions normalised, local matrices, parents, bind poses).
// run-anim-bench.sh runs both interleaved, five times, and prints the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "torvo/anim/animation.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/renderer.h"

namespace {

using namespace torvo;

constexpr int kFigures = 100;
constexpr int kBones = 30;
constexpr int kKeys = 5;          // per curve, over one second
constexpr float kFrame = 1.0f / 30.0f;

// Bone b's parent: three chains of ten from the root bone, like a spine and two limbs.
int ParentOf(int b) { return b == 0 ? -1 : (b % 10 == 1 ? 0 : b - 1); }

// The value of curve c of bone b at key k: a rotation about an axis that differs per bone.
float KeyValue(int b, int c, int k) {
  const float angle = 0.4f * std::sin(0.7f * static_cast<float>(k + b));
  const float half = 0.5f * angle;
  const float axis[3] = {std::sin(static_cast<float>(b)), std::cos(static_cast<float>(b)), 0.3f};
  const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  return c == 3 ? std::cos(half) : std::sin(half) * axis[c] / len;
}

std::shared_ptr<AnimationClip> MakeClip(const std::vector<std::string>& paths) {
  auto clip = std::make_shared<AnimationClip>("Swing");
  clip->wrap_mode = AnimationWrapMode::kLoop;
  static const char* kParts[] = {"localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w"};
  for (int b = 0; b < kBones; ++b)
    for (int c = 0; c < 4; ++c) {
      std::vector<Keyframe> keys;
      for (int k = 0; k < kKeys; ++k) keys.push_back({static_cast<float>(k) / (kKeys - 1), KeyValue(b, c, k), 0, 0});
      // Slopes between neighbours, as an importer writes linear keys.
      for (int k = 0; k + 1 < kKeys; ++k) {
        const float s = (keys[k + 1].value - keys[k].value) / (keys[k + 1].time - keys[k].time);
        keys[k].out_tangent = keys[k + 1].in_tangent = s;
      }
      clip->SetCurve(paths[static_cast<std::size_t>(b)], "Transform", kParts[c], AnimationCurve(std::move(keys)));
    }
  return clip;
}

struct Figures {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  World world{clock};
  std::vector<std::shared_ptr<Animation>> animations;
  std::vector<std::shared_ptr<SkinnedMeshRenderer>> skins;

  Figures() {
    RegisterAnimationComponents();
    std::shared_ptr<AnimationClip> clip;
    for (int f = 0; f < kFigures; ++f) {
      auto root = world.CreateObject("Figure");
      root->transform().set_position({static_cast<float>(f % 10), 0, static_cast<float>(f / 10)});
      std::vector<std::shared_ptr<SceneObject>> bones;
      std::vector<std::string> paths;
      for (int b = 0; b < kBones; ++b) {
        const int p = ParentOf(b);
        auto bone = world.CreateObject("B" + std::to_string(b), p < 0 ? root.get() : bones[static_cast<std::size_t>(p)].get());
        bone->transform().set_local_position({0, 0.1f, 0});
        paths.push_back(p < 0 ? bone->name() : paths[static_cast<std::size_t>(p)] + "/" + bone->name());
        bones.push_back(bone);
      }
      if (!clip) clip = MakeClip(paths);
      auto mesh = std::make_shared<Mesh>("Body");
      for (int b = 0; b < kBones; ++b) {
        mesh->positions.push_back(bones[static_cast<std::size_t>(b)]->transform().position());
        BoneWeight w;
        w.index = {static_cast<std::uint32_t>(b), 0, 0, 0};
        mesh->bone_weights.push_back(w);
        mesh->bind_poses.push_back(glm::inverse(bones[static_cast<std::size_t>(b)]->transform().local_to_world()));
      }
      mesh->SetTriangles({0, 1, 2});
      auto skin = world.CreateObject("Body", root.get())->AddComponent<SkinnedMeshRenderer>();
      skin->shared_mesh = mesh;
      for (const auto& b : bones) skin->bones.push_back(b->transform_ptr());
      auto anim = root->AddComponent<Animation>();
      anim->set_clip(clip);
      anim->Play();
      animations.push_back(anim);
      skins.push_back(skin);
    }
  }
};

void BM_SampleSkinnedFigures(benchmark::State& state) {
  Figures figures;
  std::size_t matrices = 0;
  // Each figure's skin matrices in storage kept from frame to frame, as a renderer keeps them.
  std::vector<std::vector<Mat4>> skins(kFigures);
  for (auto _ : state) {
    for (int f = 0; f < kFigures; ++f) {
      const auto i = static_cast<std::size_t>(f);
      figures.animations[i]->Advance(kFrame);
      figures.skins[i]->SkinMatrices(skins[i]);
      matrices += skins[i].size();
      benchmark::DoNotOptimize(skins[i].data());
    }
  }
  if (matrices != static_cast<std::size_t>(state.iterations()) * kFigures * kBones) state.SkipWithError("skinning was off");
  state.counters["figures"] = kFigures;
  state.counters["bones"] = kBones;
}
BENCHMARK(BM_SampleSkinnedFigures)->Unit(benchmark::kMicrosecond);

// The anchor: the same keys in flat arrays, the same interpolation and matrix work, no objects.
void BM_FlatArrayAnchor(benchmark::State& state) {
  std::vector<float> times(kKeys);
  for (int k = 0; k < kKeys; ++k) times[static_cast<std::size_t>(k)] = static_cast<float>(k) / (kKeys - 1);
  // values[(bone * 4 + part) * kKeys + key], and slopes laid out the same way.
  std::vector<float> values(kBones * 4 * kKeys), slopes(kBones * 4 * kKeys);
  for (int b = 0; b < kBones; ++b)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < kKeys; ++k) values[static_cast<std::size_t>((b * 4 + c) * kKeys + k)] = KeyValue(b, c, k);
  for (std::size_t i = 0; i + 1 < values.size(); ++i)
    slopes[i] = (i + 1) % kKeys == 0 ? slopes[i - 1] : (values[i + 1] - values[i]) / (times[1] - times[0]);
  std::vector<Mat4> world(static_cast<std::size_t>(kFigures * kBones)), bind(world.size(), Mat4(1.0f)), skin(world.size());
  std::vector<Mat4> roots(kFigures), inverse_roots(kFigures);
  for (int f = 0; f < kFigures; ++f) {
    roots[static_cast<std::size_t>(f)] = TRS({static_cast<float>(f % 10), 0, static_cast<float>(f / 10)}, kIdentityQuat, Vec3(1));
    inverse_roots[static_cast<std::size_t>(f)] = glm::inverse(roots[static_cast<std::size_t>(f)]);
  }
  std::vector<float> clock(kFigures, 0.0f);
  for (auto _ : state) {
    for (int f = 0; f < kFigures; ++f) {
      float& t = clock[static_cast<std::size_t>(f)];
      t = Repeat(t + kFrame, 1.0f);
      const auto next = std::upper_bound(times.begin(), times.end(), t);
      const std::size_t k = static_cast<std::size_t>(std::clamp<long>(next - times.begin() - 1, 0, kKeys - 2));
      const float dt = times[k + 1] - times[k], s = (t - times[k]) / dt, s2 = s * s, s3 = s2 * s;
      const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      for (int b = 0; b < kBones; ++b) {
        float q[4];
        for (int c = 0; c < 4; ++c) {
          const std::size_t i = static_cast<std::size_t>((b * 4 + c) * kKeys) + k;
          q[c] = h00 * values[i] + h10 * dt * slopes[i] + h01 * values[i + 1] + h11 * dt * slopes[i + 1];
        }
        const Quat r = glm::normalize(Quat(q[3], q[0], q[1], q[2]));
        const int p = ParentOf(b);
        const std::size_t at = static_cast<std::size_t>(f * kBones + b);
        const Mat4 local = TRS({0, 0.1f, 0}, r, Vec3(1));
        world[at] = (p < 0 ? roots[static_cast<std::size_t>(f)] : world[static_cast<std::size_t>(f * kBones + p)]) * local;
        skin[at] = inverse_roots[static_cast<std::size_t>(f)] * world[at] * bind[at];
      }
    }
    benchmark::DoNotOptimize(skin.data());
  }
}
BENCHMARK(BM_FlatArrayAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

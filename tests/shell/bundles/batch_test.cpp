// Batches with frame budgets, temporary sets, and the scripts' view of the bundle classes.
#include "bundle_fixture.h"
#include "bundles/ab_down_loader.h"
#include "torvo/lua/lua.h"

namespace bundles_test {
namespace {

// Exercises batches that load several bundles under one sign, either within Load, spread over
// frames by a count or a time budget, or one after the other when asynchronous. Frame() steps the
// world and then the frame timers, which is what lets a deferred batch go on. These five bundles
// have no dependencies, so a batch of them has exactly five steps and the count of complete ones
// shows how far it got.
const Strings kFive{"u/a", "u/b", "u/c", "u/d", "u/e"};

class BatchTest : public BundleTest {
 protected:
  int Loaded() {
    int n = 0;
    for (const auto& p : kFive) n += StateOf(p) == DownLoaderState::Complete;
    return n;
  }
};

TEST_F(BatchTest, LoadedBatchCompletesWithinLoad) {
  // Loads ui/main and its four dependencies beforehand, under a sign other than the batch's.
  M().GetAsset("ui/main", "x");
  auto batch = ABDownLoader::Create("ui/main", "batch", false);
  batch->FpsNum = 1;  // loaded bundles do not count against the budget
  std::vector<float> progress;
  bool done = false;
  batch->Load([&] { done = true; }, [&](float p) { progress.push_back(p); });
  EXPECT_TRUE(done);
  // One report for each bundle in the load order: ui/main and its four dependencies. Each adds
  // 1/5, so the first is 0.2 and the last 1.0.
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_FLOAT_EQ(progress.front(), 0.2f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(batch->State(), DownLoaderState::Complete);
  // The batch signs bundles that were already loaded too, and its sign goes behind the earlier
  // one.
  EXPECT_EQ(M().DownLoader("tex/atlas")->Signs(), (Strings{"x", "batch"}));

  // A completed batch answers at once: progress 1, then complete.
  std::vector<std::string> order;
  batch->Load([&] { order.push_back("complete"); }, [&](float p) { order.push_back("progress " + std::to_string(p)); });
  EXPECT_EQ(order, (Strings{"progress 1.000000", "complete"}));
}

TEST_F(BatchTest, FpsNumSpreadsUnloadedBundlesOverFrames) {
  auto batch = ABDownLoader::Create(kFive, "batch", false);
  // With a budget of 2 the five bundles take three rounds: 2 inside Load, 2 in the first frame and
  // the last one in the second.
  batch->FpsNum = 2;
  bool done = false;
  batch->Load([&] { done = true; });
  EXPECT_EQ(Loaded(), 2);
  Frame();
  EXPECT_EQ(Loaded(), 4);
  EXPECT_FALSE(done);
  Frame();
  EXPECT_EQ(Loaded(), 5);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(batch->Progress(), 1.0f);
}

TEST_F(BatchTest, TimeSliceEndsAFramesLoadsOnceItIsSpent) {
  Step();  // real time moves off 0, which reads as "no period running"
  auto batch = ABDownLoader::Create(kFive, "batch", false);
  // The slice is 25 ms and is checked before a load starts, so the load begun at 20 ms still runs
  // to its end.
  batch->syncLoadTimeSlice = 0.025f;
  batch->FpsNum = 1;  // ignored while a time budget is set
  // Each finished load "takes" 10 ms of real time.
  batch->Load({}, [&](float) { clock_->Advance(0.010); });
  // Loads start at +0 (period starts), +10 and +20 ms; at +30 ms the slice is spent.
  EXPECT_EQ(Loaded(), 3);
  // The next frame opens a new period, in which the remaining two loads start at 0 and 10 ms, both
  // within the slice.
  Frame();
  EXPECT_EQ(Loaded(), 5);
  EXPECT_EQ(batch->State(), DownLoaderState::Complete);
}

TEST_F(BatchTest, UnLoadCancelsTheDeferredStep) {
  auto batch = ABDownLoader::Create(kFive, "batch", false);
  batch->FpsNum = 2;
  bool done = false;
  batch->Load([&] { done = true; });
  // Two bundles are loaded and a step is waiting for the next frame. UnLoad has to release the two
  // and drop the waiting step, which the two frames below would otherwise run.
  batch->UnLoad();
  EXPECT_EQ(batch->State(), DownLoaderState::None);
  EXPECT_FLOAT_EQ(batch->Progress(), 0.0f);
  Frame();
  Frame();
  EXPECT_EQ(Loaded(), 0);
  EXPECT_FALSE(done);
  // The batch can run again from the start.
  batch->FpsNum = 0;
  // A budget of 0 sets no limit, so all five load inside this call.
  batch->Load([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(Loaded(), 5);
}

TEST_F(BatchTest, AsyncBatchLoadsOneAfterTheOther) {
  auto batch = ABDownLoader::Create("ui/common", "batch", true);
  // Dependencies come before the bundle that needs them, and the bundle itself is last.
  EXPECT_EQ(batch->LoadPath(), (Strings{"tex/atlas", "font/base", "ui/common"}));
  bool done = false;
  batch->Load([&] { done = true; });
  EXPECT_EQ(StateOf("tex/atlas"), DownLoaderState::Running);
  // Only the first bundle has started; the next waits for it to finish, unlike in a synchronous
  // batch.
  EXPECT_EQ(StateOf("font/base"), DownLoaderState::None);
  ASSERT_TRUE(StepUntil([&] { return done; }, 30));
  EXPECT_EQ(StateOf("ui/common"), DownLoaderState::Complete);
  // The batch needs no outside holder while it runs.
  batch.reset();
}

TEST_F(BatchTest, EmptyBatchCompletesAtOnce) {
  auto batch = ABDownLoader::Create(Strings{}, "batch", false);
  bool done = false;
  batch->Load([&] { done = true; });
  // With nothing to load there is no step to finish the batch, so Load itself must call back.
  EXPECT_TRUE(done);
}

TEST_F(BatchTest, TemporaryMovesItsSignBetweenSets) {
  ABTemporary temporary("tmp");
  temporary.Temporary({"ui/common", "u/a"});
  // The list is the whole load order, with the dependencies of ui/common drawn in, and not just
  // the names passed.
  EXPECT_EQ(temporary.List(), (Strings{"tex/atlas", "font/base", "ui/common", "u/a"}));
  // The temporary set only signs its bundles. Loading them under the same sign leaves that sign as
  // their only holder, so they unload once the set drops them.
  M().GetAsset("tex/atlas", "tmp");
  M().GetAsset("u/a", "tmp");
  EXPECT_EQ(StateOf("ui/common"), DownLoaderState::None);  // signed, not loaded

  temporary.Temporary({"ui/icons", "u/b"});
  // tex/atlas is now drawn in by ui/icons instead of ui/common, so it belongs to both sets and
  // must not be unloaded in between.
  EXPECT_EQ(temporary.List(), (Strings{"tex/atlas", "ui/icons", "u/b"}));
  EXPECT_EQ(StateOf("tex/atlas"), DownLoaderState::Complete);  // in both sets
  EXPECT_EQ(StateOf("u/a"), DownLoaderState::None);            // left
  // The sign also leaves a bundle that was never loaded.
  EXPECT_TRUE(M().DownLoader("font/base")->Signs().empty());
  EXPECT_EQ(M().DownLoader("u/b")->Signs(), (Strings{"tmp"}));

  temporary.Destroy();
  EXPECT_TRUE(temporary.List().empty());
  EXPECT_EQ(StateOf("tex/atlas"), DownLoaderState::None);
  EXPECT_TRUE(M().DownLoader("u/b")->Signs().empty());
}

TEST_F(BatchTest, ScriptsReachTheBundleClasses) {
  // The Lua host's own VM: its bindings include the bundle classes.
  torvo::lua::State& lua = TotalManager::GetInstance()->LuaEnv();
  lua.Run(R"(
    local m = Native.ABDLManager.GetInstance()
    order = m:GetDependencies({"ui/common"}, true)
    one = m:GetDependencies("UI/Common", true)
    local batch = Native.ABDownLoader.New({"u/a", "u/b"}, "lua", false)
    batch.FpsNum = 1
    progress = {}
    batch:Load(function() done = true end, function(p) progress[#progress + 1] = p end)
    loadedFirst = m:DownLoader("u/a").State == Native.DownLoaderState.Complete
    local d = m:GetDownLoader("newatlas/dynamic/items", "lua")
    found = d:AssetByName("shield").name
    main = m:GetAsset("u/c", "lua").name
    d:Load(function(dl) calledWith = dl.Path end, false, "again")
    m:UnLoadAsset({"u/c"}, "lua")
    c = m:DownLoader("u/c").State
    local t = Native.ABTemporary.New("t")
    t:Temporary({"u/d"})
  )", "bundles");
  EXPECT_EQ(lua.Global("order").As<Strings>(), (Strings{"tex/atlas", "font/base", "ui/common"}));
  // The string form answers breadth-first, the array form above in load order, so the two
  // dependencies change places. Both put the bundle itself last.
  EXPECT_EQ(lua.Global("one").As<Strings>(), (Strings{"font/base", "tex/atlas", "ui/common"}));
  EXPECT_TRUE(lua.Global("loadedFirst").As<bool>());
  // With a budget of 1 only u/a loads inside the script. The callback has not run, so the global
  // was never assigned and the reference is invalid.
  EXPECT_FALSE(lua.Global("done").valid());
  Frame();
  EXPECT_TRUE(lua.Global("done").As<bool>());
  // Two bundles make steps of 1/2.
  EXPECT_EQ(lua.Global("progress").As<std::vector<float>>(), (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(lua.Global("found").As<std::string>(), "shield");
  EXPECT_EQ(lua.Global("main").As<std::string>(), "c");
  // The loader was already loaded, so its callback ran before the script ended.
  EXPECT_EQ(lua.Global("calledWith").As<std::string>(), "newatlas/dynamic/items");
  EXPECT_EQ(lua.Global("c").As<int>(), static_cast<int>(DownLoaderState::None));
  EXPECT_EQ(M().DownLoader("u/d")->Signs(), (Strings{"t"}));
}

}  // namespace
}  // namespace bundles_test

/*
 * Exposes bundle loading to the scripts at three levels: the one shared manager, a loader for a
 * single path, and batches that load one or several paths under a sign. Nearly all of it forwards
 * to the C++ classes; the lambdas are there to choose an overload, convert an argument or change a
 * result type. Assets and bundles leave as shared pointers to the engine's base object, so a
 * script shares ownership of what it receives. Loader and batch states leave as plain integers.
 * BindBundles runs the three binders in turn, and the last one also registers the bundle
 * components.
 */
#include "bind_bundles.h"

#include <map>

#include "bundles/ab_dl_manager.h"
#include "bundles/ab_down_loader.h"
#include "bundles/down_loader.h"
#include "luahost/total_manager.h"
#include "torvo/assets/asset.h"
#include "torvo/assets/bundle.h"
#include "torvo/lua/lua.h"

using torvo::lua::ClassBinder;
using Strings = std::vector<std::string>;

namespace {
// Assets reach the scripts as engine objects.
std::shared_ptr<torvo::Object> AsObject(std::shared_ptr<torvo::Asset> asset) { return asset; }

// Binds the manager, which scripts reach through GetInstance; no constructor is bound, so they
// cannot make a second one here. UnLoadAsset and GetDependencies are each bound twice, for a
// single path and for a list, and the argument's type has to tell the two apart. WriteDependencies
// only creates the task and hands it to TotalManager to run, so the script gets nothing back to
// wait on or to read a result from.
void BindManager(torvo::lua::State& s) {
  ClassBinder<ABDLManager>(s, "ABDLManager")
      .StaticFunction("GetInstance", [] { return &ABDLManager::GetInstance(); })
      .StaticFunction("GetStringByMd5", [](const std::string& v) { return ABDLManager::GetStringByMd5(v); })
      .StaticFunction("GetAllDependencies",
                      [](const std::string& pathRoot, const std::map<std::string, Strings>& dependencie) {
                        // The script's table arrives as an ordered map, while the manager takes an
                        // unordered one, so the entries are copied. The manager works on that
                        // temporary copy, and nothing it does there reaches the script's table.
                        return ABDLManager::GetAllDependencies(
                            pathRoot, std::unordered_map<std::string, Strings>(dependencie.begin(), dependencie.end()));
                      })
      .Function("DownLoader", [](ABDLManager& m, const std::string& path) { return m.DownLoader(path); })
      .Function("GetAsset", [](ABDLManager& m, const std::string& path, const std::string& sign) {
        // Widened from Asset to Object with the same shared ownership: the script's reference
        // keeps the asset object alive. A null result stays null through the conversion.
        return AsObject(m.GetAsset(path, sign));
      })
      .Function("GetAssetByName",
                [](ABDLManager& m, const std::string& path, const std::string& name, const std::string& sign) {
                  return AsObject(m.GetAssetByName(path, name, sign));
                })
      .Function("GetDownLoader", &ABDLManager::GetDownLoader)
      .Function("IsHotFixFile", &ABDLManager::IsHotFixFile)
      .Function("OnSequenceHoxFixFile", &ABDLManager::OnSequenceHoxFixFile)
      .Function("UnLoadAsset",
                [](ABDLManager& m, const std::string& path, const std::string& sign) { m.UnLoadAsset(path, sign); })
      .Function("UnLoadAsset", [](ABDLManager& m, const Strings& path, const std::string& sign) { m.UnLoadAsset(path, sign); })
      .Function("UnLoad", &ABDLManager::UnLoad)
      .Function("UnLoadUnnecessary", &ABDLManager::UnLoadUnnecessary)
      .Function("Dispose", &ABDLManager::Dispose)
      .Function("GetDependencies",
                [](ABDLManager& m, const std::string& path, bool contain) { return m.GetDependencies(path, contain); })
      .Function("GetDependencies",
                [](ABDLManager& m, const Strings& paths, bool contain) { return m.GetDependencies(paths, contain); })
      .Function("WriteDependencies",
                [](ABDLManager& m) { TotalManager::GetInstance()->StartTask(m.WriteDependencies()); })
      .Property("IsWrite", &ABDLManager::IsWrite);
}

// Binds the loader of a single bundle. UnLoad has three forms under one name: without arguments,
// with one sign, and with a list of signs. The properties bound with only a getter are read-only
// for scripts; IsLoadAll also has a setter, which calls the overload that takes a bool.
void BindDownLoader(torvo::lua::State& s) {
  // The State properties of DownLoader and ABDownLoader cast their C++ value to int, and scripts
  // compare that number with these. The values are written out by hand, so a change to the C++
  // enumeration must be repeated here.
  torvo::lua::BindEnum(s, "DownLoaderState", {{"Running", 0}, {"Complete", 1}, {"None", 2}});
  ClassBinder<DownLoader>(s, "DownLoader")
      .Constructor([](const std::string& path) { return std::make_shared<DownLoader>(path); })
      .Function("AddSign", &DownLoader::AddSign)
      .Function("Load", [](DownLoader& d, DownLoaderComplete complete, bool async, const std::string& sign) {
        // The callback is taken by value and moved on, so the loader receives it without another
        // copy. Scripts must count the arguments in this order: callback, async flag, sign.
        d.Load(std::move(complete), async, sign);
      })
      .Function("UnLoad", [](DownLoader& d) { d.UnLoad(); })
      .Function("UnLoad", [](DownLoader& d, const std::string& sign) { d.UnLoad(sign); })
      .Function("UnLoad", [](DownLoader& d, const Strings& sign) { d.UnLoad(sign); })
      .Function("UnLoadUnnecessary", &DownLoader::UnLoadUnnecessary)
      .Function("Dispose", &DownLoader::Dispose)
      .Function("AssetByName", [](DownLoader& d, const std::string& name) { return AsObject(d.AssetByName(name)); })
      .Function("SequenceHoxFixFile", &DownLoader::SequenceHoxFixFile)
      .Function("ABDecryption", &DownLoader::ABDecryption)
      .Property("MainAsset", [](DownLoader& d) { return AsObject(d.MainAsset()); })
      .Property("Path", [](DownLoader& d) { return d.Path(); })
      .Property("State", [](DownLoader& d) { return static_cast<int>(d.State()); })
      .Property("AssetBundle", [](DownLoader& d) { return std::shared_ptr<torvo::Object>(d.AssetBundle()); })
      .Property("BundlePath", [](DownLoader& d) { return d.BundlePath(); })
      .Property("IsHotFixFile", [](DownLoader& d) { return d.IsHotFixFile(); })
      .Property(
          "IsLoadAll", [](DownLoader& d) { return d.IsLoadAll(); }, [](DownLoader& d, bool v) { d.IsLoadAll(v); });
}

// Binds batch loading and the sign-scoped ABTemporary, then registers the bundle components.
// FpsNum and syncLoadTimeSlice are bound as fields, so scripts read and write the members
// directly, with no setter in between to check a value.
void BindBatches(torvo::lua::State& s) {
  ClassBinder<ABDownLoader>(s, "ABDownLoader")
      .Constructor([](const std::string& path, const std::string& sign, bool async) {
        // Both constructors go through Create instead of make_shared, which DownLoader uses. They
        // differ only in the first argument, a single path or a list of paths.
        return ABDownLoader::Create(path, sign, async);
      })
      .Constructor([](const Strings& paths, const std::string& sign, bool async) {
        return ABDownLoader::Create(paths, sign, async);
      })
      .Function("Load", [](ABDownLoader& b) { b.Load(); })
      .Function("Load", [](ABDownLoader& b, std::function<void()> complete) { b.Load(std::move(complete)); })
      .Function("Load", [](ABDownLoader& b, std::function<void()> complete, std::function<void(float)> progress) {
        // Load is bound once for each argument count, since a lambda carries no default arguments:
        // nothing, a completion callback, or completion followed by a progress callback that
        // receives a float. A script that wants progress must therefore pass the completion
        // callback first.
        b.Load(std::move(complete), std::move(progress));
      })
      .Function("AddSign", &ABDownLoader::AddSign)
      .Function("UnLoad", &ABDownLoader::UnLoad)
      .Property("Progress", &ABDownLoader::Progress)
      .Property("State", [](ABDownLoader& b) { return static_cast<int>(b.State()); })
      .Property("Sign", [](ABDownLoader& b) { return b.Sign(); })
      .Field("FpsNum", &ABDownLoader::FpsNum)
      .Field("syncLoadTimeSlice", &ABDownLoader::syncLoadTimeSlice);

  ClassBinder<ABTemporary>(s, "ABTemporary")
      .Constructor([](const std::string& sign) { return std::make_shared<ABTemporary>(sign); })
      .Function("Temporary", &ABTemporary::Temporary)
      .Function("Destroy", &ABTemporary::Destroy);

  // AssetsList: its class comes from its description (BindShell makes the described classes
  // once every part has registered its components).
  RegisterBundleComponents();
}
}  // namespace

// Call this before BindShell makes the classes of the described components: AssetsList is only
// registered here, and its script class is made in that later step.
void BindBundles(torvo::lua::State& state) {
  BindManager(state);
  BindDownLoader(state);
  BindBatches(state);
}

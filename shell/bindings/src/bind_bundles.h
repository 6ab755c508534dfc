#pragma once
// Script bindings of the bundle classes under Native: ABDLManager, DownLoader, DownLoaderState,
// ABDownLoader, ABTemporary and the component AssetsList.

namespace torvo::lua {
class State;
}

void BindBundles(torvo::lua::State& state);

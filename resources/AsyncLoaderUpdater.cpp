/*
 * Moves load results from a priority-ordered waiting list to a bounded started list and then out
 * through the owner's handlers. insertWait queues a result and indexes it by relative file, and
 * OnUpdate does the starting and advancing, once per call. The index covers both lists, so
 * m_relativeFile must not change while a result is held here.
 */
#include "resources/AsyncLoaderUpdater.h"

#include <algorithm>

#include "engine/assets/AssetLog.h"

void AsyncLoadResult::reset() {
  m_relativeFile.clear();
  m_state = AssetBundleLoadState::e_invalid;
  nCustomData = -1;
  m_refCount = 0;
  m_recycleFlag = false;
}

void AsyncResourcesLoadResult::reset() {
  AsyncLoadResult::reset();
  // Drops the reference, so a pooled result doesn't keep its asset alive.
  m_asset.reset();
  m_assetType.clear();
}

void AsyncLoaderUpdater::insertWait(const Result& ret) {
  if (!ret) errors::ArgumentNull("ret");
  // Owners join a running load through GetLoadingLoadInfo; a second entry would orphan it.
  if (_queryProcessingMap.count(ret->m_relativeFile))
    errors::InvalidOperation("AsyncLoaderUpdater: \"" + ret->m_relativeFile + "\" is already waiting or loading");
  auto pos = std::find_if(_waitToLoad.begin(), _waitToLoad.end(), [&](const Result& r) {
    // Strictly lower, so equals keep arrival order: with 3, 2, 2, 1 waiting, a new 2 goes just
    // before the 1.
    return static_cast<int32_t>(r->m_loadPriority) < static_cast<int32_t>(ret->m_loadPriority);
  });
  _waitToLoad.insert(pos, ret);
  ret->m_state = AssetBundleLoadState::e_waiting;
  _queryProcessingMap.emplace(ret->m_relativeFile, ret);
}

AsyncLoaderUpdater::Result AsyncLoaderUpdater::GetLoadingLoadInfo(const std::string& path) const {
  auto it = _queryProcessingMap.find(path);
  return it == _queryProcessingMap.end() ? nullptr : it->second;
}

bool AsyncLoaderUpdater::Holds(const AsyncLoadResult* ret) const {
  if (!ret) return false;
  auto it = _queryProcessingMap.find(ret->m_relativeFile);
  // Compares the object too: another result for the same path doesn't count as held.
  return it != _queryProcessingMap.end() && it->second.get() == ret;
}

void AsyncLoaderUpdater::OnUpdate() {
  // The signed comparison makes a zero or negative limit start nothing. With a limit of 30, 28
  // started and 5 waiting, two start and three stay; a failed start takes no slot.
  while (static_cast<int64_t>(_loadingList.size()) < m_maxLoadingCnt && !_waitToLoad.empty()) {
    Result ret = std::move(_waitToLoad.front());
    _waitToLoad.erase(_waitToLoad.begin());
    if (doLoad && doLoad(ret)) {
      ret->m_state = AssetBundleLoadState::e_loading;
      _loadingList.push_back(std::move(ret));
    } else {
      ret->m_state = AssetBundleLoadState::e_invalid;
      auto it = _queryProcessingMap.find(ret->m_relativeFile);
      // The entry goes before onLoadFailed runs, so the handler no longer finds this path as
      // loading.
      if (it != _queryProcessingMap.end() && it->second == ret) _queryProcessingMap.erase(it);
      if (onLoadFailed) onLoadFailed(ret);
      engine::AssetLogError("load asset failed ! path : " + ret->m_relativeFile);
    }
  }

  // Handlers may queue new results; they wait for the next pass.
  scratch_.clear();
  scratch_.swap(_loadingList);
  // The size is read again at each step because a handler may call Clear, which empties this list.
  for (size_t i = 0; i < scratch_.size(); ++i) {
    Result ret = scratch_[i];
    if (!updateLoadRet || updateLoadRet(ret)) {
      auto it = _queryProcessingMap.find(ret->m_relativeFile);
      if (it != _queryProcessingMap.end() && it->second == ret) _queryProcessingMap.erase(it);
      // updateLoadRet must set the final state before it returns true; a result in another state
      // leaves without either handler being called.
      if (ret->m_state == AssetBundleLoadState::e_invalid) {
        if (onLoadFailed) onLoadFailed(ret);
      } else if (ret->m_state == AssetBundleLoadState::e_loaded) {
        if (addToCache) addToCache(ret);
      }
    } else {
      _loadingList.push_back(std::move(ret));
    }
  }
  scratch_.clear();
}

// Drops the results without calling handlers or changing their states.
void AsyncLoaderUpdater::Clear() {
  _waitToLoad.clear();
  _queryProcessingMap.clear();
  _loadingList.clear();
  scratch_.clear();
}

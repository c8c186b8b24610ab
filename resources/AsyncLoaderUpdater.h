#pragma once
// Asynchronous load results and the bounded priority queue that advances them once per frame
// (AsyncLoaderUpdater). The queue is generic: its owner supplies the four handlers that start
// a result (doLoad), advance a started one (updateLoadRet) and finish it (addToCache on
// e_loaded, onLoadFailed on e_invalid).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Pool.h"
#include "engine/assets/AssetObject.h"
#include "resources/LoadTypes.h"

// One asynchronous load; pooled, so reset() returns it to its fresh state.
class AsyncLoadResult : public INoKeyPoolObj {
 public:
  std::string m_relativeFile;
  AssetBundleLoadState m_state = AssetBundleLoadState::e_invalid;
  LoadPriority m_loadPriority = LoadPriority::eLow;
  int32_t nCustomData = -1;
  int32_t m_refCount = 0;  // holders
  bool m_recycleFlag = false;

  bool isDone() const {
    return m_state == AssetBundleLoadState::e_invalid || m_state == AssetBundleLoadState::e_loaded;
  }
  void reset() override;
};

// A load handed to callers of the resources facade: the asset and its engine type name.
class AsyncResourcesLoadResult : public AsyncLoadResult {
 public:
  std::shared_ptr<engine::AssetObject> m_asset;
  std::string m_assetType;
  const std::shared_ptr<engine::AssetObject>& asset() const { return m_asset; }
  const std::string& assetType() const { return m_assetType; }
  void reset() override;
};

class AsyncLoaderUpdater {
 public:
  using Result = std::shared_ptr<AsyncLoadResult>;
  using Step = std::function<bool(const Result&)>;
  using Handler = std::function<void(const Result&)>;

  Handler addToCache;
  Step doLoad;
  Step updateLoadRet;
  Handler onLoadFailed;

  int32_t maxLoadingCnt() const { return m_maxLoadingCnt; }
  void setMaxLoadingCnt(int32_t cnt) { m_maxLoadingCnt = cnt; }

  // Queues ret after every waiting result of equal or higher priority; state e_waiting;
  // indexed by its relative file.
  void insertWait(const Result& ret);
  // The waiting or started result of path, or null.
  Result GetLoadingLoadInfo(const std::string& path) const;
  // True while ret is waiting or started here.
  bool Holds(const AsyncLoadResult* ret) const;

  // Starts waiting results while fewer than the limit are started, then advances every
  // started one in order.
  void OnUpdate();

  size_t waitingCount() const { return _waitToLoad.size(); }
  size_t loadingCount() const { return _loadingList.size(); }
  void Clear();

 private:
  std::vector<Result> _waitToLoad;  // highest priority first
  std::unordered_map<std::string, Result> _queryProcessingMap;
  std::vector<Result> _loadingList;
  std::vector<Result> scratch_;  // the started list of the pass under way
  int32_t m_maxLoadingCnt = 30;
};

#pragma once
// LoadManager: the single priority queue through which resource-table entries are loaded
// and, when they live on the content server, downloaded first. Requests queue resources and
// return; each frame's Update starts at most one load on the loader component (the load
// slot) and at most one download per free download slot, retries failures a bounded number
// of times, sends bus command 1001 (LoadComplete) for every loaded resource and 999
// (LoadResFail) for every failed load attempt, and runs each request's continuation once
// none of its resources is awaited any more. Negative priorities are background work that
// never holds up a continuation.
//
// It also holds the resource-group table ("ResGroup") and the background downloads by level.
//
// The waiting list is sorted by the queue's own quicksort followed by a reversal (Qsort); the
// order it gives to equal priorities is part of the contract ([A, B] becomes [B, A]).
//
// The loader and the download slots are created by settable factories on the scene object
// "Loader" (tests install fakes); by default a Loader component and threaded DownLoad
// components. The download slots are reached only through IDownLoadSlot; a factory that gives
// null leaves that slot busy, so web entries wait in the list.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Services.h"
#include "resources/Progress.h"
#include "engine/assets/AssetObject.h"
#include "resources/AssetType.h"
#include "resources/update/DownLoadSlot.h"
#include "resources/ResourceConfig.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
class Loader;
struct LoadAssetItem;

class LoadManager : public ILoadQueue {
 public:
  using LoadCallBack = std::function<void()>;
  using LoadCallBackWithResult = std::function<void(bool)>;
  using ResList = std::vector<std::shared_ptr<ResourceConfig>>;

  // One pending request.
  class CallBackNode {
   public:
    LoadCallBack callback;
    LoadCallBackWithResult callbackWithRes;
    bool finished = false;
    bool loadRes = true;
    std::map<std::string, std::shared_ptr<ResourceConfig>> resDic;

    void AddLoadRes(const std::shared_ptr<ResourceConfig>& res) { resDic[res->id] = res; }
    void OnResLoaded(const std::shared_ptr<ResourceConfig>& res, bool success);
    // Runs the continuations once nothing is awaited; an error they raise is written to the
    // engine error log and the remaining continuation is skipped.
    void CheckCallBack();
  };


  using LoaderFactory = std::function<std::shared_ptr<Loader>(engine::GameObject& host)>;
  using DownLoadFactory = std::function<std::shared_ptr<IDownLoadSlot>(engine::GameObject& host)>;

  static LoadManager& Instance();
  static std::shared_ptr<LoadManager> InstancePtr();
  // Registers the queue as core's load queue and as the registry's group/progress/sync-load
  // provider.
  static void Install();
  static void ResetForTests();

  // The loader of the load slot (default: a Loader component on the host) and the
  // downloader of a download slot (default: a DownLoad component on the host).
  static void SetLoaderFactory(LoaderFactory f);
  static void SetDownLoadFactory(DownLoadFactory f);

  static inline bool luaFastDownloadTest = false;
  static inline bool useDown2 = true;

  // ---- set-up and tick -------------------------------------------------------------------
  // Creates the child object "Loader" under transform (null: a root) with the loader and one
  // or (useDown2) two download slots, and installs the queue (Install).
  void Init(const std::shared_ptr<engine::Transform>& transform);
  void Update();
  void PauseLoad();
  void ResumeLoad();
  bool isLoading() const { return loadingRes != nullptr; }

  // ---- requests --------------------------------------------------------------------------
  bool Load(const std::vector<std::string>& resList, LoadCallBack callBack, const std::string& pid = "",
            bool addLoadingResToGroup = false);
  bool LoadWithResult(const std::vector<std::string>& resList, LoadCallBackWithResult callBack,
                      const std::string& pid = "", bool addLoadingResToGroup = false);
  bool LoadNew(const std::map<std::string, std::string>& resList, LoadCallBack callBack, const std::string& pid = "",
               bool addLoadingResToGroup = false);
  bool Load(const std::string& loadType, const std::string& id, LoadCallBack callBack, const std::string& pid = "");
  bool Load(AssetType loadType, const std::string& id, LoadCallBack callBack, const std::string& pid = "");
  void Load(const std::shared_ptr<ResourceConfig>& resource, LoadCallBack callBack, const std::string& pid,
            bool autoPathType);
  void Load(const ResList& resList, LoadCallBack callBack, const std::string& pid = "");
  std::shared_ptr<engine::AssetObject> LoadSync(const std::string& loadType, const std::string& id);
  std::shared_ptr<engine::AssetObject> LoadSync(AssetType loadType, const std::string& id);

  // ILoadQueue.
  void Load(const std::vector<std::string>& names) override { Load(names, nullptr, "", false); }
  void ClearAuto() override;

  // ---- queue control and queries ---------------------------------------------------------
  void RemoveWaitLoadRes(const std::string& resName);
  void ClearLoadingRes();
  void ClearForRepair();
  void ClearCallBacks() { cbList.clear(); }
  void StopDownload() {}
  void PauseDownload() {}
  bool Downloading() const { return static_cast<bool>(downloadCallBack); }
  int32_t GetWaitLoadResNum() const;
  int32_t GetSlientLoadNum() const;
  std::string DGetWaitLoadRes() const;
  bool IsResourceAllLoad(const std::map<std::string, std::string>& resList) const;
  bool IsResourceAllHasDownloadError(const std::map<std::string, std::string>& resList) const;
  std::string GetUnCompleteResources(const std::map<std::string, std::string>& resList) const;
  float GetProgress() const { return progress.GetProgress(); }
  float GetProgress(const std::string& id) const { return progress.GetProgress(id); }
  void TestWeb() const;
  void CheckAndSendBI() {}
  void LoadAssetAsyncCallBack(const std::shared_ptr<LoadAssetItem>& obj);

  // ---- resource groups -------------------------------------------------------------------
  // Parses the loaded text of "ResGroup"; a missing text or one that is not a JSON object
  // leaves an empty table.
  void SetResGroup();
  // The same from a given text.
  void SetResGroupText(const std::string& text);
  bool LoadGroup(const std::string& name, LoadCallBack callBack, const std::string& pid = "",
                 bool addLoadingResToGroup = false);
  std::optional<std::vector<std::string>> GetGroup(const std::string& name) const;
  std::optional<std::vector<std::string>> GetGroupName(const std::string& name) const;
  // The entries as stored (strings or {"name","Type"} objects); nullopt when absent.
  std::optional<std::vector<nlohmann::ordered_json>> GetResGroup(const std::string& name) const;
  std::vector<std::string> GetResStrGroup(const std::string& name) const;
  void RemoveGroup(const std::string& groupName);
  void AddReloadHotFile(const std::string& fileName);
  std::vector<std::string>& ReloadHotRes() { return reloadHotRes; }
  bool NeedReloadHotRes = false;

  // ---- background downloads --------------------------------------------------------------
  void EnableAutoLoad(bool enable);
  void StartAutoByExtraP1(int32_t p1);
  void AddToWaitLoad(const std::shared_ptr<ResourceConfig>& rc) { waitLoadQueue.push(rc); }

  // ---- the prescribed sort ---------------------------------------------------------------
  // Sorts a[low..high] ascending by priority with the queue's own partition.
  static void Qsort(std::vector<std::shared_ptr<ResourceConfig>>& a, int64_t low, int64_t high);
  // Sorts list highest priority first: Qsort, then reversed.
  static void SortByPriority(ResList& list);

  // ---- state (read by tests and tools) ---------------------------------------------------
  const ResList& LoadResList() const { return loadResList; }
  const std::shared_ptr<ResourceConfig>& LoadingRes() const { return loadingRes; }
  const std::shared_ptr<ResourceConfig>& DownloadRes1() const { return downloadRes1; }
  const std::shared_ptr<ResourceConfig>& DownloadRes2() const { return downloadRes2; }
  const std::map<std::string, bool>& DownDic() const { return downDic; }
  const std::vector<std::shared_ptr<CallBackNode>>& CbList() const { return cbList; }
  const std::shared_ptr<Loader>& GetLoader() const { return loader; }
  bool IsPause() const { return isPause; }
  bool AutoDownLoad() const { return autoDownLoad; }
  const Progress& GetProgressMap() const { return progress; }
  bool LoadResult() const { return loadResult; }
  bool HasLoadCallBack() const { return static_cast<bool>(loadCallBack) || static_cast<bool>(loadCallBackResult); }

  int32_t TotalResNum = 0;
  int32_t CurResNum = 0;
  LoadCallBack GroupCallBack;

 private:
  bool AddLoadRes(const std::shared_ptr<ResourceConfig>& resource, bool autoPathType,
                  const std::shared_ptr<CallBackNode>& node);
  std::shared_ptr<CallBackNode> GetAndCreateOneCallBackNode(bool addLoadingResToGroup);
  bool CheckLoadRes(LoadCallBack callBack, const std::string& pid);
  bool FinishCheckLoadRes(const std::string& pid);
  void SetPriority();
  void LoadNextRes();
  void CheckLoader();
  void LoadFail();
  void CheckDownload(IDownLoadSlot* down, int slot);
  void DownloadFail(IDownLoadSlot* down, int slot, const std::shared_ptr<ResourceConfig>& r);
  void CallBack();
  void CheckCallBack();
  void OnResourceLoaded(const std::shared_ptr<ResourceConfig>& res, bool success);
  void SetResProgress(const std::string& id, float value, bool addIfMissing);
  bool InSlot(const ResourceConfig* r) const;
  // A pending request waits for r.
  bool Awaited(const ResourceConfig* r) const;
  // Step 5 of queuing: a local entry is read from the persistent folder when its versioned
  // file is there, else from the package (web entries and download-at-use entries keep theirs).
  static void ChoosePath(ResourceConfig& resource);
  bool Waiting(const ResourceConfig* r) const;
  bool HasForegroundWaiting() const;
  void InnerAdd();
  void InnerAddByExtraP1(int32_t p1);
  std::shared_ptr<ResourceConfig> FindOrAdd(const std::string& id, const std::string& kindName);
  std::shared_ptr<ResourceConfig>& SlotRes(int slot) { return slot == 1 ? downloadRes1 : downloadRes2; }

  std::shared_ptr<engine::GameObject> loaderObject;
  std::shared_ptr<Loader> loader;
  std::shared_ptr<IDownLoadSlot> download1, download2;
  std::map<std::string, bool> downDic;
  ResList loadResList;
  LoadCallBack loadCallBack;
  LoadCallBackWithResult loadCallBackResult;
  bool loadResult = false;
  Progress progress;
  nlohmann::ordered_json resGroup;  // object, or null when there is no table
  std::shared_ptr<ResourceConfig> loadingRes;
  float loadStartTime = 0;
  std::shared_ptr<ResourceConfig> downloadRes1, downloadRes2;
  LoadCallBack downloadCallBack;
  bool isPause = false;
  std::vector<std::string> reloadHotRes;
  std::vector<std::shared_ptr<CallBackNode>> cbList;
  bool autoDownLoad = false;
  std::queue<int32_t> autoQueue;
  std::map<int32_t, bool> autoDic;
  std::queue<std::shared_ptr<ResourceConfig>> waitLoadQueue;
};

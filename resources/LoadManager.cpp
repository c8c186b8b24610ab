/*
 * Queues resources and moves them through one loader slot and up to two download slots, one step
 * per Update. Requests enter loadResList through AddLoadRes and are sorted by priority; Update
 * first polls the occupied slots, then LoadNextRes fills free ones and runs the continuations that
 * are due. A downloaded entry can return to the queue to be loaded from disk, and a failed one
 * returns until its retries are used up. Completion is tracked twice: by a CallBackNode for each
 * group request, and by a single callback for the queue as a whole.
 */
#include "resources/LoadManager.h"

#include <algorithm>
#include <exception>

#include "core/ConfigManager.h"
#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "resources/AssetsManager.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/update/DownLoad.h"
#include "resources/FileUtils.h"
#include "resources/Loader.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"

namespace {

// Bus and analytics names of the queue.
constexpr int32_t kGMResourceFull = 101021;
constexpr int32_t kWeakTypeDownload = 3;
constexpr const char* kWeakNetworkView = "UI_WeakNetworkTips";
constexpr const char* kLossEvent = "custom_loss";

float Now() { return engine::Time::realtimeSinceStartup(); }

// The registry entry itself tells whether a resource is loaded: its data holds something other
// than monostate.
bool IsLoaded(const ResourceConfig& r) { return !std::holds_alternative<std::monostate>(r.data()); }

bool IsWebPath(LoadPathType t) { return t == LoadPathType::Web || t == LoadPathType::WebDownload; }

std::string Two(double v) { return DotNetFormat::Fixed(v, 2); }

std::shared_ptr<LoadManager>& Slot() {
  static std::shared_ptr<LoadManager> p;
  return p;
}

LoadManager::LoaderFactory& LoaderFactorySlot() {
  static LoadManager::LoaderFactory f;
  return f;
}
LoadManager::DownLoadFactory& DownLoadFactorySlot() {
  static LoadManager::DownLoadFactory f;
  return f;
}

void Loss(const std::string& key) { Services::Platform().SendCustomEvent(kLossEvent, key, "1"); }

}  // namespace

// ---------------------------------------------------------------------------------------
// CallBackNode and Progress.

void LoadManager::CallBackNode::OnResLoaded(const std::shared_ptr<ResourceConfig>& res, bool success) {
  // Nodes are keyed by id, and erasing an id the node does not hold does nothing, so each result
  // can be offered to every node.
  resDic.erase(res->id);
  if (!success) loadRes = false;
}

void LoadManager::CallBackNode::CheckCallBack() {
  // A node that never had anything to wait for is empty as well, so its continuation runs at the
  // next check instead of inside the Load call.
  if (!resDic.empty()) return;
  // Set before the continuation runs, so that one which throws still counts as finished and is not
  // run again on the next tick.
  finished = true;
  try {
    if (callback) {
      // Moved out before the call, so the member is already empty if the continuation reaches this
      // node again.
      auto cb = std::move(callback);
      callback = nullptr;
      cb();
    }
    if (callbackWithRes) {
      auto cb = std::move(callbackWithRes);
      callbackWithRes = nullptr;
      cb(loadRes);
    }
  } catch (const std::exception& e) {
    callbackWithRes = nullptr;
    engine::Debug::LogException(e);
  }
}

// ---------------------------------------------------------------------------------------
// Instance and set-up.

LoadManager& LoadManager::Instance() { return *InstancePtr(); }

std::shared_ptr<LoadManager> LoadManager::InstancePtr() {
  auto& p = Slot();
  if (!p) p = std::make_shared<LoadManager>();
  return p;
}

void LoadManager::Install() {
  auto self = InstancePtr();
  Services::SetLoadQueue(self);
  auto& reg = ResourceManager::Instance();
  // The hooks look the instance up at each call instead of capturing self, so they follow
  // whichever instance the slot holds at that time.
  reg.getResGroup = [](const std::string& name) { return Instance().GetGroupName(name); };
  reg.getProgress = [](const std::string& id) { return Instance().GetProgress(id); };
  reg.loadSync = [](const std::string& id, AssetType kind) { Instance().LoadSync(kind, id); };
}

void LoadManager::ResetForTests() {
  Slot().reset();
  LoaderFactorySlot() = nullptr;
  DownLoadFactorySlot() = nullptr;
  luaFastDownloadTest = false;
  useDown2 = true;
}

void LoadManager::SetLoaderFactory(LoaderFactory f) { LoaderFactorySlot() = std::move(f); }
void LoadManager::SetDownLoadFactory(DownLoadFactory f) { DownLoadFactorySlot() = std::move(f); }

void LoadManager::Init(const std::shared_ptr<engine::Transform>& transform) {
  Install();
  loaderObject = engine::GameObject::Create("Loader");
  if (transform) loaderObject->transform()->SetParent(transform, false);
  auto& lf = LoaderFactorySlot();
  loader = lf ? lf(*loaderObject) : loaderObject->AddComponent<Loader>();
  // Taken as a copy, so the default chosen below is not stored as the installed factory.
  auto df = DownLoadFactorySlot();
  if (!df) df = [](engine::GameObject& host) -> std::shared_ptr<IDownLoadSlot> { return host.AddComponent<DownLoad>(); };
  download1 = df(*loaderObject);
  // With useDown2 off the second slot has no downloader, and LoadNextRes then treats it as never
  // free.
  download2 = useDown2 ? df(*loaderObject) : nullptr;
}

void LoadManager::PauseLoad() {
  // Only Update looks at this flag. Requests are still accepted and sorted while paused, but no
  // slot is polled or filled and no continuation runs.
  isPause = true;
  GameUtils::LogWarning("PauseLoad");
}

void LoadManager::ResumeLoad() {
  isPause = false;
  GameUtils::LogWarning("ResumeLoad");
}

// ---------------------------------------------------------------------------------------
// Queuing.

bool LoadManager::InSlot(const ResourceConfig* r) const {
  return loadingRes.get() == r || downloadRes1.get() == r || downloadRes2.get() == r;
}

bool LoadManager::Waiting(const ResourceConfig* r) const {
  for (const auto& e : loadResList)
    if (e.get() == r) return true;
  return false;
}

bool LoadManager::HasForegroundWaiting() const {
  for (const auto& e : loadResList)
    if (e->priority >= 0) return true;
  return false;
}

void LoadManager::ChoosePath(ResourceConfig& resource) {
  if (resource.pathType == LoadPathType::Web || resource.resourceSaveLevel == ResourceSaveLevel::DownloadAtUse)
    return;
  // A copy in the persistent folder wins over the packaged one. The existence check uses the name
  // from resPathWithMd5, so a file stored under a different name is not picked up.
  resource.pathType = FileUtils::Exists(FileUtils::PersistentDataPath(resource.resPathWithMd5(), false))
                          ? LoadPathType::PersistentDataPath
                          : LoadPathType::StreamingAssetsPath;
}

// Compares the object as well as the id: a node waiting for another ResourceConfig with the same
// id does not count.
bool LoadManager::Awaited(const ResourceConfig* r) const {
  for (const auto& node : cbList)
    if (auto it = node->resDic.find(r->id); it != node->resDic.end() && it->second.get() == r) return true;
  return false;
}

// Returns true only when the entry is newly queued. An already loaded resource is turned away
// before the node sees it, so it cannot hold up the group.
bool LoadManager::AddLoadRes(const std::shared_ptr<ResourceConfig>& resource, bool autoPathType,
                             const std::shared_ptr<CallBackNode>& node) {
  if (!resource || IsLoaded(*resource)) return false;
  // Done before the slot and queue checks, so a background entry that is already downloading or
  // waiting is switched too once somebody asks for it.
  resource->SetAutoLoadMode(false);
  // A resource that is already loading, downloading or waiting is not queued again, but the
  // new request still waits for it: its continuation runs once that one load has ended.
  if (InSlot(resource.get())) {
    GameUtils::Log(resource->id + " 正在加载或下载");
    if (node) node->AddLoadRes(resource);
    return false;
  }
  if (Waiting(resource.get())) {
    if (node) node->AddLoadRes(resource);
    return false;
  }
  if (autoPathType) ChoosePath(*resource);
  // Retries are counted afresh for each new queuing. Requests that merely join an entry leave its
  // count alone.
  resource->errorNum = 0;
  resource->downLoadFail = false;
  if (node) node->AddLoadRes(resource);
  loadResList.push_back(resource);
  return true;
}

std::shared_ptr<LoadManager::CallBackNode> LoadManager::GetAndCreateOneCallBackNode(bool addLoadingResToGroup) {
  auto node = std::make_shared<CallBackNode>();
  cbList.push_back(node);
  // The group can also be made to wait for foreground entries queued earlier. Those already in a
  // slot are not included.
  if (addLoadingResToGroup)
    for (const auto& e : loadResList)
      if (e->priority >= 0) node->AddLoadRes(e);
  return node;
}

bool LoadManager::CheckLoadRes(LoadCallBack callBack, const std::string& pid) {
  // There is one such callback for the whole queue: a new one replaces the one stored, and a null
  // one leaves it in place, which is what the group loads rely on.
  if (callBack) loadCallBack = std::move(callBack);
  return FinishCheckLoadRes(pid);
}

// The result says whether any foreground entry is waiting, not whether the last request added one.
// With background entries alone, neither the sort nor the progress set-up takes place.
bool LoadManager::FinishCheckLoadRes(const std::string& pid) {
  if (!HasForegroundWaiting()) return false;
  SetPriority();
  if (!pid.empty()) {
    progress.id = pid;
    // Every waiting entry is entered at 0, including those queued by other requests, so the
    // progress shown under pid covers the whole queue.
    for (const auto& e : loadResList) SetResProgress(e->id, 0, true);
  }
  return true;
}

void LoadManager::SetResProgress(const std::string& id, float value, bool addIfMissing) {
  if (addIfMissing) {
    progress.Add(id, value);
    return;
  }
  progress.SetProgress(id, value);
}

std::shared_ptr<ResourceConfig> LoadManager::FindOrAdd(const std::string& id, const std::string& kindName) {
  auto& reg = ResourceManager::Instance();
  if (auto rc = reg.Find(id)) return rc;
  return reg.AddNew(id, kindName);
}

// Ids the registry does not know are skipped and do not hold the node; LoadNew creates entries for
// them instead.
bool LoadManager::Load(const std::vector<std::string>& resList, LoadCallBack callBack, const std::string& pid,
                       bool addLoadingResToGroup) {
  auto node = GetAndCreateOneCallBackNode(addLoadingResToGroup);
  node->callback = std::move(callBack);
  auto& reg = ResourceManager::Instance();
  for (const auto& id : resList)
    if (auto rc = reg.Find(id)) AddLoadRes(rc, true, node);
  return CheckLoadRes(nullptr, pid);
}

bool LoadManager::LoadWithResult(const std::vector<std::string>& resList, LoadCallBackWithResult callBack,
                                 const std::string& pid, bool addLoadingResToGroup) {
  auto node = GetAndCreateOneCallBackNode(addLoadingResToGroup);
  node->callbackWithRes = std::move(callBack);
  auto& reg = ResourceManager::Instance();
  for (const auto& id : resList)
    if (auto rc = reg.Find(id)) AddLoadRes(rc, true, node);
  return CheckLoadRes(nullptr, pid);
}

bool LoadManager::LoadNew(const std::map<std::string, std::string>& resList, LoadCallBack callBack,
                          const std::string& pid, bool addLoadingResToGroup) {
  auto node = GetAndCreateOneCallBackNode(addLoadingResToGroup);
  node->callback = std::move(callBack);
  for (const auto& [id, kind] : resList) AddLoadRes(FindOrAdd(id, kind), true, node);
  return CheckLoadRes(nullptr, pid);
}

bool LoadManager::Load(const std::string& loadType, const std::string& id, LoadCallBack callBack,
                       const std::string& pid) {
  // No node is made here, so callBack waits for the queue as a whole to become idle and not just
  // for this id.
  AddLoadRes(FindOrAdd(id, loadType), true, nullptr);
  CheckLoadRes(std::move(callBack), pid);
  return true;
}

bool LoadManager::Load(AssetType loadType, const std::string& id, LoadCallBack callBack, const std::string& pid) {
  return Load(std::string(AssetTypeName(loadType)), id, std::move(callBack), pid);
}

void LoadManager::Load(const std::shared_ptr<ResourceConfig>& resource, LoadCallBack callBack,
                       const std::string& pid, bool autoPathType) {
  if (resource)
    if (auto rc = ResourceManager::Instance().Find(resource->id)) AddLoadRes(rc, autoPathType, nullptr);
  CheckLoadRes(std::move(callBack), pid);
}

void LoadManager::Load(const ResList& resList, LoadCallBack callBack, const std::string& pid) {
  // Returns before the callback is stored, so for an empty list callBack is never run.
  if (resList.empty()) return;
  for (const auto& rc : resList) AddLoadRes(rc, false, nullptr);
  CheckLoadRes(std::move(callBack), pid);
}

// Goes around the queue: the asset is read within the call and the result is stored on the
// registry entry, so later queued requests for it see it as loaded.
std::shared_ptr<engine::AssetObject> LoadManager::LoadSync(const std::string& loadType, const std::string& id) {
  auto rc = FindOrAdd(id, loadType);
  auto obj = AssetsManager::Instance().LoadAssetItemByNames(rc->assetType, id, AssetLoadedEvents::none);
  if (!obj) {
    engine::Debug::LogError("资源加载失败: " + id);
    return nullptr;
  }
  // The data takes the form of a map even for a single asset, with the id as its key.
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)[id] = Value(std::static_pointer_cast<engine::Object>(obj));
  rc->setData(map);
  if (rc->assetType == AssetType::SpriteAtlas) {
    ResourceManager::Instance().AddSprite(rc, std::dynamic_pointer_cast<SpriteAtlas>(obj));
  } else if (id.rfind("Config", 0) == 0) {
    if (auto* cm = ConfigManager::Instance()) cm->AddConfigEditor({id}, id);
  }
  return obj;
}

std::shared_ptr<engine::AssetObject> LoadManager::LoadSync(AssetType loadType, const std::string& id) {
  return LoadSync(std::string(AssetTypeName(loadType)), id);
}

// ---------------------------------------------------------------------------------------
// The prescribed sort.

void LoadManager::Qsort(std::vector<std::shared_ptr<ResourceConfig>>& a, int64_t low, int64_t high) {
  // Quicksort on ascending priority with the first element as pivot. The left part is handled by
  // recursion and the right part by going round this loop. The bounds are signed because a pivot
  // that lands at index 0 gives a left part ending at -1.
  while (low < high) {
    auto pivot = a[static_cast<size_t>(low)];
    int64_t i = low, j = high;
    // Taking out the pivot leaves a hole at low, so the scan must start from the right: the first
    // smaller element fills that hole and opens one at j, which the left scan fills in turn.
    while (i < j) {
      while (i < j && a[static_cast<size_t>(j)]->priority >= pivot->priority) --j;
      a[static_cast<size_t>(i)] = a[static_cast<size_t>(j)];
      while (i < j && a[static_cast<size_t>(i)]->priority <= pivot->priority) ++i;
      a[static_cast<size_t>(j)] = a[static_cast<size_t>(i)];
    }
    a[static_cast<size_t>(i)] = std::move(pivot);
    Qsort(a, low, i - 1);
    low = i + 1;
  }
}

void LoadManager::SortByPriority(ResList& list) {
  if (list.empty()) return;
  Qsort(list, 0, static_cast<int64_t>(list.size()) - 1);
  // Highest priority first. The order of equals depends on the sort's own moves: A0 B0 C5 becomes
  // C B A, while A2 B2 C1 stays A B C. Another sort algorithm could therefore change the load
  // order.
  std::reverse(list.begin(), list.end());
}

void LoadManager::SetPriority() { SortByPriority(loadResList); }

// ---------------------------------------------------------------------------------------
// The per-frame tick.

void LoadManager::Update() {
  if (isPause) return;
  // Slots are polled before LoadNextRes, so a slot freed in this tick is filled again in the same
  // tick, and a file just downloaded can start loading at once.
  if (downloadRes1 && download1) CheckDownload(download1.get(), 1);
  if (useDown2 && downloadRes2 && download2) CheckDownload(download2.get(), 2);
  if (loadingRes) CheckLoader();
  LoadNextRes();
}

void LoadManager::LoadNextRes() {
  // The index moves on only past entries that stay; after an erase the next entry is already at i.
  // A blocked entry does not stop the scan, so a download can start behind a local file that is
  // waiting for the loader.
  for (size_t i = 0; i < loadResList.size();) {
    const ResourceConfig& e = *loadResList[i];
    // Worked out again for each entry, because an earlier one in this pass may have taken the
    // slot.
    const bool free1 = !downloadRes1 && download1;
    const bool free2 = useDown2 && !downloadRes2 && download2;
    const bool busy = !free1 && !free2;
    if (busy || !IsWebPath(e.pathType)) {
      // Relies on the order of LoadPathType: values up to PersistentDataPath can go to the loader,
      // and later ones stay in the queue until a download slot is free.
      if (loadingRes || e.pathType > LoadPathType::PersistentDataPath || !loader) {
        ++i;
        continue;
      }
      auto r = loadResList[i];
      GameUtils::Log("Loading:" + r->id + " pri:" + std::to_string(r->priority));
      loadingRes = r;
      loadStartTime = Now();
      loadResList.erase(loadResList.begin() + static_cast<std::ptrdiff_t>(i));
      loader->Load(r);
      continue;
    }
    auto r = loadResList[i];
    // With background downloading switched off, such entries are dropped from the queue, not kept
    // for later.
    if (r->isAutoDownLoad && !autoDownLoad) {
      loadResList.erase(loadResList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const std::string name = r->resPathWithMd5();
    // downDic holds the file names already given to a download slot, so a second entry for the
    // same file is dropped. DownloadFail takes the name out again, without which a retry would be
    // dropped here.
    if (downDic.count(name)) {
      loadResList.erase(loadResList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    downDic[name] = true;
    const int slot = free1 ? 1 : 2;
    SlotRes(slot) = r;
    r->t_start = Now();
    loadResList.erase(loadResList.begin() + static_cast<std::ptrdiff_t>(i));
    (slot == 1 ? download1 : download2)->Load(r);
  }

  // The queue's own callback is due once the loader is idle and no foreground work remains. With a
  // background download in slot 1 and slot 2 empty, it runs if the waiting entries all have
  // priority -1, but not while one has priority 0.
  if (!loadingRes && (loadCallBack || loadCallBackResult)) {
    const bool occ1 = downloadRes1 != nullptr;
    const bool occ2 = downloadRes2 != nullptr;
    bool due = !occ1 && !occ2;
    if (!due) {
      const bool allBackground = (!occ1 || downloadRes1->isAutoDownLoad) && (!occ2 || downloadRes2->isAutoDownLoad);
      due = allBackground && !HasForegroundWaiting();
    }
    if (due) CallBack();
  }
  CheckCallBack();
}

void LoadManager::CallBack() {
  // Cleared before the callback, so progress set up by a load that the callback starts is kept.
  progress.Clear();
  if (loadCallBack) {
    auto cb = std::move(loadCallBack);
    loadCallBack = nullptr;
    cb();
  } else if (loadCallBackResult) {
    // One callback is run per call; if both are set, this one waits for a later tick.
    auto cb = std::move(loadCallBackResult);
    loadCallBackResult = nullptr;
    cb(loadResult);
  }
}

void LoadManager::CheckCallBack() {
  // Goes by index and reads the size each round because continuations may add nodes. A node added
  // during the pass is checked in the same pass.
  for (size_t i = 0; i < cbList.size();) {
    // This copy keeps the node alive even if its continuation empties cbList.
    auto node = cbList[i];
    node->CheckCallBack();
    if (!node->finished) {
      ++i;
      continue;
    }
    // A continuation may have cleared or reordered the list: remove this node wherever it is.
    if (i < cbList.size() && cbList[i] == node) {
      cbList.erase(cbList.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      auto it = std::find(cbList.begin(), cbList.end(), node);
      if (it != cbList.end()) {
        const auto at = static_cast<size_t>(it - cbList.begin());
        cbList.erase(it);
        // Entries behind the erased node have moved down by one. With i at 2 and the node found at
        // 0, the next unchecked entry is now at 1.
        if (at < i) --i;
      }
    }
  }
}

void LoadManager::OnResourceLoaded(const std::shared_ptr<ResourceConfig>& res, bool success) {
  // Only marks the result in the nodes. Continuations wait for CheckCallBack, so cbList cannot
  // change during this loop.
  for (const auto& node : cbList) node->OnResLoaded(res, success);
}

void LoadManager::CheckLoader() {
  auto r = loadingRes;
  switch (loader->State()) {
    case LoadState::Success: {
      const float cost = Now() - loadStartTime;
      const std::string line = "加载成功 resource= " + r->resPath() + "耗时: " + DotNetFormat::ToString(cost);
      GameUtils::Log(line);
      if (cost > 0.3f) GameUtils::LogWarning(line);
      // The slot and the loader are released and the nodes told before the message goes out, so a
      // handler that queues more work finds this load already closed.
      loadingRes = nullptr;
      SetResProgress(r->id, 1, false);
      loader->Clear();
      OnResourceLoaded(r, true);
      Message::Instance().Send(static_cast<int32_t>(MsgCMD::LoadComplete), Args{Value(r->id)});
      break;
    }
    case LoadState::Fail:
      LoadFail();
      break;
    case LoadState::Progress:
      if (loader->IsTimeOut(Loader::kLoadTimeOut)) {
        GameUtils::Log("loader timeout.");
        LoadFail();
      } else {
        SetResProgress(r->id, loader->Progress(), false);
      }
      break;
  }
}

void LoadManager::LoadFail() {
  auto r = loadingRes;
  // Counts of 0, 1 and 2 lead to a retry, so an entry queued afresh gets four attempts before it
  // is skipped. DownloadFail raises the same counter. The retry goes to the end of the list and
  // stays there until the next sort.
  if (r->errorNum < 3) {
    ++r->errorNum;
    loadResList.push_back(r);
    loadingRes = nullptr;
    Loss("fail_" + r->id);
  } else {
    if (r->id == "ResourceFull") Services::Root().SendGMLog(kGMResourceFull);
    GameUtils::LogError("加载失败，跳过" + r->resPath());
    loadingRes = nullptr;
    progress.Remove(r->id);
    Loss("failskip_" + r->id);
    // Nodes hear of a failure only when the entry is given up; until then they go on waiting for
    // the retry.
    OnResourceLoaded(r, false);
  }
  // Sent for every failed attempt, including those that will be retried.
  Message::Instance().Send(static_cast<int32_t>(MsgCMD::LoadResFail), Args{Value(r->id)});
  loader->Close();
  loader->Clear();
}

void LoadManager::CheckDownload(IDownLoadSlot* down, int slot) {
  auto r = SlotRes(slot);
  if (down->IsLoad()) {
    down->UpdateWWW();
    // A download still within its time ends the check here, even if UpdateWWW has just finished
    // it; completion is then seen on the next tick. After a timeout IsComplete decides, so a file
    // that did arrive still counts as a success.
    if (!down->IsTimeOut()) {
      if (r->pathType != LoadPathType::Web) SetResProgress(r->id, down->Progress(), false);
      return;
    }
    GameUtils::Log("download timeout.");
  }
  if (!down->IsComplete()) {
    DownloadFail(down, slot, r);
    return;
  }
  r->t_end = Now();
  GameUtils::Log("download success callback resource=" + r->resPath() + " cost:" + Two(r->t_end - r->t_start));
  Message::Instance().Send(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType), Args{Value(kWeakTypeDownload)});
  if (r->backPathType < LoadPathType::NONE) {
    down->Close(false);
    // A parked entry is only fetched; but when a request joined it while it downloaded, it is
    // loaded from the verified file so that the request does not wait for ever.
    if (Awaited(r.get()) && !IsLoaded(*r) && !Waiting(r.get())) {
      r->pathType = LoadPathType::PersistentDataPath;
      r->SetAutoLoadMode(false);
      loadResList.push_back(r);
      SetPriority();
    }
  } else {
    // Must be read before the lines below overwrite pathType and the background flag. Only a
    // foreground entry of type Web is queued again for loading.
    const bool reload = r->pathType == LoadPathType::Web && !r->isAutoDownLoad;
    if (r->pathType != LoadPathType::Web) SetResProgress(r->id, 1, false);
    CheckVersionManager::Instance().SetResource(r);
    down->Close(false);
    r->downLoadFail = false;
    r->SetAutoLoadMode(false);
    r->pathType = LoadPathType::PersistentDataPath;
    if (reload && !IsLoaded(*r)) {
      loadResList.push_back(r);
      SetPriority();
    }
  }
  // Released last: until here InSlot still finds the entry, so a request made by a message handler
  // joins it instead of queuing it twice.
  SlotRes(slot) = nullptr;
}

void LoadManager::DownloadFail(IDownLoadSlot* down, int slot, const std::shared_ptr<ResourceConfig>& r) {
  r->t_end = Now();
  downDic.erase(r->resPathWithMd5());
  Services::Root().ReportKeyed("downloadfile_fail", r->id,
                               {"errorNum", std::to_string(r->errorNum), "time", Two(r->t_end - r->t_start)});
  // maxErrorTime counts the retries, not the attempts: with a value of 2, the third failure ends
  // the entry.
  if (r->errorNum < r->maxErrorTime) {
    if (!Global::isFinish) Services::View().Show(kWeakNetworkView, Args{Value(kWeakTypeDownload)});
    ++r->errorNum;
    loadResList.push_back(r);
    SlotRes(slot) = nullptr;
    Loss("failonce_downloadfile");
  } else {
    Message::Instance().Send(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType),
                             Args{Value(kWeakTypeDownload)});
    GameUtils::Log("pass download " + r->resPath());
    SlotRes(slot) = nullptr;
    // Stays set until the resource is queued afresh, so IsResourceAllHasDownloadError can report
    // the failure afterwards.
    r->downLoadFail = true;
    progress.Remove(r->id);
    Loss("fail_downloadfile");
    loadResult = false;
    OnResourceLoaded(r, false);
  }
  down->Close(true);
}

// ---------------------------------------------------------------------------------------
// Queue control and queries.

void LoadManager::RemoveWaitLoadRes(const std::string& resName) {
  // Touches the waiting list alone; an entry already in a slot carries on.
  std::erase_if(loadResList, [&](const std::shared_ptr<ResourceConfig>& e) { return e->id == resName; });
}

void LoadManager::ClearLoadingRes() {
  ResList kept;
  std::string text = "**** ClearLoad ****";
  for (const auto& e : loadResList) {
    // A negative priority marks background work, which survives the clearing.
    if (e->priority < 0) {
      kept.push_back(e);
    } else {
      text += "\n" + e->id;
    }
  }
  loadResList = std::move(kept);
  engine::Debug::Log(text);
}

void LoadManager::ClearForRepair() {
  loadResList.clear();
  loadingRes = nullptr;
  downloadRes1 = nullptr;
  downloadRes2 = nullptr;
  if (download1) download1->Close(true);
  if (download2) download2->Close(true);
  // Forgets the names of finished downloads too, so the same files can be fetched again.
  downDic.clear();
  if (loader) loader->Close();
}

int32_t LoadManager::GetWaitLoadResNum() const {
  return static_cast<int32_t>(
      std::count_if(loadResList.begin(), loadResList.end(), [](const auto& e) { return e->priority >= 0; }));
}

int32_t LoadManager::GetSlientLoadNum() const {
  return static_cast<int32_t>(
      std::count_if(loadResList.begin(), loadResList.end(), [](const auto& e) { return e->priority < 0; }));
}

std::string LoadManager::DGetWaitLoadRes() const {
  std::string out;
  for (const auto& e : loadResList)
    if (e->priority >= 0) out += e->id + "\n";
  return out;
}

bool LoadManager::IsResourceAllLoad(const std::map<std::string, std::string>& resList) const {
  auto& reg = ResourceManager::Instance();
  for (const auto& [id, kind] : resList) {
    auto rc = reg.Find(id);
    // An id the registry does not know counts as not loaded, and an empty list counts as fully
    // loaded.
    if (!rc || !IsLoaded(*rc)) return false;
  }
  return true;
}

bool LoadManager::IsResourceAllHasDownloadError(const std::map<std::string, std::string>& resList) const {
  auto& reg = ResourceManager::Instance();
  for (const auto& [id, kind] : resList) {
    auto rc = reg.Find(id);
    // One failed download is enough for true, whatever the state of the others.
    if (rc && rc->downLoadFail) return true;
  }
  return false;
}

std::string LoadManager::GetUnCompleteResources(const std::map<std::string, std::string>& resList) const {
  auto& reg = ResourceManager::Instance();
  std::string out;
  for (const auto& [id, kind] : resList) {
    auto rc = reg.Find(id);
    // Uses the same test as IsResourceAllLoad, so the text is empty exactly when that method
    // returns true.
    if (!rc || !IsLoaded(*rc)) out += id + "\n";
  }
  return out;
}

void LoadManager::TestWeb() const {
  for (const auto& [id, rc] : ResourceManager::Instance().ResourceDic())
    if (rc && rc->pathType == LoadPathType::Web)
      engine::Debug::LogError("RES:" + id + "  extraP:" + std::to_string(rc->extra_p1) + " " +
                              std::to_string(rc->extra_p2));
}

void LoadManager::LoadAssetAsyncCallBack(const std::shared_ptr<LoadAssetItem>& obj) {
  ++CurResNum;
  // Registered before the group callback below, so that callback can already find the last item.
  // With TotalResNum at 3, it is the third call that runs it.
  ResourceManager::Instance().AddResourceConfigCallBack(obj);
  if (CurResNum == TotalResNum && GroupCallBack) GroupCallBack();
}

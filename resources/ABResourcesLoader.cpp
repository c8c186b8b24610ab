/*
 * Loads assets out of bundles, either at once or over several updates, and first downloads those
 * that belong to the remote set but are not yet local. A request is resolved to a bundle and a
 * name inside it, then handed to the inner AssetBundleLoader; if a download is needed, it waits in
 * a list that OnUpdate polls. When the download ends, waiting results move to the loading list,
 * and a later update finishes them and sends the request's event. Progress depends on OnUpdate
 * being called regularly. Results are pooled, so one given back during a load is kept until that
 * load ends.
 */
#include "resources/ABResourcesLoader.h"

#include <algorithm>

#include "engine/assets/AssetLog.h"
#include "resources/AssetBundleLoadUtility.h"

namespace AssetBundleSystem {

namespace {
// Changes A to Z in place and leaves other bytes alone, so "UI/Icon" becomes "ui/icon" and
// multi-byte UTF-8 characters survive, whatever the locale.
void LowerAscii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}
}  // namespace

// Readies a result for reuse. The inner result goes back to its loader first, because that call
// still needs m_result and m_assetName, which are cleared right after. If the loader has already
// been destroyed, lock() gives null and the inner result is simply dropped.
void ASyncLoadFromABResult::reset() {
  if (auto loader = m_abLoader.lock(); loader && m_result) loader->recycleLoadRet(m_result, &m_assetName);
  m_result.reset();
  m_abLoader.reset();
  m_assetName.clear();
  m_abRelativeFile.clear();
  inLoading_ = false;
  AsyncResourcesLoadResult::reset();
}

// Held by shared_ptr so that results can refer to it weakly: a result that outlives this object
// does not keep the bundle loader alive.
ABResourcesLoader::ABResourcesLoader() : m_abLoader(std::make_shared<AssetBundleLoader>()) {}

ABResourcesLoader::~ABResourcesLoader() = default;

// The inner loader takes the outer path first, the reverse of the order here. Both are strings, so
// the compiler would not notice a swap.
void ABResourcesLoader::Init(const std::string& innerPath, const std::string& outerPath, int32_t maxLoadingCnt) {
  m_abLoader->Init(outerPath, innerPath, maxLoadingCnt);
}

void ABResourcesLoader::SetLoadingTaskCnt(int32_t cnt) { m_abLoader->SetLoadingTaskCnt(cnt); }

// Decides where an asset comes from. With no remote name, it is in a packaged bundle under its
// asset name. With a remote name that is already local, it is in a remote bundle under the remote
// name. Otherwise download is set, and bundle and nameInBundle stay empty, so callers must test
// download before using them. A non-null atlas selects the atlas's bundle instead of the file's
// own.
ABResourcesLoader::Resolved ABResourcesLoader::resolve(const std::string& relativeFile, const std::string& ext,
                                                       const std::string* atlas) {
  Resolved r;
  r.relativeFile = relativeFile;
  // Lowered before any name is derived from it, so paths that differ just in ASCII case lead to
  // the same asset.
  LowerAscii(r.relativeFile);
  r.assetName = AssetBundleLoadUtility::RelativeFileToAssetName(r.relativeFile, ext);
  r.remote = remoteResMgr().AssetNameToRemoteFile(r.assetName);
  if (!r.remote) {
    r.bundle = atlas ? AssetBundleLoadUtility::GetAtlasAssetBundleName(*atlas)
                     : AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(r.relativeFile);
    r.nameInBundle = r.assetName;
  } else if (remoteResMgr().IsInLocal(*r.remote)) {
    r.bundle = atlas ? AssetBundleLoadUtility::GetRemoteAtlasAssetBundleName(*atlas)
                     : remoteResMgr().AssetFileToRemoteFileAB(r.assetName).value_or(std::string());
    r.nameInBundle = *r.remote;
  } else {
    r.download = true;
  }
  return r;
}

// Returns null when the asset must be downloaded first; the caller then gets it through evt once
// OnUpdate has seen the download end and the load finish. When the asset is on hand, evt is not
// used and the return value is the sole delivery.
std::shared_ptr<engine::AssetObject> ABResourcesLoader::syncLoad(const std::string& relativeFile,
                                                                 const std::string& ext, const std::string& assetType,
                                                                 const std::string* atlas, AssetLoadedEvents evt) {
  Resolved r = resolve(relativeFile, ext, atlas);
  if (r.download) {
    std::shared_ptr<DownLoadRequest> req = remoteResMgr().DownLoadFile(r.relativeFile, r.assetName, assetType, evt);
    if (req) {
      // Kept on the request because OnUpdate later has nothing else from which to work out the
      // atlas bundle.
      if (atlas) req->m_atlas = *atlas;
      // DownLoadFile may hand back a request that is already listed. Listing it twice would make
      // OnUpdate process the same finished download twice.
      if (std::find(m_downLoadReq.begin(), m_downLoadReq.end(), req) == m_downLoadReq.end())
        m_downLoadReq.push_back(req);
    }
    return nullptr;
  }
  return m_abLoader->LoadAsset(r.bundle, r.nameInBundle, assetType);
}

std::shared_ptr<engine::AssetObject> ABResourcesLoader::LoadResources(const std::string& relativeFile,
                                                                      const std::string& ext,
                                                                      const std::string& assetType,
                                                                      AssetLoadedEvents evt) {
  if (relativeFile.empty()) {
    engine::AssetLogError("sync load res by null path");
    return nullptr;
  }
  return syncLoad(relativeFile, ext, assetType, nullptr, evt);
}

std::shared_ptr<engine::AssetObject> ABResourcesLoader::LoadSpriteFromAtlas(const std::string& relativeFile,
                                                                            const std::string& ext,
                                                                            const std::string& atlas,
                                                                            AssetLoadedEvents evt) {
  if (relativeFile.empty()) {
    engine::AssetLogError("sync load sprite by null path");
    return nullptr;
  }
  if (atlas.empty()) {
    engine::AssetLogError("sync load sprite by null atlas");
    return nullptr;
  }
  // The asset type is fixed to SpriteType here, and a non-null atlas pointer makes resolve choose
  // the atlas's bundle.
  std::shared_ptr<engine::AssetObject> obj = syncLoad(relativeFile, ext, SpriteType, &atlas, evt);
  if (obj && obj->typeName() != SpriteType) return nullptr;
  return obj;
}

// Takes a result from the pool, or makes a new one if the pool yields nothing or another kind of
// result. The loader is attached here so that reset() can reach it even if no load is ever
// started.
ABResourcesLoader::LoadRet ABResourcesLoader::allocLoader() {
  LoadRet ret = std::dynamic_pointer_cast<ASyncLoadFromABResult>(s_pool().alloc());
  if (!ret) ret = std::make_shared<ASyncLoadFromABResult>();
  ret->m_abLoader = m_abLoader;
  return ret;
}

// Starts the bundle load for a result whose m_abRelativeFile and m_assetName are already filled
// in. The loading list then shares ownership, so the result stays alive until OnUpdate finishes
// it, even if the caller lets go. inLoading_ is what makes RecycleLoader wait.
void ABResourcesLoader::startInner(const LoadRet& ret, const std::string& assetType, LoadPriority priority) {
  ret->m_result = m_abLoader->LoadAssetAsync(ret->m_abRelativeFile, ret->m_assetName, assetType, priority);
  ret->m_abLoader = m_abLoader;
  ret->m_state = AssetBundleLoadState::e_waiting;
  ret->inLoading_ = true;
  m_loadingResult.push_back(ret);
}

// Returns a result straight away, with one reference counted for the caller. It is loading,
// waiting for a download, or already e_invalid if no download could be requested.
ResourcesLoaderBase::Result ABResourcesLoader::asyncLoad(const std::string& relativeFile, const std::string& ext,
                                                         const std::string& assetType, const std::string* atlas,
                                                         LoadPriority priority, AssetLoadedEvents evt) {
  LoadRet ret = allocLoader();
  ret->m_loadPriority = priority;
  ret->m_assetType = assetType;
  ret->m_refCount = 1;
  Resolved r = resolve(relativeFile, ext, atlas);
  ret->m_relativeFile = r.relativeFile;
  if (r.download) {
    std::shared_ptr<DownLoadRequest> req = remoteResMgr().DownLoadFile(r.relativeFile, r.assetName, assetType, evt);
    if (!req) {
      ret->m_state = AssetBundleLoadState::e_invalid;
      ret->m_relativeFile.clear();
      return ret;
    }
    if (atlas) req->m_atlas = *atlas;
    // Results waiting for the same request share one set: two loads of one missing file give one
    // download with two entries. The raw pointer is a valid key because m_downLoadReq holds the
    // request until OnUpdate removes both.
    std::shared_ptr<WaitSet>& set = m_downLoadReqToLoadRet[req.get()];
    if (!set) {
      set = _setPool.alloc();
      // An earlier synchronous load may have listed this request without making a set, so a new
      // set does not mean a new request.
      if (std::find(m_downLoadReq.begin(), m_downLoadReq.end(), req) == m_downLoadReq.end())
        m_downLoadReq.push_back(req);
    }
    set->insert(ret);
    // Bundle and asset names are stored now, because startInner reads them from the result once
    // the download is done.
    ret->m_abRelativeFile = atlas ? AssetBundleLoadUtility::GetRemoteAtlasAssetBundleName(*atlas)
                                  : remoteResMgr().AssetFileToRemoteFileAB(r.assetName).value_or(std::string());
    ret->m_relativeFile = remoteResMgr().AssetFileToRemoteRelativeFile(r.assetName).value_or(std::string());
    // Safe to dereference, as resolve sets download only when a remote name exists.
    ret->m_assetName = *r.remote;
    ret->m_state = AssetBundleLoadState::e_downLoading;
    return ret;
  }
  ret->m_assetName = r.nameInBundle;
  ret->m_abRelativeFile = r.bundle;
  startInner(ret, assetType, priority);
  return ret;
}

ResourcesLoaderBase::Result ABResourcesLoader::AsyncLoadResources(const std::string& relativeFile,
                                                                  const std::string& ext,
                                                                  const std::string& assetType, LoadPriority priority,
                                                                  AssetLoadedEvents evt) {
  if (relativeFile.empty()) {
    engine::AssetLogError("async load res by null path");
    // Gives the caller a finished result instead of null, so it can be checked and given back like
    // one from a real load.
    LoadRet ret = allocLoader();
    ret->m_refCount = 1;
    return ret;  // e_invalid, finished
  }
  return asyncLoad(relativeFile, ext, assetType, nullptr, priority, evt);
}

ResourcesLoaderBase::Result ABResourcesLoader::AsyncLoadSpriteFromAtlas(const std::string& relativeFile,
                                                                        const std::string& ext,
                                                                        const std::string& atlas,
                                                                        LoadPriority priority, AssetLoadedEvents evt) {
  if (relativeFile.empty() || atlas.empty()) {
    engine::AssetLogError(relativeFile.empty() ? "async load sprite by null path" : "async load sprite by null atlas");
    LoadRet ret = allocLoader();
    ret->m_refCount = 1;
    return ret;
  }
  return asyncLoad(relativeFile, ext, SpriteType, &atlas, priority, evt);
}

void ABResourcesLoader::UnloadResources(const std::shared_ptr<engine::AssetObject>& assetObj) {
  m_abLoader->UnloadAsset(assetObj, false);
}

void ABResourcesLoader::UnloadBundleByName(const std::string& n) { m_abLoader->UnloadBundleByName(n); }

// Moves everything forward by one step. The inner loader goes first so that the states read below
// are current. Loading results are handled before downloads, so a load started by a download that
// ends now is first looked at in the next update.
void ABResourcesLoader::OnUpdate() {
  m_abLoader->OnUpdate();

  // Results under way, from the last to the first.
  for (size_t i = m_loadingResult.size(); i-- > 0;) {
    // Going backwards keeps the erase below harmless: removing index 1 of 3 only shifts index 2,
    // which is already done. The copied pointer keeps the result alive after it leaves the list.
    LoadRet ret = m_loadingResult[i];
    const AssetBundleLoadState inner = ret->m_result ? ret->m_result->m_state : AssetBundleLoadState::e_invalid;
    ret->m_state = inner;
    if (inner != AssetBundleLoadState::e_invalid && inner != AssetBundleLoadState::e_loaded) continue;
    if (inner == AssetBundleLoadState::e_loaded) {
      // A bundle can load without holding the wanted asset; the result then counts as failed.
      ret->m_asset = ret->m_result->GetAsset(ret->m_assetName);
      if (!ret->m_asset) ret->m_state = AssetBundleLoadState::e_invalid;
    }
    if (auto mapped = m_loadRetToDownloadReq.find(ret.get()); mapped != m_loadRetToDownloadReq.end()) {
      // The request has left m_downLoadReq by now, so this map may be its last owner. It is copied
      // before the erase because the event still needs its fields.
      std::shared_ptr<DownLoadRequest> req = mapped->second;
      m_loadRetToDownloadReq.erase(mapped);
      // Sent on failure too, with a null asset and false as the last argument, so listeners must
      // check before using the asset.
      m_assetsDipatcher.dispatchEvent(static_cast<int32_t>(req->m_msg), req->m_relativeFile, ret->m_relativeFile,
                                      ret->m_asset, ret->m_asset != nullptr);
    }
    m_loadingResult.erase(m_loadingResult.begin() + static_cast<std::ptrdiff_t>(i));
    ret->inLoading_ = false;
    if (ret->m_recycleFlag) {
      // Given back while loading: nobody takes the object, so its reference goes back too.
      if (ret->m_asset) m_abLoader->UnloadAsset(ret->m_asset, false);
      addToRecycle(ret);
    }
  }

  // Downloads, in request order.
  for (auto it = m_downLoadReq.begin(); it != m_downLoadReq.end();) {
    // The copy keeps the request alive after it is erased from the list, and its address is still
    // needed to find the waiting set.
    std::shared_ptr<DownLoadRequest> req = *it;
    if (!req->isDone()) {
      ++it;
      continue;
    }
    it = m_downLoadReq.erase(it);
    std::shared_ptr<WaitSet> set;
    // The entry is removed together with the request; a stale address left as a key could later
    // match a new request allocated at the same place.
    if (auto s = m_downLoadReqToLoadRet.find(req.get()); s != m_downLoadReqToLoadRet.end()) {
      set = std::move(s->second);
      m_downLoadReqToLoadRet.erase(s);
    }
    if (req->m_state == DownloadState::Fail) {
      if (set) {
        // These results never entered the loading list, so they have to be marked e_invalid here
        // or they would stay in e_downLoading.
        for (const LoadRet& ret : *set) {
          ret->m_state = AssetBundleLoadState::e_invalid;
          ret->m_result.reset();
        }
        _setPool.recycle(std::move(set));
      }
      continue;
    }
    if (set) {
      // The waiting results are copied out so that the set can return to its pool before any load
      // starts. Clearing the scratch list afterwards drops the extra references.
      scratch_.assign(set->begin(), set->end());
      _setPool.recycle(std::move(set));
      for (const LoadRet& ret : scratch_) {
        // Links the result to its request so that the loop above can send the event when the load
        // finishes.
        m_loadRetToDownloadReq[ret.get()] = req;
        startInner(ret, req->m_assetType, LoadPriority::eNormal);
      }
      scratch_.clear();
    } else {
      // Requested by a synchronous load: nobody holds this result; it delivers the asset
      // through the request's event and is then dropped.
      auto ret = std::make_shared<ASyncLoadFromABResult>();
      ret->m_refCount = 0;
      ret->m_assetName = remoteResMgr().AssetNameToRemoteFile(req->m_assetName).value_or(std::string());
      ret->m_relativeFile = remoteResMgr().AssetFileToRemoteRelativeFile(req->m_assetName).value_or(std::string());
      // A sprite requested with an atlas is loaded from that atlas's bundle; any other asset, or a
      // sprite without an atlas, comes from the bundle found by its asset name.
      ret->m_abRelativeFile = (req->m_assetType == SpriteType && !req->m_atlas.empty())
                                  ? AssetBundleLoadUtility::GetRemoteAtlasAssetBundleName(req->m_atlas)
                                  : remoteResMgr().AssetFileToRemoteFileAB(req->m_assetName).value_or(std::string());
      m_loadRetToDownloadReq[ret.get()] = req;
      startInner(ret, req->m_assetType, LoadPriority::eLow);
    }
  }

  deliverCallbacks();
  // Recycling comes last, once the steps above are done with the results set aside during this
  // update.
  flushRecycled();
}

// Gives a result back at whatever stage it has reached; null or a result of another kind is
// ignored. The flag is set first because, for a load under way, it is the only trace left for
// OnUpdate.
void ABResourcesLoader::RecycleLoader(const Result& r) {
  auto ret = std::dynamic_pointer_cast<ASyncLoadFromABResult>(r);
  if (!ret) return;
  ret->m_recycleFlag = true;
  if (!ret->m_relativeFile.empty() && ret->inLoading_) return;  // OnUpdate recycles it when it finishes
  // While a download is pending inLoading_ is still false, so such a result arrives here and is
  // taken out of its waiting set. Otherwise the finished download would start a load on a recycled
  // object. The download itself is not cancelled. A result is put in one set at most, so the
  // search stops at the first hit.
  for (auto it = m_downLoadReqToLoadRet.begin(); it != m_downLoadReqToLoadRet.end(); ++it) {
    if (it->second && it->second->erase(ret)) break;
  }
  addToRecycle(ret);
}

}  // namespace AssetBundleSystem

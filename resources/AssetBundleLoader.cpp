/*
 * Loads assets out of bundles, at once or over several updates, and closes each bundle when its
 * last reference is given back. LoadAsset does everything in one call; LoadAssetAsync queues a
 * result that the updater drives through doLoad, updateLoadRet and then addToCache or
 * onLoadFailed. Both routes meet in the table of open records and in _assetToInfo, which leads
 * UnloadAsset from an object to its record. A bundle being read asynchronously is locked by name
 * until its result ends. Call Init first: it sets the paths and reads the manifest that supplies
 * dependencies.
 */
#include "resources/AssetBundleLoader.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/assets/AssetLog.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Stream.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "resources/AssetBundleLoadUtility.h"
#include "resources/EncryptionStream.h"
#include "resources/update/ResourcesUpdateManager.h"

namespace AssetBundleSystem {

// ---------------------------------------------------------------------------------------
// AsyncLoadAssetResult

void AsyncLoadAssetResult::AssetToLoad::reset() {
  m_assetName.clear();
  m_assetType.clear();
  m_assetReq.reset();
  m_asset.reset();
  wanted_ = 0;
  finished_ = false;
}

StackObjPool& AsyncLoadAssetResult::s_assetToLoadPool() {
  static StackObjPool pool(100);
  return pool;
}

// The pool may have nothing to give, in which case a fresh entry is made; callers therefore get a
// usable entry either way.
std::shared_ptr<AsyncLoadAssetResult::AssetToLoad> AsyncLoadAssetResult::AllocAssetToLoad() {
  if (auto o = std::static_pointer_cast<AssetToLoad>(s_assetToLoadPool().alloc())) return o;
  return std::make_shared<AssetToLoad>();
}

// Null means either that the name was not requested or that its object is not there, because it is
// still loading or could not be read. Check the result's state to tell loading from failure.
std::shared_ptr<engine::AssetObject> AsyncLoadAssetResult::GetAsset(const std::string& assetName) const {
  AssetToLoad* e = Find(assetName);
  return e ? e->m_asset : nullptr;
}

// The pointer stays owned by the list. Entries are held by pointer, so adding another one does not
// move it, but reset() hands the entries to the pool and ends its use.
AsyncLoadAssetResult::AssetToLoad* AsyncLoadAssetResult::Find(const std::string& assetName) const {
  for (const auto& e : m_assetsToLoad)
    if (e->m_assetName == assetName) return e.get();
  return nullptr;
}

// Dropping m_ab here only lets go of this result's share. It does not unload the bundle, which may
// by now belong to a record in the table.
void AsyncLoadAssetResult::reset() {
  AsyncLoadResult::reset();
  m_realFile.clear();
  m_loadStage = LoadStage::None;
  m_abReq.reset();
  m_ab.reset();
  for (auto& e : m_assetsToLoad) s_assetToLoadPool().recycle(std::move(e));
  m_assetsToLoad.clear();
}

// ---------------------------------------------------------------------------------------
// AssetsEventDispatcher

size_t AssetsEventDispatcher::Slot(AssetLoadedEvents key) {
  const int32_t k = static_cast<int32_t>(key);
  if (k < 0 || k >= static_cast<int32_t>(AssetLoadedEvents::count)) errors::ArgumentOutOfRange("key");
  return static_cast<size_t>(k);
}

// Ids come from one counter shared by all keys, so an id is not repeated under another key. The
// caller must keep the returned id, as it is what removeEventListener looks for.
int32_t AssetsEventDispatcher::addEventListener(AssetLoadedEvents key, AssetLoadEvent _event) {
  auto& slot = events[Slot(key)];
  slot.push_back(Listener{++nextId_, std::move(_event)});
  return nextId_;
}

// Only an empty slot is reported as an error. An unknown id among other listeners is ignored, so
// removing twice does no harm while the slot still has others.
void AssetsEventDispatcher::removeEventListener(AssetLoadedEvents key, int32_t id) {
  auto& slot = events[Slot(key)];
  if (slot.empty()) {
    engine::AssetLogError("没有这个事件定义:" + std::to_string(static_cast<int32_t>(key)));
    return;
  }
  auto it = std::find_if(slot.begin(), slot.end(), [&](const Listener& l) { return l.id == id; });
  if (it != slot.end()) slot.erase(it);
}

// Takes a plain number and answers an unknown key with false, where the other methods go through
// Slot. The result tells whether the key had listeners, not whether any of them did something.
bool AssetsEventDispatcher::dispatchEvent(int32_t key, const std::string& relativeFile, const std::string& remoteFile,
                                          const std::shared_ptr<engine::AssetObject>& asset, bool bSuccessed) {
  if (key < 0 || key >= static_cast<int32_t>(AssetLoadedEvents::count)) return false;
  auto& slot = events[static_cast<size_t>(key)];
  if (slot.empty()) return false;
  // Because the copy is walked, a listener removed during the dispatch is still called this time,
  // and one added is first called at the next dispatch.
  const std::vector<Listener> copy = slot;  // a callback may add or remove listeners
  for (const auto& l : copy)
    if (l.fn) l.fn(relativeFile, remoteFile, asset, bSuccessed);
  return true;
}

size_t AssetsEventDispatcher::listenerCount(AssetLoadedEvents key) const { return events[Slot(key)].size(); }

// ---------------------------------------------------------------------------------------
// AssetBundleLoader

const std::set<std::string>& AssetBundleLoader::ScrambledBundles() {
  static const std::set<std::string> s{"assets/resource/lua/gamelua.ab", "assets/resource/configs/battle_project.ab"};
  return s;
}

void AssetBundleLoader::ResetForTests() { AsyncLoadAssetResult::s_assetToLoadPool().gc(); }

AssetBundleLoader::AssetBundleLoader() : _relataveFileToInfo(std::make_shared<AssetBundleSystem::RelativeFileToInfo>()) {
  // Runs from the close walk just before a record is destroyed, and removes the objects that lead
  // to it. Both maps are needed: an object whose loads were all given back has left
  // assetsObjRefCount but stays in m_assets, and one owned by another record may be listed here by
  // name only. The comparison with rec leaves that other record's entry alone.
  onClose_ = [this](AssetBundleLoadInfo& rec) {
    auto forget = [&](const std::shared_ptr<engine::AssetObject>& obj) {
      auto it = _assetToInfo.find(obj);
      if (it != _assetToInfo.end() && it->second.get() == &rec) _assetToInfo.erase(it);
    };
    for (auto& [obj, n] : rec.assetsObjRefCount) forget(obj);
    for (auto& [name, obj] : rec.m_assets) forget(obj);
  };
  // The updater works with the base result type. The casts hold because LoadAssetAsync is what
  // queues results here, and it queues AsyncLoadAssetResult objects. The functions capture this,
  // so the loader must stay at its address while the updater can call them.
  _updater.doLoad = [this](const AsyncLoaderUpdater::Result& r) {
    return doLoad(std::static_pointer_cast<AsyncLoadAssetResult>(r));
  };
  _updater.updateLoadRet = [this](const AsyncLoaderUpdater::Result& r) {
    return updateLoadRet(std::static_pointer_cast<AsyncLoadAssetResult>(r));
  };
  _updater.addToCache = [this](const AsyncLoaderUpdater::Result& r) {
    addToCache(std::static_pointer_cast<AsyncLoadAssetResult>(r));
  };
  _updater.onLoadFailed = [this](const AsyncLoaderUpdater::Result& r) {
    onLoadFailed(std::static_pointer_cast<AsyncLoadAssetResult>(r));
  };
}

AssetBundleLoader::~AssetBundleLoader() = default;

// The paths must be set before the manifest is loaded, since LoadAsset builds the file name from
// them. The manifest goes through the ordinary load and so holds one reference on its bundle until
// ReloadManifest gives it back. If it cannot be loaded, _manifest stays null and bundles are
// opened without looking up dependencies.
void AssetBundleLoader::Init(const std::string& outerPath, const std::string& innerPath, int32_t maxProcessing) {
  _outerPath = outerPath;
  _innterPath = innerPath;
  _updater.setMaxLoadingCnt(maxProcessing);
  _manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(
      LoadAsset(AssetBundleLoadUtility::manifestAssetBundle(), AssetBundleLoadUtility::manifestAssetName(),
                "AssetBundleManifest"));
}

void AssetBundleLoader::SetLoadingTaskCnt(int32_t cnt) {
  engine::AssetLogInfo("max ab loading cnt " + std::to_string(cnt));
  _updater.setMaxLoadingCnt(cnt);
}

// A failed open ends as null whether the engine returned null or threw, so callers have one case
// to handle.
std::shared_ptr<engine::AssetBundle> AssetBundleLoader::openSync(const std::string& file,
                                                                 const std::string& relativeFile) {
  try {
    std::shared_ptr<engine::AssetBundle> ab = ScrambledBundles().count(relativeFile)
                                                  ? StreamEncryption::DecryptAssetBundle(file)
                                                  : engine::AssetBundle::LoadFromFile(file);
    if (!ab) engine::AssetLogInfo("load ab " + file + " fail!");
    return ab;
  } catch (const std::exception& e) {
    engine::AssetLogError(std::string("解析失败：  ") + e.what());
    return nullptr;
  }
}

// The character after the prefix must be a slash. With outer path "/data/ab", the file
// "/data/ab/x.ab" qualifies, while "/data/ab2/x.ab" shares the first eight characters but has "2"
// at index 8 and does not.
bool AssetBundleLoader::IsPersistentCopy(const std::string& file) const {
  return !_outerPath.empty() && file.size() > _outerPath.size() && file.compare(0, _outerPath.size(), _outerPath) == 0 &&
         file[_outerPath.size()] == '/';
}

// Opens the file anew and reads the one entry, independently of the bundle the engine holds. True
// means that the container does not open or the entry's bytes do not read. An asset that is not
// listed gives false, as its absence says nothing about the file's condition. The answer decides
// whether a file is deleted, so doubt must come out as false.
bool AssetBundleLoader::EntryCorrupt(const std::string& file, const std::string& relativeFile,
                                     const std::string& assetName) const {
  try {
    std::shared_ptr<engine::Stream> stream;
    if (ScrambledBundles().count(relativeFile)) {
      stream = std::make_shared<EncryptionStream>(file, StreamEncryption::encryKey());
    } else {
      stream = std::make_shared<engine::FileStream>(file);
    }
    auto reader = engine::bundle::BundleReader::Open(std::move(stream), nullptr);
    if (!reader) return true;
    const engine::bundle::Entry* entry = reader->Find(assetName);
    if (!entry) return false;
    std::vector<uint8_t> bytes;
    return !reader->ReadEntry(*entry, &bytes, nullptr);
  } catch (const std::exception&) {
    return false;  // cannot be read now: no verdict
  }
}

// Returns true only when a persistent copy is really gone, which callers take as leave to ask
// ChooseBundleFile again and get the package's file. A package file is refused at the first test
// and never deleted here.
bool AssetBundleLoader::SetAside(const std::string& relativeFile, const std::string& file) {
  if (!IsPersistentCopy(file)) return false;
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec || std::filesystem::exists(file, ec)) {
    engine::AssetLogError("refused bundle " + file + " cannot be deleted: " + ec.message());
    return false;
  }
  engine::Debug::LogWarning("refused bundle " + file + " deleted; the package copy or a new download is used");
  // The hot update must fetch it again rather than take it for up to date.
  ResourcesUpdateManager::Instance().ForgetUpdatedBundle(relativeFile);
  return true;
}

// Returns the open record or opens the bundle with its dependencies. A new record has count 0, so
// the caller must take a reference or run closeWalk, otherwise the bundle stays open with no
// holder.
std::shared_ptr<AssetBundleLoadInfo> AssetBundleLoader::_loadAssetBundle(const std::string& relativeFile) {
  // An asynchronous read of this file is under way. Opening it a second time is refused, so a
  // synchronous load of the bundle yields null until addToCache or onLoadFailed removes the lock.
  if (_lockedAssetBundleFile.count(relativeFile)) return nullptr;
  auto& table = *_relataveFileToInfo;
  if (auto it = table.find(relativeFile); it != table.end()) return it->second;
  const std::string file = AssetBundleLoadUtility::ChooseBundleFile(_outerPath, _innterPath, relativeFile);
  std::shared_ptr<engine::AssetBundle> ab = openSync(file, relativeFile);
  // A persistent copy that does not open is corrupt: set it aside and open the package's.
  if (!ab && SetAside(relativeFile, file))
    ab = openSync(AssetBundleLoadUtility::ChooseBundleFile(_outerPath, _innterPath, relativeFile), relativeFile);
  if (!ab) return nullptr;
  auto rec = std::make_shared<AssetBundleLoadInfo>(relativeFile, ab, _relataveFileToInfo);
  // Entered before the dependencies are opened, which is what ends the recursion on a cycle. If a
  // needs b and b needs a, opening b finds a in the table and goes no further.
  table[relativeFile] = rec;
  if (_manifest) {
    rec->m_depsBundles = _manifest->GetDirectDependencies(relativeFile);
    // A copy: opening a dependency never edits this list, but the record may be closed and
    // cleared by a later walk.
    const std::vector<std::string> deps = rec->m_depsBundles;
    for (const std::string& dep : deps)
      if (!table.count(dep)) (void)_loadAssetBundle(dep);
  }
  return rec;
}

// Counts loads per object, apart from the bundle's own count. An object that already has an owner
// is counted there, so each object leads to exactly one record. Two loads of one object give 2,
// and it takes two UnloadAsset calls to forget it. The caller raises the bundle's count
// separately, by the same number.
void AssetBundleLoader::registerObject(const std::shared_ptr<AssetBundleLoadInfo>& rec, const std::string& name,
                                       const std::shared_ptr<engine::AssetObject>& obj, int32_t loads) {
  auto it = _assetToInfo.find(obj);
  if (it == _assetToInfo.end()) {
    _assetToInfo.emplace(obj, rec);
    rec->assetsObjRefCount[obj] = loads;
  } else {
    it->second->assetsObjRefCount[obj] += loads;
  }
  rec->m_assets.try_emplace(name, obj);
}

void AssetBundleLoader::closeWalk(const std::shared_ptr<AssetBundleLoadInfo>& rec) {
  unloadAssetAndBundle(*_relataveFileToInfo, rec, onClose_);
}

// A successful load leaves one reference on the bundle and one on the object, both returned by a
// single UnloadAsset. On failure nothing is kept and null is returned, whether the bundle or the
// asset was the cause.
std::shared_ptr<engine::AssetObject> AssetBundleLoader::LoadAsset(const std::string& relativeFile,
                                                                  const std::string& assetName, const std::string& t) {
  std::shared_ptr<AssetBundleLoadInfo> rec = _loadAssetBundle(relativeFile);
  if (!rec) return nullptr;
  // Taken before reading, which also raises the open dependencies. The failure path below can then
  // give back exactly this step and let the walk close whatever was opened for it.
  rec->SetRefCount(rec->RefCount() + 1);
  std::shared_ptr<engine::AssetObject> obj;
  if (auto it = rec->m_assets.find(assetName); it != rec->m_assets.end()) {
    obj = it->second;
  } else {
    try {
      obj = rec->m_ab ? rec->m_ab->LoadAsset(assetName, t) : nullptr;
    } catch (const std::exception&) {
      obj = nullptr;
    }
  }
  if (!obj) {
    // A listed asset whose stored bytes fail their check means a corrupt file (an asset of
    // another type, or one whose dependencies are missing, is not). A persistent copy is set
    // aside; when nothing else held it, the load is tried again on the package's copy.
    const std::string source = rec->m_ab ? rec->m_ab->source() : std::string();
    const bool corrupt = IsPersistentCopy(source) && rec->m_ab->Contains(assetName) &&
                         EntryCorrupt(source, relativeFile, assetName);
    // This load's own reference is already included, so 1 means that nobody else holds the bundle.
    const bool onlyThisLoad = rec->RefCount() == 1;
    // Nothing was handed out: give the reference back (closing a bundle opened for nothing).
    rec->SetRefCount(rec->RefCount() - 1);
    closeWalk(rec);
    // The retry makes sense only if the record has left the table; otherwise _loadAssetBundle
    // would return the same refused bundle. SetAside has removed the outer file by then, so the
    // second attempt opens the package's copy.
    if (corrupt && SetAside(relativeFile, source) && onlyThisLoad && !_relataveFileToInfo->count(relativeFile))
      return LoadAsset(relativeFile, assetName, t);
    return nullptr;
  }
  registerObject(rec, assetName, obj, 1);
  return obj;
}

AssetBundleLoader::Result AssetBundleLoader::allocResult() {
  if (auto o = std::static_pointer_cast<AsyncLoadAssetResult>(_loadRetPool.alloc())) return o;
  return std::make_shared<AsyncLoadAssetResult>();
}

// Requests for a bundle that is still loading share one result. Two requests for asset a and one
// for b give wanted_ 2 and 1 and m_refCount 3: wanted_ decides how many references addToCache
// takes, m_refCount when the result itself can be reused. An asset already in the list keeps the
// type it was first requested with.
AssetBundleLoader::Result AssetBundleLoader::LoadAssetAsync(const std::string& relativeFile,
                                                            const std::string& assetName, const std::string& t,
                                                            LoadPriority eLoadPriority) {
  if (auto queued = _updater.GetLoadingLoadInfo(relativeFile); queued && !queued->isDone()) {
    auto ret = std::static_pointer_cast<AsyncLoadAssetResult>(queued);
    AsyncLoadAssetResult::AssetToLoad* e = ret->Find(assetName);
    if (!e) {
      auto entry = AsyncLoadAssetResult::AllocAssetToLoad();
      entry->m_assetName = assetName;
      entry->m_assetType = t;
      e = entry.get();
      ret->m_assetsToLoad.push_back(std::move(entry));
    }
    ++e->wanted_;
    ++ret->m_refCount;
    ret->m_recycleFlag = false;  // held again: not reset when the queue is done with it
    return ret;
  }
  Result ret = allocResult();
  ret->m_relativeFile = relativeFile;
  ret->m_refCount = 1;
  auto entry = AsyncLoadAssetResult::AllocAssetToLoad();
  entry->m_assetName = assetName;
  entry->m_assetType = t;
  entry->wanted_ = 1;
  AsyncLoadAssetResult::AssetToLoad& e = *entry;
  ret->m_assetsToLoad.push_back(std::move(entry));
  ret->m_loadPriority = eLoadPriority;
  auto& table = *_relataveFileToInfo;
  if (auto it = table.find(relativeFile); it != table.end()) {
    const std::shared_ptr<AssetBundleLoadInfo>& rec = it->second;
    // The object is already in memory, so the result is complete on return and does not enter the
    // queue. addToCache will not run for it, which is why the object count and the bundle
    // reference are taken here.
    if (auto a = rec->m_assets.find(assetName); a != rec->m_assets.end()) {
      e.m_asset = a->second;
      e.finished_ = true;
      ret->m_state = AssetBundleLoadState::e_loaded;
      registerObject(rec, assetName, a->second, 1);
      rec->SetRefCount(rec->RefCount() + 1);
      return ret;
    }
    // The bundle is open but this object has not been read from it. No reference is taken yet;
    // addToCache does that once the object has arrived.
    ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAsset;
    ret->m_ab = rec->m_ab;
  } else {
    ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAssetBundle;
  }
  _updater.insertWait(ret);
  return ret;
}

// Entries that are already started or finished are skipped, so a repeated call does not read
// anything twice. False means that some request could not be started; those started before it
// remain in their entries.
bool AssetBundleLoader::_loadAssetFromAssetBundleAsync(const Result& ret) {
  if (!ret->m_ab) return false;
  try {
    for (auto& e : ret->m_assetsToLoad) {
      if (e->m_assetReq || e->m_asset || e->finished_) continue;
      e->m_assetReq = ret->m_ab->LoadAssetAsync(e->m_assetName, e->m_assetType);
      if (!e->m_assetReq) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Starts or joins the read of the bundle, and returns true once there is something for
// updateLoadRet to follow. The direct dependencies are opened synchronously first, so only the
// requested bundle itself is read in the background.
bool AssetBundleLoader::_loadAssetBundleAsync(const Result& ret) {
  const std::string& rf = ret->m_relativeFile;
  auto& table = *_relataveFileToInfo;
  if (_manifest) {
    // The record does not exist yet, so its dependency list waits here under the bundle's name
    // until addToCache moves it into the record.
    auto noted = _asyncDepsBundles.find(rf);
    if (noted == _asyncDepsBundles.end())
      noted = _asyncDepsBundles.emplace(rf, _manifest->GetDirectDependencies(rf)).first;
    const std::vector<std::string> deps = noted->second;
    for (const std::string& dep : deps)
      if (!table.count(dep)) (void)_loadAssetBundle(dep);
  }
  // Another result is already reading this file. Its request is shared and the stage stays
  // LoadingAssetBundle, so both wait for the same bundle.
  if (auto locked = _lockedAssetBundleFile.find(rf); locked != _lockedAssetBundleFile.end()) {
    ret->m_abReq = locked->second;
    return true;
  }
  // Looked up after the dependencies were opened, because with a cyclic manifest opening one of
  // them can open this bundle as well.
  if (auto it = table.find(rf); it != table.end()) {
    // Opened since the request was queued: read from it. The reference is taken when the
    // load yields its objects, as for every other load.
    ret->m_ab = it->second->m_ab;
    ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAsset;
    return true;
  }
  ret->m_realFile = AssetBundleLoadUtility::ChooseBundleFile(_outerPath, _innterPath, rf);
  if (ScrambledBundles().count(rf)) {
    std::shared_ptr<engine::AssetBundle> ab = openSync(ret->m_realFile, rf);
    if (!ab && SetAside(rf, ret->m_realFile)) {
      ret->m_realFile = AssetBundleLoadUtility::ChooseBundleFile(_outerPath, _innterPath, rf);
      ab = openSync(ret->m_realFile, rf);
    }
    if (!ab) return false;
    ret->m_ab = std::move(ab);
    // No asset request is started here. updateLoadRet starts one for each entry that has none,
    // just as it does for entries merged later.
    ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAsset;
    return true;
  }
  try {
    ret->m_abReq = engine::AssetBundle::LoadFromFileAsync(ret->m_realFile);
  } catch (const std::exception&) {
    ret->m_abReq.reset();
  }
  if (!ret->m_abReq) return false;
  // From here until the result ends, _loadAssetBundle refuses this name and other results join the
  // request instead of opening the file again.
  _lockedAssetBundleFile[rf] = ret->m_abReq;
  ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAssetBundle;
  return true;
}

// Starts the result over after SetAside has deleted the outer copy, so ChooseBundleFile now gives
// the package's file. Asset entries keep their names, types and wanted_ numbers and lose only what
// was read. True means that a read is running again and updateLoadRet must go on polling; on false
// the caller marks the result invalid.
bool AssetBundleLoader::RestartFromPackage(const Result& ret) {
  const std::string& rf = ret->m_relativeFile;
  for (auto& e : ret->m_assetsToLoad) {
    e->m_assetReq.reset();
    e->m_asset.reset();
    e->finished_ = false;
  }
  // Nothing read from the refused bundle is kept.
  if (ret->m_ab) ret->m_ab->Unload(true);
  ret->m_ab.reset();
  ret->m_abReq.reset();
  ret->m_realFile = AssetBundleLoadUtility::ChooseBundleFile(_outerPath, _innterPath, rf);
  if (ScrambledBundles().count(rf)) {
    // This open finishes within the call, so there is no request left to share and the lock goes.
    // The asset requests follow at once.
    _lockedAssetBundleFile.erase(rf);
    ret->m_ab = openSync(ret->m_realFile, rf);
    ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAsset;
    return ret->m_ab && _loadAssetFromAssetBundleAsync(ret);
  }
  try {
    ret->m_abReq = engine::AssetBundle::LoadFromFileAsync(ret->m_realFile);
  } catch (const std::exception&) {
    ret->m_abReq.reset();
  }
  if (!ret->m_abReq) {
    // With no read running, a lock left behind would keep the bundle from being opened
    // synchronously.
    _lockedAssetBundleFile.erase(rf);
    return false;
  }
  // Replaces the finished request, so results that join from now on wait for the new read.
  _lockedAssetBundleFile[rf] = ret->m_abReq;
  ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAssetBundle;
  return true;
}

bool AssetBundleLoader::doLoad(const Result& ret) {
  switch (ret->m_loadStage) {
    case AsyncLoadAssetResult::LoadStage::LoadingAsset:
      return _loadAssetFromAssetBundleAsync(ret);
    case AsyncLoadAssetResult::LoadStage::LoadingAssetBundle:
      return _loadAssetBundleAsync(ret);
    default:
      return false;
  }
}

// Polled by the updater: false means still working, true means finished with m_state set by one of
// the loading stages. A result normally passes from the bundle stage to the asset stage, and
// RestartFromPackage can send it back once the outer copy has been deleted.
bool AssetBundleLoader::updateLoadRet(const Result& ret) {
  switch (ret->m_loadStage) {
    case AsyncLoadAssetResult::LoadStage::LoadingAssetBundle: {
      if (ret->m_abReq && !ret->m_abReq->isDone()) return false;
      ret->m_ab = ret->m_abReq ? ret->m_abReq->assetBundle() : nullptr;
      if (!ret->m_ab && ret->m_abReq) {
        auto locked = _lockedAssetBundleFile.find(ret->m_relativeFile);
        // This result's own read of a persistent copy that did not open: read the package's.
        if (locked != _lockedAssetBundleFile.end() && locked->second == ret->m_abReq &&
            SetAside(ret->m_relativeFile, ret->m_realFile)) {
          if (RestartFromPackage(ret)) return false;
          ret->m_state = AssetBundleLoadState::e_invalid;
          return true;
        }
      }
      ret->m_loadStage = AsyncLoadAssetResult::LoadStage::LoadingAsset;
      // The asset requests have only just been started, so the result reports false and they are
      // looked at on the next poll.
      if (ret->m_ab && _loadAssetFromAssetBundleAsync(ret)) return false;
      ret->m_state = AssetBundleLoadState::e_invalid;
      return true;
    }
    case AsyncLoadAssetResult::LoadStage::LoadingAsset: {
      // Each poll passes over all entries, so assets finish in any order. An entry can finish
      // without an object, and the result still ends as e_loaded; users must check each asset they
      // get.
      bool all = true;
      for (auto& e : ret->m_assetsToLoad) {
        if (e->finished_) continue;
        if (!e->m_assetReq) {
          // Wanted by a request merged after the start.
          try {
            e->m_assetReq = ret->m_ab ? ret->m_ab->LoadAssetAsync(e->m_assetName, e->m_assetType) : nullptr;
          } catch (const std::exception&) {
            e->m_assetReq.reset();
          }
          if (!e->m_assetReq) {
            e->finished_ = true;  // cannot be read: finished without an object
            continue;
          }
        }
        if (e->m_assetReq->isDone()) {
          e->m_asset = e->m_assetReq->asset();
          e->m_assetReq.reset();
          e->finished_ = true;
        } else {
          all = false;
        }
      }
      if (!all) return false;
      // A name found in the table belongs to a record that others may use, so its bundle is not
      // unloaded or replaced from here.
      if (ret->m_ab && !_relataveFileToInfo->count(ret->m_relativeFile)) {
        // Read from a bundle this result opened: a listed asset that could not be read means
        // a corrupt file; a persistent copy is set aside and the package's is read instead.
        bool corrupt = false;
        const std::string source = ret->m_ab->source();
        // The test reads the file again, so it is made only for assets that are missing though
        // listed, only in a persistent copy, and no further after the first corrupt one.
        for (auto& e : ret->m_assetsToLoad)
          if (!corrupt && !e->m_asset && IsPersistentCopy(source) && ret->m_ab->Contains(e->m_assetName))
            corrupt = EntryCorrupt(source, ret->m_relativeFile, e->m_assetName);
        if (corrupt && SetAside(ret->m_relativeFile, ret->m_ab->source())) {
          if (RestartFromPackage(ret)) return false;
          ret->m_state = AssetBundleLoadState::e_invalid;
          return true;
        }
      }
      ret->m_state = AssetBundleLoadState::e_loaded;
      return true;
    }
    default:
      return true;
  }
}

// Turns a finished read into table entries and references. The lock goes first, so the bundle can
// be opened synchronously again. If a record appeared in the meantime it is used, otherwise one is
// made from the bundle just read.
void AssetBundleLoader::addToCache(const Result& ret) {
  const std::string& rf = ret->m_relativeFile;
  _lockedAssetBundleFile.erase(rf);
  auto& table = *_relataveFileToInfo;
  std::shared_ptr<AssetBundleLoadInfo> rec;
  bool created = false;
  if (auto it = table.find(rf); it != table.end()) {
    rec = it->second;
  } else {
    std::shared_ptr<engine::AssetBundle> ab = ret->m_abReq ? ret->m_abReq->assetBundle() : nullptr;
    if (!ab) ab = ret->m_ab;
    if (ab) {
      rec = std::make_shared<AssetBundleLoadInfo>(rf, ab, _relataveFileToInfo);
      table[rf] = rec;
      created = true;
      if (auto noted = _asyncDepsBundles.find(rf); noted != _asyncDepsBundles.end())
        rec->m_depsBundles = std::move(noted->second);
    }
  }
  _asyncDepsBundles.erase(rf);
  if (rec) {
    // One reference and one object count per request that still wants an object it got.
    int32_t loads = 0;
    for (auto& e : ret->m_assetsToLoad) {
      if (!e->m_asset || e->wanted_ <= 0) continue;
      registerObject(rec, e->m_assetName, e->m_asset, e->wanted_);
      loads += e->wanted_;
    }
    // One step at a time, because SetRefCount passes down a single step however far the value
    // jumps. With loads 3, each open dependency receives 3 references here; setting the count
    // straight from 0 to 3 would pass down only 1.
    for (int32_t i = 0; i < loads; ++i) rec->SetRefCount(rec->RefCount() + 1);
    // Every request was given back before the read ended: nothing holds the bundle.
    if (loads == 0 && created) closeWalk(rec);
  }
  // Comes last because resetting the result empties the asset entries used above. The flag is set
  // when the final holder returned the result while it was still queued.
  if (ret->m_recycleFlag) addToRecycle(ret);
}

// Removes the lock and the noted dependencies, so that a later request for the name can start
// afresh. If the locked request did deliver a bundle, it is entered in the table with count 0,
// where the next load of that name finds it.
void AssetBundleLoader::onLoadFailed(const Result& ret) {
  const std::string& rf = ret->m_relativeFile;
  if (auto locked = _lockedAssetBundleFile.find(rf); locked != _lockedAssetBundleFile.end()) {
    std::shared_ptr<engine::AssetBundle> ab = locked->second ? locked->second->assetBundle() : nullptr;
    auto& table = *_relataveFileToInfo;
    if (ab && !table.count(rf)) {
      auto rec = std::make_shared<AssetBundleLoadInfo>(rf, ab, _relataveFileToInfo);
      table[rf] = rec;
      for (auto& e : ret->m_assetsToLoad) {
        if (!e->m_asset) continue;
        if (!_assetToInfo.count(e->m_asset)) {
          _assetToInfo.emplace(e->m_asset, rec);
          rec->assetsObjRefCount[e->m_asset] = 1;
        }
        rec->m_assets.emplace(e->m_assetName, e->m_asset);
      }
    }
    _lockedAssetBundleFile.erase(locked);
  }
  _asyncDepsBundles.erase(rf);
  if (ret->m_recycleFlag) addToRecycle(ret);
}

// Gives back one load. For an object loaded twice from a bundle with no other users, both counts
// go from 2 to 1 on the first call and from 1 to 0 on the second, when the bundle closes. Null and
// objects without an owner are ignored. While the bundle stays open for others, the object remains
// in m_assets and the next load reuses it.
void AssetBundleLoader::UnloadAsset(const std::shared_ptr<engine::AssetObject>& assetObj, bool /*unloadAB*/) {
  if (!assetObj) return;
  auto it = _assetToInfo.find(assetObj);
  if (it == _assetToInfo.end()) return;
  // A copy, since erasing the map entry below drops the reference held there and closeWalk still
  // needs the record.
  std::shared_ptr<AssetBundleLoadInfo> rec = it->second;
  rec->SetRefCount(rec->RefCount() - 1);
  auto pc = rec->assetsObjRefCount.find(assetObj);
  if (pc != rec->assetsObjRefCount.end()) {
    if (--pc->second <= 0) {
      rec->assetsObjRefCount.erase(pc);
      _assetToInfo.erase(it);
    }
  } else {
    _assetToInfo.erase(it);
  }
  closeWalk(rec);
}

// Gives back one bundle reference without touching object counts. If that closes the bundle,
// onClose_ removes the objects that led to it.
void AssetBundleLoader::UnloadBundleByName(const std::string& n) {
  auto& table = *_relataveFileToInfo;
  auto it = table.find(n);
  if (it == table.end()) return;
  std::shared_ptr<AssetBundleLoadInfo> rec = it->second;
  rec->SetRefCount(rec->RefCount() - 1);
  closeWalk(rec);
}

// The result is emptied at once but reaches the pool only in OnUpdate, after the updater has
// returned. Until then allocResult cannot hand it out again while the updater may still be working
// with it.
void AssetBundleLoader::addToRecycle(const Result& ret) {
  ret->reset();
  _toRecycle.push_back(ret);
}

// Returns one request's hold on a result, not on the asset. While the result is queued, lowering
// wanted_ makes addToCache take fewer references: of two requests for one asset, one returned
// early leaves 1. After that the references exist already and go back through UnloadAsset.
void AssetBundleLoader::recycleLoadRet(const Result& loader, const std::string* assetName) {
  if (!loader) return;
  const bool queued = _updater.Holds(loader.get());
  if (queued && assetName) {
    if (AsyncLoadAssetResult::AssetToLoad* e = loader->Find(*assetName); e && e->wanted_ > 0) --e->wanted_;
  }
  if (--loader->m_refCount > 0) return;
  loader->m_recycleFlag = true;
  // A result still queued is left to addToCache or onLoadFailed, which see the flag. A new request
  // that joins before then clears it.
  if (!queued) addToRecycle(loader);
}

void AssetBundleLoader::OnUpdate() {
  _updater.OnUpdate();
  for (auto& r : _toRecycle) _loadRetPool.recycle(std::move(r));
  _toRecycle.clear();
}

// The old manifest is released first, so that its bundle can close and LoadAsset opens the file on
// disk again. Were the record still in the table, the load would return the old object.
void AssetBundleLoader::ReloadManifest() {
  if (_manifest) {
    UnloadAsset(_manifest, false);
    _manifest.reset();
  }
  _manifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(
      LoadAsset(AssetBundleLoadUtility::manifestAssetBundle(), AssetBundleLoadUtility::manifestAssetName(),
                "AssetBundleManifest"));
}

std::optional<std::string> AssetBundleLoader::GetAssetBundleHash(const std::string& abName) const {
  if (!_manifest) return std::nullopt;
  engine::Hash128 h = _manifest->GetAssetBundleHash(abName);
  if (!h.isValid()) return std::nullopt;  // unknown to the manifest: never a match
  return h.ToString();
}

// Null for an object that was not loaded here or whose loads have all been given back.
std::shared_ptr<AssetBundleLoadInfo> AssetBundleLoader::InfoOf(const std::shared_ptr<engine::AssetObject>& obj) const {
  auto it = _assetToInfo.find(obj);
  return it == _assetToInfo.end() ? nullptr : it->second;
}

}  // namespace AssetBundleSystem

/*
 * Loads single assets by file path instead of from bundles, and builds the tables that map bundle
 * names to asset paths. In the loader, the lower-cased relative path is the key shared by the
 * asset cache and the asynchronous queue, so a request is answered from the cache, joined to a
 * queued read or started anew. The per-frame update advances the queue first and only then
 * recycles results that were given up while still queued. The manager fills its name tables once,
 * from manifest files and resource folders under the data path; its lookups and editor loads then
 * work from those tables.
 */
#include "resources/AssetDataBaseLoader.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetLog.h"
#include "engine/assets/PathGuard.h"
#include "engine/runtime/Application.h"
#include "engine/value/ScriptError.h"
#include "resources/AssetBundleLoadUtility.h"
#include "resources/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters in a path stay intact and the
// result does not depend on the locale.
void LowerAscii(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Drops a leading UTF-8 byte order mark (EF BB BF); shorter or unmarked text comes back unchanged.
std::string StripBom(std::string s) {
  if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    s.erase(0, 3);
  return s;
}

// Cuts at the first dot, not the last: "bag.lua.txt" gives "bag", and a name that starts with a
// dot gives an empty string.
std::string UpToFirstDot(const std::string& fileName) {
  size_t dot = fileName.find('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Regular files below dir (all sub-folders or the top one only), sorted by path.
std::vector<fs::path> FilesIn(const fs::path& dir, bool recursive) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A missing folder counts as an empty one, so callers need no check of their own.
  if (!fs::is_directory(dir, ec)) return out;
  if (recursive) {
    // The error_code overloads do not throw on file system errors; an error ends the walk and the
    // files found so far are kept.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) out.push_back(it->path());
  } else {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) out.push_back(it->path());
  }
  // Directory iteration order is unspecified. Sorting fixes which of two files with the same name
  // comes later, which decides the entry that remains in the typed table.
  std::sort(out.begin(), out.end());
  return out;
}

// The size test must come first: with a longer suffix the unsigned subtraction would wrap around.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Binary mode keeps the bytes as stored, including "\r\n", which is why the manifest scanner
// splits on both characters.
std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) errors::IO("Could not find file \"" + p.string() + "\"");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// AssetDataBaseLoader

AssetDataBaseLoader::AssetDataBaseLoader() {
  // The read is complete when API_load returns, so the outcome is known here: false means no
  // object was obtained.
  m_loadUpdatrer.doLoad = [](const AsyncLoaderUpdater::Result& r) {
    auto ret = std::static_pointer_cast<AsyncLoadFromAssetDataBaseResult>(r);
    ret->m_asset = API_load(ret->m_assetName, ret->m_assetType);
    return ret->m_asset != nullptr;
  };
  // Nothing is left to wait for after doLoad, so this only turns the presence of the object into
  // the final state and returns true on its first call.
  m_loadUpdatrer.updateLoadRet = [](const AsyncLoaderUpdater::Result& r) {
    auto ret = std::static_pointer_cast<AsyncLoadFromAssetDataBaseResult>(r);
    ret->m_state = ret->m_asset ? AssetBundleLoadState::e_loaded : AssetBundleLoadState::e_invalid;
    return true;
  };
  // Stores the object under the lower-cased path and keeps the reverse mapping in step. A failed
  // read is not cached, so a later request for the same path tries again. The maps hold strong
  // references until Release.
  m_loadUpdatrer.addToCache = [this](const AsyncLoaderUpdater::Result& r) {
    auto ret = std::static_pointer_cast<AsyncLoadFromAssetDataBaseResult>(r);
    if (!ret->m_asset) return;
    m_relativeFileToAsset[ret->m_relativeFile] = ret->m_asset;
    m_assetToRelativeFile[ret->m_asset] = ret->m_relativeFile;
  };
}

void AssetDataBaseLoader::Init(const std::string&, const std::string&, int32_t maxLoadingCnt) {
  m_loadUpdatrer.setMaxLoadingCnt(maxLoadingCnt);
}

std::shared_ptr<engine::AssetObject> AssetDataBaseLoader::API_load(const std::string&, const std::string&) {
  // The editor's asset database; absent outside the editor.
  return nullptr;
}

bool AssetDataBaseLoader::API_Contains(const std::string&) { return false; }

namespace {
// Returns the lower-cased part after "assets/resource/", wherever that occurs:
// "Assets/Resource/UI/Bag.png" gives "ui/bag.png". A path without that folder is returned whole,
// in lower case.
std::string AfterResource(const std::string& relativeFile) {
  std::string lower = relativeFile;
  LowerAscii(lower);
  static const std::string kResource = "assets/resource/";
  size_t at = lower.find(kResource);
  return at == std::string::npos ? lower : lower.substr(at + kResource.size());
}
}  // namespace

// Pure path mapping without a look at the disk: "Assets/Resource/UI/Bag.png" becomes
// "assets/resource_add/hd/ui/bag.png".
std::string AssetDataBaseLoader::GetHDResourcesFile(const std::string& relativeFile) {
  return "assets/resource_add/hd/" + AfterResource(relativeFile);
}

// Tests only that the numbered folder exists, not the file in it, so a returned path may still
// name an absent file. With idx 2, "Assets/Resource/UI/Bag.png" becomes
// "assets/resource_add/add/2/ui/bag.png".
std::optional<std::string> AssetDataBaseLoader::GetAddResourcesFile(const std::string& relativeFile, int32_t idx) {
  const std::string folder = "assets/resource_add/add/" + std::to_string(idx);
  std::optional<fs::path> dir = engine::SafeJoin(engine::Application::dataPath(), folder);
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return std::nullopt;
  return folder + "/" + AfterResource(relativeFile);
}

std::shared_ptr<engine::AssetObject> AssetDataBaseLoader::LoadResources(const std::string& relativeFile,
                                                                        const std::string& ext,
                                                                        const std::string& assetType,
                                                                        AssetLoadedEvents) {
  if (relativeFile.empty()) {
    engine::AssetLogError("sync load res by null path");
    return nullptr;
  }
  return loadTyped(relativeFile, ext, assetType);
}

// Looks in the cache, then in the queue, then reads directly. An object read here is not put in
// the cache; only finished asynchronous loads are.
std::shared_ptr<engine::AssetObject> AssetDataBaseLoader::loadTyped(const std::string& relativeFile,
                                                                    const std::string& ext,
                                                                    const std::string& assetType) {
  std::string rf = relativeFile;
  LowerAscii(rf);
  if (auto it = m_relativeFileToAsset.find(rf); it != m_relativeFileToAsset.end()) {
    // A cached object of another type yields null; the file is not read again as the requested
    // type.
    return it->second && it->second->IsA(assetType) ? it->second : nullptr;
  }
  // A path whose asynchronous read is still under way is refused with a log line and null, so the
  // same file is not read by both routes at once.
  if (auto queued = m_loadUpdatrer.GetLoadingLoadInfo(rf); queued && !queued->isDone()) {
    engine::AssetLogError(rf + " is async loading");
    return nullptr;
  }
  std::shared_ptr<engine::AssetObject> obj =
      API_load(AssetBundleSystem::AssetBundleLoadUtility::RelativeFileToAssetName(rf, ext), assetType);
  return obj && obj->IsA(assetType) ? obj : nullptr;
}

// The cast gives null both when the pool hands out nothing and when it hands out another result
// class; a new object is made in either case. The reference count is left to the caller, which
// sets it to 1.
AssetDataBaseLoader::EditorRet AssetDataBaseLoader::allocLoader() {
  EditorRet ret = std::dynamic_pointer_cast<AsyncLoadFromAssetDataBaseResult>(s_pool().alloc());
  if (!ret) ret = std::make_shared<AsyncLoadFromAssetDataBaseResult>();
  return ret;
}

// Returns a result in every case, and the caller owes one RecycleLoader for it. An empty path
// gives a result that is never queued and has no asset.
ResourcesLoaderBase::Result AssetDataBaseLoader::AsyncLoadResources(const std::string& relativeFile,
                                                                    const std::string& ext,
                                                                    const std::string& assetType,
                                                                    LoadPriority priority, AssetLoadedEvents) {
  if (relativeFile.empty()) {
    engine::AssetLogError("async load res by null path");
    EditorRet ret = allocLoader();
    ret->m_refCount = 1;
    return ret;
  }
  std::string rf = relativeFile;
  LowerAscii(rf);
  if (auto it = m_relativeFileToAsset.find(rf); it != m_relativeFileToAsset.end()) {
    // A cached asset needs no queue slot: the result is handed out already in the loaded state.
    EditorRet ret = allocLoader();
    ret->m_relativeFile = rf;
    ret->m_state = AssetBundleLoadState::e_loaded;
    ret->m_asset = it->second;
    ret->m_assetType = assetType;
    ret->m_loadPriority = priority;
    ret->m_refCount = 1;
    return ret;
  }
  // Joins the request to the queued read of the same path. The extension, type and priority of the
  // first request stay in force; those passed now are not used.
  if (auto queued = m_loadUpdatrer.GetLoadingLoadInfo(rf); queued && !queued->isDone()) {
    auto ret = std::static_pointer_cast<AsyncResourcesLoadResult>(queued);
    ++ret->m_refCount;
    // Held again after every holder gave it up: no longer waiting to be recycled.
    ret->m_recycleFlag = false;
    // Without this removal OnUpdate would recycle the result as soon as it left the queue,
    // although the new caller still holds it.
    deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), ret), deferred_.end());
    return ret;
  }
  EditorRet ret = allocLoader();
  ret->m_relativeFile = rf;
  ret->m_assetType = assetType;
  ret->m_assetName = AssetBundleSystem::AssetBundleLoadUtility::RelativeFileToAssetName(rf, ext);
  ret->m_loadPriority = priority;
  ret->m_refCount = 1;
  // The fields are filled in before queuing because doLoad later takes the asset name and type
  // from the result alone.
  m_loadUpdatrer.insertWait(ret);
  return ret;
}

// The atlas name is only required to be non-empty; the sprite itself is loaded through its own
// file path.
std::shared_ptr<engine::AssetObject> AssetDataBaseLoader::LoadSpriteFromAtlas(const std::string& relativeFile,
                                                                              const std::string& ext,
                                                                              const std::string& atlas,
                                                                              AssetLoadedEvents evt) {
  if (atlas.empty()) {
    engine::AssetLogError("atlas is null");
    return nullptr;
  }
  return LoadResources(relativeFile, ext, "Sprite", evt);
}

ResourcesLoaderBase::Result AssetDataBaseLoader::AsyncLoadSpriteFromAtlas(const std::string& relativeFile,
                                                                          const std::string& ext,
                                                                          const std::string& atlas,
                                                                          LoadPriority priority,
                                                                          AssetLoadedEvents evt) {
  if (atlas.empty()) {
    engine::AssetLogError("async load sprite via null atlas");
    EditorRet ret = allocLoader();
    ret->m_refCount = 1;
    return ret;
  }
  return AsyncLoadResources(relativeFile, ext, "Sprite", priority, evt);
}

// The queue must advance first, so that a given-up result which leaves it in this frame is found
// free by the loop below.
void AssetDataBaseLoader::OnUpdate() {
  m_loadUpdatrer.OnUpdate();
  for (size_t i = 0; i < deferred_.size();) {
    if (m_loadUpdatrer.Holds(deferred_[i].get())) {
      ++i;
      continue;
    }
    addToRecycle(deferred_[i]);
    // Erasing moves the next element to position i, so i is not advanced on this path.
    deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  deliverCallbacks();
  flushRecycled();
}

// With two holders the first call lowers the count from 2 to 1 and returns; the second reaches 0
// and recycles the result.
void AssetDataBaseLoader::RecycleLoader(const Result& ret) {
  if (!ret) return;
  // A merged result is given back once per holder; the last one recycles it.
  if (--ret->m_refCount > 0) return;
  ret->m_recycleFlag = true;
  // The queue still works on this object, so recycling it now would reset it under a running load.
  // It waits in deferred_ until OnUpdate sees that the queue has let go.
  if (m_loadUpdatrer.Holds(ret.get())) {
    deferred_.push_back(ret);
    return;
  }
  addToRecycle(ret);
}

// Drops only the loader's own references: assets held elsewhere live on, and queued or deferred
// results are untouched. Later loads of these paths go to API_load again.
void AssetDataBaseLoader::Release() {
  m_relativeFileToAsset.clear();
  m_assetToRelativeFile.clear();
}

// ---------------------------------------------------------------------------------------
// AssetDataLoadManager

std::string AssetDataLoadManager::GetPathName(const std::string& s) {
  // "Assets/UI/Bag.prefab" gives "Bag". A path without a forward slash gives an empty string,
  // which the JSON manifest branch uses to skip such entries.
  size_t slash = s.rfind('/');
  if (slash == std::string::npos) return "";
  std::string tail = s.substr(slash + 1);
  return UpToFirstDot(tail);
}

// Searches only the table filled from manifests and streaming texts, not the typed one. An unknown
// bundle and an unknown asset both give an empty string.
std::string AssetDataLoadManager::GetResPath(const std::string& abName, const std::string& assetName) const {
  auto it = assetDataDictionary.find(abName);
  if (it == assetDataDictionary.end()) return "";
  auto a = it->second.find(assetName);
  return a == it->second.end() ? "" : a->second;
}

// The pointer refers to the manager's own table, so callers must not keep it beyond the manager's
// life; null means the bundle is unknown.
const std::map<std::string, std::string>* AssetDataLoadManager::GetABAssetList(const std::string& abName) const {
  auto it = assetDataDictionary.find(abName);
  return it == assetDataDictionary.end() ? nullptr : &it->second;
}

const std::map<std::string, ManifestUIData>* AssetDataLoadManager::GetABAssetList_Type(
    const std::string& abName) const {
  auto it = assetDataDictionaryType.find(abName);
  return it == assetDataDictionaryType.end() ? nullptr : &it->second;
}

// The path decides the format: below /UI/ or /UIAtlas/ the file is a plain list with one asset
// path per line and its name is the package; elsewhere it is JSON. The path must use forward
// slashes for this test. Entries added before an error remain in the tables.
void AssetDataLoadManager::scanManifestFile(const std::string& path) {
  const std::string fileName = fs::path(path).filename().string();
  const std::string text = ReadWhole(path);
  // The first entry for a key is kept, and a repeated key is reported as an error instead of
  // replacing it.
  auto addUnique = [](auto& map, const std::string& key, auto value) {
    if (!map.emplace(key, std::move(value)).second)
      errors::Argument("An item with the same key has already been added. Key: " + key);
  };
  if (path.find("/UI/") != std::string::npos || path.find("/UIAtlas/") != std::string::npos) {
    const std::string package = UpToFirstDot(fileName);
    addUnique(assetDataDictionary, package, std::map<std::string, std::string>{});
    auto& assets = assetDataDictionary[package];
    auto& list = _manifestDic[package];
    size_t start = 0;
    // Each of '\r' and '\n' ends a line, so "\r\n" produces an empty line that is skipped below.
    // At the end of the text, start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      const std::string name = GetPathName(line);
      addUnique(assets, name, line);
      list.push_back(name);
      // Asset names are unique only within one package; when two packages share a name, the one
      // scanned later is recorded here.
      _uiPrefabPackageDic[name] = package;
    }
    return;
  }
  // The exclusion list applies to JSON manifests only, as the plain lists have already returned.
  if (blackHashSet.count(fileName)) return;
  const ManifestData data = ManifestData::FromJson(nlohmann::ordered_json::parse(text));
  const bool low = fileName.find("Low") != std::string::npos;
  for (const ManifestABData& ab : data.res) {
    // The suffix keeps both variants of a bundle in one table: "bag" listed in a file whose name
    // contains "Low" is stored as "bag_Low".
    const std::string key = low ? ab.name + "_Low" : ab.name;
    addUnique(assetDataDictionary, key, std::map<std::string, std::string>{});
    auto& assets = assetDataDictionary[key];
    auto& list = _manifestDic[key];
    for (const std::string& prefab : ab.prefabs) {
      const std::string name = GetPathName(prefab);
      if (name.empty()) {
        engine::AssetLogInfo("1111");
        continue;
      }
      addUnique(assets, name, prefab);
      list.push_back(name);
    }
  }
}

// With oneMap, all files share the table entry mapName; otherwise each file gets an entry of its
// own name holding just itself. For example, sub/en.txt under Resource/ConfigLanguage is stored as
// en, with the path "Assets/Resource/ConfigLanguage/sub/en.txt".
void AssetDataLoadManager::addTypedFolder(const std::string& folder, const std::string& pattern, bool oneMap,
                                          const std::string& mapName, const std::string& prefix,
                                          const std::string& type) {
  const fs::path dir = fs::path(engine::Application::dataPath()) / folder;
  for (const fs::path& p : FilesIn(dir, true)) {
    const std::string file = p.filename().string();
    if (!pattern.empty() && !EndsWith(file, pattern)) continue;
    // An empty pattern accepts any extension, so the .meta files beside the assets have to be
    // excluded here.
    if (pattern.empty() && EndsWith(file, ".meta")) continue;
    std::error_code ec;
    const std::string rel = Slashes(fs::relative(p, dir, ec).generic_string());
    std::string name = UpToFirstDot(file);
    // 13 is the length of "_config.asset": "m01_config.asset" gives "m01". Other .asset files keep
    // the name up to the first dot.
    if (pattern == ".asset") name = EndsWith(file, "_config.asset") ? file.substr(0, file.size() - 13) : name;
    ManifestUIData entry{name, prefix + rel, type};
    // Plain assignment: files of the same name in different sub-folders, or from a later call into
    // the same entry, replace the earlier one without an error.
    assetDataDictionaryType[oneMap ? mapName : name][name] = std::move(entry);
  }
}

// Meant to run once per manager: the tables are not cleared first, so a second run would meet its
// own manifest keys as duplicates.
void AssetDataLoadManager::InitLoadManifest() {
  const fs::path data = engine::Application::dataPath();
  // 1. Manifest files.
  for (const fs::path& p : FilesIn(data / "Manifest", true)) {
    if (!EndsWith(p.filename().string(), ".txt")) continue;
    const std::string path = Slashes(p.generic_string());
    // The handler sits inside the loop, so one malformed manifest is logged and the remaining ones
    // are still scanned.
    try {
      scanManifestFile(path);
    } catch (const std::exception& e) {
      engine::AssetLogError(e.what());
      engine::AssetLogError(p.filename().string() + "格式错误，解析失败");
    }
  }
  // 2-3. Language and configuration tables.
  addTypedFolder("Resource/ConfigLanguage", ".txt", false, "", "Assets/Resource/ConfigLanguage/", "TextAsset");
  addTypedFolder("Resource/Configs/Config", ".txt", true, "Config", "Assets/Resource/Configs/Config/", "TextAsset");
  // 4. Streaming-assets texts, top folder only.
  for (const fs::path& p : FilesIn(data / "StreamingAssets", false)) {
    const std::string file = p.filename().string();
    if (!EndsWith(file, ".txt")) continue;
    const std::string name = UpToFirstDot(file);
    // Each text is stored as a bundle holding one asset of the same name. If a manifest already
    // defined that bundle, its other assets stay.
    assetDataDictionary[name][name] = "Assets/StreamingAssets/" + file;
  }
  // 5. Lua sources.
  auto collect = [&](const char* folder, std::optional<AssetLuaFiles>& into, bool reportEmpty) {
    AssetLuaFiles files;
    const fs::path dir = data / folder;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
      for (const fs::path& p : FileUtils::GetFiles(dir, ".lua", ".meta")) {
        // names and datas are parallel lists: the same index gives a file's name and its text.
        files.names->push_back(p.filename().string());
        files.datas->push_back(StripBom(ReadWhole(p)));
      }
    }
    // When an empty result is to be reported, the target is left as it was; otherwise it is set to
    // empty lists, so the ToLua set has a value even without its folder.
    if (files.names->empty() && reportEmpty) {
      engine::AssetLogInfo("NO Lua File");
      return;
    }
    into = std::move(files);
  };
  collect("ToLua/Lua", ToluaAssets, false);
  collect("Scripts/Lua", GameluaAssets, true);
  collect("Scripts/LuaPB", ProtoluaAssets, true);
  // Maps and sounds go into the same typed table as the language files, so a later folder replaces
  // an earlier entry of equal name.
  InitMapPath();
  InitSoundPath();
}

void AssetDataLoadManager::InitMapPath() {
  addTypedFolder("Resource/Sprite/Map", ".asset", false, "", "Assets/Resource/Sprite/Map/", "TextAsset");
}

void AssetDataLoadManager::InitSoundPath() {
  addTypedFolder("Resource/Sound/Single", "", false, "", "Assets/Resource/Sound/Single/", "AudioClip");
}

// The callback runs before this method returns. It gets null for an unknown bundle; otherwise the
// map holds each listed name, with a null object where the load failed.
void AssetDataLoadManager::LoadEditorAsset(
    const std::string& abName,
    const std::function<void(const std::map<std::string, std::shared_ptr<engine::AssetObject>>*)>& callback) {
  // The manifest table takes precedence: typed entries are used only when the bundle is absent
  // from it.
  const auto* paths = GetABAssetList(abName);
  const auto* typed = GetABAssetList_Type(abName);
  if (!paths && !typed) {
    if (callback) callback(nullptr);
    return;
  }
  std::map<std::string, std::shared_ptr<engine::AssetObject>> result;
  if (paths) {
    for (const auto& [name, path] : *paths) {
      // Manifest entries carry no type, so it is derived from the extension: .asset is read as
      // TextAsset, .png as Texture2D and the rest as GameObject.
      const char* type = EndsWith(path, ".asset") ? "TextAsset" : EndsWith(path, ".png") ? "Texture2D" : "GameObject";
      result[name] = API_load(path, type);
    }
  } else {
    for (const auto& [name, entry] : *typed) result[name] = API_load(entry.path, entry.type);
  }
  // The map is a local object, so the callback must copy whatever it wants to keep.
  if (callback) callback(&result);
}

// Accepts only names that start exactly with "Assets/StreamingAssets/";
// "Assets/StreamingAssets/version.txt" is read as version.txt below the streaming folder. A
// refused path or an unreadable file gives nullopt, while an empty file gives an empty string.
std::optional<std::string> AssetDataLoadManager::GetAssetText(const std::string& assetName) {
  static const std::string kPrefix = "Assets/StreamingAssets/";
  if (assetName.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::optional<fs::path> p = engine::SafeJoin(engine::Application::streamingAssetsPath(), assetName.substr(kPrefix.size()));
  if (!p) return std::nullopt;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

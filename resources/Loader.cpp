/*
 * Carries out one request at a time, a resource entry or an HTTP call, and publishes the outcome
 * in state, which goes from Progress to Success or Fail. Load chooses the route by mode and id:
 * the editor loader, the LoadAsset routine, or an immediate or asynchronous call on the assets
 * manager. The routines advance frame by frame and share www, content and the progress fields with
 * whoever polls the loader. Reset and Clear raise generation_, and work that resumes later checks
 * the number it started with, so a result for an earlier request is dropped. Bundles read by
 * LoadAsset pass through HandleBundle, which stores, registers or unloads them by path type and
 * resource type.
 */
#include "resources/Loader.h"

#include "core/ShareUtils.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/ConfigManager.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebTypes.h"
#include "resources/AssetDataBaseLoader.h"
#include "resources/AssetRecords.h"
#include "resources/AssetsManager.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/EncryptionStream.h"
#include "resources/FileUtils.h"
#include "resources/GameSceneManager.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"
#include "resources/WebFileRead.h"

namespace fs = std::filesystem;

namespace {

float Now() { return engine::Time::realtimeSinceStartup(); }

bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

std::string StripFileScheme(const std::string& url) { return url.rfind("file://", 0) == 0 ? url.substr(7) : url; }

bool RequestOk(const engine::WebRequest& r) { return r.result() == engine::WebResult::Success; }

std::string PersistentRoot() { return FileUtils::PersistentDataPath("", false); }

}  // namespace

// Returns false without touching the disk when ContainedPath yields no target for the name. One
// leading "./" is dropped first, so "./ui/a.ab" is checked as "ui/a.ab". Callers register a file
// with the version manager only after a true result.
bool WriteContainedFile(const std::string& root, const std::string& name, const std::string& bytes) {
  std::string rel = name;
  if (rel.rfind("./", 0) == 0) rel = rel.substr(2);
  auto target = FileUtils::ContainedPath(root, rel);
  if (!target) return false;
  return ShareUtils::WriteFileReplacing(*target, bytes, nullptr, /*sync=*/false);
}

// ---------------------------------------------------------------------------------------
// Markers of the "GameLua" probe.

Loader::GameLuaMarkers Loader::Markers() {
  // The scrambled pair is the plain pair XORed with the first two key bytes. XOR promotes its
  // operands to int, hence the casts back to a byte.
  const auto key = EncryptionStream::UInt32ToByte4(StreamEncryption::encryKey());
  GameLuaMarkers m{};
  m.plain[0] = engine::bundle::kMagic[0];
  m.plain[1] = engine::bundle::kMagic[1];
  m.scrambled[0] = static_cast<uint8_t>(m.plain[0] ^ key[0]);
  m.scrambled[1] = static_cast<uint8_t>(m.plain[1] ^ key[1]);
  return m;
}

// A header shorter than two bytes counts as not plain, which sends an empty file down the
// decrypting branch of LoadAsset. The casts to unsigned keep bytes above 0x7F comparable where
// char is signed.
bool Loader::IsPlainGameLua(const std::string& header) {
  if (header.size() < 2) return false;
  const auto m = Markers();
  return static_cast<uint8_t>(header[0]) == m.plain[0] && static_cast<uint8_t>(header[1]) == m.plain[1];
}

// ---------------------------------------------------------------------------------------

std::string Loader::GetAssetUrl(const ResourceConfig& resource) {
  // Packaged files are addressed by resPath, persistent and web files by the name that carries the
  // hash. The remaining path types, WebDownload among them, give an empty string.
  switch (resource.pathType) {
    case LoadPathType::StreamingAssetsPath:
      return FileUtils::StreamingAssetsPath(resource.resPath(), true);
    case LoadPathType::PersistentDataPath:
      return FileUtils::PersistentDataPath(resource.resPathWithMd5(), true);
    case LoadPathType::Web:
      return FileUtils::GetWebPath(resource.resPathWithMd5());
    default:
      return "";
  }
}

void Loader::Reset(float ratioValue) {
  // Raised before anything else is set, so routines and callbacks of the previous request find
  // themselves out of date when they resume.
  ++generation_;
  // startLoadTime stays fixed for the whole request, while time moves on whenever IsTimeOut sees
  // new progress.
  startLoadTime = time = Now();
  state = LoadState::Progress;
  prevProgress = nowProgress = 0;
  ratio = ratioValue;
  content.reset();
  www.reset();
}

void Loader::Load(const std::shared_ptr<ResourceConfig>& resource) {
  if (!resource) return;
  // For a bundle the transfer fills only the first half of the progress range and unpacking the
  // second: 80% transferred reads as 0.4. For other kinds it reads as 0.8.
  Reset(resource->extension == ".ab" ? 0.5f : 1.0f);
  // Just one of resource_ and http_ is set while a request runs; Close relies on this to know
  // which coroutine to stop.
  resource_ = resource;
  http_.reset();
  const std::string& id = resource->id;
  if (Global::LoadMode() == LoadAssetMode::Editor && AssetDataLoadManager::Instance().IsBlackLoad(id)) {
    LoadAsset_n();
    return;
  }
  // These two ids are read as raw files by the coroutine instead of going through AssetsManager.
  if (id == "GameConfig" || id == "ResGroup") {
    loadAssetCoroutine = StartCoroutine(LoadAsset(this, generation_));
    return;
  }
  // These ids complete inside this call: state is already Success or Fail when Load returns.
  if (id == "GameLua" || id == "Battle_Project") {
    LoadAssetCallBack(AssetsManager::Instance().LoadAssetItemByNames(resource->assetType, id, AssetLoadedEvents::none));
    return;
  }
  const uint64_t gen = generation_;
  // The callback holds the loader weakly, so a pending load does not keep a component alive, and
  // it carries the generation so that a reused loader ignores it.
  std::weak_ptr<Loader> weak = std::static_pointer_cast<Loader>(shared_from_this());
  AssetsManager::Instance().LoadAssetItemsAsync(
      resource->assetType, id,
      [weak, gen](const std::shared_ptr<LoadAssetItem>& item) {
        auto self = weak.lock();
        if (!self || self->destroyed() || !self->Current(gen)) return;  // a late completion
        self->LoadAssetAsyncCallBack(item);
      },
      AssetLoadedEvents::none);
}

void Loader::Load(const std::shared_ptr<HttpData>& data) {
  if (!data) return;
  Reset(1.0f);
  http_ = data;
  resource_.reset();
  httpRequestCoroutine = StartCoroutine(HttpRequest(this, generation_));
}

// Also the place where transfer progress is sampled, so nowProgress moves only as often as this is
// polled while a request runs. The limit counts from the start of the request, not from the last
// progress: started at 10 with a duration of 30, it is false at exactly 40 and true after that. It
// only reports; the caller decides what to stop.
bool Loader::IsTimeOut(int duration) {
  if (www && !www->isDone()) {
    nowProgress = www->downloadProgress() * ratio;
    if (nowProgress != prevProgress) {
      time = Now();
      prevProgress = nowProgress;
    }
  }
  return Now() - startLoadTime > static_cast<float>(duration);
}

// Stops the coroutine only. state, www and generation_ keep their values, so a pending
// AssetsManager completion is still accepted until Reset or Clear.
void Loader::Close() {
  if (resource_) {
    if (loadAssetCoroutine) StopCoroutine(loadAssetCoroutine);
    loadAssetCoroutine = {};
  } else {
    if (httpRequestCoroutine) StopCoroutine(httpRequestCoroutine);
    httpRequestCoroutine = {};
  }
}

void Loader::Clear() {
  ++generation_;  // whatever is still under way belongs to a forgotten request
  resource_.reset();
  http_.reset();
  content.reset();
  state = LoadState::Progress;
  www.reset();
}

// ---------------------------------------------------------------------------------------
// Completions.

// A completion without an asset is a failed load (state Fail, so the load queue retries and
// finally reports the failure); it is never counted as loaded.
void Loader::LoadAssetCallBack(const std::shared_ptr<engine::AssetObject>& resObj) {
  // After Clear there is no entry left to receive the asset, and state must stay as Clear set it.
  if (!resource_) return;
  if (!resObj) {
    engine::Debug::LogError("资源加载失败: " + resource_->id);
    state = LoadState::Fail;
    return;
  } else {
    // A fresh map with the entry's own id as its single key replaces the entry's data.
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[resource_->id] = Value(std::static_pointer_cast<engine::Object>(resObj));
    resource_->setData(map);
    if (resource_->assetType == AssetType::SpriteAtlas)
      ResourceManager::Instance().AddSprite(resource_, std::dynamic_pointer_cast<SpriteAtlas>(resObj));
  }
  state = LoadState::Success;
}

void Loader::LoadAssetAsyncCallBack(const std::shared_ptr<LoadAssetItem>& loadAssetItem) {
  if (!resource_) return;
  // A null item and an item without an object are both treated as failures; only the name written
  // to the log differs.
  std::shared_ptr<engine::AssetObject> obj = loadAssetItem ? loadAssetItem->Obj : nullptr;
  if (!obj) {
    engine::Debug::LogError("资源加载失败: " + (loadAssetItem ? loadAssetItem->FileName : resource_->id));
    state = LoadState::Fail;
    return;
  } else {
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[resource_->id] = Value(std::static_pointer_cast<engine::Object>(obj));
    resource_->setData(map);
    if (resource_->assetType == AssetType::SpriteAtlas)
      ResourceManager::Instance().AddSprite(resource_, std::dynamic_pointer_cast<SpriteAtlas>(obj));
  }
  state = LoadState::Success;
}

// A null dic means failure, while an empty one succeeds and gives the entry an empty map.
void Loader::EditorLoadResult(const std::map<std::string, std::shared_ptr<engine::AssetObject>>* dic) {
  if (!resource_) return;
  if (!dic) {
    engine::Debug::LogError("资源加载失败: " + resource_->id + resource_->extension);
    state = LoadState::Fail;
    return;
  } else {
    auto map = std::make_shared<ResourceConfig::DataMap>();
    std::vector<std::string> keys;
    // A name whose asset is null is kept with an empty Value, so the key still exists for lookups
    // and is still passed on in keys.
    for (const auto& [k, v] : *dic) {
      (*map)[k] = v ? Value(std::static_pointer_cast<engine::Object>(v)) : Value();
      keys.push_back(k);
    }
    resource_->setData(map);
    if (resource_->resType == ResourceType::SpriteAtlas) {
      // The atlas is looked for under the entry's own id; when it is absent nothing is registered,
      // yet the load still counts as a success.
      auto it = dic->find(resource_->id);
      if (it != dic->end())
        ResourceManager::Instance().AddSprite(resource_, std::dynamic_pointer_cast<SpriteAtlas>(it->second));
    } else if (resource_->id.rfind("Config", 0) == 0) {
      // Entries whose id begins with "Config" also tell the config manager which names they hold,
      // provided a manager exists.
      if (auto* cm = ConfigManager::Instance()) cm->AddConfigEditor(keys, resource_->id);
    }
  }
  state = LoadState::Success;
}

void Loader::LoadAsset_n() {
  if (!resource_) return;
  // Same guard as in Load: the editor loader may answer after this loader has moved on to another
  // request.
  const uint64_t gen = generation_;
  std::weak_ptr<Loader> weak = std::static_pointer_cast<Loader>(shared_from_this());
  AssetDataLoadManager::Instance().LoadEditorAsset(
      resource_->id, [weak, gen](const std::map<std::string, std::shared_ptr<engine::AssetObject>>* dic) {
        auto self = weak.lock();
        if (!self || self->destroyed() || !self->Current(gen)) return;
        self->EditorLoadResult(dic);
      });
}

// ---------------------------------------------------------------------------------------
// File-load routine.

bool Loader::ReadLocalOrWeb(const std::string& url, std::string* bytes, std::string* error, bool* viaRequest) {
  // Web entries always count as read through a request; local ones do so only when directRead is
  // off. LoadAsset uses the flag to choose its log text and to decide on the header probe.
  const bool web = resource_->pathType == LoadPathType::Web;
  *viaRequest = web || !directRead;
  if (*viaRequest) {
    // Reading such an address here would block the frame. LoadAsset takes its own branch for
    // exactly these cases before calling this method.
    if (IsHttp(url)) return false;  // handled by the routine (frame by frame)
    WebFileReadResult r = WebFileRead::Get(url);
    if (!r.ok) {
      *error = r.error;
      return false;
    }
    *bytes = std::move(r.body);
    return true;
  }
  const std::string path = StripFileScheme(url);
  // A .txt entry is read without asking Exists first; other kinds are tried only when the file is
  // reported present. A failed read ends in the same error in both cases.
  if (resource_->extension == ".txt" || FileUtils::Exists(path)) {
    auto b = FileUtils::ReadFileBytes(path);
    if (b) {
      bytes->assign(b->begin(), b->end());
      return true;
    }
  }
  *error = "bytes is null";
  return false;
}

engine::Routine Loader::LoadAsset(Loader* self, uint64_t gen) {
  // The local pointer keeps the entry alive across suspensions, even when Clear or another Load
  // replaces resource_ meanwhile.
  auto rc = self->resource_;
  const std::string url = GetAssetUrl(*rc);
  GameUtils::Log("load resource start,url=" + url);
  std::string bytes, error;
  bool viaRequest = false;
  bool ok = false;
  if ((rc->pathType == LoadPathType::Web || !directRead) && IsHttp(url)) {
    viaRequest = true;
    self->www = engine::WebRequest::Get(url);
    self->www->SendWebRequest();
    // www is tested on every turn because it can be reset while the routine sleeps. After each
    // wait the generation is checked before any member is used, since www and state may by then
    // belong to a newer request.
    while (self->www && !self->www->isDone()) {
      co_await engine::WaitForFrame{};
      if (!self->Current(gen)) co_return;
    }
    // The request vanished although the generation is unchanged, which is reported as a timeout.
    if (!self->www) {
      error = "timeout";
    } else if (RequestOk(*self->www)) {
      bytes = self->www->data();
      ok = true;
    } else {
      error = self->www->error();
    }
  } else {
    ok = self->ReadLocalOrWeb(url, &bytes, &error, &viaRequest);
    co_await engine::WaitForFrame{};  // a request ends no earlier than the next frame
    if (!self->Current(gen)) co_return;
  }
  if (!ok) {
    GameUtils::Log("load resource fail,url=" + url + " error=" + (viaRequest ? error : std::string("bytes is null")));
    self->state = LoadState::Fail;
    self->www.reset();
    co_return;
  }

  if (rc->extension == ".txt") {
    self->content = bytes;
    // Text from the web is left in content only; a local file also becomes the entry's data under
    // its id.
    if (rc->pathType != LoadPathType::Web) {
      auto map = std::make_shared<ResourceConfig::DataMap>();
      (*map)[rc->id] = Value(bytes);
      rc->setData(map);
    }
    // The flag is cleared before the write, so a failed write is not repeated by a later load of
    // this entry. The version manager hears of the entry only once its file is on disk.
    if (rc->isSave) {
      rc->isSave = false;
      const bool written =
          WriteContainedFile(PersistentRoot(), FileUtils::ResourceFileName(rc->path, rc->id, rc->hash, rc->extension), bytes);
      GameUtils::Log("write file " + rc->id + rc->extension + (written ? " success." : " fail."));
      if (written) CheckVersionManager::Instance().SetResource(rc);
    }
  } else if (rc->extension == ".ab") {
    std::shared_ptr<engine::AssetBundle> ab;
    // Only bundles read straight from a local file are probed; bytes that came through a request
    // are taken as a ready bundle.
    const bool probe = rc->id.find("GameLua") != std::string::npos && !viaRequest &&
                       rc->pathType != LoadPathType::Web && rc->pathType != LoadPathType::WebDownload;
    if (probe && !IsPlainGameLua(bytes.substr(0, 5))) {
      ab = StreamEncryption::DecryptAssetBundle(FileUtils::StreamingAssetsPath(rc->resPath(), false));
    } else {
      ab = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    co_await engine::WaitForFrame{};
    // The bundle was made for a request nobody waits for any more, so this routine is its only
    // owner and must unload it with its assets.
    if (!self->Current(gen)) {
      if (ab) ab->Unload(true);
      co_return;
    }
    if (!ab) {
      // No bundle could be made of the bytes: a failed load (never a loaded one), and nothing
      // of it is saved.
      GameUtils::Log("assetbundle is null,url=" + url);
      self->state = LoadState::Fail;
      self->www.reset();
      co_return;
    }
    if (rc->isSave) {
      rc->isSave = false;
      // A pack is registered but its own file is not written; WritePackItems later stores the
      // items it contains.
      if (rc->isPack) {
        CheckVersionManager::Instance().SetResource(rc);
      } else {
        const bool written = WriteContainedFile(
            PersistentRoot(), FileUtils::ResourceFileName(rc->path, rc->id, rc->hash, rc->extension), bytes);
        GameUtils::Log("write file " + rc->id + rc->extension + (written ? " success." : " fail."));
        if (written) CheckVersionManager::Instance().SetResource(rc);
      }
    }
    // Sets the base from which ReadBundleAssets counts the second half of the progress.
    self->prevProgress = 0.5f;
    self->HandleBundle(ab);
  }
  // Set last, after HandleBundle has filled the entry, so whoever sees Success finds the data in
  // place.
  self->state = LoadState::Success;
  self->www.reset();
}

void Loader::HandleBundle(const std::shared_ptr<engine::AssetBundle>& ab) {
  auto& rc = resource_;
  // Must be tested before the general web case below, which would unload a pack without storing
  // its items.
  if (rc->pathType == LoadPathType::Web && rc->isPack) {
    WritePackItems(ab);
    ab->Unload(true);
    return;
  }
  // A download-only load: LoadAsset has already saved the bytes if that was asked for, so the
  // bundle is dropped and the entry gets no data.
  if (rc->pathType == LoadPathType::Web || rc->pathType == LoadPathType::WebDownload) {
    ab->Unload(true);
    return;
  }
  // For kinds whose data is the bundle itself; it is not unloaded here because the entry goes on
  // using it.
  auto keepBundle = [&] {
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[rc->id] = Value(std::static_pointer_cast<engine::Object>(ab));
    rc->setData(map);
  };
  switch (rc->resType) {
    case ResourceType::AssetBundle:
      keepBundle();
      break;
    case ResourceType::SpriteAtlas: {
      // The atlas is stored under a derived name: entry "hero" holds it as "hero_config".
      // Unload(false) then releases the bundle but leaves the loaded atlas usable.
      auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(ab->LoadAsset(rc->id + "_config"));
      ResourceManager::Instance().AddSprite(rc, atlas);
      ab->Unload(false);
      break;
    }
    case ResourceType::Shader:
      // Its shaders stay found by name; the bundle stays as the entry's data.
      Services::Effects().AddShaderBundle(ab);
      keepBundle();
      break;
    case ResourceType::Scene:
      // The scene manager receives the open bundle, so it is neither unloaded here nor stored as
      // the entry's data.
      GameSceneManager::AddAb(ab);
      break;
    case ResourceType::Sound:
      // Reading and registering both need the open bundle, so Unload comes last.
      ReadBundleAssets(ab);
      Services::Effects().AddSoundBundle(ab, rc->id);
      ab->Unload(false);
      break;
    case ResourceType::Object:
    case ResourceType::Config:
      ReadBundleAssets(ab);
      ab->Unload(false);
      break;
  }
}

void Loader::ReadBundleAssets(const std::shared_ptr<engine::AssetBundle>& ab) {
  auto& rc = resource_;
  std::vector<std::string> names;
  // The resource manager's listing wins over the manifest inside the bundle. Its first element is
  // skipped: [x, a, b] loads a and b. A listing with one element therefore yields no names and
  // does not fall back to the bundle's manifest.
  auto listed = ResourceManager::Instance().GetManifest(rc->id);
  if (listed && !listed->empty()) {
    names.assign(listed->begin() + 1, listed->end());
  } else if (auto manifest = std::dynamic_pointer_cast<engine::DataAsset>(ab->LoadAsset("manifest"))) {
    // A manifest that cannot be parsed is logged and leaves names empty, so the entry ends up with
    // an empty map.
    try {
      for (const auto& d : AssetAB::FromJson(manifest->data()).datas) names.push_back(d.name);
    } catch (const std::exception& e) {
      engine::Debug::LogError(std::string("manifest of ") + rc->id + ": " + e.what());
    }
  }
  if (rc->id.rfind("Config", 0) == 0) {
    if (auto* cm = ConfigManager::Instance()) cm->AddAB(names, rc->id);
  }
  auto map = std::make_shared<ResourceConfig::DataMap>();
  const size_t count = names.size();
  for (size_t i = 0; i < count; ++i) {
    auto obj = ab->LoadAsset(names[i]);
    (*map)[names[i]] = obj ? Value(std::static_pointer_cast<engine::Object>(obj)) : Value();
    // With a base of 0.5 and four names the steps are 0.625, 0.75, 0.875 and 1. A name without an
    // asset counts as a step too and is stored as an empty Value.
    nowProgress = prevProgress + static_cast<float>(i + 1) / static_cast<float>(count) * 0.5f;
  }
  // Without names the loop never runs, so progress is completed here.
  if (count == 0) nowProgress = 1;
  rc->setData(map);
}

void Loader::WritePackItems(const std::shared_ptr<engine::AssetBundle>& ab) {
  // Without a readable manifest nothing is written or registered.
  auto manifest = std::dynamic_pointer_cast<engine::DataAsset>(ab->LoadAsset("manifest"));
  if (!manifest) return;
  AssetPack pack;
  try {
    pack = AssetPack::FromJson(manifest->data());
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("pack manifest of ") + resource_->id + ": " + e.what());
    return;
  }
  const std::string root = PersistentRoot();
  // Only the items that reached the persistent folder are registered: an item whose name the
  // path guard refused, or whose write failed, would otherwise point at a file that is not there.
  AssetPack written;
  for (const auto& item : pack.datas) {
    // The folder is part of the file name but not of the asset name: path "ui/", id "a" and
    // extension ".txt" load "a.txt" from the pack and write "ui/a.txt".
    const std::string name = item.path + item.id + item.extension;
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(ab->LoadAsset(item.id + item.extension));
    bool ok = false;
    if (text) {
      const auto& b = text->bytes();
      ok = WriteContainedFile(root, name, std::string(b.begin(), b.end()));
    }
    GameUtils::Log("write file " + name + (ok ? " success." : " fail."));
    if (ok) written.datas.push_back(item);
  }
  CheckVersionManager::Instance().SetResource(written);
}

// ---------------------------------------------------------------------------------------
// HTTP routine.

engine::Routine Loader::HttpRequest(Loader* self, uint64_t gen) {
  // Holds the request data for the life of the routine, even if Clear drops http_.
  auto data = self->http_;
  const std::string logUrl = engine::UrlForLog(data->url);
  GameUtils::Log("http request start,url=" + logUrl);
  // A form takes precedence over a raw body, and an empty body turns the request into a GET.
  // Custom headers are applied only to a post with a raw body.
  if (data->form) {
    self->www = engine::WebRequest::Post(data->url, data->form);
  } else if (!data->bodyData || data->bodyData->empty()) {
    self->www = engine::WebRequest::Get(data->url);
  } else {
    self->www = engine::WebRequest::Post(data->url, *data->bodyData);
    if (data->headerDic)
      for (const auto& [k, v] : *data->headerDic) self->www->SetRequestHeader(k, v);
  }
  self->www->SendWebRequest();
  while (self->www && !self->www->isDone()) {
    co_await engine::WaitForFrame{};
    if (!self->Current(gen)) co_return;
  }
  // As in LoadAsset, a missing www under the same generation means a timeout. Otherwise www is
  // kept after completion and goes only with the next Reset or Clear.
  if (!self->www) {
    GameUtils::LogWarning("http request fail,url=" + logUrl + " error=timeout");
    self->state = LoadState::Fail;
  } else if (RequestOk(*self->www)) {
    GameUtils::LogWarning("http request success,url=" + logUrl);
    // The reply is left in content for the caller to fetch; it must be stored before state says
    // Success.
    self->content = self->www->text();
    self->state = LoadState::Success;
  } else {
    GameUtils::LogWarning("http request fail,url=" + logUrl + " error=" + self->www->error());
    self->state = LoadState::Fail;
  }
}

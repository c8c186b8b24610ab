/*
 * Opens asset bundles from files, memory or streams, decodes their entries on demand and keeps the
 * results until the bundle is unloaded. The synchronous loaders end in Open, which also enters the
 * bundle in a process-wide list; the asynchronous ones queue a request whose Step makes the same
 * synchronous call later. Assets go through LoadEntry, which caches by entry and may fetch
 * textures from other listed bundles. Unload drops the cache and the reader, after which lookups
 * find nothing and loads return empty results. Failures to open, read or decode are logged and
 * reported as null or false.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>

#include "engine/value/ScriptError.h"
#include "engine/assets/AssetLog.h"

namespace engine {

namespace {
// Holds weak references, so being listed does not keep a bundle open. The order is the order of
// loading, which also decides which bundle is asked first for a shared texture.
std::vector<std::weak_ptr<AssetBundle>>& Loaded() {
  static std::vector<std::weak_ptr<AssetBundle>> v;
  return v;
}
void Register(const std::shared_ptr<AssetBundle>& b) {
  auto& v = Loaded();
  // Entries of bundles that were released without Unload are swept out here, so the list does not
  // grow with dead references.
  v.erase(std::remove_if(v.begin(), v.end(), [](const auto& w) { return w.expired(); }), v.end());
  v.push_back(b);
}

// Strips the folder and everything from the first dot: "Scenes/City.v2.unity" gives "City". A
// leading dot is kept, so a name such as ".city" does not become empty.
std::string BaseSceneName(const std::string& entryName) {
  std::string s = entryName;
  auto slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  auto dot = s.find('.');
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}
}  // namespace

// The base class is initialised first and copies the name before it is moved into source_.
AssetBundle::AssetBundle(std::string source, std::unique_ptr<bundle::BundleReader> reader)
    : Object(source), source_(std::move(source)), reader_(std::move(reader)) {}

// The bundle is listed only after its reader has opened, so a failed open leaves no trace in the
// list.
std::shared_ptr<AssetBundle> AssetBundle::Open(std::shared_ptr<Stream> stream, const std::string& label) {
  // Templates and scenes read from bundles resolve their asset references through the loader.
  InstallAssetReferences();
  std::string error;
  auto reader = bundle::BundleReader::Open(std::move(stream), &error);
  if (!reader) {
    AssetLogError("Failed to load asset bundle '" + label + "': " + error);
    return nullptr;
  }
  auto b = std::make_shared<AssetBundle>(label, std::move(reader));
  Register(b);
  return b;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  std::shared_ptr<Stream> s;
  // A stream that cannot be opened throws; the error is turned into a log line and null, so
  // callers handle a missing file like a damaged one.
  try {
    s = std::make_shared<FileStream>(path);
  } catch (const ScriptError& e) {
    AssetLogError("Failed to load asset bundle '" + path + "': " + e.what());
    return nullptr;
  }
  return Open(std::move(s), path);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  req->path_ = path;
  AssetAsyncQueue::Instance().Enqueue(req);
  return req;
}

// The whole load happens in one step. True means finished, not successful: after a failure bundle_
// is null.
bool AssetBundleCreateRequest::Step() {
  bundle_ = AssetBundle::LoadFromFile(path_);
  return true;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
  return Open(std::make_shared<MemoryStream>(std::move(bytes)), "memory");
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromStream(std::shared_ptr<Stream> stream, std::string label) {
  if (!stream) {
    AssetLogError("Failed to load asset bundle '" + label + "': null stream");
    return nullptr;
  }
  return Open(std::move(stream), label);
}

// Returns strong references, so the bundles in the result stay alive while the caller walks
// through it.
std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> r;
  for (const auto& w : Loaded())
    if (auto b = w.lock(); b && !b->destroyed()) r.push_back(b);
  return r;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // The loop runs over a copy, because Unload removes the bundle from the list being cleared.
  for (auto& b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
  Loaded().clear();
}

void AssetBundle::ResetForTests() { UnloadAllAssetBundles(true); }

// A scene counts as absent here, matching LoadAsset, which does not return scenes either.
bool AssetBundle::Contains(const std::string& name) const {
  if (destroyed() || !reader_) return false;
  const auto* e = reader_->Find(name);
  return e && e->kind != bundle::AssetKind::Scene;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> r;
  if (!reader_) return r;
  for (const auto& e : reader_->entries())
    if (e.kind != bundle::AssetKind::Scene) r.push_back(e.name);
  return r;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> r;
  if (!reader_) return r;
  for (const auto& e : reader_->entries())
    if (e.kind == bundle::AssetKind::Scene) r.push_back(e.name);
  return r;
}

// One entry that is not a scene is enough for false, and so is an empty bundle.
bool AssetBundle::isStreamedSceneAssetBundle() const {
  if (!reader_ || reader_->entries().empty()) return false;
  for (const auto& e : reader_->entries())
    if (e.kind != bundle::AssetKind::Scene) return false;
  return true;
}

// The cache key is the address of the entry inside the reader, so keys are valid only as long as
// reader_ lives. Failures are not cached; a later call tries again and logs again.
std::shared_ptr<AssetObject> AssetBundle::LoadEntry(const bundle::Entry& entry) {
  auto it = loaded_.find(&entry);
  if (it != loaded_.end()) return it->second;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!reader_->ReadEntry(entry, &bytes, &error)) {
    AssetLogError("Failed to load asset '" + entry.name + "' from bundle '" + source_ + "': " + error);
    return nullptr;
  }
  TextureResolver textures = [this](const std::string& texName, TextureScope scope,
                                    std::string* err) -> std::shared_ptr<Texture2D> {
    std::shared_ptr<AssetBundle> other;  // keeps the bundle the texture comes from open
    const auto* te = reader_->Find(texName);
    if (!te || te->kind != bundle::AssetKind::Texture) {
      // An entry of the right name but another kind is treated as not found, so the search can go
      // on in other bundles.
      te = nullptr;
      // A material may use a texture of a bundle it depends on; that bundle must be loaded.
      if (scope == TextureScope::LoadedBundles)
        for (auto& b : GetAllLoadedAssetBundles()) {
          // This bundle was already searched, and one without a reader has nothing to offer.
          if (b.get() == this || !b->reader_) continue;
          if (const auto* oe = b->reader_->Find(texName); oe && oe->kind == bundle::AssetKind::Texture) {
            other = std::move(b);
            te = oe;
            break;
          }
        }
      if (!te) {
        *err = "texture '" + texName + (scope == TextureScope::LoadedBundles
                                            ? "' is neither in the bundle nor in a loaded bundle"
                                            : "' is not in the bundle");
        return nullptr;
      }
    }
    // The texture is cached by the bundle it came from. Unloading that bundle with its objects
    // therefore destroys it even while a material of this one uses it.
    auto obj = other ? other->LoadEntry(*te) : LoadEntry(*te);
    if (!obj) *err = "texture '" + texName + "' could not be loaded";
    return std::dynamic_pointer_cast<Texture2D>(obj);
  };
  auto obj = DecodeAsset(entry, bytes, textures, &error, source_);
  if (!obj) {
    AssetLogError("Failed to load asset '" + entry.name + "' from bundle '" + source_ + "': " + error);
    return nullptr;
  }
  // Decoding may have called the resolver and added textures to loaded_, so the lookup result from
  // the top is not reused.
  loaded_[&entry] = obj;
  return obj;
}

// An unloaded bundle is logged as an error, but an unknown name, a scene or a type mismatch just
// gives null. On a mismatch the decoded object stays cached for a later request with the right
// type.
std::shared_ptr<AssetObject> AssetBundle::LoadAsset(const std::string& name, const std::string& type) {
  if (destroyed() || !reader_) {
    AssetLogError("Cannot load '" + name + "' from bundle '" + source_ + "': the bundle has been unloaded");
    return nullptr;
  }
  const auto* e = reader_->Find(name);
  if (!e || e->kind == bundle::AssetKind::Scene) return nullptr;
  auto obj = LoadEntry(*e);
  if (!obj || !obj->IsA(type)) return nullptr;
  return obj;
}

std::vector<std::shared_ptr<AssetObject>> AssetBundle::LoadAllAssets(const std::string& type) {
  std::vector<std::shared_ptr<AssetObject>> r;
  if (destroyed() || !reader_) {
    AssetLogError("Cannot load assets from bundle '" + source_ + "': the bundle has been unloaded");
    return r;
  }
  for (const auto& e : reader_->entries()) {
    if (e.kind == bundle::AssetKind::Scene) continue;
    // An entry that fails to load is logged by LoadEntry and left out; the others are still
    // returned.
    if (auto obj = LoadEntry(e); obj && obj->IsA(type)) r.push_back(obj);
  }
  return r;
}

// The request refers to the bundle weakly, so a pending load does not keep it open. The source
// name is copied so that Describe works after the bundle is gone.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, const std::string& type) {
  auto req = std::make_shared<AssetBundleRequest>();
  req->bundle_ = std::static_pointer_cast<AssetBundle>(shared_from_this());
  req->source_ = source_;
  req->name_ = name;
  req->type_ = type;
  AssetAsyncQueue::Instance().Enqueue(req);
  return req;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const std::string& type) {
  auto req = std::make_shared<AssetBundleRequest>();
  req->bundle_ = std::static_pointer_cast<AssetBundle>(shared_from_this());
  req->source_ = source_;
  req->all_ = true;
  req->type_ = type;
  AssetAsyncQueue::Instance().Enqueue(req);
  return req;
}

// Both kinds of request finish in this single call; a failed single load leaves assets_ empty.
bool AssetBundleRequest::Step() {
  auto b = bundle_.lock();
  if (!b || b->destroyed()) return true;  // unloaded meanwhile: finishes with nothing
  if (all_) {
    assets_ = b->LoadAllAssets(type_);
  } else if (auto a = b->LoadAsset(name_, type_)) {
    assets_.push_back(std::move(a));
  }
  return true;
}

std::string AssetBundleRequest::Describe() const {
  // Gives, for example, "asset 'hero' from bundle 'ui'". The parentheses keep the bundle part
  // common to both branches.
  return (all_ ? "all assets of type '" + type_ + "'" : "asset '" + name_ + "'") + " from bundle '" + source_ + "'";
}

// The full entry name is tried first, then the base name without regard to ASCII case, so "city"
// finds "Scenes/City.unity". If several scenes share a base name, the first entry wins. The
// pointer belongs to the reader and dies with it.
const bundle::Entry* AssetBundle::FindScene(const std::string& sceneName) const {
  if (!reader_) return nullptr;
  if (const auto* e = reader_->Find(sceneName); e && e->kind == bundle::AssetKind::Scene) return e;
  std::string key = bundle::AsciiLower(sceneName);
  for (const auto& e : reader_->entries())
    if (e.kind == bundle::AssetKind::Scene && bundle::AsciiLower(BaseSceneName(e.name)) == key) return &e;
  return nullptr;
}

// The outputs are written only on success. entryName may be null, text may not.
bool AssetBundle::ReadSceneText(const std::string& sceneName, std::string* text, std::string* entryName) {
  const auto* e = destroyed() ? nullptr : FindScene(sceneName);
  if (!e) {
    AssetLogError("Scene '" + sceneName + "' is not in bundle '" + source_ + "'");
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!reader_->ReadEntry(*e, &bytes, &error)) {
    AssetLogError("Failed to load scene '" + e->name + "' from bundle '" + source_ + "': " + error);
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  if (entryName) *entryName = e->name;
  return true;
}

bool AssetBundle::ReadScene(const std::string& sceneName, nlohmann::ordered_json* tree) {
  std::string text, entry;
  if (!ReadSceneText(sceneName, &text, &entry)) return false;
  // Parsing without exceptions marks bad input as discarded, which the next test catches together
  // with valid JSON that is not an object.
  auto j = nlohmann::ordered_json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    AssetLogError("Failed to load scene '" + entry + "' from bundle '" + source_ + "': not a JSON object");
    return false;
  }
  *tree = std::move(j);
  return true;
}

// Destroys cached objects that nobody else holds and returns how many went. An object held by
// another cached one counts as used until that one is erased, so a later call may release more.
int AssetBundle::ReleaseUnusedObjects() {
  int n = 0;
  for (auto it = loaded_.begin(); it != loaded_.end();) {
    // A count of 1 means that the cache holds the only reference.
    bool unused = it->second.use_count() == 1;
    auto* atlas = dynamic_cast<Atlas*>(it->second.get());
    // An atlas is in use while any of its sprites is held outside it.
    if (unused && atlas)
      for (const auto& s : atlas->sprites())
        if (s.use_count() > 1) unused = false;
    if (unused) {
      if (atlas)
        for (const auto& s : atlas->sprites()) s->DestroyAsset();
      it->second->DestroyAsset();
      // erase returns the next position, so the iterator is advanced by hand only in the other
      // branch.
      it = loaded_.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

// Removes the object from the cache without destroying it as an asset, so the next load of that
// entry decodes a new one.
void AssetBundle::ForgetObject(const AssetObject* obj) {
  for (auto it = loaded_.begin(); it != loaded_.end(); ++it)
    if (it->second.get() == obj) {
      loaded_.erase(it);
      return;
    }
}

// A second call does nothing. With false, objects already handed out stay usable by their holders
// and only the cache lets go of them.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (destroyed()) return;
  if (unloadAllLoadedObjects)
    for (auto& [e, obj] : loaded_) {
      obj->DestroyAsset();
      // Atlas sprites and sprite textures are part of the objects read from this bundle.
      if (auto* atlas = dynamic_cast<Atlas*>(obj.get()))
        for (const auto& s : atlas->sprites()) s->DestroyAsset();
    }
  // The cache is cleared before the reader because its keys point into the reader's entries.
  loaded_.clear();
  reader_.reset();
  MarkDestroyed();
  auto& v = Loaded();
  v.erase(std::remove_if(v.begin(), v.end(),
                         [this](const auto& w) {
                           // Expired entries are removed along with this bundle.
                           auto p = w.lock();
                           return !p || p.get() == this;
                         }),
          v.end());
}

}  // namespace engine

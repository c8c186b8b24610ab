/*
 * Serves assets by path from a single bundle held in function-local state. Loads first call
 * EnsureMounted, which tries the package's file at most once, and then go to that bundle.
 * Asynchronous calls only queue an operation whose Step runs the synchronous version. Unloading,
 * in contrast, covers every loaded bundle, not just the built-in one.
 */
#include "engine/assets/Resources.h"

#include <filesystem>

#include "engine/assets/AssetLog.h"
#include "engine/runtime/Application.h"

namespace engine {

namespace {
struct State {
  std::shared_ptr<AssetBundle> bundle;
  bool autoTried = false;
};
State& S() {
  static State s;
  return s;
}

class UnloadUnusedOperation : public AsyncOperation {
 protected:
  bool Step() override {
    Resources::UnloadUnusedAssetsNow();
    return true;
  }
  std::string Describe() const override { return "the unused-asset sweep"; }
};
}  // namespace

bool Resources::Mount(const std::string& bundlePath) {
  // An explicit mount, even a failed one, also uses up the automatic attempt.
  S().autoTried = true;
  // The old bundle goes before the new one is opened, so a failed mount leaves nothing mounted.
  if (S().bundle) S().bundle->Unload(true);
  S().bundle = AssetBundle::LoadFromFile(bundlePath);
  return S().bundle != nullptr;
}

bool Resources::mounted() { return S().bundle != nullptr; }

void Resources::EnsureMounted() {
  if (S().bundle && !S().bundle->destroyed()) return;
  if (S().autoTried) return;
  S().autoTried = true;
  std::string data = Application::dataPath();
  if (data.empty()) return;
  std::string file = data + "/" + kBuiltinFileName;
  std::error_code ec;
  // With the error code, a failed file query does not throw; it counts as no file, and nothing is
  // mounted.
  if (std::filesystem::is_regular_file(file, ec)) Mount(file);
}

void Resources::ResetForTests() {
  // Unload comes first because reset only drops this reference, and other holders may keep the
  // bundle object alive.
  if (S().bundle) S().bundle->Unload(true);
  S().bundle.reset();
  S().autoTried = false;
}

std::shared_ptr<AssetBundle> Resources::packageBundle() {
  EnsureMounted();
  return S().bundle;
}

std::shared_ptr<AssetObject> Resources::Load(const std::string& path, const std::string& type) {
  EnsureMounted();
  if (!S().bundle || path.empty()) return nullptr;
  return S().bundle->LoadAsset(path, type);
}

std::vector<std::shared_ptr<AssetObject>> Resources::LoadAll(const std::string& folder, const std::string& type) {
  std::vector<std::shared_ptr<AssetObject>> r;
  EnsureMounted();
  if (!S().bundle) return r;
  std::string prefix = bundle::AsciiLower(folder);
  // The added slash keeps the match to whole folder names: "Text" becomes "text/", which accepts
  // "Text/downloadUrl" but not "Textures/a".
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  for (const auto& name : S().bundle->GetAllAssetNames()) {
    if (!prefix.empty() && bundle::AsciiLower(name).rfind(prefix, 0) != 0) continue;
    if (auto a = S().bundle->LoadAsset(name, type)) r.push_back(std::move(a));
  }
  return r;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(const std::string& path, const std::string& type) {
  auto req = std::make_shared<ResourceRequest>();
  req->path_ = path;
  req->type_ = type;
  AssetAsyncQueue::Instance().Enqueue(req);
  return req;
}

bool ResourceRequest::Step() {
  // The path is looked up when the queue runs this step, so a bundle mounted after LoadAsync was
  // called is the one used.
  asset_ = Resources::Load(path_, type_);
  return true;
}

void Resources::UnloadAsset(const std::shared_ptr<AssetObject>& asset) {
  if (!asset) return;
  // Each loaded bundle is told to forget the object before it is destroyed, since its owner is not
  // known here.
  for (auto& b : AssetBundle::GetAllLoadedAssetBundles()) b->ForgetObject(asset.get());
  asset->DestroyAsset();
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
  auto op = std::make_shared<UnloadUnusedOperation>();
  AssetAsyncQueue::Instance().Enqueue(op);
  return op;
}

int Resources::UnloadUnusedAssetsNow() {
  int total = 0;
  // Dropping a sprite may leave its texture unused, so sweep until nothing changes.
  while (true) {
    // If one pass releases a sprite and the next its texture, n is 1, 1 and then 0, and the total
    // is 2.
    int n = 0;
    for (auto& b : AssetBundle::GetAllLoadedAssetBundles()) n += b->ReleaseUnusedObjects();
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace engine

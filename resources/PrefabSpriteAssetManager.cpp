/*
 * Turns the registry asset into records that can be looked up by template name. Init must run
 * before GetPrefabData can find anything; in the editor load mode it returns early and leaves
 * AssetFiles as it was. Dispose empties the records and releases the asset.
 */
#include "resources/PrefabSpriteAssetManager.h"

#include "core/Global.h"
#include "engine/assets/Assets.h"
#include "resources/ResourceManager.h"

namespace {
std::unique_ptr<PrefabSpriteAssetManager>& Slot() {
  static std::unique_ptr<PrefabSpriteAssetManager> p;
  return p;
}
constexpr const char* kPrefabData = "PrefabData";
}  // namespace

PrefabSpriteAssetManager& PrefabSpriteAssetManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<PrefabSpriteAssetManager>();
  return *p;
}

void PrefabSpriteAssetManager::ResetForTests() { Slot().reset(); }

void PrefabSpriteAssetManager::Init() {
  if (Global::LoadMode() == LoadAssetMode::Editor) return;
  Value v = ResourceManager::Instance().GetResource(kPrefabData, kPrefabData);
  if (v.isNull()) {
    AssetFiles.reset();
    return;
  }
  if (!v.is(Value::Kind::Object)) errors::InvalidCast();
  auto asset = std::dynamic_pointer_cast<engine::DataAsset>(v.asObject());
  if (!asset || !asset->IsA("AssetPrefabFiles")) errors::InvalidCast();
  auto files = std::make_shared<AssetPrefabFiles>(AssetPrefabFiles::FromJson(asset->data()));
  // The name map is built before the registry is published, so a failure up to here leaves the
  // previous AssetFiles in place.
  files->UpdateDic();
  AssetFiles = std::move(files);
}

const PrefabData* PrefabSpriteAssetManager::GetPrefabData(const std::string& name) const {
  return AssetFiles ? AssetFiles->GetPrefabData(name) : nullptr;
}

void PrefabSpriteAssetManager::Dispose() {
  // With no registry loaded there is no asset to release. Afterwards AssetFiles stays non-null but
  // emptied.
  if (!AssetFiles) return;
  AssetFiles->Clear();
  ResourceManager::Instance().RemoveResourceGod(kPrefabData);
}

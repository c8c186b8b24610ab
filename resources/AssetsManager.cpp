/*
 * Turns an asset kind and a name into the relative file, extension and engine type that
 * ResourcesManager needs, then forwards the load to it. The synchronous path turns exceptions into
 * a log line and null, while the asynchronous path lets errors in building the request reach the
 * caller. Unloads pass through a memory check first.
 */
#include "resources/AssetsManager.h"

#include <exception>

#include "engine/assets/AssetLog.h"
#include "resources/AssetPathManager.h"
#include "resources/ResourcesManager.h"
#include "resources/SystemMemory.h"

namespace {
// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string LowerAZ(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

const char* AssetsManager::GetAssetType(AssetType kind) {
  switch (kind) {
    case AssetType::ExcelDataBytesFile: return "TextAsset";
    case AssetType::GameUI:
    case AssetType::ParticleForBattle:
    case AssetType::ParticleForUI:
    case AssetType::Spine: return "GameObject";
    case AssetType::Sound: return "AudioClip";
    // Kinds without a case, such as Font, Music and Lua, are requested as plain "Object".
    default: return "Object";
  }
}

std::string AssetsManager::RelativeFile(AssetType kind, const std::string& name) {
  auto rel = AssetPathManager::Instance().GetRelativeFileWithoutExt(static_cast<int32_t>(kind), name);
  if (!rel) errors::Argument("AssetsManager: the kind " + std::to_string(static_cast<int32_t>(kind)) + " has no folder");
  return *rel;
}

std::shared_ptr<engine::AssetObject> AssetsManager::LoadAssetItemByNames(AssetType kind, const std::string& name,
                                                                         AssetLoadedEvents /*evt*/) {
  // The try also covers RelativeFile, so a kind without a folder ends as null too, not as an
  // ArgumentException.
  try {
    auto ext = AssetPathManager::Instance().GetAssetExtensionName(kind);
    return ResourcesManager::instance().LoadResource(RelativeFile(kind, name), ext.value_or(""), GetAssetType(kind),
                                                     AssetLoadedEvents::none);
  } catch (const std::exception&) {
    engine::AssetLogError("加载不存在的资源：" + name);
    return nullptr;
  }
}

int32_t AssetsManager::LoadAssetItemsAsync(AssetType kind, const std::string& name, ItemCallback callback,
                                           AssetLoadedEvents evt) {
  // The whole path is lower-cased, name included, but the item below keeps the caller's spelling:
  // for "Hero_01" the path ends in "hero_01" while FileName stays "Hero_01".
  const std::string rel = LowerAZ(RelativeFile(kind, name));
  auto ext = AssetPathManager::Instance().GetAssetExtensionName(kind);
  auto item = std::make_shared<LoadAssetItem>();
  item->FileName = name;
  item->assetType = kind;
  return ResourcesManager::instance().AsyncLoadResource(rel, ext.value_or(""), GetAssetType(kind), item,
                                                        LoadPriority::eNormal, std::move(callback), evt);
}

int32_t AssetsManager::LoadAssetItemsAsync(const std::string& kindName, const std::string& name,
                                           ItemCallback callback, AssetLoadedEvents evt) {
  // An unknown kind name throws here, before an item exists or a load is queued.
  return LoadAssetItemsAsync(AssetTypeFromName(kindName), name, std::move(callback), evt);
}

void AssetsManager::UnLoadResource(const std::shared_ptr<engine::AssetObject>& obj) {
  // On such a device the request stops here and ResourcesManager is not told of it.
  if (SystemMemory::IsHighMemery()) return;
  ResourcesManager::instance().UnLoadResource(obj);
}

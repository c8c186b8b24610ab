#pragma once
// AssetsManager: loads by asset kind and name through the facade. The kind gives the relative
// folder ("assets/" + lower-case pattern), the extension and the engine type of the load.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "engine/assets/AssetObject.h"
#include "resources/AssetType.h"
#include "resources/LoadTypes.h"

struct LoadAssetItem;

class AssetsManager {
 public:
  using ItemCallback = std::function<void(const std::shared_ptr<LoadAssetItem>&)>;

  static AssetsManager& Instance() { return Singleton<AssetsManager>::Instance(); }

  // The engine type name of a kind's loads: 0 text asset; 2, 4, 5, 6 template; 8 audio clip;
  // any asset otherwise.
  static const char* GetAssetType(AssetType kind);
  // The kind's relative file for name (pattern filled, without extension).
  static std::string RelativeFile(AssetType kind, const std::string& name);

  // Synchronous load; null, with "加载不存在的资源：" + name in the error log, on any error.
  std::shared_ptr<engine::AssetObject> LoadAssetItemByNames(AssetType kind, const std::string& name,
                                                            AssetLoadedEvents evt = AssetLoadedEvents::none);
  // Asynchronous load of the lower-cased relative file at eNormal; the callback gets an item
  // with FileName = name, AssetType = kind and Obj set (null on failure). The processor id.
  int32_t LoadAssetItemsAsync(AssetType kind, const std::string& name, ItemCallback callback,
                              AssetLoadedEvents evt = AssetLoadedEvents::none);
  // The same with the kind by member name (ArgumentException for a name that is not one).
  int32_t LoadAssetItemsAsync(const std::string& kindName, const std::string& name, ItemCallback callback,
                              AssetLoadedEvents evt = AssetLoadedEvents::none);
  // Nothing on a high-memory device; else the facade's unload.
  void UnLoadResource(const std::shared_ptr<engine::AssetObject>& obj);
};

#pragma once
// ResourceManager: the single registry of the older pipeline and of kind-based loads. It maps
// resource ids to ResourceConfig entries, holds what was loaded for each, counts references
// and releases (with the high-memory rule), indexes toolkit atlases and the game's sprite
// atlases, splits configuration texts into lines and keeps per-Lua-view unload tables. It
// answers core through the IResourceRegistry seam (Install registers it).
//
// The typed look-ups GetResource<T> go through that seam: null when absent, InvalidCastException
// for an object of another type. Texts (T = std::string) come back as an optional text under
// the same rules.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ConfigManager.h"
#include "core/Services.h"
#include "resources/ResourceConfig.h"
#include "resources/SpriteAtlas.h"

namespace engine {
class UIAtlas;
class Sprite;
class Texture2D;
}  // namespace engine
struct LoadAssetItem;

class ResourceManager : public IResourceRegistry {
 public:
  template <class T>
  using Result = std::conditional_t<std::is_same_v<T, std::string>, std::optional<std::string>, std::shared_ptr<T>>;

  // The object under id in the loaded data of the registered entry id.
  template <class T>
  static Result<T> GetResource(const std::string& id) {
    return GetResource<T>(id, id);
  }

  // The object under id in the loaded data of the registered entry package; the registry
  // counts one more reference on a loaded package, whether or not id is among its objects.
  template <class T>
  static Result<T> GetResource(const std::string& package, const std::string& id) {
    if constexpr (std::is_same_v<T, std::string>) {
      Value v = Services::Resources().GetResource(package, id);
      if (v.isNull()) return std::nullopt;
      if (!v.is(Value::Kind::String)) errors::InvalidCast();
      return v.asString();
    } else {
      return GetResourceAs<T>(Services::Resources(), package, id);
    }
  }

  using ResourceMap = std::unordered_map<std::string, std::shared_ptr<ResourceConfig>>;
  // Resource groups (LoadManager.GetResGroup): the ids of a group, nullopt when it does not
  // exist; and the load queue's progress (0-1) of an id.
  using GroupProvider = std::function<std::optional<std::vector<std::string>>(const std::string&)>;
  using ProgressProvider = std::function<float(const std::string&)>;

  // The registry, created on first use.
  static ResourceManager& Instance();
  static std::shared_ptr<ResourceManager> InstancePtr();
  // Start-up: registers the registry with Services::SetResources, GetSprite and the built-in
  // loads as the scene helpers' services, and the facade's LoadGameObject as UnityUtil's
  // template loader.
  static void Install();
  static void ResetForTests();

  static constexpr const char* resourceConfigFileName = "Resource";

  // IResourceRegistry.
  std::optional<std::string> GetBuiltinText(const std::string& name) override;
  std::optional<std::string> GetText(const std::string& id) override;
  Value GetResource(const std::string& package, const std::string& id) override;
  // GlobalConstants.ClientVersion.
  std::string ClientVersion() override;

  // = GetResource(id, id).
  Value GetResource(const std::string& id) { return GetResource(id, id); }
  // GetResource(package, id) that also tells whether the lookup counted a reference: true
  // exactly when package is registered with loaded data (the object may still be absent).
  // Pools record what they must release from this flag.
  std::pair<Value, bool> GetResourceCounted(const std::string& package, const std::string& id);

  // One entry per table line into map; a duplicate id logs "资源配置重复" + id, first kept.
  static void ParserResource(std::string_view text, ResourceMap& map);
  // Parses the loaded text of resource "Resource" into the registry, after removing it.
  void InitResource();

  void Add(const std::shared_ptr<ResourceConfig>& config);
  std::shared_ptr<ResourceConfig> Add(const std::string& id, const std::string& path, const std::string& extension);
  // An entry whose assetType is the AssetType member named kindName (ArgumentException for
  // a name that is not a member).
  std::shared_ptr<ResourceConfig> AddNew(const std::string& id, const std::string& kindName);
  void AddResourceConfigCallBack(const std::shared_ptr<LoadAssetItem>& item);
  void AddSprite(const std::shared_ptr<ResourceConfig>& config, const std::shared_ptr<SpriteAtlas>& atlas);

  bool HasResource(const std::string& id) const;
  bool HasResourceLoad(const std::string& id) const;
  bool HasResourecLocation(const std::string& id) const;
  bool HasResourceConfig(const std::string& id) const { return resourceDic.count(id) > 0; }
  std::shared_ptr<ResourceConfig> Find(const std::string& id) const;

  // Releases one reference; at zero the loaded objects are unloaded and id unregistered.
  void RemoveResource(const std::string& id, bool unload = false);
  // Releases whatever the count.
  void RemoveResourceGod(const std::string& id) override;
  // RemoveResource, then unregisters id in any case.
  void Remove(const std::string& id);

  // The toolkit atlas id of the UI atlas entry id + "/" + id, loading it when needed.
  std::shared_ptr<engine::UIAtlas> GetAtlas(const std::string& package, const std::string& id);
  void RemoveAtlas(const std::string& package, const std::string& id);
  void ClearAtlas() { atlasDic.clear(); }
  // Synchronous kind load used by GetAtlas (LoadManager.LoadSync); a test may set it.
  std::function<void(const std::string& id, AssetType kind)> loadSync;

  // Sprites cut from the sprite atlas of package; null when it cannot be made.
  std::shared_ptr<engine::Sprite> GetSprite(const std::string& package, const std::string& name);
  std::shared_ptr<engine::Sprite> GetSprite(const std::string& package, const std::string& name,
                                            engine::Vector2 pivot);
  std::shared_ptr<engine::Sprite> GetSprite(const std::string& package, const std::string& name,
                                            engine::Vector2 pivot, int32_t leftRemove, int32_t rightRemove,
                                            int32_t topRemove, int32_t bottomRemove);
  void RemoveSprite(const std::string& package);

  // Configuration texts split into lines (CR/LF, empty lines dropped); nullopt when empty.
  std::optional<std::vector<std::string>> GetConfigText(const std::string& name);
  std::optional<std::vector<std::string>> GetPreConfigText(const std::string& name);
  std::optional<std::vector<std::string>> GetTreeCfgText(const std::string& name);
  static std::vector<std::string> SplitLines(std::string_view text);
  // The configuration manager's line provider over GetConfigText (for
  // ConfigManager::CreateInstance), so that the tables read through the registry.
  static ConfigManager::LineProvider ConfigLineProvider();
  // The same over GetPreConfigText (ConfigManager::CreatePreInstance).
  static ConfigManager::LineProvider PreConfigLineProvider();

  std::optional<std::vector<std::string>> GetManifest(const std::string& id) const;
  void InitManifest() {}
  void InitManifestEditor(std::map<std::string, std::vector<std::string>> manifests,
                          std::map<std::string, std::string> packages);
  std::string GetUIPrefabPackage(const std::string& viewName) const;

  // One count of resourceKey in the unload table of Lua view luaName.
  void AddUnLoadAssetTable(const std::string& luaName, const std::string& resourceKey);
  // Releases everything the table recorded and empties it.
  void ClearUnLoadAssetTable(const std::string& luaName);

  GroupProvider getResGroup;
  ProgressProvider getProgress;
  bool IsDownload(const std::string& group) const;
  int32_t GetResSize(const std::string& group) const;
  float GetDownloadSize(const std::string& group) const;
  // System memory in bytes.
  static uint64_t GetSysMemorySize();
  static bool IsHighMemery();

  // Unloads every loaded object and starts over with empty maps.
  void ClearForRepair();

  ResourceMap& ResourceDic() { return resourceDic; }
  const std::map<std::string, std::shared_ptr<engine::UIAtlas>>& AtlasDic() const { return atlasDic; }
  const std::map<std::string, std::map<std::string, int32_t>>& UnloadAssetsTables() const {
    return unloadAssetsTables;
  }

 private:
  void release(const std::string& id, bool god);
  static void unloadObject(const Value& v);

  ResourceMap resourceDic;
  std::map<std::string, std::vector<std::string>> manifestDic;
  std::map<std::string, std::shared_ptr<engine::UIAtlas>> atlasDic;
  std::map<std::string, std::string> uiPrefabPackageDic;
  std::map<std::string, std::map<std::string, int32_t>> unloadAssetsTables;
};

// Static texture cache for Lua (the loading view keeps "loading3").
class ResTools {
 public:
  static void SetTexture(const std::string& id, std::shared_ptr<engine::Texture2D> texture);
  static std::shared_ptr<engine::Texture2D> GetTexture(const std::string& id);
  static void ResetForTests();
};

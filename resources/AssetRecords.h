#pragma once
// The small records that travel inside bundles or feed the loaders: a bundle's table of
// contents (AssetAB), a pack bundle's (AssetPack), the Lua source container (AssetLuaFiles),
// the template sprite index (AssetPrefabFiles with PrefabData) and the editor manifest
// records. Stored ones are data assets whose JSON keys are the field names; FromJson reads
// them and raises FormatException for JSON of the wrong shape. A dropped list (nullopt)
// raises NullReferenceException when it is read, as the system's null list does.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct AssetABData {
  std::string name;
};
struct AssetAB {
  std::vector<AssetABData> datas;
  static AssetAB FromJson(const nlohmann::ordered_json& j);
};

struct AssetPackData {
  std::string id;
  std::string path;
  std::string extension;
  int32_t size = 0;
  std::string hash;
};
struct AssetPack {
  std::vector<AssetPackData> datas;
  static AssetPack FromJson(const nlohmann::ordered_json& j);
};

class AssetLuaFiles {
 public:
  std::optional<std::vector<std::string>> names = std::vector<std::string>{};
  std::optional<std::vector<std::string>> datas = std::vector<std::string>{};

  static AssetLuaFiles FromJson(const nlohmann::ordered_json& j);

  // The text stored under name + ".lua"; nullopt when there is none.
  std::optional<std::string> GetLuaStrings(const std::string& name) const;
  // Removes the entry name + ".lua" from both lists when present.
  void DisposeOne(const std::string& name);
  // Both lists replaced by fresh lists with the same entries.
  void DisposeInit();
  // Clears both lists and drops them.
  void Dispose();
  void Clear();
};

struct AtlasDicList {
  std::string AtlasName;
  std::vector<std::string> SpriteList;
};

class PrefabData {
 public:
  std::string PrefabName;
  std::optional<std::vector<AtlasDicList>> AtlasDicLists = std::vector<AtlasDicList>{};
  std::map<std::string, std::vector<std::string>> SpriteDictionary;

  // The stored list becomes the map keyed by AtlasName + "/" + AtlasName; the list is dropped.
  void UpdateDic();
  // The map becomes the list again, keys unchanged.
  void UpdateList();
  // Empties every sprite list and the map, and empties and drops the stored list.
  void Dispose();
};

class AssetPrefabFiles {
 public:
  std::map<std::string, PrefabData> PrefabDatas;
  std::optional<std::vector<PrefabData>> PrefabDataList = std::vector<PrefabData>{};

  static AssetPrefabFiles FromJson(const nlohmann::ordered_json& j);

  // Clears the map, runs every item's UpdateDic and maps its PrefabName to it, then clears and
  // drops the list.
  void UpdateDic();
  // Clears (or recreates) the list, then appends every map value after its UpdateList.
  void UpdateList();
  const PrefabData* GetPrefabData(const std::string& name) const;
  void Clear();
  void Dispose() {}
};

struct ManifestABData {
  std::string name;
  std::vector<std::string> prefabs;
};
struct ManifestData {
  std::string assetPath;
  std::string manifestPath;
  std::vector<ManifestABData> common;
  std::vector<ManifestABData> res;
  static ManifestData FromJson(const nlohmann::ordered_json& j);
};
struct ManifestUIData {
  std::string name;
  std::string path;
  std::string type;  // the engine type name
};

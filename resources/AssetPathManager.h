#pragma once
// AssetPathManager: turns an asset kind into its relative folder pattern and extension (from
// the kind's AssetTypeInfoAttribute) and keeps the roots per load mode. Look-ups by an int
// kind (the hot-fix assembly passes ints) answer null (nullopt) for a value that is not a
// declared kind; they never read outside the table.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/Global.h"
#include "resources/AssetType.h"

class AssetPathManager {
 public:
  // The single registry, built on first use.
  static AssetPathManager& Instance();
  static void ResetForTests();

  // Builds the registry from the registered AssetType declarations; a kind without one logs
  // "资源类型{0}找不到对应属性" with its name.
  AssetPathManager();

  std::map<AssetType, std::map<LoadAssetMode, std::string>> assetPathDictionary;
  std::map<LoadAssetMode, std::string> rootPathDictionary;
  std::map<int32_t, std::string> assetExtensionNameDictionary;
  std::map<int32_t, std::string> assetTypeToRelativeDir;

  // "assets/" + lower-case AssetPath.
  std::optional<std::string> GetRelativeDir(int32_t t) const;
  std::optional<std::string> GetAssetExtensionName(AssetType assetType) const;
  std::optional<std::string> GetAssetExtensionName(int32_t assetType) const;
  // The relative folder pattern with "{0}" replaced by assetName.
  std::optional<std::string> GetRelativeFileWithoutExt(int32_t t, const std::string& assetName) const;
  // The same, lower-cased (ASCII), followed by the extension.
  static std::optional<std::string> GetAssetRelativePath(AssetType assetType, const std::string& fileName);
  // Editor: "Assets/" + AssetPath + Extension; LocalAssetBundle: persistent folder + "/" +
  // lower-case AssetPath.
  std::optional<std::string> GetAssetPath(AssetType assetType, LoadAssetMode loadMode) const;

 private:
  void addPath(AssetType kind, const std::string& path, const std::string& extension);
};

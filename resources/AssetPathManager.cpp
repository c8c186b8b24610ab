/*
 * Fills its path tables once, in the constructor, from the attributes registered on the AssetType
 * values, and answers later queries from those tables. addPath derives the per-mode paths and the
 * lower-case folder pattern of one kind. The const getters look these up, and GetAssetRelativePath
 * joins pattern, name and extension. A key missing from a table comes back as nullopt, not as an
 * error.
 */
#include "resources/AssetPathManager.h"

#include <memory>

#include "core/GameUtils.h"
#include "engine/runtime/Application.h"

namespace {

std::unique_ptr<AssetPathManager>& Slot() {
  static std::unique_ptr<AssetPathManager> p;
  return p;
}

// Changes only ASCII A to Z, so the bytes of multi-byte characters pass through untouched.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

// Every "{0}" replaced by name.
std::string Fill(const std::string& pattern, const std::string& name) {
  // The search runs over pattern and never over out, so a "{0}" inside name is not expanded again.
  // "ui/{0}/{0}" with "bag" gives "ui/bag/bag".
  std::string out;
  out.reserve(pattern.size() + name.size());
  size_t pos = 0;
  for (size_t hit; (hit = pattern.find("{0}", pos)) != std::string::npos; pos = hit + 3) {
    out.append(pattern, pos, hit - pos);
    out.append(name);
  }
  out.append(pattern, pos, std::string::npos);
  return out;
}

}  // namespace

AssetPathManager& AssetPathManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<AssetPathManager>();
  return *p;
}

// References taken earlier from Instance() dangle after this; the next Instance() call builds a
// new registry and reads the persistent data path again.
void AssetPathManager::ResetForTests() { Slot().reset(); }

AssetPathManager::AssetPathManager() {
  // Must come first, because the loop below reads the enum's registered values and attributes.
  EnsureAssetTypeRegistered();
  rootPathDictionary[LoadAssetMode::Editor] = "Assets/";
  // Has to be set before the loop: addPath reads this root with operator[], which would quietly
  // insert an empty one.
  rootPathDictionary[LoadAssetMode::LocalAssetBundle] = engine::Application::persistentDataPath() + "/";
  const std::string enumName = EnumTypeName<AssetType>::value;
  for (int64_t v : EnumHelper::GetEnumValues(enumName)) {
    const engine::EnumEntry& entry = EnumHelper::GetEnumFieldInfo(enumName, v);
    auto path = EnumHelper::GetAttribute(entry.attributes, AssetTypeInfoAttribute::kAssetPathKey);
    auto ext = EnumHelper::GetAttribute(entry.attributes, AssetTypeInfoAttribute::kExtensionKey);
    // A kind lacking either attribute enters none of the per-kind tables, so its look-ups give
    // nullopt while the other kinds still load.
    if (!path || !ext) {
      GameUtils::LogError("资源类型" + entry.name + "找不到对应属性");
      continue;
    }
    auto kind = static_cast<AssetType>(v);
    addPath(kind, *path, *ext);
    assetExtensionNameDictionary[static_cast<int32_t>(v)] = *ext;
  }
}

void AssetPathManager::addPath(AssetType kind, const std::string& path, const std::string& extension) {
  auto& modes = assetPathDictionary[kind];
  modes[LoadAssetMode::Editor] = "Assets/" + path + extension;
  modes[LoadAssetMode::LocalAssetBundle] = rootPathDictionary[LoadAssetMode::LocalAssetBundle] + Lower(path);
  // Lower-casing leaves the "{0}" placeholder intact, so Fill can still find it later.
  assetTypeToRelativeDir[static_cast<int32_t>(kind)] = "assets/" + Lower(path);
}

std::optional<std::string> AssetPathManager::GetRelativeDir(int32_t t) const {
  auto it = assetTypeToRelativeDir.find(t);
  if (it == assetTypeToRelativeDir.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AssetPathManager::GetAssetExtensionName(AssetType assetType) const {
  return GetAssetExtensionName(static_cast<int32_t>(assetType));
}

std::optional<std::string> AssetPathManager::GetAssetExtensionName(int32_t assetType) const {
  auto it = assetExtensionNameDictionary.find(assetType);
  if (it == assetExtensionNameDictionary.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AssetPathManager::GetRelativeFileWithoutExt(int32_t t, const std::string& assetName) const {
  auto dir = GetRelativeDir(t);
  if (!dir) return std::nullopt;
  return Fill(*dir, assetName);
}

std::optional<std::string> AssetPathManager::GetAssetRelativePath(AssetType assetType, const std::string& fileName) {
  const AssetPathManager& m = Instance();
  auto file = m.GetRelativeFileWithoutExt(static_cast<int32_t>(assetType), fileName);
  auto ext = m.GetAssetExtensionName(assetType);
  if (!file || !ext) return std::nullopt;
  // The extension is added after lower-casing and keeps its own case: pattern "assets/ui/{0}" with
  // "Bag" and ".prefab" gives "assets/ui/bag.prefab".
  return Lower(std::move(*file)) + *ext;
}

std::optional<std::string> AssetPathManager::GetAssetPath(AssetType assetType, LoadAssetMode loadMode) const {
  auto kind = assetPathDictionary.find(assetType);
  if (kind == assetPathDictionary.end()) return std::nullopt;
  auto mode = kind->second.find(loadMode);
  if (mode == kind->second.end()) return std::nullopt;
  return mode->second;
}

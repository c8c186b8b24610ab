#pragma once
// The asset kinds and their declarations (AssetTypeInfoAttribute: folder pattern relative to
// the asset tree with "{0}" for the name, and extension). The enumeration is registered in
// the engine TypeRegistry as "AssetType", each entry carrying its declaration as the
// attributes "AssetTypeInfoAttribute.AssetPath" and "AssetTypeInfoAttribute.Extension", so
// that EnumHelper's name look-ups and attribute reads work on it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Reflection.h"

enum class AssetType : int32_t {
  ExcelDataBytesFile = 0,
  ExcelDataLanguageFile = 1,
  GameUI = 2,
  Font = 3,
  ParticleForBattle = 4,
  ParticleForUI = 5,
  Spine = 6,
  Music = 7,
  Sound = 8,
  Lua = 9,
  SpriteAtlas = 10,
  UGUIAtlas = 11,
  TexturePack = 12,
  Map = 13,
  Home = 14,
  HotDll = 15,
  Battle = 16,
  HomeSprite = 17,
  SpriteAtlasNew = 18,
  BattleGroundSprite = 19,
  Pve = 20,
  MapModel = 21,
  SweetAsset = 22,
  PlayerGuideAsset = 23,
  VideoAsset = 24,
  TimelineAsset = 25,
  SLGPVEBattleAsset = 26,
  ResourceSprite = 27,
  LevelMapSprite = 28,
};

template <>
struct EnumTypeName<AssetType> {
  static constexpr const char* value = "AssetType";
};

struct AssetTypeInfoAttribute {
  AssetTypeInfoAttribute(std::string assetPath, std::string extension)
      : AssetPath(std::move(assetPath)), Extension(std::move(extension)) {}
  std::string AssetPath;
  std::string Extension;

  static constexpr const char* kAssetPathKey = "AssetTypeInfoAttribute.AssetPath";
  static constexpr const char* kExtensionKey = "AssetTypeInfoAttribute.Extension";
};

// The member name of a kind ("" for a value outside 0-28).
const char* AssetTypeName(AssetType t);
// The kind of an exact member name; nullopt for any other text.
std::optional<AssetType> TryAssetTypeFromName(std::string_view name);
// The same; ArgumentException for a text that is not a member name.
AssetType AssetTypeFromName(std::string_view name);
// The declared folder pattern and extension of a kind.
const char* AssetTypePattern(AssetType t);
const char* AssetTypeExtension(AssetType t);

// Registers (again) the enumeration with its declarations in the engine TypeRegistry.
void RegisterAssetType();
// Registers it when the registry does not know it yet (after a registry reset, for example).
void EnsureAssetTypeRegistered();

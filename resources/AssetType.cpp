/*
 * Keeps the asset kinds in one constant table and answers every query here from it, so name,
 * number, folder pattern and extension of a kind can't drift apart. Look-ups by kind index the
 * table, look-ups by name scan it. The same rows feed the engine registry, which RegisterAssetType
 * fills and EnsureAssetTypeRegistered fills only when the enumeration is not found there. The
 * look-ups don't need that registration to have run.
 */
#include "resources/AssetType.h"

#include "engine/object/TypeRegistry.h"
#include "engine/value/ScriptError.h"

namespace {
struct Decl {
  const char* name;
  int32_t value;
  const char* path;
  const char* ext;
};
// Row order matters: DeclOf takes the row at position value, so each row must sit at its own
// number and agree with the enum in the header. Inserting a row in the middle would shift the
// later kinds to their neighbour's folder.
constexpr Decl kDecls[] = {
    {"ExcelDataBytesFile", 0, "Resource/Configs/Config/{0}", ".txt"},
    {"ExcelDataLanguageFile", 1, "Resource/ConfigLanguage/{0}", ".txt"},
    {"GameUI", 2, "Resource/UI/Prefabs/{0}", ".prefab"},
    {"Font", 3, "Resource/UI/Font/English/{0}", ".ttf"},
    {"ParticleForBattle", 4, "Resource/EffectForBattle/{0}", ".prefab"},
    {"ParticleForUI", 5, "Resource/Effect/{0}", ".prefab"},
    {"Spine", 6, "Resource/Spine/{0}", ".prefab"},
    {"Music", 7, "Resource/Sound/Music/{0}", ".ogg"},
    {"Sound", 8, "Resource/Sound/Sound/{0}", ".ogg"},
    {"Lua", 9, "Resource/Lua/{0}", ".asset"},
    {"SpriteAtlas", 10, "Resource/Sprite/Map/{0}_config", ".asset"},
    {"UGUIAtlas", 11, "Resource/UI/Atlas/{0}", ".prefab"},
    {"TexturePack", 12, "Resource/UI/TexturePack/{0}", ".png"},
    {"Map", 13, "Resource/Map/{0}", ".prefab"},
    {"Home", 14, "Resource/Home/{0}", ".prefab"},
    {"HotDll", 15, "Resource/Configs/{0}", ".bytes"},
    {"Battle", 16, "Resource/Battle/{0}", ".prefab"},
    {"HomeSprite", 17, "Resource/Sprite/Home/{0}", ".jpg"},
    {"SpriteAtlasNew", 18, "Resource/UnitySpriteAtlas/{0}", ".spriteatlas"},
    {"BattleGroundSprite", 19, "Resource/Sprite/BattleGround/{0}", ".png"},
    {"Pve", 20, "Resource/LevelMap/{0}", ".prefab"},
    {"MapModel", 21, "Resource/Map/Roles/{0}", ".prefab"},
    {"SweetAsset", 22, "Resource/Sweet/{0}", ".prefab"},
    {"PlayerGuideAsset", 23, "Resource/EventEngineData/PlayerGuide/{0}", ".asset"},
    {"VideoAsset", 24, "Resource/Video/{0}", ".mp4"},
    {"TimelineAsset", 25, "Resource/Timeline/{0}", ".prefab"},
    {"SLGPVEBattleAsset", 26, "Resource/SLGPVEBattle/{0}", ".prefab"},
    {"ResourceSprite", 27, "Resource/Sprite/{0}", ".png"},
    {"LevelMapSprite", 28, "Resource/Sprite/LevelMap/FloorSprite/{0}", ".jpg"},
};
}  // namespace

void RegisterAssetType() {
  auto b = engine::TypeRegistry::Instance().RegisterEnum(EnumTypeName<AssetType>::value);
  for (const Decl& d : kDecls)
    b.Entry(d.name, d.value,
            {{AssetTypeInfoAttribute::kAssetPathKey, d.path}, {AssetTypeInfoAttribute::kExtensionKey, d.ext}});
}

void EnsureAssetTypeRegistered() {
  if (!engine::TypeRegistry::Instance().FindEnum(EnumTypeName<AssetType>::value)) RegisterAssetType();
}

namespace {
// The bounds check covers numbers cast to AssetType from outside. With 29 rows, 28 gives the last
// row, while 29 or -1 gives null, which the three accessors turn into "".
const Decl* DeclOf(AssetType t) {
  const auto v = static_cast<int32_t>(t);
  if (v < 0 || v >= static_cast<int32_t>(std::size(kDecls))) return nullptr;
  return &kDecls[v];
}
}  // namespace

const char* AssetTypeName(AssetType t) {
  const Decl* d = DeclOf(t);
  return d ? d->name : "";
}
// The "{0}" is still in the returned text; filling it is the caller's part.
const char* AssetTypePattern(AssetType t) {
  const Decl* d = DeclOf(t);
  return d ? d->path : "";
}
const char* AssetTypeExtension(AssetType t) {
  const Decl* d = DeclOf(t);
  return d ? d->ext : "";
}

// Comparison is exact and case-sensitive: "Lua" gives kind 9, "lua" gives nullopt.
std::optional<AssetType> TryAssetTypeFromName(std::string_view name) {
  for (const Decl& d : kDecls)
    if (name == d.name) return static_cast<AssetType>(d.value);
  return std::nullopt;
}

AssetType AssetTypeFromName(std::string_view name) {
  auto t = TryAssetTypeFromName(name);
  // The dereference below relies on this call throwing for an unknown name.
  if (!t) errors::Argument("Requested value '" + std::string(name) + "' was not found.");
  return *t;
}

/*
 * Checks how an asset kind becomes a folder pattern, an extension and a path for each load mode,
 * and how the JSON-backed records for Lua sources, prefabs and tables of contents are read and
 * changed. Most path tests ask the one shared AssetPathManager; the test with an undeclared kind
 * registers its own enum entries first and then builds a separate manager from them. The type
 * registry is shared state, so that test registers the standard kinds again before it ends. The
 * record tests need no folders or log and are plain tests without the fixture.
 */
#include "resources/AssetPathManager.h"

#include "resources/AssetRecords.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

class AssetPathManagerTest : public ResTest {};

// Walks the whole table and checks the enum metadata together with the paths built from it. For
// GameUI the relative folder is "assets/resource/ui/prefabs/{0}", the Editor path is
// "Assets/Resource/UI/Prefabs/{0}.prefab", and the local bundle path is the persistent folder
// followed by "/resource/ui/prefabs/{0}", with neither "assets/" nor an extension.
TEST_F(AssetPathManagerTest, TheTwentyNineKinds) {
  struct Row {
    AssetType kind;
    const char* name;
    const char* path;
    const char* ext;
  } rows[] = {
      {AssetType::ExcelDataBytesFile, "ExcelDataBytesFile", "Resource/Configs/Config/{0}", ".txt"},
      {AssetType::ExcelDataLanguageFile, "ExcelDataLanguageFile", "Resource/ConfigLanguage/{0}", ".txt"},
      {AssetType::GameUI, "GameUI", "Resource/UI/Prefabs/{0}", ".prefab"},
      {AssetType::Font, "Font", "Resource/UI/Font/English/{0}", ".ttf"},
      {AssetType::ParticleForBattle, "ParticleForBattle", "Resource/EffectForBattle/{0}", ".prefab"},
      {AssetType::ParticleForUI, "ParticleForUI", "Resource/Effect/{0}", ".prefab"},
      {AssetType::Spine, "Spine", "Resource/Spine/{0}", ".prefab"},
      {AssetType::Music, "Music", "Resource/Sound/Music/{0}", ".ogg"},
      {AssetType::Sound, "Sound", "Resource/Sound/Sound/{0}", ".ogg"},
      {AssetType::Lua, "Lua", "Resource/Lua/{0}", ".asset"},
      {AssetType::SpriteAtlas, "SpriteAtlas", "Resource/Sprite/Map/{0}_config", ".asset"},
      {AssetType::UGUIAtlas, "UGUIAtlas", "Resource/UI/Atlas/{0}", ".prefab"},
      {AssetType::TexturePack, "TexturePack", "Resource/UI/TexturePack/{0}", ".png"},
      {AssetType::Map, "Map", "Resource/Map/{0}", ".prefab"},
      {AssetType::Home, "Home", "Resource/Home/{0}", ".prefab"},
      {AssetType::HotDll, "HotDll", "Resource/Configs/{0}", ".bytes"},
      {AssetType::Battle, "Battle", "Resource/Battle/{0}", ".prefab"},
      {AssetType::HomeSprite, "HomeSprite", "Resource/Sprite/Home/{0}", ".jpg"},
      {AssetType::SpriteAtlasNew, "SpriteAtlasNew", "Resource/UnitySpriteAtlas/{0}", ".spriteatlas"},
      {AssetType::BattleGroundSprite, "BattleGroundSprite", "Resource/Sprite/BattleGround/{0}", ".png"},
      {AssetType::Pve, "Pve", "Resource/LevelMap/{0}", ".prefab"},
      {AssetType::MapModel, "MapModel", "Resource/Map/Roles/{0}", ".prefab"},
      {AssetType::SweetAsset, "SweetAsset", "Resource/Sweet/{0}", ".prefab"},
      {AssetType::PlayerGuideAsset, "PlayerGuideAsset", "Resource/EventEngineData/PlayerGuide/{0}", ".asset"},
      {AssetType::VideoAsset, "VideoAsset", "Resource/Video/{0}", ".mp4"},
      {AssetType::TimelineAsset, "TimelineAsset", "Resource/Timeline/{0}", ".prefab"},
      {AssetType::SLGPVEBattleAsset, "SLGPVEBattleAsset", "Resource/SLGPVEBattle/{0}", ".prefab"},
      {AssetType::ResourceSprite, "ResourceSprite", "Resource/Sprite/{0}", ".png"},
      {AssetType::LevelMapSprite, "LevelMapSprite", "Resource/Sprite/LevelMap/FloorSprite/{0}", ".jpg"},
  };
  // A fatal check, because the loop takes each expected number from the row's position.
  ASSERT_EQ(std::size(rows), 29u);
  const AssetPathManager& m = AssetPathManager::Instance();
  const std::string pd = persistent.string();
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char can hold.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  int32_t value = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Rows stand in numeric order from 0 without gaps, so a kind inserted in the middle shifts
    // every later row and fails here. Callers pass these numbers as plain ints, so new kinds
    // belong at the end.
    EXPECT_EQ(static_cast<int32_t>(r.kind), value++);
    EXPECT_EQ(EnumHelper::GetName(r.kind), r.name);
    EXPECT_EQ(EnumHelper::Parse<AssetType>(r.name), r.kind);
    const int32_t k = static_cast<int32_t>(r.kind);
    // The {0} placeholder is still in the answer; only the case of the pattern changes.
    EXPECT_EQ(m.GetRelativeDir(k), "assets/" + lower(r.path));
    EXPECT_EQ(m.GetAssetExtensionName(r.kind), r.ext);
    EXPECT_EQ(m.GetAssetPath(r.kind, LoadAssetMode::Editor), std::string("Assets/") + r.path + r.ext);
    EXPECT_EQ(m.GetAssetPath(r.kind, LoadAssetMode::LocalAssetBundle), pd + "/" + lower(r.path));
    // A mode without a path answers null, not a path that lacks its root.
    EXPECT_FALSE(m.GetAssetPath(r.kind, LoadAssetMode::None).has_value());
  }
  EXPECT_EQ(EnumHelper::GetEnumValues<AssetType>().size(), 29u);
  EXPECT_EQ(m.rootPathDictionary.at(LoadAssetMode::Editor), "Assets/");
  EXPECT_EQ(m.rootPathDictionary.at(LoadAssetMode::LocalAssetBundle), pd + "/");
  // Counted last so that it also covers the lookups with mode None: a null answer there must not
  // log an error.
  EXPECT_EQ(log->Count(engine::LogType::Error), 0u);
}

TEST_F(AssetPathManagerTest, FilledNamesAndRelativePaths) {
  const AssetPathManager& m = AssetPathManager::Instance();
  // 10 is SpriteAtlas, whose pattern goes on after the placeholder, so "World" becomes
  // "World_config". The pattern is lower-cased but the inserted name keeps its case.
  EXPECT_EQ(m.GetRelativeFileWithoutExt(10, "World"), "assets/resource/sprite/map/World_config");
  EXPECT_EQ(m.GetRelativeFileWithoutExt(2, "LoginView"), "assets/resource/ui/prefabs/LoginView");
  // Unlike the call above, this one lower-cases the inserted name too and appends the extension.
  EXPECT_EQ(AssetPathManager::GetAssetRelativePath(AssetType::GameUI, "LoginView"),
            "assets/resource/ui/prefabs/loginview.prefab");
  EXPECT_EQ(AssetPathManager::GetAssetRelativePath(AssetType::HotDll, "Battle_Project"),
            "assets/resource/configs/battle_project.bytes");
  EXPECT_EQ(AssetPathManager::GetAssetRelativePath(AssetType::ExcelDataBytesFile, "Item"),
            "assets/resource/configs/config/item.txt");
}

// The hot-fix assembly passes ints: values outside the declared kinds answer null.
TEST_F(AssetPathManagerTest, KindsOutsideTheTableAnswerNull) {
  const AssetPathManager& m = AssetPathManager::Instance();
  // 29 is the first number after the last kind; the others cover negative values, a large one and
  // the lowest int.
  for (int32_t k : {29, -1, 1000, INT32_MIN}) {
    EXPECT_FALSE(m.GetRelativeDir(k).has_value()) << k;
    EXPECT_FALSE(m.GetRelativeFileWithoutExt(k, "x").has_value()) << k;
    EXPECT_FALSE(m.GetAssetExtensionName(k).has_value()) << k;
    // The overloads taking the enum need the same guard, since a cast can produce an AssetType
    // that matches no declared kind.
    EXPECT_FALSE(m.GetAssetExtensionName(static_cast<AssetType>(k)).has_value()) << k;
    EXPECT_FALSE(m.GetAssetPath(static_cast<AssetType>(k), LoadAssetMode::Editor).has_value()) << k;
    EXPECT_FALSE(AssetPathManager::GetAssetRelativePath(static_cast<AssetType>(k), "x").has_value()) << k;
  }
}

TEST_F(AssetPathManagerTest, AKindWithoutDeclarationIsLoggedAndLeftOut) {
  RegisterAssetType();
  auto& reg = engine::TypeRegistry::Instance();
  // GameUI carries both attributes and Undeclared carries none, so one valid entry sits beside the
  // faulty one.
  reg.RegisterEnum("AssetType")
      .Entry("GameUI", 2, {{AssetTypeInfoAttribute::kAssetPathKey, "Resource/UI/Prefabs/{0}"},
                           {AssetTypeInfoAttribute::kExtensionKey, ".prefab"}})
      .Entry("Undeclared", 7);
  // A new manager is needed here: the message is expected straight after construction, so the
  // declarations are read at that point and not on a later lookup.
  AssetPathManager m;
  EXPECT_EQ(Logged("资源类型Undeclared找不到对应属性"), 1u);
  // In the standard table 7 is Music, so null also shows that this manager was filled from the
  // entries registered above.
  EXPECT_FALSE(m.GetRelativeDir(7).has_value());
  EXPECT_FALSE(m.GetRelativeFileWithoutExt(7, "x").has_value());
  EXPECT_EQ(m.GetRelativeDir(2), "assets/resource/ui/prefabs/{0}");
  // Registers the standard kinds again for later tests in the same process. Keep the checks above
  // non-fatal: a failing ASSERT would return before this line.
  RegisterAssetType();
}

// Names and datas are parallel lists: the text of a file is found at the index of its name, so a
// removal has to take the same index out of both.
TEST(AssetRecordsTest, LuaFilesDisposeOneAndInit) {
  auto lua = AssetLuaFiles::FromJson(
      nlohmann::ordered_json::parse(R"({"names":["LuaMain.lua","Net.lua","View.lua"],"datas":["m","n","v"]})"));
  // The lookup takes the name without its ".lua" ending.
  EXPECT_EQ(lua.GetLuaStrings("Net"), "n");
  lua.DisposeOne("Net");
  EXPECT_FALSE(lua.GetLuaStrings("Net").has_value());
  EXPECT_EQ(lua.GetLuaStrings("View"), "v") << "the lists stay parallel";
  // Removing an unknown name must change neither list, and DisposeInit leaves LuaMain.lua in place
  // as well.
  lua.DisposeOne("Absent");
  lua.DisposeInit();
  EXPECT_EQ(*lua.names, (std::vector<std::string>{"LuaMain.lua", "View.lua"}));
  EXPECT_EQ(*lua.datas, (std::vector<std::string>{"m", "v"}));
  lua.Dispose();
  EXPECT_FALSE(lua.names.has_value());
  // After Dispose the lists themselves are gone, so a lookup throws, whereas a name missing from
  // existing lists gives null.
  EXPECT_EQ(coretest::ErrorType([&] { lua.GetLuaStrings("View"); }), "NullReferenceException");
  // Lists of different lengths never read past the shorter one.
  auto uneven = AssetLuaFiles::FromJson(nlohmann::ordered_json::parse(R"({"names":["a.lua","b.lua"],"datas":["a"]})"));
  // "b.lua" is found at index 1, but datas ends at index 0.
  EXPECT_EQ(coretest::ErrorType([&] { uneven.GetLuaStrings("b"); }), "ArgumentOutOfRangeException");
  // A number among the names is refused, not turned into text.
  EXPECT_EQ(coretest::ErrorType([] { AssetLuaFiles::FromJson(nlohmann::ordered_json::parse(R"({"names":[1]})")); }),
            "FormatException");
}

// UpdateDic moves the parsed list into lookup maps and drops the list; UpdateList builds a list
// again from those maps. The order matters: GetPrefabData is asked after UpdateDic, and the list
// can be read again only after UpdateList.
TEST(AssetRecordsTest, PrefabFilesUpdateDicDropsTheListAndUpdateListStartsFromTheMap) {
  auto files = AssetPrefabFiles::FromJson(nlohmann::ordered_json::parse(R"({"PrefabDataList":[
      {"PrefabName":"LoginView","AtlasDicLists":[{"AtlasName":"common","SpriteList":["btn","bg"]}]},
      {"PrefabName":"ShopView","AtlasDicLists":[]}]})"));
  files.UpdateDic();
  EXPECT_FALSE(files.PrefabDataList.has_value());
  const PrefabData* login = files.GetPrefabData("LoginView");
  ASSERT_NE(login, nullptr);
  // The atlas name is doubled to form the key: "common" is stored as "common/common".
  EXPECT_EQ(login->SpriteDictionary.at("common/common"), (std::vector<std::string>{"btn", "bg"}));
  EXPECT_FALSE(login->AtlasDicLists.has_value());
  EXPECT_EQ(files.GetPrefabData("None"), nullptr);
  files.UpdateList();
  ASSERT_TRUE(files.PrefabDataList.has_value());
  ASSERT_EQ(files.PrefabDataList->size(), 2u);
  // The round trip does not restore the input: "common" went in and the rebuilt list holds the map
  // key.
  EXPECT_EQ((*files.PrefabDataList)[0].AtlasDicLists->at(0).AtlasName, "common/common") << "keys stay doubled";
  files.Clear();
  EXPECT_TRUE(files.PrefabDatas.empty());
}

TEST(AssetRecordsTest, TablesOfContentsAndEditorManifest) {
  auto ab = AssetAB::FromJson(nlohmann::ordered_json::parse(R"({"datas":[{"name":"item"},{"name":"hero"}]})"));
  ASSERT_EQ(ab.datas.size(), 2u);
  EXPECT_EQ(ab.datas[1].name, "hero");
  auto pack = AssetPack::FromJson(nlohmann::ordered_json::parse(
      R"({"datas":[{"id":"a","path":"GameRes/","extension":".txt","size":12,"hash":"h"}]})"));
  ASSERT_EQ(pack.datas.size(), 1u);
  EXPECT_EQ(pack.datas[0].size, 12);
  EXPECT_EQ(pack.datas[0].path, "GameRes/");
  // 4294967296 is 2 to the power 32, one more than 32 bits can hold. It must raise an error,
  // because cutting it to 32 bits would give a size of 0.
  EXPECT_EQ(coretest::ErrorType([] {
              AssetPack::FromJson(nlohmann::ordered_json::parse(R"({"datas":[{"size":4294967296}]})"));
            }),
            "OverflowException");
  auto man = ManifestData::FromJson(nlohmann::ordered_json::parse(
      R"({"assetPath":"Assets/","manifestPath":"m.json","common":[{"name":"c","prefabs":["p1"]}],"res":[]})"));
  EXPECT_EQ(man.common.at(0).prefabs, std::vector<std::string>{"p1"});
  EXPECT_TRUE(man.res.empty());
}

}  // namespace
}  // namespace restest

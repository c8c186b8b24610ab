// The editor load mode: outside the editor reads yield nothing, while the queue, the caches,
// the folder scans, the manifest parsing and the Lua source collection work.
#include <gtest/gtest.h>

#include "resources/AssetDataBaseLoader.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

// The manager is a singleton that keeps its tables between tests. It is reset on both sides of
// each test, so the tables neither arrive filled by another test nor leak into one.
class AssetDataBaseLoaderTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    Singleton<AssetDataLoadManager>::ResetForTests();
  }
  void TearDown() override {
    Singleton<AssetDataLoadManager>::ResetForTests();
    ResTest::TearDown();
  }
  AssetDataLoadManager& mgr() { return Singleton<AssetDataLoadManager>::Instance(); }
};

TEST_F(AssetDataBaseLoaderTest, ManifestScan) {
  // Mixes line ends and adds a blank line: the scan must give exactly two names, without a stray
  // carriage return. The file's name, MainUI, becomes the package name.
  Write(package / "Manifest/UI/MainUI.txt",
        "Assets/Resource/UI/Prefabs/LoginView.prefab\r\nAssets/Resource/UI/Prefabs/ServerList.prefab\n\n");
  // Not valid JSON on purpose. If the scan tried to parse this file or IncludeIn.txt, a format
  // error would be logged.
  Write(package / "Manifest/Shader.txt", "{ not json");
  Write(package / "Manifest/Res/IncludeIn.txt", "{ not json");
  // The second path ends in a slash and so has no short name; it is skipped without failing the
  // rest of the file.
  Write(package / "Manifest/Res/Hero.txt",
        R"({"res":[{"name":"hero","prefabs":["Assets/Resource/Hero/h1.prefab","Assets/Resource/Hero/"]}]})");
  Write(package / "Manifest/Res/HeroLow.txt", R"({"res":[{"name":"hero","prefabs":["Assets/Resource/Hero/h1.prefab"]}]})");
  // The order inside the file matters: city is stored before the repeated hero package makes the
  // file fail, so city can still be found afterwards.
  Write(package / "Manifest/Res/Hero2.txt",
        R"({"res":[{"name":"city","prefabs":["Assets/Resource/City/c.prefab"]},{"name":"hero","prefabs":[]}]})");
  Write(package / "Manifest/Res/Broken.txt", R"({"res":)");
  mgr().InitLoadManifest();

  EXPECT_EQ(mgr().GetResPath("MainUI", "LoginView"), "Assets/Resource/UI/Prefabs/LoginView.prefab");
  // The scan fills both directions, from a package to its prefab names and from a prefab to its
  // package.
  EXPECT_EQ(mgr()._manifestDic["MainUI"], (std::vector<std::string>{"LoginView", "ServerList"}));
  EXPECT_EQ(mgr()._uiPrefabPackageDic["ServerList"], "MainUI");
  EXPECT_FALSE(mgr().GetABAssetList("Shader")) << "Shader.txt and IncludeIn.txt are not parsed";
  EXPECT_EQ(Logged("Shader.txt格式错误"), 0u);
  EXPECT_EQ(Logged("IncludeIn.txt格式错误"), 0u);

  EXPECT_EQ(mgr().GetResPath("hero", "h1"), "Assets/Resource/Hero/h1.prefab");
  // HeroLow.txt names its package hero as well; the added suffix keeps it from clashing with the
  // one in Hero.txt.
  EXPECT_EQ(mgr().GetResPath("hero_Low", "h1"), "Assets/Resource/Hero/h1.prefab") << "a Low file adds _Low";
  EXPECT_EQ(Logged("1111"), 1u) << "a path without a short name is skipped";
  // The duplicate package fails its file; what was read before the failure stays.
  EXPECT_EQ(Logged("Hero2.txt格式错误，解析失败"), 1u);
  EXPECT_EQ(mgr().GetResPath("city", "c"), "Assets/Resource/City/c.prefab");
  // Only h1 is listed: the path without a short name was skipped, and the empty duplicate in
  // Hero2.txt did not replace the list.
  EXPECT_EQ(mgr().GetABAssetList("hero")->size(), 1u);
  EXPECT_EQ(Logged("Broken.txt格式错误，解析失败"), 1u);
}

TEST_F(AssetDataBaseLoaderTest, FolderScansAndLuaSources) {
  Write(package / "Resource/ConfigLanguage/English.txt", "k\x07v");
  Write(package / "Resource/Configs/Config/item.txt", "1");
  Write(package / "Resource/Configs/Config/sub/hero.txt", "1");
  Write(package / "Resource/Sprite/Map/world_config.asset", "{}");
  Write(package / "Resource/Sound/Single/click.ogg", "x");
  // Has the same short name as the sound beside it. The scan must ignore it, or the group would
  // not hold exactly one AudioClip.
  Write(package / "Resource/Sound/Single/click.ogg.meta", "x");
  Write(package / "StreamingAssets/GameConfig.txt", "{}");
  Write(package / "StreamingAssets/deep/Other.txt", "{}");
  // Starts with a UTF-8 byte order mark, which must be gone from the collected source, as checked
  // below.
  Write(package / "Scripts/Lua/main.lua", "\xEF\xBB\xBFprint(1)");
  Write(package / "Scripts/Lua/main.lua.meta", "x");
  fs::create_directories(package / "Scripts/LuaPB");
  mgr().InitLoadManifest();

  const auto* lang = mgr().GetABAssetList_Type("English");
  ASSERT_TRUE(lang);
  // The package folder stands for "Assets", so a file written to Resource/ConfigLanguage below it
  // is listed under Assets/Resource/ConfigLanguage.
  EXPECT_EQ(lang->at("English").path, "Assets/Resource/ConfigLanguage/English.txt");
  EXPECT_EQ(lang->at("English").type, "TextAsset");
  const auto* config = mgr().GetABAssetList_Type("Config");
  ASSERT_TRUE(config);
  // The scan goes into subfolders: item and sub/hero land in the same group, each keyed by file
  // name alone.
  EXPECT_EQ(config->size(), 2u);
  EXPECT_EQ(config->at("hero").path, "Assets/Resource/Configs/Config/sub/hero.txt");
  ASSERT_TRUE(mgr().GetABAssetList_Type("world"));
  // The key is the name without its "_config" ending, while the path keeps the full file name.
  EXPECT_EQ(mgr().GetABAssetList_Type("world")->at("world").path, "Assets/Resource/Sprite/Map/world_config.asset");
  ASSERT_TRUE(mgr().GetABAssetList_Type("click"));
  EXPECT_EQ(mgr().GetABAssetList_Type("click")->size(), 1u);
  EXPECT_EQ(mgr().GetABAssetList_Type("click")->at("click").type, "AudioClip");
  EXPECT_EQ(mgr().GetResPath("GameConfig", "GameConfig"), "Assets/StreamingAssets/GameConfig.txt");
  EXPECT_FALSE(mgr().GetABAssetList("Other")) << "top folder only";

  ASSERT_TRUE(mgr().GameluaAssets);
  EXPECT_EQ(mgr().GameluaAssets->GetLuaStrings("main"), "print(1)");
  EXPECT_EQ(mgr().GameluaAssets->names->size(), 1u);
  EXPECT_FALSE(mgr().ProtoluaAssets) << "an empty folder leaves the container unset";
  EXPECT_EQ(Logged("NO Lua File"), 1u);
  EXPECT_TRUE(mgr().IsBlackLoad("GameLua"));
  EXPECT_FALSE(mgr().IsBlackLoad("InitRes"));

  EXPECT_EQ(AssetDataLoadManager::GetAssetText("Assets/StreamingAssets/GameConfig.txt"), "{}");
  // The path begins with the permitted folder but climbs out of it with "..", so comparing the
  // prefix alone would not be enough.
  EXPECT_FALSE(AssetDataLoadManager::GetAssetText("Assets/StreamingAssets/../../secret.txt"))
      << "stays inside the streaming-assets folder";
  // The checks inside the callback count for nothing if it never runs, so the flag proves that it
  // did. A failed ASSERT in there leaves only the lambda, not the test.
  bool called = false;
  mgr().LoadEditorAsset("GameConfig", [&](const auto* objs) {
    called = true;
    ASSERT_TRUE(objs);
    EXPECT_EQ(objs->size(), 1u);
    // The name is present in the map with a null object, whereas an unknown name gives the
    // callback a null map.
    EXPECT_FALSE(objs->at("GameConfig")) << "nothing is read outside the editor";
  });
  EXPECT_TRUE(called);
  mgr().LoadEditorAsset("Unknown", [&](const auto* objs) { EXPECT_EQ(objs, nullptr); });
}

TEST_F(AssetDataBaseLoaderTest, PathNames) {
  // The name runs from the last slash to the first dot after it, so "a/b.c.d" gives "b". Without a
  // slash, or with nothing behind it, the result is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Assets/UI/LoginView.prefab", "LoginView"}, {"a/b.c.d", "b"}, {"noslash.prefab", ""}, {"a/", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(AssetDataLoadManager::GetPathName(in), out) << in;
  // The path is lowercased and a leading "assets/resource/" is replaced by the HD folder. A path
  // without that start, such as "Other/X", is put below the HD folder whole.
  EXPECT_EQ(AssetDataBaseLoader::GetHDResourcesFile("Assets/Resource/Hero/H1"), "assets/resource_add/hd/hero/h1");
  EXPECT_EQ(AssetDataBaseLoader::GetHDResourcesFile("Other/X"), "assets/resource_add/hd/other/x");
  EXPECT_FALSE(AssetDataBaseLoader::GetAddResourcesFile("assets/resource/a", 0));
  // The same call gives nothing before this folder exists and a path once it does, so the folder
  // for the index decides the result.
  fs::create_directories(package / "assets/resource_add/add/0");
  EXPECT_EQ(AssetDataBaseLoader::GetAddResourcesFile("assets/resource/a", 0), "assets/resource_add/add/0/a");
}

TEST_F(AssetDataBaseLoaderTest, LoadsOutsideTheEditorYieldNothing) {
  AssetDataBaseLoader loader;
  loader.Init("", "", 30);
  EXPECT_FALSE(loader.LoadResources("assets/resource/a", ".txt", "TextAsset", AssetLoadedEvents::none));
  // Letter case is folded before requests are compared, which is why the lower-case request below
  // joins this one as a second holder.
  auto r = loader.AsyncLoadResources("Assets/Resource/A", ".txt", "TextAsset", LoadPriority::eNormal,
                                     AssetLoadedEvents::none);
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_waiting);
  auto merged = loader.AsyncLoadResources("assets/resource/a", ".txt", "TextAsset", LoadPriority::eNormal,
                                          AssetLoadedEvents::none);
  EXPECT_EQ(merged, r);
  EXPECT_EQ(r->m_refCount, 2);
  // A synchronous load of a path that is still queued is turned away with a log line and does not
  // jump the queue.
  EXPECT_FALSE(loader.LoadResources("assets/resource/a", ".txt", "TextAsset", AssetLoadedEvents::none));
  EXPECT_EQ(Logged("assets/resource/a is async loading"), 1u);
  loader.OnUpdate();
  EXPECT_EQ(r->m_state, AssetBundleLoadState::e_invalid) << "fails in the first pass that starts it";
  EXPECT_EQ(Logged("load asset failed ! path : assets/resource/a"), 1u);
  // The result has two holders and both must give it back; only the second call resets it.
  loader.RecycleLoader(r);
  EXPECT_EQ(r->m_relativeFile, "assets/resource/a") << "one holder remains";
  loader.RecycleLoader(merged);
  EXPECT_TRUE(r->m_relativeFile.empty());

  EXPECT_FALSE(loader.LoadSpriteFromAtlas("a", ".png", "", AssetLoadedEvents::none));
  EXPECT_EQ(Logged("atlas is null"), 1u);
  // The caller still gets a result it can poll, already marked e_invalid, without any tick.
  auto s = loader.AsyncLoadSpriteFromAtlas("a", ".png", "", LoadPriority::eLow, AssetLoadedEvents::none);
  EXPECT_EQ(s->m_state, AssetBundleLoadState::e_invalid);
  EXPECT_EQ(Logged("async load sprite via null atlas"), 1u);
  EXPECT_FALSE(AssetDataBaseLoader::API_Contains("assets/resource/a.txt"));

  // Given back while queued: recycled once the queue is done with it.
  auto q = loader.AsyncLoadResources("assets/resource/b", ".txt", "TextAsset", LoadPriority::eNormal,
                                     AssetLoadedEvents::none);
  // The only holder is gone, but the queue still uses the result, so its fields stay until the
  // tick has dealt with it.
  loader.RecycleLoader(q);
  EXPECT_EQ(q->m_relativeFile, "assets/resource/b");
  loader.OnUpdate();
  EXPECT_TRUE(q->m_relativeFile.empty());

  // Given back while queued and asked for again: the new holder keeps it.
  auto p = loader.AsyncLoadResources("assets/resource/c", ".txt", "TextAsset", LoadPriority::eNormal,
                                     AssetLoadedEvents::none);
  loader.RecycleLoader(p);
  auto p2 = loader.AsyncLoadResources("assets/resource/c", ".txt", "TextAsset", LoadPriority::eNormal,
                                      AssetLoadedEvents::none);
  EXPECT_EQ(p2, p);
  // The tick finds one holder again and must not reset the result; the new holder sees the failure
  // with the file name still in place.
  loader.OnUpdate();
  EXPECT_EQ(p2->m_relativeFile, "assets/resource/c");
  EXPECT_EQ(p2->m_state, AssetBundleLoadState::e_invalid);
}

}  // namespace
}  // namespace restest

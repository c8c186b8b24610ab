/*
 * Checks how table lines become registry entries and how those entries count references, release
 * assets and answer lookups for sprites, atlases, sizes and config text. The base fixture puts a
 * recording loader behind ResourcesManager, so a release shows up as an unloaded object or bundle
 * name. It also pins the memory size, because devices above a bound keep their assets and the
 * release tests would then depend on the host. The sprite fixture adds one small atlas on top. The
 * last test feeds seeded random tables to the parser.
 */
#include <cmath>
#include <random>

#include "core/GameUtilsScene.h"
#include "core/UnityUtil.h"
#include "engine/assets/Assets.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UISprite.h"
#include "resources/AssetsManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"
#include "resources/fuzz/ResourceTableFuzz.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::bundle::TextEncoding;


class ResourceRegistryTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    ResourceManager::ResetForTests();
    // Well below the 5400 MB bound, so that releases really happen; the high-memory test raises it
    // itself.
    SystemMemory::SetMBForTests(2048);
    loader = std::make_shared<UnloadRecorder>();
    // Unloaded objects are destroyed as well as recorded, so a test can tell an object that
    // survived from one that was released.
    loader->destroyAssets = true;
    // Must follow the base SetUp, which resets ResourcesManager and would drop this loader.
    ResourcesManager::instance().SetLoader(loader);
  }
  void TearDown() override {
    SystemMemory::SetMBForTests(std::nullopt);
    GameUtils::ResetSceneServicesForTests();
    UnityUtil::ResetForTests();
    ResourceManager::ResetForTests();
    ResTest::TearDown();
  }
  ResourceManager& reg() { return ResourceManager::Instance(); }
  // Registers id with one loaded text asset under id.
  std::shared_ptr<engine::TextAsset> Loaded(const std::string& id, AssetType kind = AssetType::GameUI) {
    // Storing data takes no reference: the count stays 0 until the first GetResource. The object's
    // key in the map equals the entry id, which is what a lookup without an asset name finds.
    auto rc = reg().AddNew(id, AssetTypeName(kind));
    auto obj = std::make_shared<engine::TextAsset>(id, B("x"), TextEncoding::Utf8);
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)[id] = Value(std::static_pointer_cast<engine::Object>(obj));
    rc->setData(map);
    return obj;
  }
  std::shared_ptr<UnloadRecorder> loader;
};

// One input line and the entry expected from it. The logged flag separates lines that are skipped
// silently from those reported as errors, and the defaults are the values a field has when the
// line doesn't supply it.
struct LineCase {
  const char* line;
  bool parsed;
  bool logged;
  const char* id = "";
  const char* path = "";
  int resType = 0;
  int32_t size = 0;
  const char* hash = "";
  int save = 0;
  int32_t p1 = 0, p2 = 0;
  int32_t priority = 1;
  DesignType des = DesignType::UnKnow;
  int maxErr = 3;
};

TEST_F(ResourceRegistryTest, TableLinesByFieldCount) {
  // The number of fields decides their meaning. Five fields end in the save level, as in 6 3; six
  // add a code after it; seven or more read size, hash and save level, then the code. A code
  // splits by 100, so 203 gives 2 and 3, and 405 gives 4 and 5. Fewer than three fields are
  // skipped silently, exactly three are an error. Ten fields ignore the surplus, but the
  // eleven-field line keeps only its first four. A save level of 150 is accepted and becomes 0.
  const LineCase cases[] = {
      {"", false, false},
      {"   # a comment with many fields 1 2 3", false, false},
      {"a b", false, false},
      {"a b .ab", false, true},
      {"a ./ .txt 6 3", true, false, "a", "", 6, 0, "", 3, 0, 0, 1, DesignType::Txt},
      {"b GameRes/UI/View/ .ab 1 1234 0f0e 150 203", true, false, "b", "GameRes/UI/View/", 1, 1234, "0f0e", 0, 2, 3,
       10, DesignType::UiView, 4},
      {"c / .ab 3", true, false, "c", "", 3, 0, "", 0, 0, 0, 1, DesignType::Shader},
      {"effect1 GameRes/X/ .ab 0 2 405", true, false, "effect1", "GameRes/X/", 0, 0, "", 2, 4, 5, 1, DesignType::Effect},
      {"d GameRes/Map/ .ab 1 -77 ff 2", true, false, "d", "GameRes/Map/", 1, -77, "ff", 2, 0, 0, 1, DesignType::Building},
      {"e GameRes/Lua/ .ab 1 5 aa 2 0 x y", true, false, "e", "GameRes/Lua/", 1, 5, "aa", 2, 0, 0, 1, DesignType::Code},
      {"f GameRes/Config/ .ab 1 x x x x x x x", true, false, "f", "GameRes/Config/", 1, 0, "", 0, 0, 0, 1,
       DesignType::Config},
      {"\tg\t  GameRes/Scene/  .ab   1  ", true, false, "g", "GameRes/Scene/", 1, 0, "", 0, 0, 0, 1, DesignType::Scene},
      // Numbers: one sign only, within their field's type; codes keep truncating division.
      {"h / .ab 1 10 ab 2 -9999", true, false, "h", "", 1, 10, "ab", 2, -99, -99, 1, DesignType::UnKnow},
      {"i / .ab +-5", false, true},
      {"i / .ab 256", false, true},
      {"i / .ab -1", false, true},
      {"i / .ab 1 2147483648 ab 2", false, true},
      {"i / .ab 1 2 2147483648", false, true},
      {"i / .ab 1 10 ab 2 99999999999", false, true},
      {"i / .ab 1 10 ab 2x", false, true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The capture accumulates over the whole loop, so only growth since this point tells whether
    // the current line logged anything. The empty text matches each message.
    const size_t before = log->CountContaining("");
    auto rc = ResourceConfig::CreateRC(c.line);
    EXPECT_EQ(rc != nullptr, c.parsed);
    EXPECT_EQ(log->CountContaining("") > before, c.logged);
    if (!rc) continue;
    EXPECT_EQ(rc->id, c.id);
    EXPECT_EQ(rc->path, c.path);
    EXPECT_EQ(static_cast<int>(rc->resType), c.resType);
    EXPECT_EQ(rc->size, c.size);
    EXPECT_EQ(rc->hash, c.hash);
    EXPECT_EQ(static_cast<int>(rc->resourceSaveLevel), c.save);
    EXPECT_EQ(rc->extra_p1, c.p1);
    EXPECT_EQ(rc->extra_p2, c.p2);
    EXPECT_EQ(rc->priority, c.priority);
    EXPECT_EQ(rc->back_priority, c.priority);
    EXPECT_EQ(rc->desType, c.des);
    EXPECT_EQ(rc->maxErrorTime, c.maxErr);
    EXPECT_EQ(rc->backPathType, LoadPathType::NONE);
  }
}

// The dump writes the two code parts joined again, 2 * 100 + 3 = 203, and the save level as
// stored, 0 instead of 150. Parsing the dump must give the same dump, so separators and field
// order are part of the format.
TEST_F(ResourceRegistryTest, DumpsAndPathsAndPreferenceBytes) {
  auto rc = ResourceConfig::CreateRC("b GameRes/UI/View/ .ab 1 1234 0f0e 150 203");
  ASSERT_TRUE(rc);
  EXPECT_EQ(rc->FullDataToString(), "b    GameRes/UI/View/    .ab    1    1234    0f0e    0    203");
  auto again = ResourceConfig::CreateRC(rc->FullDataToString());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->FullDataToString(), rc->FullDataToString());
  EXPECT_EQ(rc->DataToString(), "b    GameRes/UI/View/    .ab    1    10    1234    0f0e    0    0    0    203");
  EXPECT_EQ(rc->resPathWithMd5(), "GameRes/UI/View/b_0f0e.ab");
  EXPECT_EQ(rc->resPathWithMd5ForDownload(), "GameRes/UI/View/b_0f0e_temp.ab");
  EXPECT_EQ(rc->resPathForOldFilePath(), "GameRes/UI/View/b_md.md5");
  EXPECT_EQ(rc->fullId(), "b.ab");
  // The limits are read when a line is parsed, so they affect entries created from here on. Paths
  // under GameRes/UI/ use the first key, others the second, and 257 wraps to 257 - 256 = 1.
  engine::PlayerPrefs::SetInt("UIResourceDownloadErrorTime_preSet", 257);
  engine::PlayerPrefs::SetInt("NotUIResourceDownloadErrorTime_preSet", 9);
  EXPECT_EQ(ResourceConfig::CreateRC("b GameRes/UI/x/ .ab 1")->maxErrorTime, 1) << "stored as one byte";
  EXPECT_EQ(ResourceConfig::CreateRC("b Other/ .ab 1")->maxErrorTime, 9);
}

TEST_F(ResourceRegistryTest, PriorityModes) {
  auto rc = ResourceConfig::CreateRC("b GameRes/UI/View/ .ab 1 1234 0f0e 2 203");
  rc->SetAutoLoadMode(true);
  // Code 203 gives -(2 * 100) - 3 - 10000.
  EXPECT_EQ(rc->priority, -10203);
  EXPECT_TRUE(rc->isAutoDownLoad);
  clock().Advance(7.9);
  rc->SetAutoLoadMode(false);
  // Leaving background mode does not simply restore 10: the whole seconds of running time are
  // added. After the 7.9 second step at least 7 have passed, hence the bound of 17 below.
  EXPECT_EQ(rc->priority, 10 + static_cast<int32_t>(std::floor(engine::Time::realtimeSinceStartup())));
  EXPECT_GE(rc->priority, 17);
}

// The text mixes both line endings and has a blank line. The second a would bring type 3, so type
// 1 shows that the first one stayed.
TEST_F(ResourceRegistryTest, ParserKeepsTheFirstOfDuplicateIds) {
  ResourceManager::ResourceMap map;
  ResourceManager::ParserResource("a / .ab 1\r\n\r\nb / .ab 2\na GameRes/ .txt 3\n", map);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(static_cast<int>(map["a"]->resType), 1);
  EXPECT_EQ(Logged("资源配置重复a"), 1u);
}

TEST_F(ResourceRegistryTest, ReferencesCountOnEveryLookupOfALoadedMapAndReleaseAtZero) {
  auto obj = Loaded("hero");
  EXPECT_EQ(reg().GetResource("hero").asObject(), obj);
  EXPECT_TRUE(reg().GetResource("hero", "missing").isNull());
  // The hit made the count 1 and the miss 2, so two removals are needed below: even a lookup that
  // returned null has to be balanced by a release.
  EXPECT_EQ(reg().Find("hero")->GetReferenceCount(), 2) << "a miss inside a loaded map counts too";
  reg().RemoveResource("hero");
  EXPECT_TRUE(reg().HasResourceLoad("hero"));
  EXPECT_EQ(reg().Find("hero")->GetReferenceCount(), 1);
  reg().RemoveResource("hero");
  EXPECT_FALSE(reg().HasResourceConfig("hero"));
  ASSERT_EQ(loader->objects.size(), 1u);
  EXPECT_EQ(loader->objects[0], obj);
  // Nothing counted on an entry without data, and an unregistered id is null without error.
  reg().Add("empty", "", ".ab");
  EXPECT_TRUE(reg().GetResource("empty").isNull());
  EXPECT_EQ(reg().Find("empty")->GetReferenceCount(), 0);
  EXPECT_TRUE(reg().GetResource("nobody").isNull());
}

TEST_F(ResourceRegistryTest, ReleaseByKind) {
  // Kinds 0 and 1: the map keys are bundles.
  auto cfg = reg().AddNew("cfgs", "ExcelDataBytesFile");
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)["config_a.ab"] = Value(std::string("t"));
  cfg->setData(map);
  // For this kind the key config_a.ab goes to the loader as a bundle name; the stored value is
  // plain text, not an object to unload.
  reg().RemoveResourceGod("cfgs");
  EXPECT_EQ(loader->bundles, (std::vector<std::string>{"config_a.ab"}));
  EXPECT_FALSE(reg().HasResourceConfig("cfgs"));
  // Unregistered: the UI atlas bundle of that name.
  reg().RemoveResource("CommonAtlas");
  ASSERT_EQ(loader->bundles.size(), 2u);
  // The name is lower-cased and placed in the atlas folder with the bundle extension added.
  EXPECT_EQ(loader->bundles[1], "assets/resource/ui/atlas/commonatlas.ab");
  // God release whatever the count.
  Loaded("many");
  reg().GetResource("many");
  reg().GetResource("many");
  // Two references are held here, so an ordinary removal would only have lowered the count to 1.
  reg().RemoveResourceGod("many");
  EXPECT_FALSE(reg().HasResourceConfig("many"));
}

TEST_F(ResourceRegistryTest, HighMemoryDevicesNeverRelease) {
  SystemMemory::SetMBForTests(6000);
  // 6000 MB is 6291456000 bytes, more than 32 bits can hold, so the shift has to be done in 64
  // bits.
  EXPECT_EQ(ResourceManager::GetSysMemorySize(), uint64_t{6000} << 20) << "64-bit bytes";
  auto obj = Loaded("hero");
  reg().GetResource("hero");
  reg().RemoveResource("hero");
  reg().RemoveResourceGod("hero");
  // The lookup set the count to 1 and neither removal changed it: above the bound, removal stops
  // before the counting.
  EXPECT_EQ(reg().Find("hero")->GetReferenceCount(), 1);
  EXPECT_TRUE(reg().HasResourceLoad("hero"));

  // The timeline entry is the exception: it leaves the registry even on such a device, yet its
  // object is not passed to the loader.
  auto clip = Loaded("castle_timeline_1", AssetType::TimelineAsset);
  reg().GetResource("castle_timeline_1");
  reg().RemoveResource("castle_timeline_1");
  EXPECT_FALSE(reg().HasResourceConfig("castle_timeline_1"));
  EXPECT_TRUE(loader->objects.empty());
  EXPECT_TRUE(*clip) << "objects stay loaded";

  AssetsManager::Instance().UnLoadResource(obj);
  EXPECT_TRUE(loader->objects.empty());
  // The comparison is strict, so exactly 5400 MB still releases.
  SystemMemory::SetMBForTests(5400);
  AssetsManager::Instance().UnLoadResource(obj);
  EXPECT_EQ(loader->objects.size(), 1u) << "5400 MB is not above the bound";
}

// Kind names must match in case as well, and a rejected name leaves no entry behind. A typed
// lookup of the wrong class throws instead of returning null, so callers can tell it from an
// absent asset.
TEST_F(ResourceRegistryTest, CheckedErrorsForKindNamesAndTypedLookups) {
  EXPECT_EQ(coretest::ErrorType([&] { reg().AddNew("x", "Gameui"); }), "ArgumentException");
  EXPECT_FALSE(reg().HasResourceConfig("x"));
  EXPECT_EQ(reg().AddNew("y", "HotDll")->assetType, AssetType::HotDll);
  ResourceManager::Install();
  Loaded("t");
  EXPECT_EQ(coretest::ErrorType([] { ResourceManager::GetResource<engine::Atlas>("t"); }), "InvalidCastException");
  EXPECT_TRUE(ResourceManager::GetResource<engine::TextAsset>("t"));
}

// The same item is completed twice. Without an object it is only logged, and no empty entry is
// left to block the second try, which registers the object under FileName with the item's kind.
TEST_F(ResourceRegistryTest, KindLoadCompletionRegistersTheLoadedObject) {
  auto item = std::make_shared<LoadAssetItem>();
  item->FileName = "Main/HeroView";
  item->assetType = AssetType::GameUI;
  reg().AddResourceConfigCallBack(item);
  EXPECT_EQ(Logged("资源加载失败: Main/HeroView"), 1u);
  EXPECT_FALSE(reg().HasResourceConfig("Main/HeroView"));
  item->Obj = std::make_shared<engine::TextAsset>("v", B("x"), TextEncoding::Utf8);
  reg().AddResourceConfigCallBack(item);
  EXPECT_TRUE(reg().HasResourceLoad("Main/HeroView"));
  EXPECT_EQ(reg().Find("Main/HeroView")->assetType, AssetType::GameUI);
}

class SpriteTest : public ResourceRegistryTest {
 protected:
  void SetUp() override {
    ResourceRegistryTest::SetUp();
    atlas = std::make_shared<SpriteAtlas>("map");
    atlas->texture = std::make_shared<engine::Texture2D>(64, 64);
    // The arguments are the rectangle in the texture, the offset trimmed off, and the size before
    // trimming.
    auto add = [&](const char* n, int x, int y, int w, int h, int ox, int oy, int sw, int sh) {
      auto d = std::make_shared<SpriteData>();
      d->name = n, d->x = x, d->y = y, d->w = w, d->h = h, d->ox = ox, d->oy = oy, d->sw = sw, d->sh = sh;
      atlas->datas.push_back(d);
    };
    add("tree", 0, 0, 20, 10, 2, 1, 24, 12);
    // Zero width makes flat unusable, and edge reaches 60 + 10 = 70 in a texture of 64; tree is
    // the only valid one.
    add("flat", 0, 0, 0, 10, 0, 0, 10, 10);
    add("edge", 60, 60, 10, 10, 0, 0, 10, 10);
    auto rc = reg().AddNew("map", "SpriteAtlas");
    reg().AddSprite(rc, atlas);
  }
  std::shared_ptr<SpriteAtlas> atlas;
};

TEST_F(SpriteTest, PivotFromTheUntrimmedSizeAndTheFirstSpriteWins) {
  auto s = reg().GetSprite("map", "tree");
  ASSERT_TRUE(s);
  // The middle of the untrimmed 24 by 12 image is moved by the trimmed offset: (12 - 2) / 20 and
  // (6 - 1) / 10, both 0.5. Dividing by the rectangle turns the pivot from pixels into a fraction.
  EXPECT_FLOAT_EQ(s->pivot().x / s->rect().width, (24 * 0.5f - 2) / 20);
  EXPECT_FLOAT_EQ(s->pivot().y / s->rect().height, (12 * 0.5f - 1) / 10);
  EXPECT_EQ(s->name(), "tree");
  // Sprites are kept by atlas and name alone, so the different pivot and borders passed here have
  // no effect once tree exists.
  EXPECT_EQ(reg().GetSprite("map", "tree", engine::Vector2(0, 0), 1, 1, 1, 1), s);
  EXPECT_FALSE(reg().GetSprite("map", "absent"));
  EXPECT_FALSE(reg().GetSprite("nothing", "tree"));
}

TEST_F(SpriteTest, InstallServesSpritesToTheSceneHelpers) {
  ResourceManager::Install();
  auto s = GameUtils::GetSceneServices().getSprite("map", "tree");
  ASSERT_TRUE(s);
  // The same pointer from both routes shows that the helpers use this registry's sprites and don't
  // build their own.
  EXPECT_EQ(s, reg().GetSprite("map", "tree"));
  EXPECT_EQ(&Services::Resources(), &reg());
}

TEST_F(SpriteTest, DegenerateRectanglesGiveNull) {
  EXPECT_FALSE(reg().GetSprite("map", "flat")) << "w = 0";
  EXPECT_EQ(Logged("sprite==null package = map,name = flat"), 1u);
  // 15 + 15 = 30 exceeds the width of 20.
  EXPECT_FALSE(reg().GetSprite("map", "tree", engine::Vector2(0.5f, 0.5f), 15, 15, 0, 0)) << "trims beyond w";
  // Added in 32 bits, these two trims would wrap to -2 and pass for a height of 12, so the sum
  // must not be taken that way.
  EXPECT_FALSE(reg().GetSprite("map", "tree", engine::Vector2(0.5f, 0.5f), 0, 0, 2147483647, 2147483647));
  EXPECT_FALSE(reg().GetSprite("map", "edge")) << "outside the texture";
  // Succeeds although tree failed twice above, so a failed attempt is not remembered. The trims
  // are left, right, then the two vertical ones: 20 - 2 - 3 = 15 wide and 10 - 1 - 4 = 5 high.
  auto trimmed = reg().GetSprite("map", "tree", engine::Vector2(0.5f, 0.5f), 2, 3, 1, 4);
  ASSERT_TRUE(trimmed);
  EXPECT_FLOAT_EQ(trimmed->rect().x, 2);
  EXPECT_FLOAT_EQ(trimmed->rect().y, 1);
  EXPECT_FLOAT_EQ(trimmed->rect().width, 15);
  EXPECT_FLOAT_EQ(trimmed->rect().height, 5);
}

// No sprite was requested, so a single removal is enough. The fixture still holds the atlas and
// can see that its index and texture were cleared.
TEST_F(SpriteTest, ReleasingTheAtlasEntryClearsIt) {
  reg().RemoveResource("map");
  EXPECT_FALSE(reg().HasResourceConfig("map"));
  EXPECT_TRUE(atlas->dataDic.empty());
  EXPECT_FALSE(atlas->texture);
}

TEST_F(ResourceRegistryTest, GroupsSizesAndDownloads) {
  std::map<std::string, std::vector<std::string>> groups{{"empty", {}}, {"g", {"a", "b", "gone"}}, {"ok", {"a"}}};
  // An unknown group gives nullopt and a known one without members an empty list. The registry
  // must keep them apart: the first counts as not downloaded, the second as downloaded.
  reg().getResGroup = [&](const std::string& g) -> std::optional<std::vector<std::string>> {
    auto it = groups.find(g);
    if (it == groups.end()) return std::nullopt;
    return it->second;
  };
  reg().getProgress = [](const std::string& id) { return id == "b" ? 0.25f : 0.0f; };
  reg().Add(ResourceConfig::CreateRC("a / .ab 1 100 h 2"));
  reg().Add(ResourceConfig::CreateRC("b / .ab 1 -400 h 2"));
  EXPECT_FALSE(reg().IsDownload("missing"));
  EXPECT_TRUE(reg().IsDownload("empty"));
  EXPECT_TRUE(reg().IsDownload("ok"));
  EXPECT_FALSE(reg().IsDownload("g"));
  // The size of b is stored as -400, and its magnitude counts: 100 + 400 = 500. The unregistered
  // member gone adds nothing.
  EXPECT_EQ(reg().GetResSize("g"), 500);
  EXPECT_EQ(reg().GetResSize("missing"), 0);
  // Entry a has a positive size and counts in full despite its progress of 0, while b counts by
  // progress: 100 + 100 = 200.
  EXPECT_FLOAT_EQ(reg().GetDownloadSize("g"), 100 + 0.25f * 400);
}

TEST_F(ResourceRegistryTest, UnloadTablesReleaseWhatTheyRecordedAndRepairClearsAll) {
  Loaded("icon");
  reg().GetResource("icon");
  reg().GetResource("icon");
  // Recorded twice on purpose: each record stands for one reference, so clearing the table brings
  // the count from 2 to 0 and frees the entry. The view's key stays with an empty list.
  reg().AddUnLoadAssetTable("HeroView", "icon");
  reg().AddUnLoadAssetTable("HeroView", "icon");
  reg().ClearUnLoadAssetTable("HeroView");
  EXPECT_FALSE(reg().HasResourceConfig("icon"));
  EXPECT_TRUE(reg().UnloadAssetsTables().at("HeroView").empty());
  reg().ClearUnLoadAssetTable("NoView");

  auto obj = Loaded("a");
  // Repair releases a although nothing references it, making it the second recorded object after
  // icon.
  reg().ClearForRepair();
  EXPECT_TRUE(reg().ResourceDic().empty());
  ASSERT_EQ(loader->objects.size(), 2u);
  EXPECT_EQ(loader->objects.back(), obj);
}

TEST_F(ResourceRegistryTest, ConfigTextsSplitIntoLines) {
  auto rc = reg().AddNew("Hero", "ExcelDataBytesFile");
  auto map = std::make_shared<ResourceConfig::DataMap>();
  auto text = std::make_shared<engine::TextAsset>("Hero", B("id,name\r\n\r\n1,a\n2,b"), TextEncoding::Utf8);
  (*map)["Hero"] = Value(std::static_pointer_cast<engine::Object>(text));
  rc->setData(map);
  // Both line endings are accepted, blank lines are dropped, and the last line needs no line
  // break.
  EXPECT_EQ(reg().GetConfigText("Hero"), (std::vector<std::string>{"id,name", "1,a", "2,b"}));
  auto provided = ResourceManager::ConfigLineProvider()("Hero");
  ASSERT_TRUE(provided);
  ASSERT_EQ(provided->size(), 3u);
  EXPECT_EQ((*provided)[2], "2,b");
  EXPECT_FALSE(ResourceManager::ConfigLineProvider()("Nothing"));
  EXPECT_FALSE(reg().GetConfigText("Nothing"));
  // One message for each of the two failed lookups, through the provider and directly.
  EXPECT_EQ(Logged("soon:没有找到相应配置是否没有加入Config/ConfigList里name=Nothing"), 2u);
}

TEST_F(ResourceRegistryTest, AtlasOfAnUnlistedIdThatCannotBeLoadedIsNull) {
  int loads = 0;
  reg().loadSync = [&](const std::string&, AssetType kind) {
    ++loads;
    EXPECT_EQ(kind, AssetType::UGUIAtlas);
  };
  // The load hook runs but registers nothing, so the lookup must check again afterwards and return
  // null.
  EXPECT_FALSE(reg().GetAtlas("", "Common"));
  EXPECT_EQ(loads, 1);
  // A loaded entry indexes its toolkit atlases; the one named like the id is the result.
  auto common = std::make_shared<engine::UIAtlas>("Common");
  auto extra = std::make_shared<engine::UIAtlas>("Extra");
  reg().loadSync = [&](const std::string& key, AssetType) {
    auto rc = reg().AddNew(key, "UGUIAtlas");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["Common"] = Value(common);
    (*map)["Extra"] = Value(extra);
    rc->setData(map);
  };
  auto a = reg().GetAtlas("", "Common");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), "Common");
  // Each atlas of the loaded entry is indexed under entry id, slash, atlas name, including the one
  // nobody asked for.
  EXPECT_EQ(reg().AtlasDic().count("Common/Extra"), 1u);
  EXPECT_EQ(reg().GetAtlas("", "Common"), a);
  // Both successful calls count on the indexed entry, also the second, which needed no new atlas.
  EXPECT_EQ(reg().Find("Common/Common")->GetReferenceCount(), 2);
}

// Bounded random input for the table parser (the libFuzzer target runs the same body).
TEST_F(ResourceRegistryTest, RandomTablesNeverBreakTheParser) {
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced. The round
  // loops make no checks of their own; whatever ResourceTable verifies is the test.
  std::mt19937 rng(1234);
  const std::string alphabet = " \t\r\n#+-0123456789abGameRes/UI.txt";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    resfuzz::ResourceTable(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // Lines built from valid fields so that entries do come out.
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 5);
    for (int l = 0; l < lines; ++l) {
      // Three to twelve fields cover the shortest rejected line, the accepted layouts and the
      // overlong ones. Values run from -1000 to 1999, so many lines fail on the type, which must
      // fit 0 to 255, and with fifty ids duplicates occur too.
      const int fields = 3 + static_cast<int>(rng() % 10);
      text += "id" + std::to_string(rng() % 50);
      for (int f = 1; f < fields; ++f) text += " " + std::to_string(static_cast<int32_t>(rng() % 3000) - 1000);
      text += rng() % 2 ? "\n" : "\r\n";
    }
    resfuzz::ResourceTable(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
}

}  // namespace
}  // namespace restest

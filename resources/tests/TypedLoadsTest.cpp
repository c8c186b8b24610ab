/*
 * Checks the typed load templates against fakes that stand in for the parts that really load.
 * GetResource asks the registry set in Services and casts the stored value to the wanted type,
 * while the ResourcesManager facade passes requests to the loader it was given. An asynchronous
 * facade request is finished in two steps: the loader's handle changes state, then OnUpdate
 * delivers the item. A further test covers the list of scene bundles that GameSceneManager keeps
 * until they are released together. The two paths treat a wrong type differently: the registry one
 * throws, and the synchronous facade one returns null.
 */
#include "engine/assets/BundleFormat.h"
#include "resources/GameSceneManager.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::bundle::AssetKind;
using engine::bundle::TextEncoding;

// A registry whose loaded entries count a reference on every look-up that finds loaded data.
class CountingRegistry : public coretest::FakeResources {
 public:
  std::map<std::string, std::map<std::string, Value>> loaded;  // package -> id -> object
  std::map<std::string, int> refs;
  Value GetResource(const std::string& package, const std::string& id) override {
    auto p = loaded.find(package);
    if (p == loaded.end()) return Value();
    // Counted once the package is found and before the id is looked up. An absent id therefore
    // costs a reference, while an unknown package has already returned without one.
    ++refs[package];
    auto it = p->second.find(id);
    return it == p->second.end() ? Value() : it->second;
  }
};

class TypedLoadsTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    reg = std::make_shared<CountingRegistry>();
    // The static GetResource calls reach this fake through Services, so it has to be in place
    // before a test makes one.
    Services::SetResources(reg);
  }
  // Builds a bundle with one text asset whose content repeats its name: "text " followed by the
  // name. That lets a test tell which bundle an object came from.
  std::shared_ptr<engine::AssetBundle> Bundle(const std::string& name) {
    return engine::AssetBundle::LoadFromMemory(
        engine::bundle::WriteBundle({{name, AssetKind::Text, TextEncoding::Utf8, "", B("text " + name)}}));
  }
  std::shared_ptr<CountingRegistry> reg;
};

// The form with one argument uses the name as both package and id, hence the doubled "ResGroup"
// key. A missing string comes back as an empty optional, which keeps it apart from a text that is
// present but empty.
TEST_F(TypedLoadsTest, TextIsNullBeforeTheEntryIsLoadedAndTheTextAfter) {
  EXPECT_FALSE(ResourceManager::GetResource<std::string>("ResGroup").has_value());
  reg->loaded["ResGroup"]["ResGroup"] = Value(std::string("InitRes,ConfigList"));
  EXPECT_EQ(ResourceManager::GetResource<std::string>("ResGroup"), "InitRes,ConfigList");
}

TEST_F(TypedLoadsTest, ThePackageFormCountsOneReferencePerCallAlsoForAnAbsentId) {
  auto text = std::make_shared<engine::TextAsset>("MaskWordConfig", B("a|b"), TextEncoding::Utf8);
  // Stored as the base Object type, so the typed getter has to find the real type at run time.
  reg->loaded["Config"]["MaskWordConfig"] = Value(std::static_pointer_cast<engine::Object>(text));
  EXPECT_EQ(ResourceManager::GetResource<engine::TextAsset>("Config", "MaskWordConfig"), text);
  EXPECT_EQ(ResourceManager::GetResource<engine::TextAsset>("Config", "Absent"), nullptr);
  EXPECT_EQ(ResourceManager::GetResource<engine::TextAsset>("Config", "Absent"), nullptr);
  // One call that found its asset and two for the absent id make three. A caller must therefore
  // release once per call on a loaded package, even when it got null.
  EXPECT_EQ(reg->refs["Config"], 3);
  EXPECT_EQ(ResourceManager::GetResource<engine::TextAsset>("NotRegistered", "x"), nullptr);
  // Uses count because reading with square brackets would create the entry that must not exist.
  EXPECT_EQ(reg->refs.count("NotRegistered"), 0u);
}

// Something was found here, so the result is an error and not the null given for an absent id. The
// calls cover an object asked for as another class, an object asked for as text, and text asked
// for as an object.
TEST_F(TypedLoadsTest, AnObjectOfAnotherTypeIsACastError) {
  auto text = std::make_shared<engine::TextAsset>("t", B("x"), TextEncoding::Utf8);
  reg->loaded["P"]["t"] = Value(std::static_pointer_cast<engine::Object>(text));
  reg->loaded["P"]["s"] = Value(std::string("text"));
  EXPECT_EQ(coretest::ErrorType([] { ResourceManager::GetResource<engine::Atlas>("P", "t"); }), "InvalidCastException");
  EXPECT_EQ(coretest::ErrorType([] { ResourceManager::GetResource<std::string>("P", "t"); }), "InvalidCastException");
  EXPECT_EQ(coretest::ErrorType([] { ResourceManager::GetResource<engine::TextAsset>("P", "s"); }),
            "InvalidCastException");
}

TEST_F(TypedLoadsTest, ClearAllAbUnloadsEveryKeptBundleAndKeepsItsObjects) {
  GameSceneManager::ClearAllAb();  // empty: nothing happens
  EXPECT_TRUE(GameSceneManager::existSceneAbs().empty());
  auto a = Bundle("assets/scenes/battle.txt");
  auto b = Bundle("assets/scenes/map.txt");
  auto obj = a->LoadAsset<engine::TextAsset>("assets/scenes/battle.txt");
  ASSERT_TRUE(obj);
  GameSceneManager::AddAb(a);
  GameSceneManager::AddAb(b);
  GameSceneManager::AddAb(a);  // the same bundle twice
  // The list does not filter duplicates: two bundles added in three calls make three entries.
  // ClearAllAb therefore meets the first bundle again after unloading it and must cope with that.
  EXPECT_EQ(GameSceneManager::existSceneAbs().size(), 3u);
  GameSceneManager::ClearAllAb();
  EXPECT_TRUE(GameSceneManager::existSceneAbs().empty());
  EXPECT_FALSE(*a);
  EXPECT_FALSE(*b);
  EXPECT_TRUE(*obj) << "objects read from a released scene bundle stay usable";
  EXPECT_EQ(obj->text(), "text assets/scenes/battle.txt");
}

// Stands in for the real loader: it notes each request as a line of text and returns what the test
// has prepared, so the test decides when an asynchronous load ends.
class RecordingLoader : public ResourcesLoaderBase {
 public:
  std::vector<std::string> calls;
  std::shared_ptr<engine::AssetObject> result;
  std::function<void(std::shared_ptr<engine::AssetObject>)> pending;
  // Returns the prepared object whatever type is asked for, which leaves the type check to the
  // facade.
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string& relativeFile, const std::string& ext,
                                                     const std::string& assetType, AssetLoadedEvents) override {
    calls.push_back(relativeFile + ext + " as " + assetType);
    return result;
  }
  int32_t AsyncLoadResources(const std::string& relativeFile, const std::string& ext, const std::string& assetType,
                             LoadPriority, AssetLoadedEvents,
                             std::function<void(std::shared_ptr<engine::AssetObject>)> done) override {
    calls.push_back("async " + relativeFile + ext + " as " + assetType);
    pending = std::move(done);
    return 7;
  }
  // The rest of the loader interface is not used by the typed loads.
  void Init(const std::string&, const std::string&, int32_t) override {}
  // Hands out a result that is still loading. The test keeps the same handle and completes it
  // later by filling in the asset and the state.
  Result AsyncLoadResources(const std::string& relativeFile, const std::string& ext, const std::string& assetType,
                            LoadPriority, AssetLoadedEvents) override {
    calls.push_back("async " + relativeFile + ext + " as " + assetType);
    handle = std::make_shared<AsyncResourcesLoadResult>();
    handle->m_relativeFile = relativeFile;
    handle->m_state = AssetBundleLoadState::e_loading;
    return handle;
  }
  Result handle;
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&,
                                                           AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&, LoadPriority,
                                  AssetLoadedEvents) override {
    return nullptr;
  }
  void UnloadResources(const std::shared_ptr<engine::AssetObject>&) override {}
  void UnloadBundleByName(const std::string&) override {}
  void OnUpdate() override {}
  void RecycleLoader(const Result&) override {}
  void Release() override {}
};

TEST_F(TypedLoadsTest, TypedLoadsGoThroughTheActiveLoader) {
  auto& facade = ResourcesManager::instance();
  EXPECT_EQ(&facade, &ResourcesManager::instance());
  // Must run before SetLoader below, since it checks the error raised while the facade has no
  // loader.
  EXPECT_EQ(coretest::ErrorType([&] { facade.LoadResource<engine::TextAsset>("a", ".txt", AssetLoadedEvents::none); }),
            "InvalidOperationException")
      << "no loader";
  auto loader = std::make_shared<RecordingLoader>();
  facade.SetLoader(loader);
  loader->result = std::make_shared<engine::TextAsset>("a", B("x"), TextEncoding::Utf8);
  EXPECT_EQ(facade.LoadResource<engine::TextAsset>("assets/a", ".txt", AssetLoadedEvents::none), loader->result);
  // The loader returned the text asset here too. The facade found that it is not an Atlas and gave
  // null, without an error.
  EXPECT_EQ(facade.LoadResource<engine::Atlas>("assets/a", ".txt", AssetLoadedEvents::none), nullptr);
  auto item = std::make_shared<LoadAssetItem>();
  item->FileName = "LoginView";
  std::shared_ptr<LoadAssetItem> delivered;
  // The callback gets the same item that was passed in, with Obj filled, so a caller can recognise
  // its request by pointer.
  facade.AsyncLoadResource<engine::Template>("assets/ui/loginview", ".prefab", item, LoadPriority::eHigh,
                                             [&](const std::shared_ptr<LoadAssetItem>& i) { delivered = i; },
                                             AssetLoadedEvents::none);
  EXPECT_FALSE(delivered);
  ASSERT_TRUE(loader->handle);
  loader->handle->m_asset = loader->result;
  // Changing the handle alone delivers nothing. The facade looks at its pending results in
  // OnUpdate, so a caller that stops stepping it never gets its callback.
  loader->handle->m_state = AssetBundleLoadState::e_loaded;
  EXPECT_FALSE(delivered) << "delivered by the facade's step";
  facade.OnUpdate();
  EXPECT_EQ(delivered, item);
  EXPECT_EQ(item->Obj, loader->result);
  // Template is requested under the type name "GameObject", so the name the loader sees need not
  // match the C++ class. The first call is not in the list because no loader was there to note it.
  EXPECT_EQ(loader->calls, (std::vector<std::string>{"assets/a.txt as TextAsset", "assets/a.txt as Atlas",
                                                     "async assets/ui/loginview.prefab as GameObject"}));
}

}  // namespace
}  // namespace restest

// The Lua view host with the demo's view module and small modules of its own: the parameter
// step (re-read or once, kinds checked, duplicate names), binding, show and hide with their bus
// commands, the blurred background's late capture, preloading, and a view of a closed state.
#include "engine/object/Transform.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "resources/PrefabSpriteAssetManager.h"
#include "resources/ResourceManager.h"
#include "resources/SystemMemory.h"
#include "scripting/lua/LuaViewUIHost.h"
#include "scripting/tests/ScriptingFixture.h"
#include "engine/render/Camera.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIRoot.h"
#include "fx/BlurBackground.h"
#include "ui/UIManager.h"

namespace scriptingtest {
namespace {

using engine::LogType;

// Flattens each message to its command number followed by its arguments, separated by spaces: 1202
// with "UIDemoView" and 3 becomes "1202 UIDemoView 3", and a message without arguments is just
// "1094". Tests can then compare the whole traffic, order included, as plain strings.
class Recorder : public IMessage {
 public:
  std::vector<std::string> got;
  void RecvMsg(int32_t cmd, const Args& data) override {
    std::string s = std::to_string(cmd);
    for (const auto& v : data.items()) s += " " + v.toString();
    got.push_back(s);
  }
};

// Takes the place of the real load queue and keeps the name list of each Load call without loading
// anything, so a test sees both the names and how they were grouped into calls.
class RecordingLoadQueue : public ILoadQueue {
 public:
  std::vector<std::vector<std::string>> loads;
  void ClearAuto() override {}
  void Load(const std::vector<std::string>& names) override { loads.push_back(names); }
};

class LuaViewTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    bus = std::make_shared<Recorder>();
    // The recorder is registered for these two commands alone, so other bus traffic can't disturb
    // the exact comparisons of got.
    for (int cmd : {1202, 1094}) Message::Instance().Add(cmd, bus);
  }
  // Starts the host with the demo sources plus the test's own modules. An extra file with the name
  // of a demo file replaces it, because the extras are written into the same map afterwards.
  void StartWith(const LuaFiles& extra = {}) {
    const fs::path lua = SCRIPTING_DEMO_LUA_DIR;
    LuaFiles game = ReadLuaFolder(lua / "Game");
    for (const auto& [k, v] : extra) game[k] = v;
    Start(game, ReadLuaFolder(lua / "Proto"), ReadLuaFolder(lua / "ToLua"));
    ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  }
  // Reads the list of calls that a module keeps about itself, joined by commas. The module must be
  // a global table with a calls list, as UIDemoView and ParamView have.
  std::string Calls(const std::string& module) {
    return L().doString("return table.concat(" + module + ".calls, ',')")[0].asString();
  }
  std::shared_ptr<Recorder> bus;
};

// A module whose parameters are given by the test through the global P.
const char* const kParamView =
    "ParamView = {calls = {}}\n"
    "local function note(n) ParamView.calls[#ParamView.calls + 1] = n end\n"
    "function ParamView.ReInit(data) note('ReInit') end\n"
    "function ParamView.GetParameter() note('GetParameter') return P end\n";

TEST_F(LuaViewTest, TheDemoViewGoesThroughItsLife) {
  StartWith();
  auto view = std::make_shared<LuaView>("UIDemoView");
  // This step reads the module's parameters into the view. In needRes the key is the resource name
  // and the value its type, and the view's own prefab package is listed there too.
  view->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_EQ(view->Layer(), UILayer::Default);
  EXPECT_TRUE(view->IsFull());
  EXPECT_EQ(view->prefabPackage, "uidemoview");
  EXPECT_EQ(view->needRes, (std::map<std::string, std::string>{{"uidemoview", "GameUI"}}));
  EXPECT_FALSE(view->needReInit) << "omitted: read once";
  EXPECT_FALSE(view->needResHasAllLoad);

  auto go = engine::GameObject::Create("UIDemoView");
  auto title = engine::GameObject::Create("LB_Title");
  // The children are attached before InitLuaView, because the module writes the title and hooks up
  // the close button during that call.
  title->transform()->setParent(go->transform());
  auto label = title->AddComponent<engine::UILabel>();
  auto close = engine::GameObject::Create("BT_Close");
  close->transform()->setParent(go->transform());
  view->InitLuaView(go);
  EXPECT_TRUE(view->viewHasInit);
  EXPECT_EQ(label->text(), "Demo") << "the module writes its widgets";
  close->SendMessage("OnClick");
  EXPECT_EQ(L().doString("return UIDemoView.closeClicks")[0].toInt32(), 1) << "its click handler runs";
  EXPECT_EQ(L().doString("return UIDemoView.host.LuaName")[0].asString(), "UIDemoView") << "Init got the host";
  // Two shows without a hide between them: each one reaches the module and resets the label text,
  // but together with the hide below they lead to a single 1202 on the bus.
  view->Show(Args{Value(5)});
  view->Show(Args{Value(6)});
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(L().doString("return LuaUIHelper.resets")[0].toInt32(), 2) << "ResetLabelText after every show";
  view->RecvMsg(77, Args{Value("x")});
  view->Back();
  view->Hide();
  EXPECT_FALSE(go->activeSelf());
  // The last part of the 1202 message is the layer number, 3 for this view. AtlasView, declared
  // with layer = 4, sends 4 in its place.
  EXPECT_EQ(bus->got, (std::vector<std::string>{"1202 UIDemoView 3", "1094"})) << "full-screen: 1202 then 1094";
  view->Dispose();
  EXPECT_TRUE(go->destroyed());
  // The parameters are read once, and Init, Adaptive and LanguageText run once, in this order,
  // before the first Show. The second Show doesn't repeat them.
  EXPECT_EQ(Calls("UIDemoView"),
            "GetParameter,Init,Adaptive,LanguageText,Show,Show,RecvMsg 77,Back,Hide,Dispose");
  EXPECT_TRUE(view->CheckNeddRes(12345));
}

TEST_F(LuaViewTest, NeedReInitReadsTheParametersBeforeEveryShow) {
  StartWith({{"ParamView.lua", kParamView}});
  // With needReInit = true, each of the three load steps calls ReInit and then GetParameter. Left
  // out or false, that pair runs on the first step and the other two steps leave the module alone.
  struct Case {
    const char* params;
    const char* calls;
  } cases[] = {
      {"P = {layer = 4, isFull = false, needReInit = true}", "ReInit,GetParameter,ReInit,GetParameter,ReInit,GetParameter"},
      {"P = {layer = 4, isFull = false}", "ReInit,GetParameter"},
      {"P = {layer = 4, isFull = false, needReInit = false}", "ReInit,GetParameter"},
  };
  for (const auto& c : cases) {
    L().doString(c.params);
    auto view = std::make_shared<LuaView>("ParamView");
    // Emptied after the view is made, so the list holds just the calls of the three load steps
    // below and nothing from the previous case.
    L().doString("ParamView.calls = {}");
    for (int i = 0; i < 3; ++i) view->LoadNeedResAssetBundle(Args::Empty());
    EXPECT_EQ(Calls("ParamView"), c.calls) << c.params;
    EXPECT_EQ(view->Layer(), UILayer::Secondary);
    EXPECT_TRUE(view->needResHasAllLoad) << "nothing needed";
  }
}

TEST_F(LuaViewTest, WithoutGetParameterReLoadLaterShowsLoadNothing) {
  StartWith({{"ParamView.lua", std::string(kParamView) +
                                   "function ParamView.GetParameterReLoad() return {needResAssetBundle = "
                                   "{{type = 'Atlas', name = 'icons'}}} end\n"},
             {"Plain.lua", "Plain = {}\nfunction Plain.GetParameter() return {layer = 3, isFull = false, "
                           "needResAssetBundle = {{type = 'UIPrefab', name = 'plain'}}} end\nreturn Plain\n"}});
  auto plain = std::make_shared<LuaView>("Plain");
  plain->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_FALSE(plain->needResHasAllLoad);
  // Stands in for the view manager, which takes the names out once they are loaded. The next load
  // step must then not fill needRes again from the first parameters, as Plain offers no
  // GetParameterReLoad.
  plain->needRes.clear();  // the view manager loaded them
  plain->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_TRUE(plain->needResSecond.empty());
  EXPECT_TRUE(plain->needRes.empty());
  EXPECT_TRUE(plain->needResHasAllLoad);

  L().doString("P = {layer = 4, isFull = false}");
  auto reload = std::make_shared<LuaView>("ParamView");
  // The first step reads P, which needs nothing. The second takes its list from
  // GetParameterReLoad, so "icons" appears in needRes and needResHasAllLoad goes back to false.
  reload->LoadNeedResAssetBundle(Args::Empty());
  reload->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_EQ(reload->needRes, (std::map<std::string, std::string>{{"icons", "Atlas"}})) << "later shows ensure these";
  EXPECT_FALSE(reload->needResHasAllLoad);
}

TEST_F(LuaViewTest, AParameterOfTheWrongKindOrADuplicateNameFailsTheStep) {
  StartWith({{"ParamView.lua", kParamView}});
  // The entries cover a value of the wrong type for each field, a fractional layer, a layer number
  // out of range, and lists whose items lack a name or aren't tables. The duplicate case matters
  // because needRes is keyed by name: 'a' as a prefab and 'a' as an atlas would share one entry.
  const char* bad[] = {
      "P = {layer = 3, isFull = 'x'}",
      "P = {layer = 'top', isFull = true}",
      "P = {layer = 3.5, isFull = true}",
      "P = {layer = 99, isFull = true}",
      "P = {layer = 3, isFull = true, needReInit = 1}",
      "P = {layer = 3, isFull = true, prefabPackage = {}}",
      "P = {layer = 3, isFull = true, needResAssetBundle = {{type = 'UIPrefab', name = 'a'}, {type = 'Atlas', name = 'a'}}}",
      "P = {layer = 3, isFull = true, needResAssetBundle = {{type = 'UIPrefab'}}}",
      "P = {layer = 3, isFull = true, needResAssetBundle = {'a'}}",
  };
  for (const char* params : bad) {
    L().doString(params);
    auto view = std::make_shared<LuaView>("ParamView");
    EXPECT_THROW(view->LoadNeedResAssetBundle(Args::Empty()), ScriptError) << params;
    // Several of these tables hold a valid layer = 3 next to the bad value, so a layer still at 0
    // shows that the parameters are checked as a whole before any of them is stored.
    EXPECT_EQ(view->Layer(), static_cast<UILayer>(0)) << "nothing of a failed step is kept: " << params;
    EXPECT_FALSE(view->IsFull()) << params;
    EXPECT_TRUE(view->needRes.empty()) << params;
  }
}

TEST_F(LuaViewTest, AMissingGetParameterIsLoggedAndTheDefaultsStay) {
  StartWith({{"NoParams.lua", "NoParams = {}\nreturn NoParams\n"}});
  auto view = std::make_shared<LuaView>("NoParams");
  view->LoadNeedResAssetBundle(Args::Empty());
  // The missing function is an error in the log rather than an exception, so the view can still be
  // initialised, shown and hidden with its default values.
  EXPECT_TRUE(Logged("NoParams 未定义GetParameter方法", LogType::Error));
  EXPECT_EQ(view->prefabPackage, "");
  EXPECT_FALSE(view->IsFull());
  // Module functions that do not exist are skipped.
  view->InitLuaView(engine::GameObject::Create("NoParams"));
  view->Show(Args::Empty());
  view->Hide();
  // With no parameters read, the layer stays 0, and that is the number the message carries.
  EXPECT_EQ(bus->got, std::vector<std::string>{"1202 NoParams 0"}) << "not full-screen: only 1202";
}

TEST_F(LuaViewTest, AnErrorInAModuleFunctionReachesTheCaller) {
  StartWith({{"Boom.lua", "Boom = {}\nfunction Boom.Show() error('show fails') end\nreturn Boom\n"}});
  auto view = std::make_shared<LuaView>("Boom");
  // No load step is run first: InitLuaView and Show work with the default parameters, and Boom has
  // no other functions to call.
  view->InitLuaView(engine::GameObject::Create("Boom"));
  EXPECT_THROW(view->Show(Args::Empty()), engine::lua::LuaError);
}

TEST_F(LuaViewTest, ACaptureDeliveredAfterHideIsDestroyed) {
  StartWith();
  std::vector<std::shared_ptr<LuaView>> armed;
  // Replaces the hook that starts a capture with one that just notes the request. The test then
  // plays the camera's part and delivers textures itself through CreateBlurbackgroundEnd, at the
  // moment it chooses.
  LuaView::StartCreateBackground = [&](const std::shared_ptr<LuaView>& v, bool) { armed.push_back(v); };
  auto view = std::make_shared<LuaView>("UIDemoView");
  view->LoadNeedResAssetBundle(Args::Empty());
  auto go = engine::GameObject::Create("UIDemoView");
  view->InitLuaView(go);
  view->Show(Args::Empty());
  auto widget = engine::GameObject::Create("blur")->AddComponent<engine::UITexture>();
  // A position with three different non-zero values shows what the delivery does with it: x and y
  // go to 0, and z keeps its 7.
  widget->transform()->setPosition(engine::Vector3(5, 6, 7));

  // Delivered while shown: placed and sized, the view comes back.
  view->CreateBlurBackground(widget);
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_FALSE(go->activeSelf()) << "hidden while the capture runs";
  // The dark tint is already on the widget at this point, before any texture has been delivered.
  EXPECT_NEAR(widget->color().r, 70.0f / 255, 1e-6);
  auto shot = engine::RenderTexture::GetTemporary(4, 4);
  view->CreateBlurbackgroundEnd(shot);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(widget->mainTexture(), shot);
  EXPECT_EQ(widget->transform()->position(), engine::Vector3(0, 0, 7));
  EXPECT_EQ(widget->width(), Global::designWidth + 2);
  EXPECT_EQ(widget->height(), Global::designHeight + 2);

  // Delivered after hide: destroyed, the view stays hidden.
  view->CreateBlurBackground(widget);
  // Hiding comes between the request and its delivery. The earlier texture is destroyed by the
  // hide, and the one arriving later has no shown view to go to, so it is destroyed on arrival and
  // the object isn't activated again.
  view->Hide();
  EXPECT_TRUE(shot->destroyed()) << "hide drops the background";
  auto late = engine::RenderTexture::GetTemporary(4, 4);
  view->CreateBlurbackgroundEnd(late);
  EXPECT_TRUE(late->destroyed());
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(widget->mainTexture(), nullptr);

  // No widget: a warning, the capture still runs.
  view->Show(Args::Empty());
  view->CreateBlurBackground(nullptr);
  EXPECT_TRUE(Logged("LuaView CreateBlurBackground参数为空 name = UIDemoView", LogType::Warning));
  // Two requests with a widget and this one without: the null widget is reported, but the capture
  // is still asked for.
  EXPECT_EQ(armed.size(), 3u);
}

TEST_F(LuaViewTest, PreloadQueuesTheNamedResources) {
  auto queue = std::make_shared<RecordingLoadQueue>();
  // The recording queue is installed first, so it is the one in place when the preload runs.
  Services::SetLoadQueue(queue);
  StartWith({{"Pre.lua", "Pre = {}\nfunction Pre.GetParameter() return {prefabPackage = 'pre', "
                         "needResAssetBundle = {'atlas_a', 'atlas_b'}} end\nreturn Pre\n"}});
  LuaView::LoadLuaViewResource("Pre");
  ASSERT_EQ(queue->loads.size(), 1u);
  // All names go out in a single Load call: the needed resources in the order the module lists
  // them, then the prefab package.
  EXPECT_EQ(queue->loads[0], (std::vector<std::string>{"atlas_a", "atlas_b", "pre"}));
  EXPECT_THROW(LuaView::LoadLuaViewResource("UIDemoView"), ScriptError) << "the table form is not taken here";
}

TEST_F(LuaViewTest, AViewOfAClosedStateDoesNothing) {
  StartWith();
  auto view = std::make_shared<LuaView>("UIDemoView");
  view->LoadNeedResAssetBundle(Args::Empty());
  view->InitLuaView(engine::GameObject::Create("UIDemoView"));
  view->Show(Args::Empty());
  ASSERT_FALSE(L().doString("return UIDemoView.host == nil")[0].asBool()) << "the module keeps its host";
  // A weak pointer watches the old state without keeping it alive. The module holds its host view,
  // and if the view in turn owned the state, the three would keep each other alive and the pointer
  // would never expire.
  std::weak_ptr<engine::lua::LuaState> oldState = LuaManager::Instance().LuaPtr();
  LuaManager::RelaodInstance();
  EXPECT_TRUE(oldState.expired()) << "a view kept by its module does not keep the replaced state alive";
  // The C++ side still holds the view after the reload. Its calls find the state closed and do
  // nothing, and three calls in a row leave one log entry.
  view->Show(Args::Empty());
  view->RecvMsg(5, Args::Empty());
  view->Hide();
  EXPECT_EQ(CountLogged("LuaView UIDemoView: its Lua state has been closed"), 1u);
}

// A template whose sprite registry entry lists three paths for the atlas "icons": two sprite
// widgets and a child without one; "Missing" is not in the template.
class LuaViewAtlasTest : public LuaViewTest {
 protected:
  // The singletons are reset before they are filled, so no atlas, reference count or registry
  // entry of an earlier test is left to affect the counts checked here.
  void SetUp() override {
    LuaViewTest::SetUp();
    ResourceManager::ResetForTests();
    PrefabSpriteAssetManager::ResetForTests();
    SystemMemory::SetMBForTests(2048);  // releases take effect
    InstallSpriteRegistry();
    // Stands in for the asset loader: it counts the load and registers an entry under the
    // requested key that holds the test's atlas under "icons". GetAtlas can then find it by that
    // name, and the test can compare pointers with icons.
    ResourceManager::Instance().loadSync = [this](const std::string& key, AssetType) {
      ++atlasLoads;
      auto rc = ResourceManager::Instance().AddNew(key, "UGUIAtlas");
      auto map = std::make_shared<ResourceConfig::DataMap>();
      (*map)["icons"] = Value(std::static_pointer_cast<engine::Object>(icons));
      rc->setData(map);
    };
  }
  // Kept apart from SetUp so that a test can remove the registry and put it back later.
  void InstallSpriteRegistry() {
    auto files = std::make_shared<AssetPrefabFiles>();
    PrefabData d;
    d.PrefabName = "atlasview";
    // The registry maps an atlas key to child paths. "Row" exists but has no sprite and "Missing"
    // has no child, so two of the four paths yield widgets. The second atlas names the same "Icon"
    // child, but the view doesn't list that atlas for its later shows.
    d.SpriteDictionary["icons/icons"] = {"Icon", "Row/Gem", "Row", "Missing"};
    d.SpriteDictionary["other/other"] = {"Icon"};
    files->PrefabDatas["atlasview"] = d;
    PrefabSpriteAssetManager::Instance().AssetFiles = files;
  }
  void TearDown() override {
    // These settings outlive a single test, so they are undone here, the memory size by going back
    // to no override, before the base fixture shuts down.
    SystemMemory::SetMBForTests(std::nullopt);
    PrefabSpriteAssetManager::ResetForTests();
    ResourceManager::ResetForTests();
    LuaViewTest::TearDown();
  }
  // Builds the object tree the registry paths refer to. It also appends the sprites to the member
  // list in path order, so sprites[0] is "Icon" and sprites[1] is "Row/Gem".
  std::shared_ptr<engine::GameObject> Template() {
    auto go = engine::GameObject::Create("AtlasView");
    for (const char* path : {"Icon", "Row", "Row/Gem"}) {
      std::string p = path;
      auto parent = go->transform();
      // For "Row/Gem" the part before the slash is looked up as the parent and "Gem" becomes the
      // new child's name. "Row" must therefore come before "Row/Gem" in the list above.
      if (auto slash = p.find('/'); slash != std::string::npos) {
        parent = go->transform()->Find(p.substr(0, slash));
        p = p.substr(slash + 1);
      }
      auto child = engine::GameObject::Create(p);
      child->transform()->setParent(parent);
      if (p != "Row") sprites.push_back(child->AddComponent<engine::UISprite>());
    }
    return go;
  }
  // Gives the number of uses of a key that are noted under AtlasView for release on hide. A
  // missing table and a missing key both read as 0, and looking them up adds no entry.
  int32_t Recorded(const std::string& key) {
    const auto& tables = ResourceManager::Instance().UnloadAssetsTables();
    auto t = tables.find("AtlasView");
    if (t == tables.end()) return 0;
    auto k = t->second.find(key);
    return k == t->second.end() ? 0 : k->second;
  }
  std::shared_ptr<engine::UIAtlas> icons = std::make_shared<engine::UIAtlas>("icons");
  std::vector<std::shared_ptr<engine::UISprite>> sprites;
  int atlasLoads = 0;
};

const char* const kAtlasView =
    "AtlasView = {}\n"
    "function AtlasView.GetParameter() return {layer = 4, isFull = false, prefabPackage = 'atlasview'} end\n"
    "function AtlasView.GetParameterReLoad() return {needResAssetBundle = {{type = 'UGUIAtlas', name = 'icons/icons'}}} end\n"
    "return AtlasView\n";

TEST_F(LuaViewAtlasTest, LaterShowsRebindTheListedSpritesAndHideReleasesWhatTheyRecorded) {
  StartWith({{"AtlasView.lua", kAtlasView}});
  auto view = std::make_shared<LuaView>("AtlasView");
  view->LoadNeedResAssetBundle(Args::Empty());
  view->InitLuaView(Template());
  // The sprites are gathered by InitLuaView, which needs the load step before it for prefabPackage
  // and needResSecond, and the template's children for the paths.
  ASSERT_EQ(view->spriteList.size(), 1u) << "only the atlas keys of needResSecond";
  ASSERT_EQ(view->spriteList["icons/icons"].size(), 2u) << "the listed children that exist and draw sprites";
  EXPECT_EQ(view->spriteList["icons/icons"][0], sprites[0]);
  EXPECT_EQ(view->spriteList["icons/icons"][1], sprites[1]);

  // First show: the atlas came with the template; one use of each key is recorded.
  view->Show(Args::Empty());
  // The first show neither loads nor assigns an atlas, so the sprites stay as the template made
  // them. It records a single use for the key, although two widgets draw from it.
  EXPECT_EQ(atlasLoads, 0);
  EXPECT_EQ(sprites[0]->atlas(), nullptr);
  EXPECT_EQ(Recorded("icons/icons"), 1);
  view->Hide();
  EXPECT_EQ(Recorded("icons/icons"), 0) << "hide empties the table";

  // Later shows: every widget takes the atlas from the registry, one recorded use each.
  auto held = ResourceManager::Instance().GetAtlas("icons", "icons");  // someone else's reference
  ASSERT_EQ(held, icons);
  view->Show(Args::Empty());
  EXPECT_EQ(sprites[0]->atlas(), icons);
  EXPECT_EQ(sprites[1]->atlas(), icons);
  EXPECT_EQ(view->KeyName, "icons");
  EXPECT_EQ(Recorded("icons/icons"), 2);
  // One reference held by the test plus one for each of the two widgets makes 3. The hide then
  // gives back the two recorded ones and leaves 1.
  EXPECT_EQ(ResourceManager::Instance().Find("icons/icons")->GetReferenceCount(), 3);
  view->Hide();
  EXPECT_EQ(ResourceManager::Instance().Find("icons/icons")->GetReferenceCount(), 1) << "the view's two uses released";
  EXPECT_EQ(bus->got, (std::vector<std::string>{"1202 AtlasView 4", "1202 AtlasView 4"}));
}

TEST_F(LuaViewAtlasTest, WithoutARegistryEntryOrReloadParametersNothingIsCollected) {
  StartWith({{"AtlasView.lua", kAtlasView},
             {"Bare.lua", "Bare = {}\nfunction Bare.GetParameter() return {layer = 4, isFull = false, "
                          "prefabPackage = 'atlasview'} end\nreturn Bare\n"}});
  // Removes the registry that SetUp installed. InitLuaView must cope with its absence and simply
  // collect no sprites.
  PrefabSpriteAssetManager::Instance().AssetFiles.reset();
  auto noRegistry = std::make_shared<LuaView>("AtlasView");
  noRegistry->LoadNeedResAssetBundle(Args::Empty());
  noRegistry->InitLuaView(Template());
  EXPECT_TRUE(noRegistry->spriteList.empty());

  // The registry is back before the second view is made, so its empty list can be put down to the
  // missing GetParameterReLoad and nothing else.
  InstallSpriteRegistry();
  auto bare = std::make_shared<LuaView>("Bare");
  bare->LoadNeedResAssetBundle(Args::Empty());
  bare->InitLuaView(Template());
  EXPECT_TRUE(bare->spriteList.empty()) << "no needResSecond: no atlas keys";
  bare->Show(Args::Empty());
  bare->Hide();
  // A second show is where AtlasView would rebind its sprites. With nothing collected, it must not
  // ask for an atlas.
  bare->Show(Args::Empty());
  EXPECT_EQ(atlasLoads, 0);
}

TEST_F(LuaViewTest, APreInstantiatedTemplateGetsItsSafeAreaOffsets) {
  StartWith();
  auto view = std::make_shared<coretest::FakeView>();
  view->size = 2.0f;
  Services::SetView(view);
  // The offsets are globals shared with other tests, so their values are saved here and put back
  // at the end.
  const engine::Vector2 savedTop = Global::pixelOffest, savedBottom = Global::pixelOffestBottom;
  Global::pixelOffest = engine::Vector2(3, 4);
  Global::pixelOffestBottom = engine::Vector2(5, 6);
  struct Case {
    UILayer layer;
    engine::Vector2 top;
  } cases[] = {
      {UILayer::Default, engine::Vector2(3, 4 - 20.0f / 2)},  // shows the resource bar
      {UILayer::Tip, engine::Vector2(3, 4)},
  };
  for (const auto& c : cases) {
    auto go = engine::GameObject::Create("UIDemoView");
    auto top = engine::GameObject::Create("Top");
    top->transform()->setParent(go->transform());
    auto topAnchor = top->AddComponent<engine::UIAnchor>();
    auto bottom = engine::GameObject::Create("Bottom");
    bottom->transform()->setParent(go->transform());
    auto bottomAnchor = bottom->AddComponent<engine::UIAnchor>();
    // The object is passed in ready made, so the offsets are applied within Create, with no load
    // step or InitLuaView call before it. The layer comes from the argument as well.
    auto v = LuaView::Create("UIDemoView", c.layer, true, go);
    EXPECT_EQ(topAnchor->pixelOffset, c.top) << static_cast<int>(c.layer);
    EXPECT_EQ(bottomAnchor->pixelOffset, engine::Vector2(5, 6));
    EXPECT_EQ(v->Layer(), c.layer);
  }
  // Children without anchors, or no such children, are skipped.
  auto plain = engine::GameObject::Create("UIDemoView");
  // "Top" is there but has no anchor, and "Bottom" doesn't exist at all, so this one object covers
  // both ways of being skipped.
  engine::GameObject::Create("Top")->transform()->setParent(plain->transform());
  EXPECT_NO_THROW(LuaView::Create("UIDemoView", UILayer::Tip, false, plain));
  Global::pixelOffest = savedTop;
  Global::pixelOffestBottom = savedBottom;
}

}  // namespace
}  // namespace scriptingtest

// The Lua host as the view manager's Lua half: views made through ui's host interface, and
// the blurred background armed on the UI camera's grab component.
namespace scriptingtest {
namespace {

class LuaViewUITest : public LuaViewTest {
 protected:
  // The capture hook, the registered host and the view manager are shared by the whole process.
  // They are cleared before the base fixture takes down the scripting side they refer to.
  void TearDown() override {
    LuaView::StartCreateBackground = nullptr;
    SetLuaViewHost(nullptr);
    UIManager::ResetForTests();
    LuaViewTest::TearDown();
  }
  // "UI Root" with its UI camera and perspective camera, as the view manager finds them; the
  // UI camera's object.
  static std::shared_ptr<engine::GameObject> MakeUIRoot() {
    // Has to run before the first UIManager::Instance() of a test, because the view manager looks
    // for these objects by then and puts its capture component on the camera returned here.
    auto root = engine::GameObject::Create("UI Root");
    root->setLayer(5);
    root->AddComponent<engine::UIRoot>();
    auto cam = engine::GameObject::Create("Camera");
    cam->transform()->SetParent(root->transform(), false);
    cam->AddComponent<engine::Camera>()->setOrthographic(true);
    cam->AddComponent<engine::UICamera>();
    auto persp = engine::GameObject::Create("PerspectCamera");
    persp->transform()->SetParent(root->transform(), false);
    persp->AddComponent<engine::Camera>();
    return cam;
  }
};

TEST_F(LuaViewUITest, TheHostMakesLuaViewsTheViewManagerCanDrive) {
  StartWith();
  // From here on the view is driven through the interface alone, as the view manager would do it,
  // where the other tests call LuaView directly.
  ILuaViewHost* host = GetLuaViewHost();
  ASSERT_NE(host, nullptr) << "registered at start-up";
  auto view = host->CreateLuaView("UIDemoView");
  ASSERT_TRUE(view);
  view->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_EQ(view->LuaName(), "UIDemoView");
  EXPECT_EQ(view->Layer(), UILayer::Default);
  EXPECT_TRUE(view->IsFull());
  EXPECT_EQ(view->PrefabPackage(), "uidemoview");
  EXPECT_EQ(view->NeedRes(), (std::map<std::string, std::string>{{"uidemoview", "GameUI"}}));
  auto go = engine::GameObject::Create("UIDemoView");
  view->InitLuaView(go);
  EXPECT_TRUE(view->ViewHasInit());
  EXPECT_EQ(view->MGameObject(), go);
  // The arguments are stored on the view first and read back for Show, so the round trip through
  // the interface is covered too.
  view->SetShowViewData(Args{Value(3)});
  view->Show(view->ShowViewData());
  view->Hide();
  view->Dispose();
  EXPECT_EQ(Calls("UIDemoView"), "GetParameter,Init,Adaptive,LanguageText,Show,Hide,Dispose");
  // Unwrap leads from the interface object back to the LuaView behind it, for code that needs the
  // concrete type.
  ASSERT_TRUE(luaviewui::Unwrap(view));
  EXPECT_EQ(luaviewui::Unwrap(view)->luaName, "UIDemoView");
}

TEST_F(LuaViewUITest, TheBlurredBackgroundIsArmedOnTheUICameraGrab) {
  StartWith();
  auto view = std::make_shared<LuaView>("UIDemoView");
  view->LoadNeedResAssetBundle(Args::Empty());
  view->InitLuaView(engine::GameObject::Create("UIDemoView"));
  view->Show(Args::Empty());
  auto widget = engine::GameObject::Create("blur")->AddComponent<engine::UITexture>();
  // Without a view manager there is no UI camera: a warning, no capture.
  view->CreateBlurBackground(widget);
  EXPECT_TRUE(Logged("no UI camera grab component", LogType::Warning));

  auto cam = MakeUIRoot();
  // Called for its effect: creating the view manager adds the capture component to the UI camera,
  // switched off until a view asks for a background.
  UIManager::Instance();
  auto grab = cam->GetComponent<CreateBlurBackground>();
  ASSERT_TRUE(grab) << "the view manager puts the grab component on the UI camera";
  EXPECT_FALSE(grab->enabled());
  view->CreateBlurBackground(widget);
  EXPECT_TRUE(grab->enabled()) << "armed for the next rendered frame";
}

TEST_F(LuaViewUITest, ViewsAskingInOneFrameAllComeBackEachWithItsOwnCaptureAndScreenshotsFeedTheCache) {
  StartWith();
  // Without the view manager's capture component a screenshot is a null reference.
  EXPECT_THROW(L().doString("LuaUtilsCallAfterCheckGlobalVersionCode.Screenshot()"), engine::lua::LuaError);
  MakeUIRoot();
  auto& ui = UIManager::Instance();
  // Taken before any capture and compared with the count at the very end, so a temporary texture
  // that isn't given back along the way makes the test fail.
  const int inUse = engine::RenderTexture::temporaryInUseCount();
  struct Shown {
    std::shared_ptr<LuaView> view;
    std::shared_ptr<engine::GameObject> go;
    std::shared_ptr<engine::UITexture> widget;
  };
  std::vector<Shown> views;
  // Both views use the same Lua module but have their own object and widget, so a capture
  // delivered to the wrong view would show.
  for (const char* name : {"first", "second"}) {
    Shown s{std::make_shared<LuaView>("UIDemoView"), engine::GameObject::Create(name),
            engine::GameObject::Create(std::string(name) + "Blur")->AddComponent<engine::UITexture>()};
    s.view->LoadNeedResAssetBundle(Args::Empty());
    s.view->InitLuaView(s.go);
    s.view->Show(Args::Empty());
    views.push_back(s);
  }
  // Both requests are made before a frame is rendered. The second must not push out the first, and
  // one Frame() has to serve them both, with a separate texture for each.
  views[0].view->CreateBlurBackground(views[0].widget);
  views[1].view->CreateBlurBackground(views[1].widget);
  for (const auto& s : views) EXPECT_FALSE(s.go->activeSelf());
  Frame();
  for (const auto& s : views) {
    EXPECT_TRUE(s.go->activeSelf()) << s.go->name();
    ASSERT_TRUE(s.widget->mainTexture()) << s.go->name();
  }
  EXPECT_NE(views[0].widget->mainTexture(), views[1].widget->mainTexture());

  // A view request replaced by the view manager's third-texture request: both served.
  auto restart = engine::GameObject::Create("UI_Reatart");
  auto mask = engine::GameObject::Create("bg0")->AddComponent<engine::UITexture>();
  // The same overlap with two kinds of requester: a Lua view first, then the view manager's own
  // request for another widget. The view must come back and the mask must get its texture in the
  // same frame.
  views[0].view->CreateBlurBackground(views[0].widget);
  ui.CreateBlurBackground(restart, mask);
  Frame();
  EXPECT_TRUE(views[0].go->activeSelf());
  EXPECT_TRUE(mask->mainTexture());

  // The Lua screenshot lands in the cache the transition view reads.
  EXPECT_FALSE(ui.CachedBlurTexture());
  // The script just places the request. The cache is filled by the frame that follows, so it can't
  // be read straight after this call.
  L().doString("LuaUtilsCallAfterCheckGlobalVersionCode.Screenshot()");
  Frame();
  auto shot = ui.CachedBlurTexture();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot, ui.BlurComponent()->cacheTexture);
  // The widgets and the cache still hold their pictures here, yet the count is back at its
  // starting value, so those pictures don't count as temporaries in use.
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), inUse);
}

}  // namespace
}  // namespace scriptingtest

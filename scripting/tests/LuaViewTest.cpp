// The Lua view host with the demo's view module and small modules of its own: the parameter
// step (re-read or once, kinds checked, duplicate names), binding, show and hide with their bus
// commands, the blurred background's late capture, preloading, and a view of a closed state.
#include "engine/object/Transform.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UITexture.h"
#include "scripting/tests/ScriptingFixture.h"

namespace scriptingtest {
namespace {

using engine::LogType;

class Recorder : public IMessage {
 public:
  std::vector<std::string> got;
  void RecvMsg(int32_t cmd, const Args& data) override {
    std::string s = std::to_string(cmd);
    for (const auto& v : data.items()) s += " " + v.toString();
    got.push_back(s);
  }
};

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
    for (int cmd : {1202, 1094}) Message::Instance().Add(cmd, bus);
  }
  void StartWith(const LuaFiles& extra = {}) {
    const fs::path lua = SCRIPTING_DEMO_LUA_DIR;
    LuaFiles game = ReadLuaFolder(lua / "Game");
    for (const auto& [k, v] : extra) game[k] = v;
    Start(game, ReadLuaFolder(lua / "Proto"), ReadLuaFolder(lua / "ToLua"));
    ASSERT_TRUE(LuaManager::Instance().IsLuaSystemOpen);
  }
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
  view->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_EQ(view->Layer(), UILayer::Default);
  EXPECT_TRUE(view->IsFull());
  EXPECT_EQ(view->prefabPackage, "uidemoview");
  EXPECT_EQ(view->needRes, (std::map<std::string, std::string>{{"uidemoview", "UIPrefab"}}));
  EXPECT_FALSE(view->needReInit) << "omitted: read once";
  EXPECT_FALSE(view->needResHasAllLoad);

  auto go = engine::GameObject::Create("UIDemoView");
  view->InitLuaView(go);
  EXPECT_TRUE(view->viewHasInit);
  EXPECT_EQ(L().doString("return UIDemoView.host.LuaName")[0].asString(), "UIDemoView") << "Init got the host";
  view->Show(Args{Value(5)});
  view->Show(Args{Value(6)});
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(L().doString("return LuaUIHelper.resets")[0].toInt32(), 2) << "ResetLabelText after every show";
  view->RecvMsg(77, Args{Value("x")});
  view->Back();
  view->Hide();
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(bus->got, (std::vector<std::string>{"1202 UIDemoView 3", "1094"})) << "full-screen: 1202 then 1094";
  view->Dispose();
  EXPECT_TRUE(go->destroyed());
  EXPECT_EQ(Calls("UIDemoView"),
            "GetParameter,Init,Adaptive,LanguageText,Show,Show,RecvMsg 77,Back,Hide,Dispose");
  EXPECT_TRUE(view->CheckNeddRes(12345));
}

TEST_F(LuaViewTest, NeedReInitReadsTheParametersBeforeEveryShow) {
  StartWith({{"ParamView.lua", kParamView}});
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
  plain->needRes.clear();  // the view manager loaded them
  plain->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_TRUE(plain->needResSecond.empty());
  EXPECT_TRUE(plain->needRes.empty());
  EXPECT_TRUE(plain->needResHasAllLoad);

  L().doString("P = {layer = 4, isFull = false}");
  auto reload = std::make_shared<LuaView>("ParamView");
  reload->LoadNeedResAssetBundle(Args::Empty());
  reload->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_EQ(reload->needRes, (std::map<std::string, std::string>{{"icons", "Atlas"}})) << "later shows ensure these";
  EXPECT_FALSE(reload->needResHasAllLoad);
}

TEST_F(LuaViewTest, AParameterOfTheWrongKindOrADuplicateNameFailsTheStep) {
  StartWith({{"ParamView.lua", kParamView}});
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
    EXPECT_EQ(view->Layer(), static_cast<UILayer>(0)) << "nothing of a failed step is kept: " << params;
    EXPECT_FALSE(view->IsFull()) << params;
    EXPECT_TRUE(view->needRes.empty()) << params;
  }
}

TEST_F(LuaViewTest, AMissingGetParameterIsLoggedAndTheDefaultsStay) {
  StartWith({{"NoParams.lua", "NoParams = {}\nreturn NoParams\n"}});
  auto view = std::make_shared<LuaView>("NoParams");
  view->LoadNeedResAssetBundle(Args::Empty());
  EXPECT_TRUE(Logged("NoParams 未定义GetParameter方法", LogType::Error));
  EXPECT_EQ(view->prefabPackage, "");
  EXPECT_FALSE(view->IsFull());
  // Module functions that do not exist are skipped.
  view->InitLuaView(engine::GameObject::Create("NoParams"));
  view->Show(Args::Empty());
  view->Hide();
  EXPECT_EQ(bus->got, std::vector<std::string>{"1202 NoParams 0"}) << "not full-screen: only 1202";
}

TEST_F(LuaViewTest, AnErrorInAModuleFunctionReachesTheCaller) {
  StartWith({{"Boom.lua", "Boom = {}\nfunction Boom.Show() error('show fails') end\nreturn Boom\n"}});
  auto view = std::make_shared<LuaView>("Boom");
  view->InitLuaView(engine::GameObject::Create("Boom"));
  EXPECT_THROW(view->Show(Args::Empty()), engine::lua::LuaError);
}

TEST_F(LuaViewTest, ACaptureDeliveredAfterHideIsDestroyed) {
  StartWith();
  std::vector<std::shared_ptr<LuaView>> armed;
  LuaView::StartCreateBackground = [&](const std::shared_ptr<LuaView>& v, bool) { armed.push_back(v); };
  auto view = std::make_shared<LuaView>("UIDemoView");
  view->LoadNeedResAssetBundle(Args::Empty());
  auto go = engine::GameObject::Create("UIDemoView");
  view->InitLuaView(go);
  view->Show(Args::Empty());
  auto widget = engine::GameObject::Create("blur")->AddComponent<engine::UITexture>();
  widget->transform()->setPosition(engine::Vector3(5, 6, 7));

  // Delivered while shown: placed and sized, the view comes back.
  view->CreateBlurBackground(widget);
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_FALSE(go->activeSelf()) << "hidden while the capture runs";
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
  EXPECT_EQ(armed.size(), 3u);
}

TEST_F(LuaViewTest, PreloadQueuesTheNamedResources) {
  auto queue = std::make_shared<RecordingLoadQueue>();
  Services::SetLoadQueue(queue);
  StartWith({{"Pre.lua", "Pre = {}\nfunction Pre.GetParameter() return {prefabPackage = 'pre', "
                         "needResAssetBundle = {'atlas_a', 'atlas_b'}} end\nreturn Pre\n"}});
  LuaView::LoadLuaViewResource("Pre");
  ASSERT_EQ(queue->loads.size(), 1u);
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
  std::weak_ptr<engine::lua::LuaState> oldState = LuaManager::Instance().LuaPtr();
  LuaManager::RelaodInstance();
  EXPECT_TRUE(oldState.expired()) << "a view kept by its module does not keep the replaced state alive";
  view->Show(Args::Empty());
  view->RecvMsg(5, Args::Empty());
  view->Hide();
  EXPECT_EQ(CountLogged("LuaView UIDemoView: its Lua state has been closed"), 1u);
}

}  // namespace
}  // namespace scriptingtest

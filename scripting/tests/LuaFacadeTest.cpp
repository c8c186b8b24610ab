// The host facades as the scripts see them: a host state with every binding set registered,
// the members called from Lua, the managers they forward to checked in C++.
#include "engine/render/Renderer.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UIWidget.h"
#include "fx/CommonFxLogic.h"
#include "fx/ParticleClipper.h"
#include "fx/MeshBuilders.h"
#include "engine/assets/Assets.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "fx/ItemHarvestManager.h"
#include <gtest/gtest.h>

#include <climits>
#include <regex>

#include "core/DatabaseManager.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/tests/CoreFakes.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/render/Font.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineAsset.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "net/ConnectServerManager.h"
#include "net/NetServices.h"
#include "engine/java/FakeAndroid.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/HalcykInterface.h"
#include "platform/PlatformManager.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "resources/TextureLoadManager.h"
#include "core/HexUtils.h"
#include "scenes/SceneController.h"
#include "scripting/lua/LuaDBHelper.h"
#include "scripting/lua/LuaManager.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"
#include "scripting/lua/LuaUtilsFacade.h"
#include "scripting/lua/LuaView.h"
#include "scripting/lua/LuaViewUIHost.h"
#include "ui/UIManager.h"
#include "ui/button/ButtonLocker.h"
#include "engine/render/Camera.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIRoot.h"
#include "ui/list/ScrollController.h"
#include "engine/render/Physics.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "ui/widgets2/Star.h"

namespace {

// A bus listener that keeps what it hears. Messages for different commands land in one list, so a
// test that listens to several can also check the order in which they were sent.
class Recorder : public IMessage {
 public:
  // Each entry is the command and its arguments, oldest first. The list isn't cleared between
  // checks, so counts are totals for the whole test.
  std::vector<std::pair<int32_t, Args>> got;
  // Nothing is filtered: which commands arrive depends only on what was passed to Listen.
  void RecvMsg(int32_t cmd, const Args& data) override { got.emplace_back(cmd, data); }
};

// Stands in for the connect server and writes down the two calls that the facade is expected to
// make. The other overrides are empty and leave no trace, so comparing calls with an expected list
// says nothing about them.
class FakeConnect : public IConnectServerManager {
 public:
  // Holds method names in call order, which lets one comparison check the number, the kind and the
  // order of the calls.
  std::vector<std::string> calls;
  void AutoReloadOrConnect() override {}
  void ClearRetry() override {}
  void ReloadGame() override { calls.push_back("ReloadGame"); }
  void KickOutByOtherDevice() override {}
  void ChangeServers() override { calls.push_back("ChangeServers"); }
  void UnConnectTip() override {}
  void ForceReConnect() override {}
};

// A view service that shows nothing. It keeps each dialog with its button callback, so a test
// decides when, or whether, the button is pressed.
class DialogView : public coretest::FakeView {
 public:
  // Title, text and callback of each dialog, in the order they were opened. The callback is moved
  // in and isn't run here.
  std::vector<std::tuple<std::string, std::string, std::function<void()>>> dialogs;
  // Stays without a value until a test sets it, which is different from an empty list of views.
  std::optional<std::vector<std::string>> shown;
  void ReatartCallBack1(const std::string& t, const std::string& i, std::function<void()> cb) override {
    dialogs.emplace_back(t, i, std::move(cb));
  }
  std::optional<std::vector<std::string>> ShowList() override { return shown; }
};

// Gives each test a fresh Lua state with the complete host bindings, fakes for the services behind
// them, and a record of the log. Tests call members through Run, One, Str or ErrorOf and then look
// at the fakes, the bus recorder or the managers.
class LuaFacadeTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because the resets and fakes below build on the core services
    // it prepares.
    coretest::CoreTest::SetUp();
    // Has to run before the fakes are installed, since it also resets NetServices, to which the
    // connect fake is handed a few lines further down.
    ResetAll();
    resources = std::make_shared<coretest::FakeResources>();
    Services::SetResources(resources);
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    connect = std::make_shared<FakeConnect>();
    NetServices::SetConnectServer(connect);
    // The callback holds this, so it has to be taken off again in TearDown; the returned id is the
    // only handle for that. Of each message only the text is kept, not its stack or type.
    logId = engine::Debug::AddLogMessageReceived(
        [this](const std::string& c, const std::string&, engine::LogType) { logs.push_back(c); });
    // A new state for each test keeps Lua globals such as got or hits from leaking into the next
    // one.
    lua = std::make_unique<engine::lua::LuaState>();
    lua->openNativeModules();
    // Takes the host's own collection of bindings, not a list made for the test, so the
    // registration order and the tables are the ones real scripts see.
    LuaManager::HostBindings().RegisterAll(*lua);
    bus = std::make_shared<Recorder>();
  }
  // Runs in reverse of SetUp. The log callback goes first, so messages written while the rest is
  // torn down don't reach a fixture that is going away.
  void TearDown() override {
    engine::Debug::RemoveLogMessageReceived(logId);
    // The state is closed before the statics are reset, while the facade's listeners may still
    // refer to its functions; a listener whose state is closed simply doesn't fire.
    lua.reset();
    ResetAll();
    coretest::CoreTest::TearDown();
  }
  // Static members keep their values from one test to the next, so this runs both before and after
  // each test. A new facade or manager with static state that these tests touch needs a line here,
  // or a reset of its own in the test that uses it, as UIManager and HexUtils have.
  static void ResetAll() {
    LuaUtils::ResetForTests();
    // The ready flag is put back by hand. Left true by an earlier test, it would send the funnel
    // logs straight to Lua and nothing would be queued.
    LuaUtils::luaReady = false;
    DynamicFontTextureRebuildTracker::ResetForTests();
    engine::Font::ResetForTests();
    LuaUtilsCallAfterCheckGlobalVersionCode::ResetForTests();
    LuaDBHelper::ResetForTests();
    facade::ResetLuaListenersForTests();
    HalcykInterface::ResetForTests();
    LanguageManager::ResetForTests();
    TextureLoadManager::ResetForTests();
    PoolManager::ResetForTests();
    LoadManager::ResetForTests();
    ResourceManager::ResetForTests();
    NetServices::ResetForTests();
    ConnectServerManager::ResetForTests();
    PlatformManager::ResetForTests();
    AndroidPlatformTool::ResetForTests();
    engine::java::JavaInterop::ResetForTests();
  }
  // Runs a chunk and returns its results.
  Args Run(const std::string& code) { return lua->doString(code); }
  // A chunk that returns nothing gives a null Value, the same as one returning nil, where indexing
  // an empty result would be out of bounds. Further results are dropped.
  Value One(const std::string& code) {
    Args r = Run(code);
    return r.empty() ? Value() : r[0];
  }
  // Puts "return " in front, so the text has to be a Lua expression and not a statement. Checks of
  // numbers and booleans use One with the matching conversion instead.
  std::string Str(const std::string& expr) { return One("return " + expr).asString(); }
  // The error message of a chunk that must fail.
  std::string ErrorOf(const std::string& code) {
    // Only LuaError is caught. An exception of another type passes through and fails the test,
    // which also shows that members turn C++ errors into Lua ones.
    try {
      Run(code);
    } catch (const engine::lua::LuaError& e) {
      // Takes the message of the Lua error itself, which is what a script would get from pcall.
      return e.luaMessage();
    }
    // ADD_FAILURE and not FAIL, because FAIL returns without a value and can't be used in a
    // function with a result. The test goes on and the chunk is printed.
    ADD_FAILURE() << "no error from: " << code;
    // The empty text also fails the comparisons made by callers, since it contains no member name
    // and equals "".
    return "";
  }
  // Counts messages, not occurrences: each comparison adds 0 or 1, so a message holding the text
  // twice counts once. Tests compare with exact numbers to catch a message written twice.
  size_t Logged(const std::string& part) const {
    size_t n = 0;
    for (const auto& l : logs) n += l.find(part) != std::string::npos;
    return n;
  }
  // Messages are recorded only from this call on, so it has to come before the script that sends
  // them.
  void Listen(int32_t cmd) { Message::Instance().Add(cmd, bus); }

  std::unique_ptr<engine::lua::LuaState> lua;
  // The store behind the resource look-ups; tests fill its objects under keys of the form
  // "Package/Id".
  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<coretest::FakeRoot> root;
  std::shared_ptr<FakeConnect> connect;
  std::shared_ptr<Recorder> bus;
  // Log texts of the whole test, oldest first. Tests clear it when they want to check only what
  // the next step writes.
  std::vector<std::string> logs;
  // Has no meaning until SetUp has stored the id of its callback.
  int logId = -1;
};

// ---- exposure and binding conventions ------------------------------------------------

TEST_F(LuaFacadeTest, EveryMemberIsExportedUnderItsOwnName) {
  // The names are written out by hand, so a registration that is lost or renamed fails here even
  // if no other test calls it. LuaUtils is checked as a whole, with the two hooks that come from
  // another binding set. Properties such as sub_app_id aren't functions and so aren't listed.
  const std::map<std::string, std::vector<std::string>> tables = {
      {"LuaUtils",
       {"ClearForRepair", "SetLuaReady", "Load", "AddUnLoadAssetTable", "ClearUnLoadAssetTable", "RemoveResourceInLoading",
        "RemoveResourceGod", "RemoveResource", "UnloadUnusedAssets", "GetResource", "GetResourceGO", "GetSprite",
        "GetABResource", "HasResource", "HasResourceLoad", "HasResourecLocation", "ResourcesLoad", "GetAtlas",
        "GetMaterial", "GetTexture", "SetUITexture", "SetSpriteRenderer", "SetSpriteRendererEDC", "LoadEventTrigger",
        "EnableAutoDownLoad", "AddAutoDownLoadByLevel", "GetGroup", "ClearPoolManager", "SetAllianceFlag",
        "AddAllianceBaseFlag", "SetCustomFont", "FixCustomFont", "ReplaceCustomFont", "ReplaceLabelFont", "GetLanguage",
        "GetLanguageForName", "GetLanguageForName1", "GetLanguageForInfo", "GetLanguageForInfo1", "Format",
        "FormatDirect", "FormatText", "FormatDesc", "SplitDesc", "SplitDesc1", "SplitDesc2", "SetSystemLanguage",
        "GetCurLanguageCode", "TranslateLanguage", "GetTimeChange", "GetTimeSpriteChange", "CheckUrl", "GetUrlData",
        "GetNoSymbolString", "Substring", "GetStringLength", "CompareToString", "IsWordLegal", "JudgeHaveEmajiAddHeight",
        "AddMessage", "RemoveMessage", "SendMessage", "PlayerPrefsHasKey", "PlayerPrefsGetString", "PlayerPrefsSetString",
        "PlayerPrefsGetInt", "PlayerPrefsSetInt", "PlayerPrefsDelete", "GetAssetVersion", "GetClientVersion", "SendGMLog",
        "SendGMLogBILog", "SendHalcykCmd", "SendCustomEvent", "SendHalcykCmdWithWrapper",
        "SendHalcykCmdWithWrapperNoCallback", "TrackCoustomEvent", "IsSendLog", "SendGameLogToServer",
        "CallLuaFunSendGameLogToServer", "GetUploadInfo", "GMLogin", "AddRoleReStartGame", "ChangeRoleReStartGame",
        "ForceReConnect", "ReloadGame", "ServerReloadGame", "OpenUrl", "CopyTextToClipboard", "AddLocalNotification",
        "GetKeyboardHeight", "IsUnityEditor", "IsIOS", "IsAndroid64bit", "RandomInt", "RandomFloat", "SetStar"}},
      {"LuaUtilsCallAfterCheckGlobalVersionCode",
       {"GetGUID", "RemoveResource", "Repair", "ForceNetRestart", "SendTranslate", "SendLogToServer",
        "GetUIManagerShowList", "Screenshot", "LockBtn", "LockBtnByTime", "UnLockBtn", "IsBtnLocked", "SetSpriteType",
        "FixRender", "UpdateRenderQueueByUIWidget", "SetUIParticScale", "FindShader", "FixCameraColor",
        "GetComponentsInChildren", "ItemHarvestManager_PlayForUnit", "GetUICameraLastHitPoint", "GetActiveSceneName",
        "BindCastleSceneCGCamera", "GetCinemachineBodyComponent", "SetCinemaBrainTransPattern"}},
      {"LuaDBHelper",
       {"GetDisplayDate", "GetDisplayDateByFormat", "GetSceneState", "GetPrevStateScene", "SetSceneState",
        "GetCameraScale", "IsTouch", "GetMapGridPosition", "GetConfigText", "GetTerrainTreeCfgText", "IsUseSdk",
        "OpenFaq", "HelperCenter", "MarchRecallRequest"}},
  };
  // A missing member gives type "nil" and not an error, so the loop goes on and reports the
  // missing names together.
  for (const auto& [table, names] : tables)
    for (const auto& name : names)
      EXPECT_EQ(Str("type(" + table + "." + name + ")"), "function") << table << "." << name;
  // Private and native-only members stay hidden.
  for (const char* hidden : {"TranslateComplete", "CalcClipArea", "Init", "LuaUpdate", "LuaLateUpdate", "CallFunction",
                             "CallFunctionNoNeedReturnValue", "InvokeFunction"})
    EXPECT_EQ(Str(std::string("type(LuaUtils.") + hidden + ")"), "nil") << hidden;
  // The cached value behind GetGUID must not be reachable from a script, which could otherwise
  // replace it.
  EXPECT_EQ(Str("type(LuaUtilsCallAfterCheckGlobalVersionCode._guid)"), "nil");
}

TEST_F(LuaFacadeTest, DefaultsMayBeLeftOutAndExtraArgumentsRaiseACountError) {
  // With this switch on, a missing text comes back marked. That makes the default of enableDeubg
  // visible: the key is the same in both calls below and only the last argument differs.
  LanguageManager::DebugKey = true;
  EXPECT_EQ(Str("LuaUtils.GetLanguage('nokey')"), "[FF0000]*nokey*[-]");  // enableDeubg defaults to true
  // An explicit false wins over the default, and the missing key comes back plain.
  EXPECT_EQ(Str("LuaUtils.GetLanguage('nokey', false)"), "nokey");
  // Scripts get a clear error for an argument too many rather than having it ignored.
  EXPECT_NE(ErrorOf("LuaUtils.GetTimeChange(1, 2)").find("LuaUtils.GetTimeChange"), std::string::npos);
  // The longest form takes two arguments, so the third is counted and named in the message as "got
  // 3".
  EXPECT_NE(ErrorOf("LuaUtils.GetLanguage('a', true, 3)").find("got 3"), std::string::npos);
  // Too few arguments raise as well: RandomInt has no defaults, so both limits are required.
  EXPECT_NE(ErrorOf("LuaUtils.RandomInt(1)").find("LuaUtils.RandomInt"), std::string::npos);
}

TEST_F(LuaFacadeTest, AFailureInsideAMemberIsALuaErrorWithItsMessage) {
  // pcall turns the error into two results, false and the message, which select('#') counts. A
  // member that returned normally would give true and one text, also two, so the next line checks
  // the message as well.
  EXPECT_EQ(One("return select('#', pcall(LuaUtils.Substring, 'abc', 4))").toInt32(), 2);
  EXPECT_NE(ErrorOf("LuaUtils.Substring('abc', 4)").find("out of range"), std::string::npos);
  // Through a Lua frame back into C++ the error arrives as a LuaException carrying the message.
  Run("function CutTooFar() return LuaUtils.Substring('abc', 9) end");
  // This call comes from C++ into a Lua function that fails inside a bound member, so the error
  // crosses the border twice, and the cause has to survive both crossings.
  try {
    lua->call("CutTooFar");
    // Reached only when the call returned normally; it reports this without relying on an
    // exception, so the catch below can't hide it.
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    // Code above the host can tell a script failure from other errors by this type name alone.
    EXPECT_EQ(e.typeName(), "LuaException");
    EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos);
  }
}

// Members whose owner is not part of this build raise naming the member; each of these
// lines starts failing once its owner lands and the member is wired to it.
TEST_F(LuaFacadeTest, RenderQueueFollowerAndUIEffectScale) {
  // The object needs a renderer before the call, because the follower collects the renderers it
  // will move; the count of 1 further down is this one.
  auto go = engine::GameObject::Create("fx");
  go->AddComponent<engine::MeshRenderer>();
  auto widget = engine::GameObject::Create("w");
  widget->AddComponent<engine::UIWidget>();
  lua->setGlobal("go", Value(go));
  lua->setGlobal("w", Value(widget));
  // shareMat is passed as false, and the follower has to carry that value afterwards: this shows
  // that the flag is written after the component was attached.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.UpdateRenderQueueByUIWidget(go, w, 2, false)");
  auto follower = go->GetComponent<RenderQueueByUIWidget>();
  // Fatal, because the lines below read through the pointer.
  ASSERT_TRUE(follower);
  EXPECT_FALSE(follower->setSharedMat);
  EXPECT_EQ(follower->relativeRenderQueue, 2);
  EXPECT_EQ(follower->renderers.size(), 1u);
  // manualWidth 1280 x 0.5 / design width 1080.
  auto root = engine::GameObject::Create("UI Root");
  root->AddComponent<engine::UIRoot>()->manualWidth = 1280;
  // Added only now, since the first half of the test doesn't need it; without it SetUIParticScale
  // raises.
  go->AddComponent<CommonFxLogic>();
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.SetUIParticScale(go.transform, 0.5)");
  // The expected scale is 640 / 1080, about 0.5926. Only x is compared, with a tolerance because
  // the value is computed in float.
  EXPECT_NEAR(go->transform()->localScale().x, 1280.0f * 0.5f / 1080.0f, 1e-5);
}

// Three objects at known places make the roles of the arguments visible: a swapped target and item
// would change both positions checked below.
TEST_F(LuaFacadeTest, PlayForUnitFliesTheUnitItselfFromTheItem) {
  auto target = engine::GameObject::Create("target");
  target->transform()->setPosition({0, 1, 0});
  auto item = engine::GameObject::Create("item");
  item->transform()->setPosition({2, 0, 0});
  auto holder = engine::GameObject::Create("holder");
  auto unit = engine::GameObject::Create("unit");
  // The unit starts below a holder so that the test can notice if it's moved to another parent.
  unit->transform()->SetParent(holder->transform(), false);
  lua->setGlobal("t", Value(target));
  lua->setGlobal("i", Value(item));
  lua->setGlobal("u", Value(unit));
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.ItemHarvestManager_PlayForUnit(t.transform, i.transform, u)");
  auto eff = unit->GetComponent<ItemHarvestEffect>();
  // Fatal, since the effect's fields are read next. The effect has to be on the unit itself and
  // not on a copy.
  ASSERT_TRUE(eff);
  EXPECT_TRUE(eff->isUI);
  EXPECT_EQ(eff->msprefab, "CommonAwardUnit");
  // The unit is placed at the item at once, before a frame has passed; nothing in this test
  // advances the clock.
  EXPECT_EQ(unit->transform()->position(), (engine::Vector3{2, 0, 0}));
  // The stored goal is the target's position raised by 0.2: y 1 becomes 1.2, while x and z stay 0.
  EXPECT_EQ(eff->target, (engine::Vector3{0, 1.2f, 0}));
  EXPECT_EQ(unit->transform()->parent(), holder->transform());  // not re-parented
  // The manager lists the unit exactly once, as the object that was passed in.
  EXPECT_EQ(ItemHarvestManager::Instance().itemEffList(), (std::vector<std::shared_ptr<engine::GameObject>>{unit}));
  // This manager isn't part of ResetAll, so its list is cleared here and the unit doesn't stay in
  // it for later tests.
  ItemHarvestManager::ResetForTests();
}

TEST_F(LuaFacadeTest, MembersOfAbsentOwnersRaiseNamingTheMember) {
  auto go = engine::GameObject::Create("Button");
  auto tex = engine::GameObject::Create("Tex")->AddComponent<engine::UITexture>();
  lua->setGlobal("go", Value(go));
  lua->setGlobal("tex", Value(tex));
  // The arguments are valid objects of the right kind, so each call gets past its argument checks
  // and reaches the "not implemented" error. No view service is set in this test, which is why
  // GetUIManagerShowList belongs here; with one it returns a list, as RepairRestartAndShowList
  // shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LuaUtils.SetSpriteRendererEDC(go.transform, 'p', 's')", "LuaUtils.SetSpriteRendererEDC"},
      {"LuaUtilsCallAfterCheckGlobalVersionCode.FixRender(tex, function() end)", "LuaUtilsCallAfterCheckGlobalVersionCode.FixRender"},
      {"LuaUtilsCallAfterCheckGlobalVersionCode.GetUIManagerShowList()",
       "LuaUtilsCallAfterCheckGlobalVersionCode.GetUIManagerShowList"},
  };
  for (const auto& [code, member] : cases) {
    const std::string msg = ErrorOf(code);
    // Looks for the table, the member and the phrase together, so an argument error that merely
    // names the member wouldn't pass.
    EXPECT_NE(msg.find(member + " is not implemented"), std::string::npos) << code << ": " << msg;
  }
  // GetUrlData checks its label first, so a real one is needed to reach the error looked for
  // below.
  auto label = engine::GameObject::Create("Label")->AddComponent<engine::UILabel>();
  lua->setGlobal("label", Value(label));
  EXPECT_NE(ErrorOf("LuaUtils.GetUrlData(label)").find("LuaUtils.GetUrlData is not implemented"), std::string::npos);
}

TEST_F(LuaFacadeTest, HelperCenterShowsTheFaqWebViewWithOrWithoutAModule) {
  // The web view opens through the UIManager, so the scene gets a UI root with a UI camera and a
  // perspective camera below it.
  auto uiRoot = engine::GameObject::Create("UI Root");
  uiRoot->AddComponent<engine::UIRoot>();
  auto cam = engine::GameObject::Create("Camera");
  cam->transform()->SetParent(uiRoot->transform(), false);
  cam->AddComponent<engine::Camera>();
  cam->AddComponent<engine::UICamera>();
  auto perspect = engine::GameObject::Create("PerspectCamera");
  perspect->transform()->SetParent(uiRoot->transform(), false);
  perspect->AddComponent<engine::Camera>();
  // The three forms cover a missing argument, an empty text and a real module name. The first two
  // take the same path in the binding.
  for (const std::string code : {"LuaDBHelper.HelperCenter()", "LuaDBHelper.HelperCenter('')",
                                 "LuaDBHelper.HelperCenter('pay')"}) {
    // Cleared in each round, so the count below belongs to one call only.
    logs.clear();
    Run(code);
    // Exactly one line means the view was opened once, and not again by the form with a module
    // calling the other.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Show View:WebView"), 1) << code;
  }
  // The UIManager isn't in ResetAll; without this its web view would stay known to later tests.
  UIManager::ResetForTests();
}

TEST_F(LuaFacadeTest, SdkGatedMembersReachThePublisherPlatformOnlyWhileTheSwitchIsOn) {
  // The fake records calls into Java, so "nothing reached the SDK" can be checked as an empty
  // list.
  auto fake = engine::java::FakeAndroid::Install();
  // Leaves no platform selected, which both the switched-off case and the failing call below
  // depend on.
  PlatformManager::ResetForTests();
  // Off, as in this client: nothing reaches the SDK, even without a platform.
  Run("LuaUtils.TrackCoustomEvent('x'); LuaDBHelper.OpenFaq()");
  EXPECT_TRUE(fake->calls().empty());
  // From here on the same members have to reach the platform, or fail when there is none.
  Global::isUseSdk = true;
  // On without a selected platform: the call fails and says so.
  EXPECT_NE(ErrorOf("LuaDBHelper.OpenFaq()").find("PlatformManager.platfrom"), std::string::npos);
  // Selects a platform that talks to the Java side, which is the fake.
  PlatformManager::Instance().InitPlatfrom(PlatfromType::Pelorinc);
  // Selecting the platform may itself call Java, so the record is emptied and the counts below
  // cover only the script's calls.
  fake->ClearCalls();
  Run("LuaUtils.TrackCoustomEvent('level_5'); LuaDBHelper.OpenFaq()");
  ASSERT_EQ(fake->CountOf("TrackCoustomEvent"), 1u);
  // The event name crosses as a single JSON object, not as a bare string.
  EXPECT_EQ(fake->CallsOf("TrackCoustomEvent")[0].args.at(0).toString(), R"({"eventName":"level_5"})");
  ASSERT_EQ(fake->CountOf("SdkFaq"), 1u);
  // The FAQ call carries no argument at all, not even an empty JSON object.
  EXPECT_EQ(fake->CallsOf("SdkFaq")[0].args.size(), 0u);
}

TEST_F(LuaFacadeTest, NullTargetsRaiseExceptOnNullSafeMembers) {
  // These chunks differ in where the null is noticed, in the binding's own checks or in the member
  // behind it, but a script has to see an error in each case. AddMessage with nil is here too: nil
  // must not quietly count as a listener.
  const std::vector<std::string> raising = {
      "LuaUtils.SetUITexture('p', 'id', nil, false)",
      "LuaUtilsCallAfterCheckGlobalVersionCode.GetComponentsInChildren(nil, 'Transform', true)",
      "LuaUtilsCallAfterCheckGlobalVersionCode.SetSpriteType(nil, 1)",
      "LuaUtilsCallAfterCheckGlobalVersionCode.LockBtn(nil)",
      "LuaUtilsCallAfterCheckGlobalVersionCode.GetCinemachineBodyComponent(nil)",
      "LuaUtilsCallAfterCheckGlobalVersionCode.SetCinemaBrainTransPattern(nil, 1, 1)",
      "LuaUtils.AddMessage(5, nil)",
  };
  // Only the presence of an error is checked, because the wording differs from member to member.
  for (const auto& code : raising) EXPECT_NE(ErrorOf(code), "") << code;
  // A destroyed object is a null target too.
  auto go = engine::GameObject::Create("Gone");
  lua->setGlobal("gone", Value(go));
  // The Lua global still refers to the object when it's destroyed, which is the case under test.
  engine::Object::DestroyImmediate(go);
  // Drops the last C++ reference, so only the script's stale one is left.
  go.reset();
  // The stale handle gives an error just as nil does, so scripts don't have to treat the two
  // apart.
  EXPECT_NE(ErrorOf("LuaUtilsCallAfterCheckGlobalVersionCode.GetComponentsInChildren(gone, 'Transform', true)"), "");
  // Null-safe members do nothing.
  Run("LuaUtils.SetSpriteRenderer(nil, 'p', 's')");
  Run("LuaUtils.ReplaceLabelFont(nil, 'a', 'b')");
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.BindCastleSceneCGCamera(nil, 'cam', 'Main')");
  // Null-safe also means quiet: none of the three calls may write to the log.
  EXPECT_TRUE(logs.empty());
}

// ---- resources ------------------------------------------------------------------------

TEST_F(LuaFacadeTest, GetABResourceIgnoresThePackageAndLogsEachMiss) {
  auto icon = engine::GameObject::Create("Icon");
  // Stored under the package 'Icon', so asking with 'Any' can find it only if the package isn't
  // used for the look-up.
  resources->objects["Icon/Icon"] = Value(icon);
  EXPECT_TRUE(One("return LuaUtils.GetABResource('Any', 'Icon') == LuaUtils.GetABResource('Icon', 'Icon')").asBool());
  // Needed beside the comparison above, because two misses would both be nil and compare equal.
  EXPECT_FALSE(One("return LuaUtils.GetABResource('Any', 'Icon')").isNull());
  // A hit must not log; otherwise the counts of misses below would mean nothing.
  EXPECT_EQ(Logged("未找到预加载"), 0u);
  // A miss gives nil and a log line, not an error.
  EXPECT_TRUE(One("return LuaUtils.GetABResource('Icon', 'Missing')").isNull());
  EXPECT_EQ(Logged("Missing.prefab未找到预加载，临时加载无类型 GameUI"), 1u);
  Run("LuaUtils.GetABResource('Icon', 'Missing')");
  // The second miss for the same id is logged again, so the count goes from 1 to 2: misses aren't
  // remembered.
  EXPECT_EQ(Logged("Missing.prefab未找到预加载，临时加载无类型 GameUI"), 2u);
}

TEST_F(LuaFacadeTest, GetResourceGOCopiesALoadedTemplateOrObject) {
  // A template isn't a scene object, so the two resources take different ways to a copy, and both
  // have to end with a new object.
  auto root = engine::GameObject::CreateTemplate("Flag");
  auto tpl = std::make_shared<engine::Template>("Flag", nlohmann::ordered_json::object(), root);
  // The resource is held as its base type, Object, so the member has to find out by itself that
  // it's a template.
  resources->objects["Flag/Flag"] = Value(std::static_pointer_cast<engine::Object>(tpl));
  resources->objects["Tree/Tree"] = Value(engine::GameObject::Create("Tree"));
  // The "(Clone)" ending is the sign that a copy was handed out and the loaded template was left
  // alone.
  EXPECT_EQ(Str("LuaUtils.GetResourceGO('Flag', 'Flag').name"), "Flag(Clone)");
  EXPECT_EQ(Str("LuaUtils.GetResourceGO('Tree', 'Tree').name"), "Tree(Clone)");
  // A missing resource gives nil; nothing is copied and nothing is raised.
  EXPECT_TRUE(One("return LuaUtils.GetResourceGO('Flag', 'Missing')").isNull());
}

TEST_F(LuaFacadeTest, SetAllianceFlagGivesTheFirstFlagBelowTheObjectItsTexture) {
  auto base = engine::GameObject::Create("AllianceBase");
  auto pole = engine::GameObject::Create("Pole");
  // The flag sits two levels down, below the pole, so a search that stopped at direct children
  // would miss it.
  pole->transform()->SetParent(base->transform(), false);
  auto cloth = engine::GameObject::Create("Cloth");
  cloth->transform()->SetParent(pole->transform(), false);
  cloth->AddComponent<engine::MeshFilter>();
  auto renderer = cloth->AddComponent<engine::MeshRenderer>();
  renderer->setSharedMaterial(std::make_shared<engine::Material>("Flag", "Unlit/Texture"));
  // The FlagWave component is what marks an object as a flag. The filter and the renderer with its
  // material are prepared before it is added.
  cloth->AddComponent<FlagWave>();
  auto tex3 = std::make_shared<engine::Texture2D>(2, 2);
  // The number given by the script becomes the end of the resource id: 3 asks for
  // Tex_AllianceFlag3 in the package MapAllianceFlagTex.
  resources->objects["MapAllianceFlagTex/Tex_AllianceFlag3"] = Value(std::static_pointer_cast<engine::Object>(tex3));
  // A resource that is found but has the wrong kind, to check that case apart from a missing one.
  resources->objects["MapAllianceFlagTex/Tex_AllianceFlag4"] = Value(engine::GameObject::Create("NotATexture"));
  lua->setGlobal("base", Value(base));
  Run("LuaUtils.SetAllianceFlag(base, 3)");
  // Compares the texture itself, so another texture of the same size wouldn't pass.
  EXPECT_EQ(renderer->material()->GetTexture("_FlagBgTex"), tex3);
  // Not a texture, or not loaded: the slot is cleared.
  Run("LuaUtils.SetAllianceFlag(base, 4)");
  EXPECT_FALSE(renderer->material()->GetTexture("_FlagBgTex"));
  // The slot is already empty after flag 4, so flag 3 is set first; only then can the check below
  // show that the unknown number 12 cleared it.
  Run("LuaUtils.SetAllianceFlag(base, 3); LuaUtils.SetAllianceFlag(base, 12)");
  EXPECT_FALSE(renderer->material()->GetTexture("_FlagBgTex"));
  // An object without a flag is left alone.
  lua->setGlobal("plain", Value(engine::GameObject::Create("Plain")));
  // Emptied so that the next check covers only the object without a flag.
  logs.clear();
  Run("LuaUtils.SetAllianceFlag(plain, 3)");
  EXPECT_TRUE(logs.empty());
  // An object without a flag is fine, a null object is an error that names the member.
  EXPECT_NE(ErrorOf("LuaUtils.SetAllianceFlag(nil, 3)").find("LuaUtils.SetAllianceFlag"), std::string::npos);
}

TEST_F(LuaFacadeTest, FontMembersPreloadThroughTheFontTracker) {
  // A tracker that has started (its rebuild operation found) while there was no game font.
  auto tracker = engine::GameObject::Create("Root")->AddComponent<DynamicFontTextureRebuildTracker>();
  // One frame lets the tracker start while Global::font is still null, which is the state
  // described above; the font is set only afterwards.
  Frame();
  auto font = std::make_shared<engine::Font>("GameFont");
  Global::font = font;
  auto text = engine::GameObject::Create("Text")->AddComponent<engine::Text>();
  text->setFont(font);
  // Setting the font may already have marked the text, so the count is noted here and only an
  // increase is checked later.
  const int dirty = text->dirtyCount();
  engine::CharacterInfo info;
  // Shows that the glyph isn't there at first; otherwise the check after the call would prove
  // nothing.
  EXPECT_FALSE(font->GetCharacterInfo(U'A', &info, 512));
  // The names are not used: the game font gets "A" at 512, and its texts are rebuilt.
  Run("LuaUtils.SetCustomFont('NoSuchFont', nil)");
  EXPECT_TRUE(font->GetCharacterInfo(U'A', &info, 512));
  // The text has to be marked for rebuilding, because a changed font texture can move the glyphs
  // it already shows.
  EXPECT_GT(text->dirtyCount(), dirty);

  // FixCustomFont takes the font object of the loaded resource, at the given size.
  auto title = std::make_shared<engine::Font>("Title");
  // A second font, separate from the game font, to show that FixCustomFont works on the resource
  // and not on Global::font.
  resources->objects["UIFont/Title"] = Value(std::static_pointer_cast<engine::Object>(title));
  resources->objects["UIFont/NotAFont"] = Value(engine::GameObject::Create("NotAFont"));
  Run("LuaUtils.FixCustomFont('UIFont', 'Title', 40)");
  EXPECT_TRUE(title->GetCharacterInfo(U'A', &info, 40));
  // The glyph exists at 40 but not at 512, so the size from the script was used and not the one
  // SetCustomFont works with.
  EXPECT_FALSE(title->GetCharacterInfo(U'A', &info, 512));
  // Not loaded, or not a font: nothing happens and nothing is logged.
  logs.clear();
  Run("LuaUtils.FixCustomFont('UIFont', 'Missing', 40); LuaUtils.FixCustomFont('UIFont', 'NotAFont', 40)");
  EXPECT_TRUE(logs.empty());
  EXPECT_NE(ErrorOf("LuaUtils.FixCustomFont('UIFont', 'Title')"), "");  // the size has no default
  // Without a tracker the glyphs are still requested.
  engine::GameObject::DestroyImmediate(tracker->gameObject());
  // Size 60 wasn't asked for before, so a glyph found at 60 can only come from this call.
  Run("LuaUtils.FixCustomFont('UIFont', 'Title', 60)");
  EXPECT_TRUE(title->GetCharacterInfo(U'A', &info, 60));
}

TEST_F(LuaFacadeTest, SetStarShowsTheFirstStarsOfTheRow) {
  auto row = engine::GameObject::Create("Stars");
  auto star = row->AddComponent<Basic::UI::Star>();
  std::vector<std::shared_ptr<engine::GameObject>> stars;
  // The list is optional, so an empty one has to be made before stars can be added to it.
  star->starList.emplace();
  for (int i = 0; i < 3; ++i) {
    stars.push_back(engine::GameObject::Create("s" + std::to_string(i)));
    star->starList->emplace_back(stars.back());
  }
  lua->setGlobal("row", Value(row));
  lua->setGlobal("plain", Value(engine::GameObject::Create("Plain")));
  // Turns the row into a short text, '*' for a visible star and '.' for a hidden one, so one
  // comparison covers all three and their order.
  auto shown = [&] {
    std::string s;
    for (const auto& go : stars) s += go->activeSelf() ? '*' : '.';
    return s;
  };
  Run("LuaUtils.SetStar(row, 2)");
  EXPECT_EQ(shown(), "**.");
  // More stars than the row has: all three are shown and nothing beyond the end is touched.
  Run("LuaUtils.SetStar(row, 5)");
  EXPECT_EQ(shown(), "***");
  // After a full row, 0 has to hide the stars again, so the call sets both states and doesn't only
  // switch stars on.
  Run("LuaUtils.SetStar(row, 0)");
  EXPECT_EQ(shown(), "...");
  // An object without a star row only logs; a null one is a script error.
  Run("LuaUtils.SetStar(plain, 2)");
  EXPECT_EQ(Logged("你还未添加Star组件"), 1u);
  EXPECT_NE(ErrorOf("LuaUtils.SetStar(nil, 2)").find("LuaUtils.SetStar"), std::string::npos);
  // The two calls without effect were made while the row was empty, and it must still be empty.
  EXPECT_EQ(shown(), "...");
}

TEST_F(LuaFacadeTest, LoadEventTriggerOfAnUnknownGroupIsAnEmptyArray) {
  // An unknown group gives an empty table, so a script can loop over the result without a test for
  // nil.
  EXPECT_EQ(Str("type(LuaUtils.LoadEventTrigger('NoSuchGroup'))"), "table");
  EXPECT_EQ(One("return #LuaUtils.LoadEventTrigger('NoSuchGroup')").toInt32(), 0);
  // GetGroup answers differently for the same unknown name, with nil, so its callers do have to
  // test.
  EXPECT_EQ(Str("type(LuaUtils.GetGroup('NoSuchGroup'))"), "nil");
}

TEST_F(LuaFacadeTest, SetUITextureAlwaysAnnouncesTheTexture) {
  // Registered first, since the requests below announce themselves on the bus during the call.
  Listen(MsgCMD::LoadTexture);
  auto tex = engine::GameObject::Create("Tex")->AddComponent<engine::UITexture>();
  lua->setGlobal("tex", Value(tex));
  Run("LuaUtils.SetUITexture('Pack', 'banner', tex, false)");
  // The same request again, on purpose: it must be announced a second time and not be skipped
  // because the texture is already set or on its way.
  Run("LuaUtils.SetUITexture('Pack', 'banner', tex, false)");
  ASSERT_EQ(bus->got.size(), 2u);
  // The first argument is the package and the second the id, the order in which the script gave
  // them.
  EXPECT_EQ(bus->got[1].second[0].asString(), "Pack");
  EXPECT_EQ(bus->got[1].second[1].asString(), "banner");
}

// ---- text -----------------------------------------------------------------------------

TEST_F(LuaFacadeTest, CountdownTexts) {
  // Values on both sides of each change of form. 18429 seconds give 05:07:09; 86399 is the last
  // value without days and 86400 the first with them. 8639999 is one second short of 100 days, and
  // from 8640000 on the text is the fixed "99 +".
  const std::vector<std::pair<int32_t, std::string>> change = {
      {0, "00:00:00"},         {5 * 3600 + 7 * 60 + 9, "05:07:09"}, {86399, "23:59:59"}, {86400, "1d 00:00:00"},
      {3 * 86400 + 4 * 3600 + 10, "3d 04:00:10"}, {8639999, "99d 23:59:59"}, {8640000, "99 +"}};
  for (const auto& [t, want] : change) EXPECT_EQ(Str("LuaUtils.GetTimeChange(" + std::to_string(t) + ")"), want) << t;
  // Two digits each for days, hours, minutes and seconds, without separators. 90061 seconds are
  // one of each and give 01010101. Days aren't cut to two digits, so 123 days make the text nine
  // characters long instead of eight.
  const std::vector<std::pair<int32_t, std::string>> sprite = {
      {86400 + 3600 + 60 + 1, "01010101"}, {86400 + 2 * 3600 + 3 * 60 + 4, "01020304"}, {0, "00000000"},
      {123 * 86400, "123000000"}};
  for (const auto& [t, want] : sprite)
    EXPECT_EQ(Str("LuaUtils.GetTimeSpriteChange(" + std::to_string(t) + ")"), want) << t;
}

TEST_F(LuaFacadeTest, LanguageLookUpsStripBellsAndMarkDebugTexts) {
  // Two texts are enough: one found by its key, and the others below are missing on purpose.
  LanguageManager::Instance().LoadLanguageText("title=Hello\ngold={gold} of {name}\n");
  // The doubled backslash reaches Lua as the escape \a, the bell character. The expected value is
  // asked from C++ without the bell, so the two look-ups have to agree.
  EXPECT_EQ(Str("LuaUtils.GetLanguage('title\\a', false)"), LuaUtils::GetLanguage(std::string("title"), false));
  // With the bell removed nothing is left, which has to behave like the empty id on the next line
  // and not like a missing key.
  EXPECT_EQ(Str("LuaUtils.GetLanguage('\\a')"), "");
  EXPECT_EQ(Str("LuaUtils.GetLanguage('')"), "");
  // Nil isn't the same as an empty id: it raises, and the message names the parameter.
  EXPECT_NE(ErrorOf("LuaUtils.GetLanguage(nil)").find("id"), std::string::npos);
  // No such text is loaded and the debug marks are off, so the key comes back as it is and shows
  // which suffix was added.
  EXPECT_EQ(Str("LuaUtils.GetLanguageForName('x')"), "x_name");
  EXPECT_EQ(Str("LuaUtils.GetLanguageForInfo1('x')"), "x_1_description");
}

TEST_F(LuaFacadeTest, FormattingMembers) {
  // Positional, with a specifier; a text that is no key formats itself.
  EXPECT_EQ(Str("LuaUtils.FormatDirect('{0} of {1:D2}', {'Ann', 5})"), "Ann of 05");
  // An index beyond the parameters, a malformed pattern and a nil array give the error text.
  EXPECT_EQ(Str("LuaUtils.Format('{2}', {1, 2})"), "[FF0000]Format error :{2}[-]");
  // A brace that is never closed is caught inside the member; the script gets the error text with
  // the pattern in it and no Lua error.
  EXPECT_EQ(Str("LuaUtils.Format('{0', {1})"), "[FF0000]Format error :{0[-]");
  // A nil array counts as having no parameters, so even index 0 is out of reach.
  EXPECT_EQ(Str("LuaUtils.Format('{0}', nil)"), "[FF0000]Format error :{0}[-]");
  // Name pairs: a trailing odd element is ignored.
  EXPECT_EQ(Str("LuaUtils.FormatText('{g} coins', {'g', 5, 'name'})"), "5 coins");
  // ... so a second name left without its value stays in the pattern and cannot format.
  EXPECT_EQ(Str("LuaUtils.FormatText('{gold} of {name}', {'gold', 5, 'name'})"), "[FF0000]Format error :{0} of {name}[-]");
  // With both pairs complete each name is replaced by its value; compare the call above, where the
  // error text shows {gold} already turned into {0} and {name} untouched.
  EXPECT_EQ(Str("LuaUtils.FormatText('{gold} of {name}', {'gold', 5, 'name', 'Ann'})"), "5 of Ann");
  // Placeholders are consumed left to right whatever they hold.
  EXPECT_EQ(Str("LuaUtils.FormatDesc('{a} {b} {a}', {1, 2})"), "1 2 1");
  // Unlike Format, this member raises when the pattern has no place for a parameter.
  EXPECT_NE(ErrorOf("LuaUtils.FormatDesc('no braces', {1})"), "");
  // Both braces are present but in the wrong order, so looking for each of them alone wouldn't be
  // enough.
  EXPECT_NE(ErrorOf("LuaUtils.FormatDesc('}{', {1})"), "");
  // Empty parts are kept: ',a,,b,' splits into five, the first, third and last of them empty.
  // Joined with '|' they show as |a||b|.
  EXPECT_EQ(Str("table.concat(LuaUtils.SplitDesc(',a,,b,'), '|')"), "|a||b|");
  EXPECT_EQ(Str("table.concat(LuaUtils.SplitDesc1('a;b'), '|')"), "a|b");
  // The underscore form keeps empty parts too, so 'a__b' has three.
  EXPECT_EQ(Str("table.concat(LuaUtils.SplitDesc2('a__b'), '|')"), "a||b");
}

TEST_F(LuaFacadeTest, CheckUrlTurnsPairsIntoLinks) {
  // The result starts with a colour mark even when there is no link. A complete pair becomes a
  // link whose target is the text between the tags, so 'x' turns into jumpUrl:x with the same x
  // shown underlined. Two pairs in a row have to give two links, so the search goes on after each
  // one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"see [url]x[/url]!", "[000000]see [url=jumpUrl:x][u][0033FF]x[-][/u][/url]!"},
      {"plain", "[000000]plain"},
      {"[url]a[/url][url]b[/url]", "[000000][url=jumpUrl:a][u][0033FF]a[-][/u][/url][url=jumpUrl:b][u][0033FF]b[-][/u][/url]"},
      // A stray closing tag before the opening one is plain text; an unclosed one stays as it is.
      {"x[/url]y[url]z[/url]", "[000000]x[/url]y[url=jumpUrl:z][u][0033FF]z[-][/u][/url]"},
      {"[url]a", "[000000][url]a"},
      {"[/url]", "[000000][/url]"},
  };
  for (const auto& [in, want] : cases) {
    // Passed as a global and not pasted into the chunk, so brackets and other characters of the
    // text can't be read as Lua code.
    lua->setGlobal("msg", Value(in));
    EXPECT_EQ(Str("LuaUtils.CheckUrl(msg)"), want) << in;
  }
}

TEST_F(LuaFacadeTest, UtfSixteenLengthsAndPrefixes) {
  // The é takes two bytes in UTF-8, so a cut by bytes would end in the middle of it. Counted in
  // UTF-16 units the first two are h and é.
  EXPECT_EQ(Str("LuaUtils.Substring('héllo', 2)"), "hé");
  // A length equal to that of the text is still allowed; 4 is the first that raises.
  EXPECT_EQ(Str("LuaUtils.Substring('abc', 3)"), "abc");
  EXPECT_EQ(Str("LuaUtils.Substring('abc', 0)"), "");
  EXPECT_NE(ErrorOf("LuaUtils.Substring('abc', 4)"), "");
  EXPECT_NE(ErrorOf("LuaUtils.Substring('abc', -1)"), "");
  // A nil text has length 0, the same as an empty one, and doesn't raise.
  EXPECT_EQ(One("return LuaUtils.GetStringLength(nil)").toInt32(), 0);
  EXPECT_EQ(One("return LuaUtils.GetStringLength('')").toInt32(), 0);
  EXPECT_EQ(One("return LuaUtils.GetStringLength('a\\u{1F600}')").toInt32(), 3);  // a surrogate pair
  // The emoji counts as two units, so a cut at 2 takes the whole of it: four bytes in UTF-8, and
  // the b is left out.
  EXPECT_EQ(Str("LuaUtils.Substring('\\u{1F600}b', 2)"), "\xF0\x9F\x98\x80");
  // Colour marks, the closing [-] and the bold tags go, while the text between them and the space
  // stay.
  EXPECT_EQ(Str("LuaUtils.GetNoSymbolString('[FF0000]red[-] [b]x[/b]')"), "red x");
  // True only when the first text comes after the second; equal texts give false, as the third
  // check shows, so a script can use it as a strict order for sorting.
  EXPECT_TRUE(One("return LuaUtils.CompareToString('b', 'a')").asBool());
  EXPECT_FALSE(One("return LuaUtils.CompareToString('a', 'b')").asBool());
  EXPECT_FALSE(One("return LuaUtils.CompareToString('a', 'a')").asBool());
}

TEST_F(LuaFacadeTest, EmoticonLinesAddHeightOncePerLineAfterTheFirst) {
  // The atlas decides which codes are emoticons: a code such as [#001] counts only if a sprite
  // named #001 is in it.
  auto atlas = std::make_shared<engine::UIAtlas>("EmailExpression");
  atlas->spriteList.push_back({"#001"});
  atlas->spriteList.push_back({"#abc"});
  auto& reg = ResourceManager::Instance();
  // Puts the atlas in place when the member asks for it, by filling the entry that a real load
  // would fill. ResetAll clears the hook after the test.
  reg.loadSync = [&](const std::string& key, AssetType) {
    auto rc = reg.AddNew(key, "UGUIAtlas");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["EmailExpression"] = Value(atlas);
    rc->setData(map);
  };
  // One row of the table: the text, the line width in characters, and the height expected when
  // each counted line adds 7.
  struct Case {
    std::string text;
    int32_t width;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {"0123456789ab[#001]cdef", 10, 7},          // index 12: line 1
      {"012[#001]456789abcdefgh", 10, 0},         // index 3: line 0 never counts
      {"0123456789ab[#001]", 10, 7},              // the code ends the text
      {"0123456789ab[#001][#abc]", 10, 7},        // one line counts once
      {"0123456789ab[#001]xxxxxxxx[#abc]", 10, 14},  // a second line counts again
      {"0123456789ab[#999]cdef", 10, 0},          // an unknown code
      {"0123456789ab[#001]cdef", 0, 0},           // width 0: everything on line 0
      {"0123456789ab[#001", 10, 0},
      {"", 10, 0},
  };
  for (const auto& c : cases) {
    lua->setGlobal("s", Value(c.text));
    // The height of 7 is fixed in the chunk; text and width come from the row.
    EXPECT_EQ(One("return LuaUtils.JudgeHaveEmajiAddHeight(s, " + std::to_string(c.width) + ", 7)").toInt32(), c.want)
        << c.text << " width " << c.width;
  }
}

TEST_F(LuaFacadeTest, EmoticonHeightWithoutTheAtlasIsZero) {
  // The same text gives 7 when the atlas is there. Here no load hook is set, so no code can be
  // recognised and the result is 0 without an error.
  EXPECT_EQ(One("return LuaUtils.JudgeHaveEmajiAddHeight('0123456789ab[#001]cdef', 10, 7)").toInt32(), 0);
}

// ---- bus and preferences ---------------------------------------------------------------

TEST_F(LuaFacadeTest, LuaListenersOnTheBus) {
  // The function writes the command and the first argument into got. Adding it twice and sending
  // once has to leave one entry, and the message sent after its removal must leave none. Removing
  // an unknown function has to pass without an error.
  Run(R"(
    got = {}
    function onMsg(cmd, data) got[#got + 1] = cmd .. ':' .. tostring(data[1]) end
    LuaUtils.AddMessage(7001, onMsg)
    LuaUtils.AddMessage(7001, onMsg)  -- the same function once
    LuaUtils.SendMessage(7001, {'a'})
    LuaUtils.RemoveMessage(7001, onMsg)
    LuaUtils.SendMessage(7001, {'b'})
    LuaUtils.RemoveMessage(7001, function() end)  -- never added: nothing
  )");
  // A single entry proves all of it: a doubled listener would give 7001:a,7001:a, and a failed
  // removal would add 7001:b.
  EXPECT_EQ(Str("table.concat(got, ',')"), "7001:a");
}

TEST_F(LuaFacadeTest, AViewHostListensThroughTheSecondForm) {
  // The form is chosen by the type of the second argument: a Lua view host is added as it is.
  auto view = LuaView::Create("UIBag", UILayer::Default, false, nullptr);
  lua_State* L = lua->L();
  // Pushed with its own type through Stack, so the script gets a LuaView that the binding can tell
  // from a function.
  engine::lua::Stack<std::shared_ptr<LuaView>>::push(L, view);
  lua_setglobal(L, "view");
  Run("LuaUtils.AddMessage(7003, view); LuaUtils.AddMessage(7003, view)");
  // Added twice but counted once: the bus keeps a listener only once per command, as with
  // functions.
  EXPECT_EQ(Message::Instance().SlotCount(7003), 1);
  Run("LuaUtils.RemoveMessage(7003, view); LuaUtils.SendMessage(7003, {})");
  EXPECT_LE(Message::Instance().SlotCount(7003), 0);  // the send drops the emptied slot
  // A string fits neither of the two forms, and the error still names the member and not just the
  // types.
  EXPECT_NE(ErrorOf("LuaUtils.AddMessage(7003, 'not a listener')").find("LuaUtils.AddMessage"), std::string::npos);
}

TEST_F(LuaFacadeTest, AListenerOfAClosedStateDoesNotFire) {
  // A second state with the same bindings. Both share one message bus, so a message sent from one
  // reaches listeners of the other.
  auto other = std::make_unique<engine::lua::LuaState>();
  other->openNativeModules();
  LuaManager::HostBindings().RegisterAll(*other);
  other->doString("LuaUtils.AddMessage(7002, function() error('must not run') end)");
  Run("hits = 0; LuaUtils.AddMessage(7002, function() hits = hits + 1 end)");
  // The order matters: the listener has to be on the bus before its state is closed.
  other.reset();  // closes the state; the bus still holds its listener
  Run("LuaUtils.SendMessage(7002, {})");
  // The listener of the open state still fires once, so the dead one neither ran nor kept the
  // message from going on.
  EXPECT_EQ(One("return hits").toInt32(), 1);
}

TEST_F(LuaFacadeTest, PreferenceMembers) {
  // The checks are made inside Lua, where a failed assert becomes an error and fails the test.
  // Unknown keys give 0 and '' and don't count as present.
  Run(R"(
    assert(LuaUtils.PlayerPrefsGetInt('never') == 0)
    assert(LuaUtils.PlayerPrefsGetString('never') == '')
    assert(not LuaUtils.PlayerPrefsHasKey('never'))
    LuaUtils.PlayerPrefsSetInt('n', 42)
    LuaUtils.PlayerPrefsSetString('s', 'text')
  )");
  // Read back from C++, so the script and the engine use the same store and the same key names.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("n"), 42);
  EXPECT_EQ(engine::PlayerPrefs::GetString("s"), "text");
  Run("LuaUtils.PlayerPrefsDelete('n')");
  // After the deletion the key is gone altogether, not just set back to 0.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("n"));
}

// ---- logs, SDK, session ---------------------------------------------------------------

TEST_F(LuaFacadeTest, FunnelLogsWaitForLuaAndDrainInOrder) {
  // Puts a recording script host in place, so calls from C++ into Lua functions can be counted
  // without those functions existing.
  auto& host = UseScript();
  // Sent while the ready flag is false, with and without the optional text.
  Run("LuaUtils.SendGameLogToServer(0); LuaUtils.SendGameLogToServer(1, 'ok')");
  EXPECT_EQ(HalcykInterface::logQueue.size(), 2u);
  // Nothing may reach Lua yet; the messages exist only in the queue.
  EXPECT_EQ(host.CountOf("LuaUIHelper.SendGameLogToServer"), 0u);
  // A copy, because the queue itself is emptied further down and its texts are needed to check the
  // order.
  const auto queued = HalcykInterface::logQueue;
  Run("LuaUtils.CallLuaFunSendGameLogToServer('now')");  // only that text; the queue stays
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].data[0].asString(), "now");
  // Sending a text of its own must not touch what is waiting.
  EXPECT_EQ(HalcykInterface::logQueue.size(), 2u);
  Run("LuaUtils.CallLuaFunSendGameLogToServer()");  // "" drains in arrival order
  // One call from before plus the two from the queue.
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[1].data[0].asString(), queued[0]);
  EXPECT_EQ(host.calls[2].data[0].asString(), queued[1]);
  EXPECT_TRUE(HalcykInterface::logQueue.empty());
  Run("LuaUtils.SetLuaReady(true); LuaUtils.SendGameLogToServer(2)");  // ready: straight to Lua
  // The fourth call is the new message alone; an empty queue on the next line shows that it wasn't
  // stored on the way.
  EXPECT_EQ(host.calls.size(), 4u);
  EXPECT_TRUE(HalcykInterface::logQueue.empty());
}

TEST_F(LuaFacadeTest, IsSendLogTruthTable) {
  // One row of the truth table: the platform, the three switches and the expected answer.
  struct Row {
    engine::RuntimePlatform platform;
    bool isDebug, isUseHalcyk, debugPay, want;
  };
  using P = engine::RuntimePlatform;
  // On Android with Halcyk in use the answer is false unless isDebug or debugPay is set; without
  // Halcyk it's true. The last two rows have the same switches and differ only in the platform:
  // the Windows editor counts as an exception, the Linux editor doesn't.
  const std::vector<Row> rows = {
      {P::Android, false, true, false, false}, {P::Android, false, true, true, true},
      {P::Android, true, true, false, true},   {P::Android, false, false, false, true},
      {P::WindowsEditor, false, true, false, true}, {P::LinuxEditor, false, true, false, false},
  };
  for (const auto& r : rows) {
    engine::Application::setPlatform(r.platform);
    Global::isDebug = r.isDebug;
    Global::isUseHalcyk = r.isUseHalcyk;
    Global::debugPay = r.debugPay;
    // The platform and the switches are printed with a failure, since the line alone wouldn't tell
    // which row it was.
    EXPECT_EQ(One("return LuaUtils.IsSendLog()").asBool(), r.want)
        << static_cast<int>(r.platform) << r.isDebug << r.isUseHalcyk << r.debugPay;
  }
  // The platform isn't part of ResetAll, so it's put back here for the tests that follow.
  engine::Application::setPlatform(P::Android);
}

TEST_F(LuaFacadeTest, WrapperCommandsKeepTheirKeyOrder) {
  // Turns the interface on, so that the commands get as far as the log line that is checked below.
  Global::isUseHalcyk = true;
  Run("LuaUtils.SendHalcykCmdWithWrapper('share', 'p')");
  Run("LuaUtils.SendHalcykCmdWithWrapperNoCallback('rate', nil)");
  // Compared as text and not as parsed JSON, because the order of the keys is the point. The type
  // left out by the script shows as an empty string.
  EXPECT_EQ(Logged(R"(SendCmd:sdkcmd_call_custom_func_callback info:{"funcName":"share","funcParams":"p","funcType":""})"), 1u);
  // The nil parameter has to appear as null, not as "", and there must be no funcType key at all.
  EXPECT_EQ(Logged(R"(SendCmd:sdkcmd_call_custom_func info:{"funcName":"rate","funcParams":null})"), 1u);
}

TEST_F(LuaFacadeTest, SessionMembersPostTheirBusCommands) {
  // One recorder for three commands, so the order of the messages can be checked as well as their
  // contents.
  for (int32_t c : {MsgCMD::ReStartNewGame, MsgCMD::AddRoleReStartNewGame, MsgCMD::ChangeRoleReStartNewGame}) Listen(c);
  Run("LuaUtils.GMLogin('secret-sign', 'u42'); LuaUtils.AddRoleReStartGame(3, 9); LuaUtils.ChangeRoleReStartGame(4, 8)");
  EXPECT_EQ(HalcykInterface::platformId, "u42");
  // The user id has to reach both places that keep it, the SDK interface and the global account.
  EXPECT_EQ(Global::sdkAccountId, "u42");
  EXPECT_EQ(Global::SignEncode, "secret-sign");
  ASSERT_EQ(bus->got.size(), 3u);
  EXPECT_EQ(bus->got[0].first, MsgCMD::ReStartNewGame);
  // The login's restart message carries false as its first argument, which sets it apart from a
  // message sent without arguments.
  EXPECT_FALSE(bus->got[0].second[0].asBool());
  EXPECT_EQ(bus->got[1].first, MsgCMD::AddRoleReStartNewGame);
  // Index 1 is the player id; zone 3 is at index 0. Different numbers in each call make a swap
  // visible.
  EXPECT_EQ(bus->got[1].second[1].toInt32(), 9);
  EXPECT_EQ(bus->got[2].first, MsgCMD::ChangeRoleReStartNewGame);
  EXPECT_EQ(bus->got[2].second[0].toInt32(), 4);
  EXPECT_EQ(Logged("secret-sign"), 0u);  // the signature is never logged
  Run("LuaUtils.ForceReConnect(); LuaUtils.ReloadGame(); LuaUtils.ServerReloadGame()");
  // Two of the three members end in the same ReloadGame, and ForceReConnect goes to ChangeServers.
  EXPECT_EQ(connect->calls, (std::vector<std::string>{"ChangeServers", "ReloadGame", "ReloadGame"}));
  Run("LuaUtils.SendGMLog(101032); LuaUtils.SendGMLogBILog(101033, 1.5)");
  // Both members write to the same GM log, in the order of the calls; the optional number isn't
  // recorded here.
  EXPECT_EQ(root->gmLogs, (std::vector<int32_t>{101032, 101033}));
}

TEST_F(LuaFacadeTest, DaDianFollowsTheBILogWhileLuaIsOpen) {
  // The recording host counts as open from the start, which the first half of the test relies on.
  auto& host = UseScript();
  Run("LuaUtils.SendGMLogBILog(5)");
  ASSERT_EQ(host.CountOf("LGameUtils.DaDian"), 1u);
  // The Lua function gets the SDK command first and the log id second.
  EXPECT_EQ(host.calls[0].data[0].asString(), "sdkcmd_guid_analytics");
  EXPECT_EQ(host.calls[0].data[1].toInt32(), 5);
  // From now on the host reports itself as closed, and the second log must not try to call into
  // it.
  host.open = false;
  Run("LuaUtils.SendGMLogBILog(6)");
  // Still one: the closed state skips the call, and it isn't made up for later.
  EXPECT_EQ(host.CountOf("LGameUtils.DaDian"), 1u);
}

// ---- device ---------------------------------------------------------------------------

TEST_F(LuaFacadeTest, RandomIntIncludesMaxWithoutOverflow) {
  // Each range stands for one way to go wrong. With equal limits the range holds a single value.
  // With 2147483647 as the maximum, adding 1 to it would overflow. The full int32 range holds
  // 4294967296 values, which no longer fits in 32 bits. The last loop draws 400 times from three
  // values, so missing one of them by chance is practically impossible.
  Run(R"(
    for _ = 1, 200 do
      assert(LuaUtils.RandomInt(3, 3) == 3)
      local v = LuaUtils.RandomInt(2147483646, 2147483647)
      assert(v == 2147483646 or v == 2147483647, v)
      local w = LuaUtils.RandomInt(-2147483648, 2147483647)
      assert(w >= -2147483648 and w <= 2147483647)
      local f = LuaUtils.RandomFloat(1, 2)
      assert(f >= 1 and f <= 2)
    end
    local seen = {}
    for _ = 1, 400 do seen[LuaUtils.RandomInt(0, 2)] = true end
    assert(seen[0] and seen[1] and seen[2], 'max is drawn too')
  )");
  EXPECT_EQ(One("return LuaUtils.GetKeyboardHeight()").toInt32(), 0);  // no keyboard shown
  EXPECT_FALSE(One("return LuaUtils.IsIOS()").asBool());
  EXPECT_FALSE(One("return LuaUtils.IsUnityEditor()").asBool());
  // Compared with the pointer size of the test's own build, so the check holds on 32-bit and
  // 64-bit machines alike.
  EXPECT_EQ(One("return LuaUtils.IsAndroid64bit()").asBool(), sizeof(void*) == 8);
}

// ---- second facade --------------------------------------------------------------------

TEST_F(LuaFacadeTest, GuidIsStableAndRegeneratedAfterThePreferenceIsDeleted) {
  const std::string a = Str("LuaUtilsCallAfterCheckGlobalVersionCode.GetGUID()");
  // Lower-case hex digits in groups of 8, 4, 4, 4 and 12; the value itself is random and can't be
  // compared.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << a;
  EXPECT_EQ(Str("LuaUtilsCallAfterCheckGlobalVersionCode.GetGUID()"), a);
  // The id has to be written to the preferences at its first use, otherwise the next start would
  // make a new one.
  EXPECT_EQ(engine::PlayerPrefs::GetString("guid"), a);
  // Drops the value held in memory, so the next read has to come from the preference.
  LuaUtilsCallAfterCheckGlobalVersionCode::ResetForTests();  // a new run
  EXPECT_EQ(Str("LuaUtilsCallAfterCheckGlobalVersionCode.GetGUID()"), a);
  // Both copies have to go, the stored one here and the one in memory on the next line. With only
  // one of them gone the old id would still be found.
  engine::PlayerPrefs::DeleteKey("guid");
  LuaUtilsCallAfterCheckGlobalVersionCode::ResetForTests();
  const std::string b = Str("LuaUtilsCallAfterCheckGlobalVersionCode.GetGUID()");
  EXPECT_NE(b, a);
  // The new id replaces the deleted one in the store, so it's stable again from here on.
  EXPECT_EQ(engine::PlayerPrefs::GetString("guid"), b);
}

TEST_F(LuaFacadeTest, StaticFieldsAreReadAndWrittenAsTableFields) {
  // Written with a plain assignment in Lua; the binding has to pass it to the C++ static and not
  // just store it in the table.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.sub_app_id = '20001'; LuaUtilsCallAfterCheckGlobalVersionCode.blockAppPause = true");
  EXPECT_EQ(LuaUtilsCallAfterCheckGlobalVersionCode::sub_app_id, "20001");
  EXPECT_TRUE(LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause);
  // Now changed from the C++ side, to show that the read below isn't answered from an old copy in
  // Lua.
  LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause = false;
  EXPECT_FALSE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.blockAppPause").asBool());
}

TEST_F(LuaFacadeTest, RepairRestartAndShowList) {
  Listen(MsgCMD::RepairAndRestart);
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.Repair()");
  ASSERT_EQ(bus->got.size(), 1u);
  // The message has to carry an argument list that exists but is empty; null would be a different
  // message to a receiver. The next line checks the emptiness.
  EXPECT_FALSE(bus->got[0].second.isNull());
  EXPECT_EQ(bus->got[0].second.size(), 0u);

  auto view = std::make_shared<DialogView>();
  // Set only after the repair part, which needs no view.
  Services::SetView(view);
  // Two calls have to open two dialogs; the second isn't suppressed because the first is still
  // open.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.ForceNetRestart(); LuaUtilsCallAfterCheckGlobalVersionCode.ForceNetRestart()");
  ASSERT_EQ(view->dialogs.size(), 2u);
  // No language is loaded in this test, so the texts show up as their keys.
  EXPECT_EQ(std::get<0>(view->dialogs[0]), "error_title_opps");
  EXPECT_EQ(std::get<1>(view->dialogs[0]), "error_server_fail_retry");
  // Plays the part of the user pressing the button. The reload belongs to the callback, and each
  // dialog has its own.
  std::get<2>(view->dialogs[0])();
  std::get<2>(view->dialogs[1])();
  EXPECT_EQ(connect->calls, (std::vector<std::string>{"ReloadGame", "ReloadGame"}));

  // With a list in the view service the member returns it as a Lua table in the same order.
  view->shown = std::vector<std::string>{"UIMain", "UIBag"};
  EXPECT_EQ(Str("table.concat(LuaUtilsCallAfterCheckGlobalVersionCode.GetUIManagerShowList(), ',')"), "UIMain,UIBag");
}

TEST_F(LuaFacadeTest, TimelineCameraBindingTakesTheFirstMatchingOutput) {
  auto timeline = std::make_shared<engine::TimelineAsset>("cg");
  // Two tracks with the same name, so the test can tell whether the walk stops at the first one or
  // goes on to bind both.
  auto first = timeline->CreateTrack<engine::TrackAsset>("cam");
  auto second = timeline->CreateTrack<engine::TrackAsset>("cam");
  auto directorGo = engine::GameObject::Create("Director");
  auto director = directorGo->AddComponent<engine::PlayableDirector>();
  director->setPlayableAsset(timeline);
  auto camGo = engine::GameObject::Create("CGCamera");
  auto brain = camGo->AddComponent<engine::CinemachineBrain>();
  // Turned off first, so that finding it enabled later proves that the binding switched it on.
  brain->setEnabled(false);
  lua->setGlobal("director", Value(director));
  lua->setGlobal("brain", Value(brain));
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.BindCastleSceneCGCamera(director, 'cam', 'CGCamera')");
  EXPECT_TRUE(brain->enabled());
  // The track is bound to the camera's object, not to its brain component.
  EXPECT_EQ(director->GetGenericBinding(first), camGo);
  EXPECT_EQ(director->GetGenericBinding(second), nullptr);
  // No object at the path: nothing, and the walk still ends at the first match.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.BindCastleSceneCGCamera(director, 'cam', 'Nowhere')");
  // Still unbound: a missing camera must not make the walk move on to the next track of the same
  // name.
  EXPECT_EQ(director->GetGenericBinding(second), nullptr);

  Run("LuaUtilsCallAfterCheckGlobalVersionCode.SetCinemaBrainTransPattern(brain, 6, 0.25)");
  // The number 6 stands for Linear and the second value is the blend's time.
  EXPECT_EQ(brain->m_DefaultBlend.m_Style, engine::CinemachineBlendDefinition::Style::Linear);
  EXPECT_FLOAT_EQ(brain->m_DefaultBlend.m_Time, 0.25f);
  // 7 is the first number past the last style, so it has to raise and not be cast into the field.
  EXPECT_NE(ErrorOf("LuaUtilsCallAfterCheckGlobalVersionCode.SetCinemaBrainTransPattern(brain, 7, 1)"), "");
  // The brain is a valid component but no virtual camera, which counts as an error just like nil.
  EXPECT_NE(ErrorOf("LuaUtilsCallAfterCheckGlobalVersionCode.GetCinemachineBodyComponent(brain)"), "");
  auto vcGo = engine::GameObject::Create("VCam");
  auto vc = vcGo->AddComponent<engine::CinemachineVirtualCamera>();
  // Sits on the same object as the virtual camera, where the body look-up searches for it.
  auto body = vcGo->AddComponent<engine::CinemachineTransposer>();
  lua->setGlobal("vc", Value(vc));
  lua->setGlobal("body", Value(std::static_pointer_cast<engine::Component>(body)));
  // Compared inside Lua, which shows that both handles stand for the same component.
  EXPECT_TRUE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.GetCinemachineBodyComponent(vc) == body").asBool());
}

TEST_F(LuaFacadeTest, ButtonLockMembersDriveTheButtonsLocker) {
  auto go = engine::GameObject::Create("Button");
  // The lock works by switching this collider off, so its state tells whether the button can be
  // pressed.
  auto collider = go->AddComponent<engine::BoxCollider>();
  auto bare = engine::GameObject::Create("Bare");
  lua->setGlobal("go", Value(go));
  lua->setGlobal("bare", Value(bare));
  // Asking does not add a locker.
  EXPECT_FALSE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(go)").asBool());
  // IsBtnLocked must not attach anything, while the locking call two lines down has to.
  EXPECT_FALSE(go->GetComponent<ButtonLocker>());
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.LockBtn(go)");  // no time: locked until told
  ASSERT_TRUE(go->GetComponent<ButtonLocker>());
  EXPECT_FALSE(collider->enabled());
  // Three seconds pass, more than the default of LockBtnByTime, and the button must still be
  // locked.
  Frames(30, 0.1);
  EXPECT_TRUE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(go)").asBool());
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.UnLockBtn(go)");
  EXPECT_FALSE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(go)").asBool());
  // Unlocking has to give back the collider as well as clear the state.
  EXPECT_TRUE(collider->enabled());
  // In order: offsets 0 and 0, scale -1, time 1.5 seconds, and no delay before the lock is shown.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.LockBtn(go, 0, 0, -1, 1.5, 0)");
  // One second has passed, so the lock of 1.5 seconds still holds; after six more frames it's 1.6
  // seconds and the lock is gone.
  Frames(10, 0.1);
  EXPECT_TRUE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(go)").asBool());
  Frames(6, 0.1);
  EXPECT_FALSE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(go)").asBool());
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.LockBtnByTime(go)");  // 2 s by default
  // 1.5 seconds pass and then 0.6 more, so the default of 2 seconds lies between the two checks.
  Frames(15, 0.1);
  EXPECT_FALSE(collider->enabled());
  Frames(6, 0.1);
  EXPECT_TRUE(collider->enabled());
  // Without a box collider the lock is refused with the error log; the locker is still added.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.LockBtn(bare)");
  EXPECT_EQ(Logged("No BoxCollider Skip"), 1u);
  // The locker was added before the missing collider was noticed, and it has to report itself as
  // not locked.
  EXPECT_TRUE(bare->GetComponent<ButtonLocker>());
  EXPECT_FALSE(One("return LuaUtilsCallAfterCheckGlobalVersionCode.IsBtnLocked(bare)").asBool());
  // UnLockBtn isn't null-safe, in line with the other button members.
  EXPECT_NE(ErrorOf("LuaUtilsCallAfterCheckGlobalVersionCode.UnLockBtn(nil)"), "");
}

TEST_F(LuaFacadeTest, ARecycledListTakesItsLuaViewFromTheScript) {
  auto list = engine::GameObject::Create("List")->AddComponent<ScrollController>();
  auto view = LuaView::Create("UIBag", UILayer::Default, false, nullptr);
  lua_State* L = lua->L();
  engine::lua::Stack<std::shared_ptr<LuaView>>::push(L, view);
  lua_setglobal(L, "view");
  // Passed as its base type, Object; the binding still has to offer the members of
  // ScrollController.
  lua->setGlobal("list", Value(std::static_pointer_cast<engine::Object>(list)));
  // The setter wraps the view before it reaches the list, since the list knows only the ILuaView
  // side.
  Run("list.NowView = view");
  ASSERT_TRUE(list->nowView);
  // Takes the wrapper off again and finds the same view, not a copy.
  EXPECT_EQ(luaviewui::Unwrap(list->nowView), view);
  // Reading is refused with a clear message, so a script can't mistake a nil for "no view set".
  EXPECT_NE(ErrorOf("return list.NowView").find("write-only"), std::string::npos);
  // Length comes from the UI's own binding set and NowView from the Lua view's, so both have to
  // end up on one class.
  EXPECT_EQ(One("return list.Length").toInt32(), 0);  // the list's own members are there too
  Run("list.NowView = nil");
  // Nil has to leave a null pointer in the list, not a wrapper around nothing, because the list
  // tests the pointer.
  EXPECT_FALSE(list->nowView);
}

TEST_F(LuaFacadeTest, PoolRemovalIgnoresUnloadAndSpriteTypeIsChecked) {
  // The log line is the visible effect of the flag; the value is written as False with a capital
  // letter.
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.RemoveResource('Tree', false)");
  EXPECT_EQ(Logged("RemoveResource:Tree   unload:False"), 1u);
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.RemoveResource('Tree')");
  // Without the second argument the default of true is used and shows in the same line.
  EXPECT_EQ(Logged("RemoveResource:Tree   unload:True"), 1u);
  auto sprite = engine::GameObject::Create("S")->AddComponent<engine::UISprite>();
  lua->setGlobal("sp", Value(sprite));
  Run("LuaUtilsCallAfterCheckGlobalVersionCode.SetSpriteType(sp, 3)");
  // Index 3 is Filled, which pins the numbers used by scripts to the order of the enum.
  EXPECT_EQ(sprite->type, engine::UISprite::Type::Filled);
  // The valid range ends at 4, so 5 is the first number to be refused.
  EXPECT_NE(ErrorOf("LuaUtilsCallAfterCheckGlobalVersionCode.SetSpriteType(sp, 5)"), "");
}

// ---- data queries ---------------------------------------------------------------------

TEST_F(LuaFacadeTest, ClockPropertiesAndDates) {
  DatabaseManager::SetSysTime(86400 - 1);  // one second before server midnight (UTC base)
  // The countdown runs to the last second of the day, 86399, and not to midnight itself, so it's
  // already 0 here.
  EXPECT_EQ(One("return LuaDBHelper.NextDayTimeSecond").toInt32(), 0);
  EXPECT_EQ(One("return LuaDBHelper.SysTime").toInt32(), 86399);
  EXPECT_EQ(Str("LuaDBHelper.NextDayTime"), "00:00:00");
  DatabaseManager::SetSysTime(86400);
  // One second later a new day has begun and 86399 seconds are left, so the value never becomes
  // 86400.
  EXPECT_EQ(One("return LuaDBHelper.NextDayTimeSecond").toInt32(), 86399);
  EXPECT_EQ(Str("LuaDBHelper.ServerTime"), "1970-01-02 00:00:00");
  EXPECT_EQ(Str("LuaDBHelper.GetDisplayDate(0, false)"), "1970-01-01 00:00:00");
  // With true the value is shown as a time of day: 3725 is 3600 + 2 * 60 + 5, giving 01:02:05.
  EXPECT_EQ(Str("LuaDBHelper.GetDisplayDate(3725, true)"), "01:02:05");
  // Day names and slashes come from the format given by the script; the second of January 1970 was
  // a Friday.
  EXPECT_EQ(Str("LuaDBHelper.GetDisplayDateByFormat(86400, 'dddd yyyy/MM/dd')"), "Friday 1970/01/02");
  EXPECT_EQ(One("return LuaDBHelper.ServerCode").toInt32(), 999);
  EXPECT_FALSE(One("return LuaDBHelper.Downloading").asBool());
}

TEST_F(LuaFacadeTest, ServerCodeThatDoesNotParseIsZero) {
  // Blanks around the number and a minus sign are accepted. Letters, an empty text and a number
  // too large for int32 all give 0 and no error.
  for (const auto& [text, want] : std::vector<std::pair<std::string, int32_t>>{
           {"12", 12}, {" 7 ", 7}, {"-3", -3}, {"x1", 0}, {"", 0}, {"99999999999", 0}}) {
    // The property is worked out anew at each read, so changing the text in C++ is enough for the
    // next round.
    ConnectServerManager::Instance().serverCode = text;
    EXPECT_EQ(One("return LuaDBHelper.ServerCode").toInt32(), want) << text;
  }
}

TEST_F(LuaFacadeTest, SceneStateAndCameraWithoutTheirOwners) {
  // Without a state machine both queries answer 0 and don't fail.
  EXPECT_EQ(One("return LuaDBHelper.GetSceneState()").toInt32(), 0);
  EXPECT_EQ(One("return LuaDBHelper.GetPrevStateScene()").toInt32(), 0);
  // The change is lost and only logged; it isn't kept for a machine that is set later, which the
  // next part starts from scratch.
  Run("LuaDBHelper.SetSceneState(3)");
  EXPECT_EQ(Logged("Global.sceneFSM == null"), 1u);
  auto fsm = std::make_shared<coretest::FakeFSM>();
  Global::sceneFSM = fsm;
  // Two changes are needed, because the previous state has a meaning only after the second: 2 is
  // then previous and 3 current.
  Run("LuaDBHelper.SetSceneState(2); LuaDBHelper.SetSceneState(3)");
  EXPECT_EQ(One("return LuaDBHelper.GetSceneState()").toInt32(), 3);
  EXPECT_EQ(One("return LuaDBHelper.GetPrevStateScene()").toInt32(), 2);

  // With no camera controller the answer is true whatever the time given.
  EXPECT_TRUE(One("return LuaDBHelper.IsTouch(0.5)").asBool());
  // The scale can't be made up without a controller, so unlike IsTouch this raises and names what
  // is missing.
  EXPECT_NE(ErrorOf("LuaDBHelper.GetCameraScale()").find("scene camera controller"), std::string::npos);
  // The facade reads the controller the scripts keep in Global.sceneCtrl.
  auto ctrl = engine::GameObject::Create("Camera")->AddComponent<SceneController>();
  ctrl->cameraMinDistance = 60;
  ctrl->cameraDistance = 90;
  lua->setGlobal("ctrl", Value(ctrl));
  Run("Global.sceneCtrl = ctrl");
  EXPECT_EQ(Global::sceneCtrl, ctrl);
  // 60 / 90 * 1.5 is exactly 1, and so is its root; a float comparison covers the rounding of 60 /
  // 90.
  EXPECT_FLOAT_EQ(static_cast<float>(One("return LuaDBHelper.GetCameraScale()").toDouble()), 1.0f);  // sqrt(60 / 90 * 1.5)
  // Ten seconds pass without input. The limit of 0.5 is then exceeded while 20 isn't, so the
  // answer depends on the time since then.
  clock().Advance(10);
  EXPECT_FALSE(One("return LuaDBHelper.IsTouch(0.5)").asBool());
  EXPECT_TRUE(One("return LuaDBHelper.IsTouch(20)").asBool());
  Run("Global.sceneCtrl = nil");
  // With the controller gone the answer is true again, though the clock hasn't been set back.
  EXPECT_TRUE(One("return LuaDBHelper.IsTouch(0.5)").asBool());
  EXPECT_FALSE(One("return LuaDBHelper.IsUseSdk()").asBool());
  // The id is larger than an int32 can hold, so the call also shows that it's taken as a 64-bit
  // number.
  Run("LuaDBHelper.MarchRecallRequest(12345678901234)");
}

TEST_F(LuaFacadeTest, MapGridPositionIsTheCellOnTheGround) {
  // A cell size of 2 makes the scaling visible in the results below.
  HexUtils::SetSize(2);
  EXPECT_EQ(One("return LuaDBHelper.GetMapGridPosition(0, 0)").asVector3(), engine::Vector3(0, 0, 0));
  // Column and row are multiplied by 2, and the row is turned to negative z: (1, 1) lies at x 2, z
  // -2. The height is 0, on the ground.
  EXPECT_EQ(One("return LuaDBHelper.GetMapGridPosition(1, 1)").asVector3(), engine::Vector3(2, 0, -2));
  // A negative column stays negative in x, so -3 gives -6, while row 4 gives z -8.
  EXPECT_EQ(One("return LuaDBHelper.GetMapGridPosition(-3, 4)").asVector3(), engine::Vector3(-6, 0, -8));
  // The cell size is static and not part of ResetAll, so it would otherwise carry over into later
  // tests.
  HexUtils::ResetForTests();
}

}  // namespace

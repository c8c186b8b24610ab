#include "core/LogViewer.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

using namespace coretest;

namespace {

class GlobalTest : public CoreTest {};

TEST_F(GlobalTest, FrameRateAndQualityDefaults) {
  EXPECT_EQ(Global::FrameRate(), 60);
  EXPECT_EQ(Global::Quality(), 3);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FrameRate"), 60);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Quality"), 3);

  Global::ResetForTests();
  engine::PlayerPrefs::SetInt("FrameRate", 0);  // a saved 0 also gives the default
  engine::PlayerPrefs::SetInt("Quality", 1);
  EXPECT_EQ(Global::FrameRate(), 60);
  EXPECT_EQ(Global::Quality(), 1);

  auto q = std::make_shared<RecordedQuality>();
  Services::SetQuality(q);
  Global::SetQuality(2);
  Global::SetFrameRate(30);
  EXPECT_EQ(q->qualityLevel, 2);
  EXPECT_TRUE(q->lastApplyExpensive);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Quality"), 2);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FrameRate"), 30);
  EXPECT_EQ(Global::FrameRate(), 30);
}

TEST_F(GlobalTest, LoadModeAndVersion) {
  EXPECT_EQ(Global::LoadMode(), LoadAssetMode::LocalAssetBundle);
  auto res = std::make_shared<FakeResources>();
  Services::SetResources(res);
  struct Case {
    const char* text;
    std::optional<int32_t> value;
    const char* error;
  };
  const Case cases[] = {
      {"1234", 1234, nullptr},   {" +7 ", 7, nullptr},  {"-12", -12, nullptr},
      {"", {}, "FormatException"}, {"1.2", {}, "FormatException"}, {"12a", {}, "FormatException"},
      {"-", {}, "FormatException"}, {"99999999999", {}, "OverflowException"},
      {"2147483647", 2147483647, nullptr}, {"-2147483648", -2147483647 - 1, nullptr},
  };
  for (const auto& c : cases) {
    res->clientVersion = c.text;
    if (c.value) {
      EXPECT_EQ(Global::GameVersion(), *c.value) << c.text;
      EXPECT_EQ(Global::packageVersion(), *c.value);
    } else {
      try {
        Global::GameVersion();
        ADD_FAILURE() << c.text;
      } catch (const ScriptError& e) {
        EXPECT_EQ(e.typeName(), c.error) << c.text;
      }
    }
  }
}

TEST_F(GlobalTest, ScreenFix) {
  auto profile = engine::DeviceProfile::Current();
  struct Case {
    int w, h;
    const char* model;
    bool want;
  };
  const Case cases[] = {
      {2000, 1000, "Pixel", true},         {1920, 1080, "Pixel", false},      {1080, 1920, "iPhone10,3", true},
      {1080, 1920, "iPhone12,1", true},    {1080, 1920, "iPhone11,1", false}, {1080, 1920, "xiPhone12", false},
  };
  for (const auto& c : cases) {
    auto p = profile;
    p.screenWidth = c.w;
    p.screenHeight = c.h;
    p.deviceModel = c.model;
    engine::DeviceProfile::SetCurrent(p);
    engine::Screen::ResetForTests();
    EXPECT_EQ(Global::NeedScreenFixed(), c.want) << c.w << "x" << c.h << " " << c.model;
  }
  engine::DeviceProfile::ResetForTests();
}

TEST_F(GlobalTest, ResourceBarRule) {
  struct Case {
    bool open;
    int32_t state;
    const char* view;
    UILayer layer;
    std::optional<bool> hook;  // nullopt: no hook
    bool want;
  };
  const Case cases[] = {
      {false, 2, "BagView", UILayer::Default, false, false},
      {true, 6, "BagView", UILayer::Default, false, false},
      {true, 9, "BagView", UILayer::Default, false, false},
      {true, 2, "MainResBarView", UILayer::Default, false, false},
      {true, 2, "LoadingView", UILayer::Default, false, false},
      {true, 2, "MapOperateView", UILayer::Secondary, false, false},
      {true, 2, "LoginView", UILayer::Default, std::nullopt, false},
      {true, 2, "BattleMainView", UILayer::Default, false, false},
      {true, 2, "BattleResoultView", UILayer::Default, false, false},
      {true, 2, "BagView", UILayer::Default, std::nullopt, true},
      {true, 2, "BagView", UILayer::Default, false, true},
      {true, 2, "BagView", UILayer::Default, true, false},
      {true, 2, "BagView", UILayer::Secondary, true, false},
      {true, 2, "BagView", UILayer::Pupop, true, true},
      {true, 2, "BagView", UILayer::Pupop, false, false},
      {true, 2, "LoadingView", UILayer::Tip, true, true},
      {true, 2, "BagView", UILayer::Tip, std::nullopt, false},
  };
  auto fsm = std::make_shared<FakeFSM>();
  Global::sceneFSM = fsm;
  for (const auto& c : cases) {
    auto& lua = UseScript(c.open);
    lua.answers.clear();
    if (c.hook) lua.answers["LuaHelper.GetNotShowResView"] = Value(*c.hook);
    Global::ClearResCheckLuaFunc();
    fsm->state = c.state;
    EXPECT_EQ(Global::IsShowResBar(c.view, c.layer), c.want) << c.view << " " << static_cast<int>(c.layer);
  }
}

TEST_F(GlobalTest, HookIsCachedUntilCleared) {
  auto& lua = UseScript();
  EXPECT_TRUE(Global::IsShowResBar("BagView", UILayer::Default));  // no hook yet: cached as absent
  lua.answers["LuaHelper.GetNotShowResView"] = Value(true);
  EXPECT_TRUE(Global::IsShowResBar("BagView", UILayer::Default));
  Global::ClearResCheckLuaFunc();
  EXPECT_FALSE(Global::IsShowResBar("BagView", UILayer::Default));
  ASSERT_FALSE(lua.calls.empty());
  EXPECT_EQ(lua.calls.back().data, (Args{Value("BagView")}));
}

TEST_F(GlobalTest, ViewHeightAndPixelOffset) {
  UseScript();
  auto view = std::make_shared<FakeView>();
  Services::SetView(view);
  Global::deviceHeight = 2000;
  Global::pixelOffest = {3, 4};
  EXPECT_EQ(Global::GetViewHeightByName("BagView", UILayer::Default), 1980);
  EXPECT_EQ(Global::GetViewHeightByName("LoginView", UILayer::Default), 2000);
  EXPECT_THROW(Global::GetPixelOffestByName("BagView", UILayer::Default), ScriptError);  // no UI camera
  view->size = 0.5f;
  auto v = Global::GetPixelOffestByName("BagView", UILayer::Default);
  EXPECT_FLOAT_EQ(v.x, 3);
  EXPECT_FLOAT_EQ(v.y, 4 - 40);
  EXPECT_EQ(Global::tempPixelOffest, v);
  EXPECT_EQ(Global::GetPixelOffestByName("LoginView", UILayer::Default), Global::pixelOffest);
}

TEST_F(GlobalTest, StringStore) {
  Global::PushValue("k", std::string("v"));
  Global::PushValue("k", std::nullopt);
  EXPECT_EQ(Global::GetValue("k", "d"), "v");
  EXPECT_EQ(Global::PopValue("k", "d"), "v");
  EXPECT_EQ(Global::PopValue("k", "d"), "d");
  EXPECT_EQ(Global::GetValue("absent", "d"), "d");
  EXPECT_TRUE(Global::kvDic.empty());
}

TEST_F(GlobalTest, MainCamera) {
  EXPECT_THROW(Global::MainCameraTF(), ScriptError);
  auto cam = engine::GameObject::Create("Main Camera");
  cam->setTag("MainCamera");
  auto tf = Global::MainCameraTF();
  EXPECT_EQ(tf, cam->transform());
  EXPECT_THROW(Global::MainCamera(), ScriptError);  // no camera component
  engine::Object::DestroyImmediate(cam);
  EXPECT_THROW(Global::MainCameraTF(), ScriptError);  // the cache does not outlive the object
}

TEST_F(GlobalTest, PlatformQueriesAndLog) {
  struct Platform : IPlatformService {
    bool IsLowLevelDevice() override { return true; }
    std::string GetNotificationsStringData() override { return "a,b"; }
    void SetLanaguage(const std::string&) override {}
  };
  Services::SetPlatform(std::make_shared<Platform>());
  Global::CheckLowDevice();
  EXPECT_TRUE(Global::isLowDevice);
  EXPECT_EQ(Global::GetAndClearNotificationTypeStrings(), "a,b");
  EXPECT_TRUE(Global::IsShowFixedBarView("BagView"));
  EXPECT_FALSE(Global::IsShowFixedBarView("LoginView"));

  EXPECT_THROW(Global::ShowLog(), ScriptError);  // no gameLooper
  auto looper = engine::GameObject::Create("GameLooper");
  Global::gameLooper = looper;
  Global::ShowLog();
  Global::ShowLog();
  ASSERT_EQ(looper->GetComponents<LogViewer>().size(), 1u);
  auto viewer = looper->GetComponent<LogViewer>();
  EXPECT_TRUE(viewer->shown());
  engine::Debug::Log("hello viewer");
  ASSERT_FALSE(viewer->lines().empty());
  EXPECT_NE(viewer->lines().back().find("hello viewer"), std::string::npos);
}

}  // namespace

// The UI root half of the view manager: construction, panels, screen fit, resolution level,
// match-3 scaling, notch bars, layer operations and the registered services.
#include <cmath>

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "fx/BlurBackground.h"
#include "ui/tests/UIManagerTestSupport.h"

namespace uimgrtest {
namespace {

class UIManagerRootTest : public UITest {};

// Takes away one required object at a time. A failed construction logs one error, keeps no
// instance and creates no panels, and the view service has no camera size to give. The root is
// destroyed after each case so that its objects cannot complete the next scene.
TEST_F(UIManagerRootTest, ConstructionWithoutAnObjectFailsOnceAndBuildsNoPanels) {
  struct Case {
    const char* what;
    bool camera, perspect, root;
  };
  for (const Case& c : {Case{"no UI Root", true, true, false}, Case{"no Camera", false, true, true},
                        Case{"no PerspectCamera", true, false, true}}) {
    SCOPED_TRACE(c.what);
    BuildScene(c.camera, c.perspect, c.root);
    log->Clear();
    EXPECT_EQ(coretest::ErrorType([] { UIManager::Instance(); }), "NullReferenceException");
    EXPECT_EQ(log->Count(engine::LogType::Error), 1u);
    EXPECT_EQ(UIManager::InstanceIfExists(), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Scene"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("MapUI"), nullptr);
    EXPECT_FALSE(Services::View().UICameraOrthographicSize().has_value());
    if (rootGo) engine::Object::DestroyImmediate(rootGo);
    rootGo.reset();
  }
  // The scene completed later: the next use constructs.
  BuildScene();
  EXPECT_NO_THROW(UIManager::Instance());
  EXPECT_NE(engine::GameObject::Find("Scene"), nullptr);
}

TEST_F(UIManagerRootTest, ThirteenPanelsWithTheirDepthPositionAndRenderQueue) {
  auto& ui = Make();
  struct Row {
    UILayer layer;
    int depth;
    float z;
    int queue;
  };
  // From SceneSelectBuildingRect on, counted from i = 0, depth is -99 + 50 i and the queue is 1901
  // + 550 i, which leaves 550 queues between neighbours. The z position falls by 800 a step. Tip
  // is i = 7: depth 251, z -5600, queue 5751. MapUI has values of its own, and OutMainUICamera
  // sits at -20000 where the step would give -8800.
  const Row rows[] = {
      {UILayer::MapUI, 5, 0, 2010},           {UILayer::SceneSelectBuildingRect, -99, 0, 1901},
      {UILayer::CastleLayoutDefault, -49, -800, 2451}, {UILayer::Scene, 1, -1600, 3001},
      {UILayer::Default, 51, -2400, 3551},     {UILayer::Secondary, 101, -3200, 4101},
      {UILayer::Pupop, 151, -4000, 4651},      {UILayer::Guide, 201, -4800, 5201},
      {UILayer::Tip, 251, -5600, 5751},        {UILayer::Marquee, 301, -6400, 6301},
      {UILayer::NetMask, 351, -7200, 6851},    {UILayer::CastleCGUI, 401, -8000, 7401},
      {UILayer::OutMainUICamera, 451, -20000, 7951},
  };
  EXPECT_EQ(ui.LayerPanelDic().size(), 13u);
  EXPECT_EQ(ui.LayerPanelDic().count(UILayer::None), 0u);
  // Creation order: the panels follow the two cameras under the root, MapUI first.
  const auto& children = rootGo->transform()->childObjects();
  ASSERT_EQ(children.size(), 15u);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(UILayerName(r.layer));
    auto tf = ui.LayerPanelDic().at(r.layer);
    EXPECT_EQ(children[i + 2], tf->gameObject());
    EXPECT_EQ(tf->gameObject()->name(), UILayerName(r.layer));
    auto panel = tf->gameObject()->GetComponent<engine::UIPanel>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->depth(), r.depth);
    EXPECT_EQ(tf->localPosition(), (engine::Vector3{0, 0, r.z}));
    EXPECT_EQ(tf->localScale(), engine::Vector3::one());
    EXPECT_EQ(panel->renderQueue, engine::UIPanel::RenderQueue::StartAt);
    EXPECT_EQ(panel->startingRenderQueue, r.queue);
    EXPECT_EQ(tf->gameObject()->layer(), 5);
    // UISkipUI sits on the Scene panel alone, and OutMainUICamera is the one panel that starts
    // inactive.
    EXPECT_EQ(static_cast<bool>(tf->gameObject()->GetComponent<UISkipUI>()), r.layer == UILayer::Scene);
    EXPECT_EQ(tf->gameObject()->activeSelf(), r.layer != UILayer::OutMainUICamera);
    EXPECT_EQ(ui.GetLayer(r.layer), tf);
  }
  // None has no panel, so GetLayer falls back to the root transform. Code that must tell the two
  // apart has to look in LayerPanelDic.
  EXPECT_EQ(ui.GetLayer(UILayer::None), rootGo->transform());
  // The effects layer reaches the panels through the view seam.
  EXPECT_EQ(Services::View().GetLayer(UILayer::Tip), ui.LayerPanelDic().at(UILayer::Tip));
  EXPECT_EQ(ui.GetSceneLayer(), ui.LayerPanelDic().at(UILayer::Scene));
  EXPECT_TRUE(rootGo->dontDestroyOnLoad());
}

TEST_F(UIManagerRootTest, CamerasAndTheServicesRegisteredForThem) {
  auto& ui = Make();
  EXPECT_EQ(UIManager::UICamera(), camera);
  EXPECT_EQ(UIManager::PerspectCamera(), perspect);
  EXPECT_EQ(UIManager::PerspectCameraObj(), perspect->gameObject());
  EXPECT_FALSE(perspect->gameObject()->activeSelf());
  EXPECT_EQ(UIManager::MiniMapCamera(), nullptr);
  // Field of view 68 at q = 1.
  EXPECT_FLOAT_EQ(perspect->fieldOfView(), 68.0f);
  EXPECT_FLOAT_EQ(UIManager::CalcScale(4), 8.0f);
  // The grab component is added disabled.
  auto blur = camera->gameObject()->GetComponent<CreateBlurBackground>();
  ASSERT_TRUE(blur);
  EXPECT_FALSE(blur->enabled());
  // One source answers both seams.
  EXPECT_EQ(&Services::View(), static_cast<IViewService*>(&ui));
  EXPECT_EQ(Services::View().UICameraOrthographicSize(), 1.0f);
  EXPECT_EQ(GameUtils::GetSceneServices().uiCamera(), camera);
  // The service's size follows the camera from 1 to 5 when the mode changes, so callers need not
  // be told of the switch.
  ui.SetMatch3UIRect(true);
  EXPECT_EQ(Services::View().UICameraOrthographicSize(), 5.0f);
  // Without cameras the perspective mapping is a NullReferenceException.
  engine::Object::DestroyImmediate(perspect->gameObject());
  EXPECT_EQ(coretest::ErrorType([&] { ui.GetPerspectCameraPos(0, 0, 0); }), "NullReferenceException");
}

TEST_F(UIManagerRootTest, ScreenFitForDeviceProfiles) {
  // A screen whose width / height is at least 0.7 is a pad: the design height is 1920 and the
  // width follows, 1920 * 1536 / 2048 = 1440. Otherwise the design width is 1080 and the height
  // follows, 1080 * 1600 / 720 = 2400. In the phone rows halfWidthOffset is (deviceHeight - 1920)
  // / 2 in integers, so 2400 gives 240, 1600 gives -160 and 1917 gives -3 / 2 = -1.
  struct Case {
    int w, h, deviceHeight;
    bool pad;
    int designWidth, designHeight, halfWidthOffset;
  };
  // halfWidthOffset starts at 7 so that the pad rows show it is left alone.
  const Case cases[] = {
      {1080, 1920, 1920, false, 1080, 1920, 0},
      {1536, 2048, 2048, true, 1440, 1920, 7},
      {7, 10, 10, true, 1344, 1920, 7},  // exactly 0.7 counts as wide
      {1080, 2400, 2400, false, 1080, 2400, 240},
      {1080, 1920, 1919, false, 1080, 1920, 0},  // -1 / 2 truncates to 0
      {1080, 1920, 1917, false, 1080, 1920, -1},
      {720, 1600, 1600, false, 1080, 2400, -160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The manager and Global keep static state, so both are reset for each row. The Global inputs
    // have to be set after that reset, which would wipe them, and before Make, because
    // construction runs the fit.
    UIManager::ResetForTests();
    Global::ResetForTests();
    Global::halfWidthOffset = 7;
    Global::deviceHeight = c.deviceHeight;
    if (rootGo) engine::Object::DestroyImmediate(rootGo);
    Device(c.w, c.h);
    auto& ui = Make();
    EXPECT_EQ(Global::isPadScreen, c.pad);
    EXPECT_EQ(Global::designWidth, c.designWidth);
    EXPECT_EQ(Global::designHeight, c.designHeight);
    EXPECT_EQ(Global::halfWidthOffset, c.halfWidthOffset);
    auto root = ui.Root();
    EXPECT_EQ(root->scalingStyle, engine::UIRoot::Scaling::ConstrainedOnMobiles);
    // A pad fits its height and a phone its width, and the fitted side is held at the fixed design
    // size.
    EXPECT_EQ(root->fitHeight, c.pad);
    EXPECT_EQ(root->fitWidth, !c.pad);
    if (c.pad) {
      EXPECT_EQ(root->manualHeight, 1920);
    } else {
      EXPECT_EQ(root->manualWidth, 1080);
    }
    // The design size has the screen's own proportions in each row, so the field of view stays at
    // 68.
    EXPECT_NEAR(perspect->fieldOfView(), 68.0f, 0.01f);
    EXPECT_EQ(camera->orthographicSize(), 1.0f);
  }
}

TEST_F(UIManagerRootTest, AZeroSizeInTheFitIsACheckedErrorThatChangesNothing) {
  // The engine never reports a zero screen side; a zero design width gives the same
  // non-finite quotient (0 / 0) in the field-of-view step.
  auto& ui = Make();
  const float fov = perspect->fieldOfView();
  // Init below runs the fit again on the live manager. Each field is set by hand here and reread
  // after the exception, which shows that the quotient is checked before the first of them is
  // written.
  Global::designWidth = 0;
  Global::designHeight = 1920;
  Global::halfWidthOffset = 7;
  ui.Root()->fitWidth = false;
  ui.Root()->manualWidth = 1080;
  EXPECT_EQ(coretest::ErrorType([&] { ui.Init(); }), "OverflowException");
  EXPECT_EQ(Global::designWidth, 0);
  EXPECT_EQ(Global::designHeight, 1920);
  EXPECT_EQ(Global::halfWidthOffset, 7);
  EXPECT_FALSE(ui.Root()->fitWidth);
  EXPECT_EQ(ui.Root()->manualWidth, 1080);
  EXPECT_EQ(perspect->fieldOfView(), fov);
}

TEST_F(UIManagerRootTest, ResolutionLevelScalesTheScreenByItsFactor) {
  // The clock speed passed to Device selects the level in these rows. A 1080 x 1920 screen becomes
  // 864 x 1536 at 0.8 and 648 x 1152 at 0.6. The native level sends no request at all, not even
  // one for the full size.
  struct Case {
    int mhz;
    std::vector<engine::Screen::ResolutionRequest> requests;
  };
  const Case cases[] = {
      {2300, {{864, 1536, true}}},  // level 2: 0.8
      {2000, {{648, 1152, true}}},  // level 1: 0.6
      {2600, {}},                   // level 3: native
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    UIManager::ResetForTests();
    // Recorded requests are static and would add up across rows, while each row expects its own
    // list exactly.
    engine::Screen::ResetForTests();
    if (rootGo) engine::Object::DestroyImmediate(rootGo);
    Device(1080, 1920, c.mhz);
    Make();
    EXPECT_EQ(engine::Screen::resolutionRequests(), c.requests);
  }
}

TEST_F(UIManagerRootTest, Match3ModeScalesEveryPanelAndTheCamera) {
  auto& ui = Make();
  // Panels grow by the same 5 as the camera's orthographic size, so a panel keeps its share of the
  // screen, 5 / 5 = 1. The z scale stays 1.
  ui.SetMatch3UIRect(true);
  EXPECT_EQ(camera->orthographicSize(), 5.0f);
  for (const auto& [layer, tf] : ui.LayerPanelDic()) EXPECT_EQ(tf->localScale(), (engine::Vector3{5, 5, 1}));
  ui.SetMatch3UIRect(false);
  EXPECT_EQ(camera->orthographicSize(), 1.0f);
  for (const auto& [layer, tf] : ui.LayerPanelDic()) EXPECT_EQ(tf->localScale(), engine::Vector3::one());
}

// "ScreenFixed" with its two bars: anchors with an offset, sprites, a collider on the top bar.
std::shared_ptr<engine::Template> ScreenFixedTemplate() {
  auto root = engine::GameObject::CreateTemplate("ScreenFixed");
  for (const char* name : {"ScreenFixedTop", "ScreenFixedBottom"}) {
    auto bar = engine::GameObject::CreateTemplate(name);
    bar->transform()->SetParent(root->transform(), false);
    // The y offset is non-zero so that the test can see it become 0 while x keeps its 3.
    // autoResizeBoxCollider starts true below for the same reason, to show it being switched off.
    bar->AddComponent<engine::UIAnchor>()->pixelOffset = {3, 44};
    auto sprite = bar->AddComponent<engine::UISprite>();
    sprite->setWidth(1080);
    sprite->setHeight(10);
    sprite->autoResizeBoxCollider = true;
    if (std::string(name) == "ScreenFixedTop") bar->AddComponent<engine::BoxCollider>();
  }
  return std::make_shared<engine::Template>("ScreenFixed", nlohmann::ordered_json::object(), root);
}

TEST_F(UIManagerRootTest, NotchBarsTheirSizesAndWhichViewsShowThem) {
  auto& ui = Make();
  // No template yet: nothing, and the next call tries again.
  ui.ScreenFixed(UILayer::Pupop, "MainView");
  EXPECT_EQ(ui.ScreenFixedObject(), nullptr);
  Register("ScreenFixed", ScreenFixedTemplate());
  ui.ScreenFixed(UILayer::Pupop, "MainView");
  auto bars = ui.ScreenFixedObject();
  ASSERT_TRUE(bars);
  // The bars are created under the layer named in the call that first finds the template.
  EXPECT_EQ(bars->transform()->parent(), ui.GetLayer(UILayer::Pupop));
  EXPECT_TRUE(bars->activeSelf());
  auto top = bars->transform()->Find("ScreenFixedTop")->gameObject();
  auto bottom = bars->transform()->Find("ScreenFixedBottom")->gameObject();
  EXPECT_EQ(top->GetComponent<engine::UIAnchor>()->pixelOffset, (engine::Vector2{3, 0}));
  EXPECT_EQ(bottom->GetComponent<engine::UIAnchor>()->pixelOffset, (engine::Vector2{3, 0}));
  auto topSprite = top->GetComponent<engine::UISprite>();
  EXPECT_EQ(topSprite->height(), 113);
  // With automatic resizing left on, the widget could refit the collider and lose the box checked
  // below, which is as wide and as high as the sprite.
  EXPECT_FALSE(topSprite->autoResizeBoxCollider);
  EXPECT_EQ(bottom->GetComponent<engine::UISprite>()->height(), 37);
  auto box = top->GetComponent<engine::BoxCollider>();
  EXPECT_EQ(box->size, (engine::Vector3{1080, 113, 0}));
  EXPECT_EQ(box->center, (engine::Vector3{0, -36.5f, 0}));
  // Login and loading hide the bars; another view shows them again; the object is made once.
  ui.ScreenFixed(UILayer::Pupop, "LoginView");
  EXPECT_FALSE(bars->activeSelf());
  ui.ScreenFixed(UILayer::Pupop, "LoadingView");
  EXPECT_FALSE(bars->activeSelf());
  ui.ScreenFixed(UILayer::Pupop, "HeroView");
  EXPECT_TRUE(bars->activeSelf());
  EXPECT_EQ(ui.ScreenFixedObject(), bars);
}

TEST_F(UIManagerRootTest, NotchBarHeightsFollowTheOrthographicSize) {
  auto& ui = Make();
  Register("ScreenFixed", ScreenFixedTemplate());
  // Set before the bars are made. Their heights are the 113 and 37 seen at size 1 times the
  // orthographic size, rounded up: 1.5 * 113 = 169.5 becomes 170 and 1.5 * 37 = 55.5 becomes 56.
  camera->setOrthographicSize(1.5f);
  ui.ScreenFixed(UILayer::Pupop, "MainView");
  auto bars = ui.ScreenFixedObject();
  EXPECT_EQ(bars->transform()->Find("ScreenFixedTop")->gameObject()->GetComponent<engine::UISprite>()->height(),
            170);  // ceil(169.5)
  EXPECT_EQ(bars->transform()->Find("ScreenFixedBottom")->gameObject()->GetComponent<engine::UISprite>()->height(),
            56);  // ceil(55.5)
}

TEST_F(UIManagerRootTest, LayerOperations) {
  auto& ui = Make();
  auto guide = ui.GetLayer(UILayer::Guide)->gameObject();
  ui.DisableLayers(true);
  for (const auto& [layer, tf] : ui.LayerPanelDic())
    EXPECT_EQ(tf->gameObject()->activeSelf(), layer == UILayer::Guide) << UILayerName(layer);
  // Switching back activates every panel, including OutMainUICamera, which was inactive after
  // construction, so earlier states are not restored.
  ui.DisableLayers(false);
  for (const auto& [layer, tf] : ui.LayerPanelDic()) EXPECT_TRUE(tf->gameObject()->activeSelf());
  ui.SetLayerActive(UILayer::Tip, false);
  EXPECT_FALSE(ui.GetLayer(UILayer::Tip)->gameObject()->activeSelf());
  ui.SetLayerActive(UILayer::None, false);  // no panel: nothing
  // GetLayer(None) gives the root, so this shows that SetLayerActive does not use that fallback,
  // which would switch the whole UI off.
  EXPECT_TRUE(rootGo->activeSelf());
  const auto rot = engine::Quaternion::Euler(0, 0, 90);
  ui.SetLayerData(UILayer::Scene, 9, rot);
  EXPECT_EQ(ui.GetLayer(UILayer::Scene)->gameObject()->layer(), 9);
  const auto got = ui.GetLayer(UILayer::Scene)->localRotation();
  // For 90 degrees about z, only z and w are non-zero, both about 0.707, so these two settle the
  // rotation.
  EXPECT_NEAR(got.z, rot.z, 1e-6f);
  EXPECT_NEAR(got.w, rot.w, 1e-6f);

  // AddChild reparents with reset values and records once; RemoveChild forgets only.
  auto obj = engine::GameObject::Create("Guide arrow");
  obj->transform()->setLocalPosition({4, 5, 6});
  obj->transform()->setLocalScale({2, 2, 2});
  ui.AddChild(obj->transform(), UILayer::Guide);
  EXPECT_EQ(obj->transform()->parent(), guide->transform());
  EXPECT_EQ(obj->transform()->localPosition(), engine::Vector3::zero());
  EXPECT_EQ(obj->transform()->localScale(), engine::Vector3::one());
  obj->transform()->setLocalPosition({1, 1, 1});
  ui.AddChild(obj->transform(), UILayer::Tip);  // already recorded: untouched
  EXPECT_EQ(obj->transform()->parent(), guide->transform());
  EXPECT_EQ(ui.SceneDic().size(), 1u);
  ui.RemoveChild(obj->transform());
  EXPECT_TRUE(ui.SceneDic().empty());
  EXPECT_EQ(obj->transform()->parent(), guide->transform());
  // A layer without panel is a caller error.
  auto other = engine::GameObject::Create("other");
  // The missing panel is noticed before the child is recorded or moved, so the failed call leaves
  // both SceneDic and the parent as they were.
  EXPECT_EQ(coretest::ErrorType([&] { ui.AddChild(other->transform(), UILayer::None); }), "ArgumentException");
  EXPECT_EQ(other->transform()->parent(), nullptr);
  EXPECT_TRUE(ui.SceneDic().empty());
}

TEST_F(UIManagerRootTest, BlurredBackgroundArmsTheGrabAndTintsTheWidget) {
  auto& ui = Make();
  auto view = engine::GameObject::Create("UI_Reatart");
  auto bg = engine::GameObject::Create("bg0");
  bg->transform()->SetParent(view->transform(), false);
  auto tex = bg->AddComponent<engine::UITexture>();
  // The call enables the grab component that construction added disabled to the UI camera. The
  // tint is 70 of 255 in each colour channel, about 0.275, with full alpha.
  ui.CreateBlurBackground(view, tex);
  EXPECT_TRUE(view->activeSelf());
  EXPECT_EQ(tex->color(), (engine::Color{70.0f / 255.0f, 70.0f / 255.0f, 70.0f / 255.0f, 1.0f}));
  EXPECT_TRUE(camera->gameObject()->GetComponent<CreateBlurBackground>()->enabled());
}

TEST_F(UIManagerRootTest, PerspectiveMappingAndAngle) {
  auto& ui = Make();
  perspect->transform()->setPosition({0, 0, -10});
  // The point straight ahead of the perspective camera lies on its backward axis.
  EXPECT_NEAR(ui.GetPerspectCameraAngle(0, 0, 0), 0.0f, 1e-4f);
  // Seen from the camera at z -10, this point lies straight up, in direction (0, 10, 0), at right
  // angles to the view axis.
  EXPECT_NEAR(ui.GetPerspectCameraAngle(0, 10, -10), 90.0f, 1e-3f);
  // The centre of the UI camera maps onto the perspective camera's centre line.
  const auto p = ui.GetPerspectCameraPos(0, 0, 5);
  // Projecting the result back checks its place on the screen without tying the test to a depth.
  // Half a pixel leaves room for rounding in the projections.
  const auto screen = perspect->WorldToScreenPoint(p);
  EXPECT_NEAR(screen.x, engine::Screen::width() / 2.0f, 0.5f);
  EXPECT_NEAR(screen.y, engine::Screen::height() / 2.0f, 0.5f);
}

}  // namespace
}  // namespace uimgrtest

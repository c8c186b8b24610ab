/*
 * Checks the guide mask, which covers the screen, frames a target object with a rectangle and
 * passes collider clicks to a callback. The fixture builds the object tree and sets the device
 * size before constructing the Modal on them. SetRect places the rectangle and collider; a touch
 * on the background then starts a spotlight that a timer shrinks onto the target, and Tick drives
 * that timer. Clear and Dispose end the cycle. The last test stands apart and compares guide,
 * colour and tracking constants with expected values.
 */
#include "ui/guide/Modal.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/TimerManager.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/UIWidget.h"
#include "ui/guide/UIConstants.h"
#include "ui/tests/UIManagerTestSupport.h"

namespace {

class ModalTest : public uimgrtest::UITest {
 protected:
  // The tree must be complete and the device size set before the Modal is constructed, since the
  // constructor hides objects of the tree and fixes the screen size. The tests expect 1080 by 1920
  // for a device of 1078 by 1918.
  void SetUp() override {
    uimgrtest::UITest::SetUp();
    Make();
    Global::deviceWidth = 1078;
    Global::deviceRealyHeight = 1918;
    root = engine::GameObject::Create("Modal");
    auto bottomLeft = Child(root, "BottomLeft");
    auto bg = Child(bottomLeft, "ModalBg");
    texture = bg->AddComponent<engine::UITexture>();
    material = std::make_shared<engine::Material>("mask", "Unlit/Mask");
    texture->setMaterial(material);
    auto col = Child(bottomLeft, "Collider");
    col->AddComponent<engine::UIWidget>();
    box = col->AddComponent<engine::BoxCollider>();
    auto warn = Child(bottomLeft, "WarningSprite");
    warn->AddComponent<engine::UIWidget>();
    // Starts disabled so that the check after SetWarning can see it being switched on.
    warn->AddComponent<engine::TweenAlpha>()->setEnabled(false);
    background = Child(root, "Background");
    modal = std::make_unique<Modal>(root, [this](const std::shared_ptr<engine::GameObject>&) { ++clicks; });
  }
  // The Modal goes first, while the UI that its root hangs under is still up.
  void TearDown() override {
    modal.reset();
    uimgrtest::UITest::TearDown();
  }
  static std::shared_ptr<engine::GameObject> Child(const std::shared_ptr<engine::GameObject>& parent, const char* name) {
    auto go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  }
  // A widget at this screen point of the UI camera.
  std::shared_ptr<engine::GameObject> WidgetAt(float sx, float sy, int w, int h, int pivot) {
    // The position is set last, so the pivot ends up on the given screen point even if setting the
    // pivot moved the transform. Pivot 4 is the centre, 0 the top left and 6 the bottom left
    // corner.
    auto go = engine::GameObject::Create("target");
    auto widget = go->AddComponent<engine::UIWidget>();
    widget->SetDimensions(w, h);
    widget->setPivotIndex(pivot);
    go->transform()->setPosition(camera->ScreenToWorldPoint({sx, sy, 0}));
    return go;
  }
  void Touch() { engine::UIEventListener::Get(background)->onClick(background); }
  // Lets dt pass in a frame first and then has the timer manager run what has come due.
  void Tick(double dt) {
    Frame(dt);
    TimerManager::Instance().Update();
  }
  std::shared_ptr<engine::GameObject> root, background;
  std::shared_ptr<engine::UITexture> texture;
  std::shared_ptr<engine::Material> material;
  std::shared_ptr<engine::BoxCollider> box;
  std::unique_ptr<Modal> modal;
  int clicks = 0;
};

// A new Modal is parented to the guide layer but shows neither mask nor warning until asked to.
// The click goes through the collider's own listener, which shows that the constructor connected
// the callback.
TEST_F(ModalTest, ConstructionPutsTheMaskOnTheGuideLayerAndWiresTheCollider) {
  EXPECT_EQ(modal->screenWidth, 1080);
  EXPECT_EQ(modal->screenHeight, 1920);
  EXPECT_FALSE(modal->isShowRect());
  EXPECT_FALSE(modal->modalObj->activeSelf());
  EXPECT_FALSE(modal->warningSpr->activeSelf());
  EXPECT_EQ(root->transform()->parent(), UIManager::Instance().LayerPanelDic().at(UILayer::Guide));
  engine::UIEventListener::Get(box->gameObject())->onClick(box->gameObject());
  EXPECT_EQ(clicks, 1);
}

// The rectangle is the target's with 3 taken off each side, so 200 by 100 becomes 194 by 94. Its x
// and y are the lower left corner: for the centre pivot 500 - 100 + 3 = 403 and 400 - 50 + 3 =
// 353; for the top left pivot 503 and 400 - 100 + 3 = 303.
TEST_F(ModalTest, WidgetTargetsGiveTheInsetColliderRectangle) {
  struct Case {
    int pivot;
    float x, y;
  };
  for (const Case& c : {Case{4, 403, 353}, Case{0, 503, 303}, Case{6, 503, 403}}) {
    modal->SetRect(WidgetAt(500, 400, 200, 100, c.pivot), true);
    EXPECT_NEAR(modal->x, c.x, 1e-2) << c.pivot;
    EXPECT_NEAR(modal->y, c.y, 1e-2) << c.pivot;
    EXPECT_FLOAT_EQ(modal->width, 194);
    EXPECT_FLOAT_EQ(modal->height, 94);
    EXPECT_EQ(modal->collider->width(), 194);
    EXPECT_EQ(modal->collider->height(), 94);
    EXPECT_EQ(box->size.x, 194);
    EXPECT_EQ(box->center.y, 47);
    EXPECT_NEAR(modal->colliderTf->localPosition().x, c.x, 1e-2);
    EXPECT_TRUE(modal->isShowRect());
    // Placing the rectangle activates the root but not the mask, which waits for a touch.
    EXPECT_FALSE(modal->modalObj->activeSelf());
    EXPECT_TRUE(root->activeSelf());
    EXPECT_EQ(texture->width(), 1080);
  }
  // Without a widget the box collider gives the size; with neither "No Obj!" and size 0.
  auto boxed = WidgetAt(300, 300, 1, 1, 4);
  // With the widget gone the 60 by 40 box is used: 300 - 30 + 3 = 273 and 60 - 6 = 54.
  engine::Object::DestroyImmediate(boxed->GetComponent<engine::UIWidget>());
  boxed->AddComponent<engine::BoxCollider>()->size = {60, 40, 1};
  modal->SetRect(boxed, true);
  EXPECT_NEAR(modal->x, 273, 1e-2);
  EXPECT_FLOAT_EQ(modal->width, 54);
  engine::LogCapture log;
  auto bare = WidgetAt(300, 300, 1, 1, 4);
  engine::Object::DestroyImmediate(bare->GetComponent<engine::UIWidget>());
  modal->SetRect(bare, true);
  EXPECT_EQ(log.CountContaining("No Obj!"), 1u);
  EXPECT_FLOAT_EQ(modal->width, -6);
  EXPECT_EQ(modal->collider->width(), 0);  // the widget keeps a size of at least 0
}

// An object in the scene has no widget to measure, so it gets a fixed size centred on the computed
// screen position; 72 and 47 are half of 144 and 94. The extra camera is tagged MainCamera because
// the target is in the world, not in the UI.
TEST_F(ModalTest, SceneObjectTargetsGetA144By94Rectangle) {
  auto camGo = engine::GameObject::Create("Main");
  camGo->setTag("MainCamera");
  auto main = camGo->AddComponent<engine::Camera>();
  main->setOrthographic(true);
  camGo->transform()->setPosition({0, 0, -10});
  auto unit = engine::GameObject::Create("unit");
  unit->transform()->setPosition({1, 2, 0});
  modal->SetRect(unit, false);
  EXPECT_FLOAT_EQ(modal->width, 144);
  EXPECT_FLOAT_EQ(modal->height, 94);
  EXPECT_NEAR(modal->x, modal->position.x - 72, 1e-3);
  EXPECT_NEAR(modal->y, modal->position.y - 47, 1e-3);
}

// The factor starts at 3 and drops by 0.1 a step. The touch makes the first step itself and leaves
// 19 to the timer: 20 steps of 0.1 bring it to 1, where it stays however many ticks follow.
TEST_F(ModalTest, SpotlightClosesFromThreeToOneAndRestartsOnATouch) {
  modal->SetRect(WidgetAt(500, 400, 200, 100, 4), true);
  Touch();
  EXPECT_FLOAT_EQ(modal->rectSize, 2.9f);  // the immediate call
  EXPECT_TRUE(modal->modalObj->activeSelf());
  EXPECT_FLOAT_EQ(material->GetFloat("_MaxAlpha"), 0.5f);
  // The mask's left edge is the centre minus the width times the factor, as a share of the screen
  // width. With centre 403 + 97 = 500 that is (500 - 194 * 2.9) / 1080, about -0.058, so the
  // opening starts beyond the screen edge.
  const float cx = modal->x + 97, w = 194;
  EXPECT_NEAR(material->GetVector("_Rect").x, (cx - w * 2.9f) / 1080, 1e-5);
  Tick(0.02);
  Tick(0.02);
  EXPECT_NEAR(modal->rectSize, 2.7f, 1e-4);
  Touch();  // a new touch starts again from 3
  EXPECT_FLOAT_EQ(modal->rectSize, 2.9f);
  for (int i = 0; i < 25; ++i) Tick(0.02);
  EXPECT_NEAR(modal->rectSize, 1.0f, 1e-4);
  for (int i = 0; i < 5; ++i) Tick(0.02);
  EXPECT_NEAR(modal->rectSize, 1.0f, 1e-4);  // the timer used its 19 periods
  // Following a moving target keeps the current factor.
  auto target = modal->targetObj.lock();
  target->transform()->setPosition(camera->ScreenToWorldPoint({600, 400, 0}));
  modal->UpdatePos();
  EXPECT_NEAR(modal->x, 503, 1e-2);
  // The z component is the right edge, the centre plus the width: at factor 1 it is (600 + 194) /
  // 1080, about 0.735.
  EXPECT_NEAR(material->GetVector("_Rect").z, (modal->x + 97 + w * 1.0f) / 1080, 1e-4);
  // A destroyed target is left alone.
  engine::Object::DestroyImmediate(target);
  modal->UpdatePos();
  EXPECT_NEAR(modal->x, 503, 1e-2);
}

// The overload taking two bools switches a mask for the whole screen: its rectangle is zero, its
// alpha is 0.7 instead of the spotlight's 0.5, and the collider covers the full width. This mode
// does not count as a shown rectangle, so a touch starts no timer.
TEST_F(ModalTest, FullScreenModeClearAndDispose) {
  modal->SetRect(true, true);
  EXPECT_TRUE(modal->modalObj->activeSelf());
  EXPECT_EQ(material->GetVector("_Rect"), (engine::Vector4{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(material->GetFloat("_MaxAlpha"), 0.7f);
  EXPECT_EQ(modal->collider->width(), 1080);
  EXPECT_FALSE(modal->isShowRect());
  Touch();  // no target highlighted: no spotlight
  EXPECT_EQ(modal->timeId, -1);
  modal->SetRect(false, false);
  EXPECT_FALSE(modal->modalObj->activeSelf());
  EXPECT_EQ(modal->collider->width(), 0);
  modal->SetRect(WidgetAt(500, 400, 200, 100, 4), true);
  // Starts the timer so that Clear has one to stop; a timeId of -1 stands for no timer.
  Touch();
  modal->SetWarning();
  EXPECT_TRUE(modal->warningSpr->activeSelf());
  EXPECT_TRUE(modal->warningSpr->GetComponent<engine::TweenAlpha>()->enabled());
  modal->Clear();
  EXPECT_FALSE(root->activeSelf());
  EXPECT_FALSE(modal->warningSpr->activeSelf());
  EXPECT_EQ(modal->timeId, -1);
  // The fixture still holds root, which keeps the destroyed flag readable. TearDown later resets a
  // Modal that has already been disposed of, so its destructor must cope with that.
  modal->Dispose();
  EXPECT_TRUE(root->destroyed());
}

// Each id is compared with a number parsed from its own name, so a changed constant or a row that
// pairs the wrong two is caught. Guide_2301, for instance, must be 2301.
TEST(UIConstantsTest, GuideIdsColoursAndRedDotKinds) {
  struct Id {
    const char* name;
    int32_t value;
  };
  const std::vector<Id> ids = {
      {"Grid_9101", GuideId::Grid_9101},
      {"Grid_9104", GuideId::Grid_9104},
      {"Grid_9105", GuideId::Grid_9105},
      {"Grid_9201", GuideId::Grid_9201},
      {"Grid_9301", GuideId::Grid_9301},
      {"Grid_9302", GuideId::Grid_9302},
      {"Grid_Other5", GuideId::Grid_Other5},
      {"Grid_Other7", GuideId::Grid_Other7},
      {"Guide_101", GuideId::Guide_101},
      {"Guide_102", GuideId::Guide_102},
      {"Guide_103", GuideId::Guide_103},
      {"Guide_104", GuideId::Guide_104},
      {"Guide_105", GuideId::Guide_105},
      {"Guide_201", GuideId::Guide_201},
      {"Guide_202", GuideId::Guide_202},
      {"Guide_203", GuideId::Guide_203},
      {"Guide_204", GuideId::Guide_204},
      {"Guide_205", GuideId::Guide_205},
      {"Guide_206", GuideId::Guide_206},
      {"Guide_207", GuideId::Guide_207},
      {"Guide_300", GuideId::Guide_300},
      {"Guide_301", GuideId::Guide_301},
      {"Guide_302", GuideId::Guide_302},
      {"Guide_303", GuideId::Guide_303},
      {"Guide_304", GuideId::Guide_304},
      {"Guide_305", GuideId::Guide_305},
      {"Guide_306", GuideId::Guide_306},
      {"Guide_307", GuideId::Guide_307},
      {"Guide_401", GuideId::Guide_401},
      {"Guide_402", GuideId::Guide_402},
      {"Guide_403", GuideId::Guide_403},
      {"Guide_404", GuideId::Guide_404},
      {"Guide_405", GuideId::Guide_405},
      {"Guide_406", GuideId::Guide_406},
      {"Guide_407", GuideId::Guide_407},
      {"Guide_408", GuideId::Guide_408},
      {"Guide_409", GuideId::Guide_409},
      {"Guide_410", GuideId::Guide_410},
      {"Guide_411", GuideId::Guide_411},
      {"Guide_501", GuideId::Guide_501},
      {"Guide_502", GuideId::Guide_502},
      {"Guide_503", GuideId::Guide_503},
      {"Guide_504", GuideId::Guide_504},
      {"Guide_505", GuideId::Guide_505},
      {"Guide_506", GuideId::Guide_506},
      {"Guide_507", GuideId::Guide_507},
      {"Guide_508", GuideId::Guide_508},
      {"Guide_509", GuideId::Guide_509},
      {"Guide_510", GuideId::Guide_510},
      {"Guide_601", GuideId::Guide_601},
      {"Guide_602", GuideId::Guide_602},
      {"Guide_603", GuideId::Guide_603},
      {"Guide_604", GuideId::Guide_604},
      {"Guide_605", GuideId::Guide_605},
      {"Guide_606", GuideId::Guide_606},
      {"Guide_607", GuideId::Guide_607},
      {"Guide_608", GuideId::Guide_608},
      {"Guide_609", GuideId::Guide_609},
      {"Guide_610", GuideId::Guide_610},
      {"Guide_701", GuideId::Guide_701},
      {"Guide_702", GuideId::Guide_702},
      {"Guide_703", GuideId::Guide_703},
      {"Guide_704", GuideId::Guide_704},
      {"Guide_705", GuideId::Guide_705},
      {"Guide_706", GuideId::Guide_706},
      {"Guide_707", GuideId::Guide_707},
      {"Guide_708", GuideId::Guide_708},
      {"Guide_709", GuideId::Guide_709},
      {"Guide_1001", GuideId::Guide_1001},
      {"Guide_1002", GuideId::Guide_1002},
      {"Guide_1003", GuideId::Guide_1003},
      {"Guide_1011", GuideId::Guide_1011},
      {"Guide_2035", GuideId::Guide_2035},
      {"Guide_2036", GuideId::Guide_2036},
      {"Guide_2301", GuideId::Guide_2301},
      {"Guide_2302", GuideId::Guide_2302},
      {"Guide_2311", GuideId::Guide_2311},
      {"Guide_2312", GuideId::Guide_2312},
      {"Guide_2313", GuideId::Guide_2313},
      {"Guide_2314", GuideId::Guide_2314},
      {"Guide_2315", GuideId::Guide_2315},
      {"Guide_2316", GuideId::Guide_2316},
      {"Guide_2321", GuideId::Guide_2321},
      {"Guide_2322", GuideId::Guide_2322},
      {"Guide_2331", GuideId::Guide_2331},
      {"Guide_2332", GuideId::Guide_2332},
      {"Guide_2333", GuideId::Guide_2333},
      {"Guide_2334", GuideId::Guide_2334},
      {"Guide_2335", GuideId::Guide_2335},
      {"Guide_2341", GuideId::Guide_2341},
      {"Guide_2342", GuideId::Guide_2342},
      {"Guide_2343", GuideId::Guide_2343},
      {"Guide_2344", GuideId::Guide_2344},
      {"Guide_2345", GuideId::Guide_2345},
      {"Guide_2346", GuideId::Guide_2346},
      {"Guide_2351", GuideId::Guide_2351},
      {"Guide_2352", GuideId::Guide_2352},
      {"Guide_2353", GuideId::Guide_2353},
      {"Guide_2354", GuideId::Guide_2354},
      {"Guide_2355", GuideId::Guide_2355},
      {"Guide_2356", GuideId::Guide_2356},
      {"Guide_2357", GuideId::Guide_2357},
      {"Guide_2361", GuideId::Guide_2361},
      {"Guide_2362", GuideId::Guide_2362},
      {"Guide_2363", GuideId::Guide_2363},
      {"Guide_2364", GuideId::Guide_2364},
      {"Guide_2365", GuideId::Guide_2365},
      {"Guide_2371", GuideId::Guide_2371},
      {"Guide_2372", GuideId::Guide_2372},
      {"Guide_2373", GuideId::Guide_2373},
      {"Guide_2374", GuideId::Guide_2374},
      {"Guide_2381", GuideId::Guide_2381},
      {"Guide_2382", GuideId::Guide_2382},
      {"Guide_2383", GuideId::Guide_2383},
      {"Guide_2384", GuideId::Guide_2384},
      {"Guide_2391", GuideId::Guide_2391},
      {"Guide_2401", GuideId::Guide_2401},
      {"Guide_2402", GuideId::Guide_2402},
      {"Guide_2411", GuideId::Guide_2411},
      {"Guide_2412", GuideId::Guide_2412},
  };
  // Pins the row count, so adding or dropping a row has to be matched here.
  EXPECT_EQ(ids.size(), 120u);
  for (const auto& id : ids) {
    std::string n = id.name;
    // Three names are special. Guide_510 shares the value 509, so a lookup by value cannot tell it
    // from Guide_509. Other5 and Other7 have no digits right after the underscore, and std::stoi
    // would throw on them.
    int32_t expected = n == "Guide_510" ? 509 : n == "Grid_Other5" ? 5 : n == "Grid_Other7" ? 7 : std::stoi(n.substr(n.find('_') + 1));
    EXPECT_EQ(id.value, expected) << n;
  }
  EXPECT_EQ(GuideId::Guide_510, GuideId::Guide_509);
  EXPECT_FLOAT_EQ(ColorId::mColorRed.r * 255, 173);
  EXPECT_FLOAT_EQ(ColorId::chatName.g * 255, 25);
  EXPECT_FLOAT_EQ(ColorId::mapAlliancePlayer.b * 255, 255);
  EXPECT_FLOAT_EQ(ColorId::tabNormal.a, 1);
  EXPECT_EQ(TrackPointType::Task, 101);
  EXPECT_EQ(TrackPointType::FriendInfo, 210);
  EXPECT_EQ(TrackPointType::Equipment, 807);
  EmojiVO e(engine::BMSymbol{"[smile]", "emoji_01"});
  EXPECT_EQ(e.symbol.spriteName, "emoji_01");
}

}  // namespace

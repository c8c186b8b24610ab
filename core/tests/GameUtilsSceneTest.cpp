/*
 * Tests scene helpers: direction lookup, widget layout, camera conversions, ray hits, shaders,
 * shadows and clean-up. The helpers reach the engine's outer parts through a set of replaceable
 * callbacks, so a test fills in a SceneServices value, installs it and then observes the recorded
 * calls or the changed objects. The callbacks, cameras, colliders and shaders are global state,
 * which the fixture resets before each test. Null and out-of-range arguments are checked by the
 * name of the exception they raise.
 */
#include "core/GameUtilsScene.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UIWidget.h"

namespace {

using engine::GameObject;
using engine::Vector3;

using coretest::ErrorType;

// Compares per component, so a failure names the axis that is off; the tolerance absorbs float
// error from projection and rotation.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class GameUtilsSceneTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // Cameras, colliders and shaders register globally, so leftovers from an earlier test could be
    // hit by a ray or found by name.
    GameUtils::ResetSceneServicesForTests();
    engine::Camera::ResetForTests();
    engine::Collider::ResetForTests();
    engine::Shader::ResetForTests();
    engine::Application::ResetForTests();
  }
  void TearDown() override {
    // Installed callbacks often capture a test's local variables by reference. Dropping them here
    // keeps later code from calling into variables that no longer exist.
    GameUtils::ResetSceneServicesForTests();
    coretest::CoreTest::TearDown();
  }
  // A perspective camera (60°, 1080 x 1920 screen) at `pos` looking along +Z.
  static std::shared_ptr<engine::Camera> Camera(const Vector3& pos, bool ortho = false) {
    auto go = GameObject::Create("Camera");
    go->transform()->setPosition(pos);
    auto cam = go->AddComponent<engine::Camera>();
    cam->setOrthographic(ortho);
    // Size 1 is half the view height, so in orthographic mode the screen spans -1 to 1 vertically
    // and, at 1080 / 1920, -0.5625 to 0.5625 horizontally.
    cam->setOrthographicSize(1);
    return cam;
  }
  // Gives the layout helpers the one thing they measure, a widget with a known width.
  static std::shared_ptr<engine::Transform> Widget(int width) {
    auto go = GameObject::Create("w");
    go->AddComponent<engine::UIWidget>()->setWidth(width);
    return go->transform();
  }
};

TEST_F(GameUtilsSceneTest, DirectionTables) {
  // The angle is divided by the step and rounded with ties to even. With eight directions the step
  // is 45: 22.5 gives 0.5, then 0, which maps to 7, while 67.5 gives 1.5, then 2, which maps to 5.
  // Negative steps wrap round, so -45 becomes 7 and maps to 8. Some flipped rows return a negative
  // number, which marks a mirrored picture of that direction.
  struct Case {
    float angle;
    int32_t dirNum;
    bool flip;
    int32_t expected;
  } cases[] = {
      {0, 8, false, 7},     {180, 8, false, 3},  {180, 8, true, -7}, {-45, 8, false, 8}, {22.5f, 8, false, 7},
      {67.5f, 8, false, 5}, {-90, 4, false, 5},  {180, 4, true, -7}, {112.5f, 16, false, 8}, {112.5f, 16, true, -10},
      {-22.5f, 16, false, 14}, {72, 5, false, 1}, {-72, 5, false, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GameUtils::GetDirection(c.angle, c.dirNum, c.flip), c.expected) << c.angle << " / " << c.dirNum;
  EXPECT_EQ(GameUtils::GetDirection(Vector3(0, 0, 0), Vector3(1, 0, 1), 8, false), 2);  // -135° → a = -3 → 5 → 2
  // Zero directions leave no step to divide by, and NaN cannot be rounded to an integer; each has
  // its own exception.
  EXPECT_EQ(ErrorType([] { GameUtils::GetDirection(10.0f, 0, false); }), "DivideByZeroException");
  EXPECT_EQ(ErrorType([] { GameUtils::GetDirection(std::nanf(""), 8, false); }), "OverflowException");
  // The angle runs from the second point to the first: the difference is (0, 1), straight up,
  // hence 90.
  EXPECT_NEAR(GameUtils::GetAngle(engine::Vector2(0, 1), engine::Vector2(0, 0)), 90.0f, 1e-4f);
}

TEST_F(GameUtilsSceneTest, RowLayoutShiftsArithmetically) {
  // Widths 100 and 50 with a gap of 10 total 160, so the row starts at -80 and the second item at
  // -80 + 100 + 10 = 30. Width 51 makes the total 161, and halving drops the odd unit, so the
  // positions stay the same.
  for (int w2 : {50, 51}) {
    auto a = Widget(100), b = Widget(w2);
    GameUtils::SetLabelAnchor(a, b, 10, 0);
    EXPECT_EQ(a->localPosition().x, -80) << w2;
    EXPECT_EQ(b->localPosition().x, 30) << w2;
  }
  auto a = Widget(0), b = Widget(0), c = Widget(10);
  // The shift rounds towards minus infinity, where division would give -1. The row then starts at
  // 2, and the second item sits at 2 + 0 - 3 = -1.
  GameUtils::SetLabelAnchor(a, b, -3, 0);  // -3 >> 1 is -2
  EXPECT_EQ(a->localPosition().x, 2);
  EXPECT_EQ(b->localPosition().x, -1);
  a = Widget(100), b = Widget(50);
  // The last argument is the centre: 100 minus half of 170 is 15. Each later item adds the
  // previous width and the gap, 15 + 105 = 120 and 120 + 55 = 175.
  GameUtils::SetUIAnchor(a, b, c, 5, 100);  // total 170 → x1 = 15
  EXPECT_EQ(a->localPosition().x, 15);
  EXPECT_EQ(b->localPosition().x, 120);
  EXPECT_EQ(c->localPosition().x, 175);
  GameUtils::SetLabelAnchor(nullptr, b, 0, 0);  // a missing transform: nothing
  // A null transform is tolerated, but a transform without a widget is an error, because its width
  // is needed.
  EXPECT_EQ(ErrorType([&] { GameUtils::SetLabelAnchor(GameObject::Create("plain")->transform(), b, 0, 0); }),
            "NullReferenceException");
}

TEST_F(GameUtilsSceneTest, ConversionsBetweenSceneScreenAndInterface) {
  auto main = Camera({0, 0, 0});
  // The scene camera comes from this global, while the interface camera comes from the callback
  // below; the conversions need both.
  Global::mainCamera = std::static_pointer_cast<engine::Component>(main);
  auto ui = Camera({0, 0, -10}, true);
  GameUtils::SceneServices s;
  s.uiCamera = [ui] { return ui; };
  GameUtils::SetSceneServices(s);
  // (1, 2, 10) in front of a 60° camera: ndc (1 / 3.2476, 2 / 5.7735); the orthographic
  // interface camera of size 1 maps ndc to (ndc.x * 0.5625, ndc.y).
  ExpectNear(GameUtils::World2UIPosition({1, 2, 10}), {0.17321f, 0.34641f, 0});
  ExpectNear(GameUtils::World2UIPositionForPos(1, 2, 10), {0.17321f, 0.34641f, 0});
  ExpectNear(GameUtils::ScreenToNGUILocalPosition({0.5f, 0.5f, 0}), {480, 480, 10}, 0.01f);
  // The inverse of the first conversion: the same interface point leads back to (1, 2, 10).
  ExpectNear(GameUtils::UI2WorldPosition({0.17321f, 0.34641f, 0}), {1, 2, 10}, 0.001f);  // at the UI camera's depth 10

  GameUtils::ResetSceneServicesForTests();
  // The main camera is still set, so the missing interface camera is what raises this error.
  EXPECT_EQ(ErrorType([] { GameUtils::World2UIPosition({}); }), "NullReferenceException");
}

TEST_F(GameUtilsSceneTest, CameraCornersAndRays) {
  auto cam = Camera({0, 0, -10});
  std::vector<Vector3> corners(4);
  // At distance 10 half the height is 10 * tan(30°) = 5.7735 and half the width is 0.5625 times
  // that, 3.2476. The camera sits at z = -10, so the corners lie at z = 0, from upper left in slot
  // 0 to lower right in slot 3.
  GameUtils::GetCameraViewPoint(corners, cam, 10);
  ExpectNear(corners[0], {-3.2476f, 5.7735f, 0});
  ExpectNear(corners[3], {3.2476f, -5.7735f, 0});
  // The caller provides the storage, and all four slots are required; the list is not grown.
  std::vector<Vector3> few(3);
  EXPECT_EQ(ErrorType([&] { GameUtils::GetCameraViewPoint(few, cam, 10); }), "IndexOutOfRangeException");

  // The corner point itself is the ray direction: the ray runs in the camera's own plane.
  auto box = GameObject::Create("wall");
  // Twice the corner's x and y, at the camera's own z, which puts the box directly on that ray.
  box->transform()->setPosition({-6.4952f, -11.547f, -10});
  box->AddComponent<engine::BoxCollider>();
  Vector3 p;
  GameUtils::GetCameraViewPointAtCollider(p, cam, 0, 0, 10, -1);
  // The hit lies on a face of the box and not at its centre, hence the wide tolerance.
  EXPECT_NEAR(p.z, -10, 0.6f);
  EXPECT_NEAR(p.x, -6.4952f, 0.6f);
  box->SetActive(false);
  // p still holds the earlier hit, so the check below also shows that it is overwritten when
  // nothing is struck.
  GameUtils::GetCameraViewPointAtCollider(p, cam, 0, 0, 10, -1);
  ExpectNear(p, {-3.2476f, -5.7735f, 0});  // no hit: the corner stays
}

TEST_F(GameUtilsSceneTest, ClickPositionNeedsTheNamedCollider) {
  auto cam = Camera({0, 0, -10});
  auto target = GameObject::Create("target");
  target->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
  // Starts at a value no case expects, so that both a hit and the reset to zero are visible.
  Vector3 pos{9, 9, 9};
  // (540, 960) is the middle of the screen, so the ray runs along z and meets the front face of
  // the two-unit box at z = -1.
  EXPECT_TRUE(GameUtils::GetClickPosition(cam, {540, 960, 0}, pos, "target", 100, -1));
  ExpectNear(pos, {0, 0, -1});
  // The ray still strikes the box, but its name differs: the call fails and clears the position.
  EXPECT_FALSE(GameUtils::GetClickPosition(cam, {540, 960, 0}, pos, "other", 100, -1));
  EXPECT_EQ(pos, Vector3::zero());
  pos = {9, 9, 9};
  // The front face is 9 units from the camera, beyond the limit of 5.
  EXPECT_FALSE(GameUtils::GetClickPosition(cam, {540, 960, 0}, pos, "target", 5, -1));  // out of reach
  EXPECT_EQ(pos, Vector3::zero());
}

TEST_F(GameUtilsSceneTest, InCameraComparesWithTheFullFieldOfView) {
  auto cam = Camera({0, 0, 0});
  auto t = GameObject::Create("t")->transform();
  t->setPosition({1, 0, 1});  // 45° off the axis: inside 60°, though outside the half angle
  EXPECT_TRUE(GameUtils::IsInCamera(t, cam));
  // At depth 1 an x of tan(70°) puts the target 70° off the axis, past the full 60° that serves as
  // the limit.
  t->setPosition({std::tan(70 * engine::kDeg2Rad), 0, 1});
  EXPECT_FALSE(GameUtils::IsInCamera(t, cam));
  EXPECT_EQ(ErrorType([&] { GameUtils::IsInCamera(nullptr, cam); }), "NullReferenceException");
}

TEST_F(GameUtilsSceneTest, BezierAndRing) {
  // At the midpoint the weights are 1/4, 1/2 and 1/4, so the result is half of (1, 2) plus a
  // quarter of (2, 0), which is (1, 1).
  ExpectNear(GameUtils::GetBezier2Pos({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, 0.5f), {1, 1, 0});
  std::vector<std::pair<Vector3, Vector3>> lines;
  GameUtils::SceneServices s;
  s.drawLine = [&](const Vector3& a, const Vector3& b, const engine::Color&, float) { lines.emplace_back(a, b); };
  GameUtils::SetSceneServices(s);
  // The ring lies in the xz plane around (1, 0, 1). Its first segment starts and its last one ends
  // at (6, 0, 1), so the ring closes.
  GameUtils::DrawRing({1, 0, 1}, 5, 1, engine::Color::red());
  ASSERT_EQ(lines.size(), 20u);
  ExpectNear(lines[0].first, {6, 0, 1});
  ExpectNear(lines[19].second, {6, 0, 1});
  lines.clear();
  // The segment count is not proportional to the radius: 5 gives 20 segments, while 15.7 gives 31.
  GameUtils::DrawRing({}, 15.7f, 1, engine::Color::red());
  EXPECT_EQ(lines.size(), 31u);
  EXPECT_EQ(ErrorType([] { GameUtils::DrawRing({}, std::nanf(""), 1, engine::Color::red()); }), "OverflowException");
}

TEST_F(GameUtilsSceneTest, TransformsAndInterfaceModels) {
  auto parent = GameObject::Create("parent")->transform();
  auto model = GameObject::Create("model");
  auto fx = GameObject::Create("Eft_glow");
  auto part = GameObject::Create("part");
  fx->transform()->SetParent(model->transform(), false);
  part->transform()->SetParent(model->transform(), false);
  model->transform()->setLocalScale({3, 3, 3});
  model->transform()->setLocalRotation(engine::Quaternion::Euler(0, 90, 0));
  Services::SetView(std::make_shared<coretest::FakeView>());
  // The model moves under the parent with its scale back at one, but its rotation of 90° survives.
  // Layer 5 reaches the children too, and the child named Eft_glow is switched off.
  GameUtils::ResetUIModel(model, parent);
  EXPECT_EQ(model->transform()->parent(), parent);
  EXPECT_EQ(model->transform()->localScale(), Vector3::one());
  EXPECT_NEAR(model->transform()->localEulerAngles().y, 90, 1e-3f);
  EXPECT_EQ(model->layer(), 5);
  EXPECT_EQ(part->layer(), 5);
  EXPECT_FALSE(fx->activeSelf());

  // Each setter changes a single axis, so y = 4 has to survive the following change of x.
  GameUtils::SetLocalPosY(part->transform(), 4);
  GameUtils::SetLocalPosX(part->transform(), 2);
  EXPECT_EQ(part->transform()->localPosition(), Vector3(2, 4, 0));
  GameUtils::Reset(nullptr);  // nothing
  GameUtils::Reset(part->transform());
  EXPECT_EQ(part->transform()->localPosition(), Vector3::zero());
  // Every "(Clone)" is removed, not just one at the end, and the rest is split at the underscores.
  EXPECT_EQ(GameUtils::GetRoleName("hero_01(Clone)_a(Clone)"), (std::vector<std::string>{"hero", "01", "a"}));
}

TEST_F(GameUtilsSceneTest, ShaderRebinding) {
  std::vector<std::string> looked;
  GameUtils::SceneServices s;
  // The suffix makes a rebound shader recognisable, and the list records how often a look-up
  // happened.
  s.findShader = [&](const std::string& name) {
    looked.push_back(name);
    return engine::Shader::Register(name + "#new");
  };
  GameUtils::SetSceneServices(s);
  auto obj = GameObject::Create("obj");
  auto hidden = GameObject::Create("hidden");
  hidden->transform()->SetParent(obj->transform(), false);
  hidden->SetActive(false);
  // Two renderers share this material, so any change made to it directly would show on both.
  auto shared = std::make_shared<engine::Material>(engine::Shader::Register("Custom/A"));
  obj->AddComponent<engine::MeshRenderer>()->setSharedMaterial(shared);
  hidden->AddComponent<engine::MeshRenderer>()->setSharedMaterial(shared);

  // False works on each renderer's own copy, leaving the shared material with its old shader. Two
  // look-ups show that the inactive child is processed as well.
  GameUtils::ResetShader_ForLightingMap(obj, std::nullopt, false);  // per-renderer instances
  EXPECT_EQ(shared->shader()->name(), "Custom/A");
  EXPECT_EQ(looked.size(), 2u);
  EXPECT_EQ(obj->GetComponent<engine::Renderer>()->material()->shader()->name(), "Custom/A#new");
  // After the previous call each renderer's shared slot holds its own copy, so even the shared
  // mode no longer touches the original material.
  GameUtils::ResetShader_ForLightingMap(obj, std::string("Other"), true);  // the instances are shared now
  EXPECT_EQ(obj->GetComponent<engine::Renderer>()->sharedMaterial()->shader()->name(), "Other#new");
  EXPECT_EQ(shared->shader()->name(), "Custom/A");

  auto tex = GameObject::Create("tex")->AddComponent<engine::UITexture>();
  tex->setMaterial(std::make_shared<engine::Material>(engine::Shader::Register("UI/T")));
  GameUtils::ResetUITextureMaterialShader(tex);
  EXPECT_EQ(tex->material()->shader()->name(), "UI/T#new");
  EXPECT_EQ(ErrorType([] { GameUtils::ResetUITextureMaterialShader(nullptr); }), "NullReferenceException");

  // The default look-up logs a missing shader and hands out null.
  GameUtils::ResetSceneServicesForTests();
  engine::LogCapture log;
  // A failed look-up must keep the current shader, since assigning null would leave the material
  // without one.
  GameUtils::ResetShader_ForLightingMap(obj, std::string("Nope"), true);
  EXPECT_EQ(obj->GetComponent<engine::Renderer>()->sharedMaterial()->shader()->name(), "Other#new");
  EXPECT_EQ(log.CountContaining("###shader not find Nope"), 2u);  // one per renderer
}

TEST_F(GameUtilsSceneTest, ArmyPlaceholderAndLightmapWeight) {
  engine::Shader::Register("Unlit/Color");
  auto obj = GameObject::Create("army");
  auto r = obj->AddComponent<engine::MeshRenderer>();
  auto m = std::make_shared<engine::Material>(engine::Shader::Register("X"));
  // Mixes a repeated material with an empty slot: the slot count must stay at three, and the empty
  // slot must be filled too.
  r->setSharedMaterials({m, m, nullptr});
  GameUtils::SetArmyPlaceHolderShow(obj, engine::Color(1, 0, 0, 0.5f));
  const auto slots = r->sharedMaterials();
  ASSERT_EQ(slots.size(), 3u);
  // One new material serves all slots, so the colour is set once for the whole renderer.
  EXPECT_EQ(slots[0], slots[2]);
  EXPECT_EQ(slots[0]->shader()->name(), "Unlit/Color");
  EXPECT_EQ(slots[0]->GetColor("_Color"), engine::Color(1, 0, 0, 0.5f));
  EXPECT_EQ(obj->layer(), engine::LayerMask::NameToLayer("Army"));

  auto root = GameObject::Create("root");
  auto lit = std::make_shared<engine::Material>(engine::Shader::Register("Custom/TextureWithAnotherLightMap"));
  auto off = std::make_shared<engine::Material>(engine::Shader::Register("Custom/HollowIOutTexture"));
  auto other = std::make_shared<engine::Material>(engine::Shader::Register("Custom/Plain"));
  root->AddComponent<engine::MeshRenderer>()->setSharedMaterial(lit);
  auto inactive = GameObject::Create("inactive");
  inactive->transform()->SetParent(root->transform(), false);
  inactive->AddComponent<engine::MeshRenderer>()->setSharedMaterial(off);
  inactive->SetActive(false);
  auto plain = GameObject::Create("plain");
  plain->transform()->SetParent(root->transform(), false);
  plain->AddComponent<engine::MeshRenderer>()->setSharedMaterial(other);
  // The weight reaches the active light-map material. Neither the one on the inactive child nor
  // the one with the plain shader gains the property.
  GameUtils::SetDayNightLightWight(root, 0.25f);
  EXPECT_FLOAT_EQ(lit->GetFloat("_lightMapWight"), 0.25f);
  EXPECT_FALSE(off->HasProperty("_lightMapWight"));
  EXPECT_FALSE(other->HasProperty("_lightMapWight"));
  engine::LogCapture log;
  // A null root is reported with the weight appended to the message and raises no exception.
  GameUtils::SetDayNightLightWight(nullptr, 0.5f);
  EXPECT_EQ(log.CountContaining("SetDayNightLightWight NULL0.5"), 1u);
}

TEST_F(GameUtilsSceneTest, IdleShadow) {
  std::vector<std::string> asked;
  auto mat = std::make_shared<engine::Material>(engine::Shader::Register("Sprites/Default"));
  GameUtils::SceneServices s;
  // Records the request and returns no sprite, which shows below that the material is assigned
  // even when the sprite is missing.
  s.getSprite = [&](const std::string& pack, const std::string& name) {
    asked.push_back(pack + "/" + name);
    return std::shared_ptr<engine::Sprite>();
  };
  s.loadBuiltin = [&](const std::string& path) {
    return path == "Materials/Mat_CustomSprite" ? std::static_pointer_cast<engine::Object>(mat) : nullptr;
  };
  GameUtils::SetSceneServices(s);
  auto unit = GameObject::Create("unit");
  auto shadow = GameObject::Create("Tex_Shadow");
  shadow->transform()->SetParent(unit->transform(), false);
  auto sr = shadow->AddComponent<engine::SpriteRenderer>();
  // A sprite name of "0" and an empty pack name each mean no shadow: nothing is looked up and the
  // renderer keeps its empty material.
  GameUtils::SetIdleShadow(unit->transform(), "role", "0", "shadows");
  GameUtils::SetIdleShadow(unit->transform(), "role", "s1", "");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(sr->sharedMaterial(), nullptr);
  GameUtils::SetIdleShadow(unit->transform(), "role", "s1", "shadows");
  EXPECT_EQ(asked, (std::vector<std::string>{"shadows/s1"}));
  EXPECT_EQ(sr->sharedMaterial(), mat);
  EXPECT_EQ(shadow->layer(), engine::LayerMask::NameToLayer("Shadow"));
}

TEST_F(GameUtilsSceneTest, CleanUpAndNetworkAndLogGate) {
  std::vector<std::string> journal;
  // Writes into the same journal as the pool callback, so the order across both services can be
  // compared.
  struct Effects : IEffectsService {
    std::vector<std::string>* j;
    void ClearParticles() override { j->push_back("particles"); }
    void ClearSounds() override { j->push_back("sounds"); }
    void PlayMusic(const std::string&) override {}
  };
  auto fx = std::make_shared<Effects>();
  fx->j = &journal;
  Services::SetEffects(fx);
  GameUtils::SceneServices s;
  s.clearPools = [&] { journal.push_back("pools"); };
  GameUtils::SetSceneServices(s);
  // With false the call clears nothing; with true it clears particles, then pools, then sounds.
  GameUtils::GC(false);
  EXPECT_TRUE(journal.empty());
  GameUtils::GC(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"particles", "pools", "sounds"}));

  engine::Application::setInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_TRUE(GameUtils::IsData());
  EXPECT_FALSE(GameUtils::IsWifi());

  engine::LogCapture log;
  // The three log helpers obey this switch: off, not even errors get through.
  Global::isLog = false;
  GameUtils::Log("quiet");
  GameUtils::LogError("quiet");
  EXPECT_TRUE(log.entries().empty());
  Global::isLog = true;
  GameUtils::LogWarning("loud");
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
  // The text is gone at the next call because the builder is handed out empty. A caller must keep
  // the reference to go on appending, and must not expect its text to outlive another call.
  GameUtils::StrBuilder() += "abc";
  EXPECT_EQ(GameUtils::StrBuilder(), "");
}

}  // namespace

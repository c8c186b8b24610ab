/*
 * Checks how effect playback treats a tree of particle systems, trails and animators, and how
 * particles fly to a target. The fixture builds the tree first and the tests add the logic
 * component afterwards, then call play, pause, resume and end directly. Play collects the
 * components below the root and end forgets them, so the order of these calls decides which
 * systems are affected. The flight tests pass explicit frame times, because the number of movement
 * steps depends on them.
 */
#include "fx/CommonFxLogic.h"

#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "fx/tests/FxTestSupport.h"

namespace {

using engine::GameObject;
using engine::ParticleSystem;

class CommonFxLogicTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    root = GameObject::Create("fx");
    rootSystem = root->AddComponent<ParticleSystem>();
    auto child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    // A scale other than 1 shows whether scaling multiplies the child's own size or overwrites it.
    child->transform()->setLocalScale({0.5f, 0.5f, 0.5f});
    childSystem = child->AddComponent<ParticleSystem>();
    trail = child->AddComponent<engine::TrailRenderer>();
    trail->startWidth = 0.5f;
    trail->endWidth = 0.25f;
  }
  std::shared_ptr<GameObject> root;
  std::shared_ptr<ParticleSystem> rootSystem, childSystem;
  std::shared_ptr<engine::TrailRenderer> trail;
};

TEST_F(CommonFxLogicTest, SetScaleIsRelativeToTheCollectedSizes) {
  auto fx = root->AddComponent<CommonFxLogic>();
  fx->SetScale(2);
  // The second call starts again from the collected width: 0.5 * 2 = 1.0, where compounding would
  // give 2.0.
  fx->SetScale(2);
  EXPECT_FLOAT_EQ(trail->startWidth, 1.0f);
  EXPECT_FLOAT_EQ(trail->endWidth, 0.5f);
  EXPECT_FLOAT_EQ(root->transform()->localScale().x, 2.0f);
  EXPECT_FLOAT_EQ(childSystem->transform()->localScale().x, 1.0f);
  EXPECT_FLOAT_EQ(fx->Scale, 1.0f);  // not changed by SetScale
  fx->Scale = 2;
  fx->OnEnd();  // scales by 1 / Scale
  // Again from the collected width, not the current 1.0: 0.5 * 1 / 2 = 0.25.
  EXPECT_FLOAT_EQ(trail->startWidth, 0.25f);
}

TEST_F(CommonFxLogicTest, PauseResumeAndEndThenPlayCollectsAnew) {
  auto fx = root->AddComponent<CommonFxLogic>();
  fx->OnPlay();
  EXPECT_TRUE(rootSystem->isPlaying());
  EXPECT_TRUE(childSystem->isPlaying());
  EXPECT_EQ(fx->sys.size(), 2u);
  fx->OnPause();
  // Pausing sets the simulation speed to 0 and resuming sets it back to 1.
  EXPECT_FLOAT_EQ(childSystem->main().simulationSpeed, 0.0f);
  fx->OnResume();
  EXPECT_FLOAT_EQ(childSystem->main().simulationSpeed, 1.0f);
  fx->OnEnd();
  EXPECT_FALSE(fx->isInit);
  EXPECT_TRUE(fx->sys.empty());
  EXPECT_FALSE(rootSystem->isPlaying());
  // A system added in between is picked up by the next play.
  auto late = GameObject::Create("late");
  late->transform()->SetParent(root->transform(), false);
  auto lateSystem = late->AddComponent<ParticleSystem>();
  fx->OnPlay();
  // Root, child and the late one. Had the end kept the old list, the late system would be missing.
  EXPECT_EQ(fx->sys.size(), 3u);
  EXPECT_TRUE(lateSystem->isPlaying());
}

TEST_F(CommonFxLogicTest, PlayStartsTheAnimStateOrTheFirstClipsState) {
  // No "Anim" state: the state named after the controller's first clip plays.
  auto controller = std::make_shared<engine::AnimatorController>("c");
  const int layer = controller->AddLayer("Base");
  auto clip = std::make_shared<engine::AnimationClip>("Idle", 1.0f);
  // The clip called Idle sits in the state Start, while the state Idle holds another clip. Playing
  // the first state and playing the state with the first clip's name thus give different results.
  controller->AddState(layer, "Start", clip);
  controller->AddState(layer, "Idle", std::make_shared<engine::AnimationClip>("Other", 1.0f));
  auto withAnim = std::make_shared<engine::AnimatorController>("d");
  const int l2 = withAnim->AddLayer("Base");
  // Anim is the second state here, so it must be found by name rather than by position.
  withAnim->AddState(l2, "Other", clip);
  withAnim->AddState(l2, "Anim", std::make_shared<engine::AnimationClip>("AnimClip", 1.0f));
  auto a = GameObject::Create("a");
  a->transform()->SetParent(root->transform(), false);
  auto animatorA = a->AddComponent<engine::Animator>();
  animatorA->setRuntimeAnimatorController(controller);
  auto b = GameObject::Create("b");
  b->transform()->SetParent(root->transform(), false);
  auto animatorB = b->AddComponent<engine::Animator>();
  animatorB->setRuntimeAnimatorController(withAnim);
  auto fx = root->AddComponent<CommonFxLogic>();
  fx->OnPlay();
  EXPECT_TRUE(animatorA->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  EXPECT_TRUE(animatorB->GetCurrentAnimatorStateInfo(0).IsName("Anim"));
  fx->OnPause();
  EXPECT_FLOAT_EQ(animatorA->speed, 0.0f);
  fx->OnResume();
  EXPECT_FLOAT_EQ(animatorA->speed, 1.0f);
}

TEST_F(CommonFxLogicTest, EnablePlaysOnceWhenAskedOnlyOnce) {
  auto fx = root->AddComponent<CommonFxLogic>();
  fx->isEnablePlay = true;
  fx->isEnablePlayOnlyOne = true;
  root->SetActive(false);
  // Stopped while the object is inactive, so playing after the activation means it was started
  // anew.
  rootSystem->Stop(true);
  root->SetActive(true);
  EXPECT_TRUE(rootSystem->isPlaying());
  // The flag is used up by the first activation, which is why the second one below starts nothing.
  EXPECT_FALSE(fx->isEnablePlay);
  fx->OnEnd();
  root->SetActive(false);
  root->SetActive(true);
  EXPECT_FALSE(rootSystem->isPlaying());
}

class ParMoveTest : public fxtest::FxTest {};

TEST_F(ParMoveTest, StepsPerFrameFollowTheFrameTime) {
  // About one step for every 16 ms and never fewer than one: 33 ms gives 2, 50 ms gives 3, and 1
  // ms still gives 1.
  EXPECT_EQ(ParMove::StepsFor(0.033f), 2);
  EXPECT_EQ(ParMove::StepsFor(0.016f), 1);
  EXPECT_EQ(ParMove::StepsFor(0.001f), 1);
  EXPECT_EQ(ParMove::StepsFor(0.050f), 3);
}

TEST_F(ParMoveTest, FlightWaitsForRoundNumParticlesThenMovesAndCallsBackOnce) {
  auto go = GameObject::Create("p");
  auto ps = go->AddComponent<ParticleSystem>();
  // The system must not emit or move anything by itself. With no rate, no speed and a lifetime of
  // 100 s, the particle count comes from Emit alone and movement from the mover alone.
  ps->main().playOnAwake = false;
  ps->main().loop = false;
  ps->main().startSpeed = 0;
  ps->main().startLifetime = 100;
  ps->emission().rateOverTime = 0;
  auto mover = go->AddComponent<ParMove>();
  ASSERT_EQ(mover->par, ps);
  auto targetObj = GameObject::Create("target");
  // Far enough away that the 54 units flown below do not reach it.
  targetObj->transform()->setPosition({1000, 0, 0});
  mover->SetTarget(targetObj->transform());
  EXPECT_EQ(ps->main().simulationSpace, engine::ParticleSystemSimulationSpace::Custom);
  ps->Play(true);
  ps->Emit(3);
  Frame(0.033);
  EXPECT_FALSE(mover->isCanPlay);  // 3 of 5
  EXPECT_EQ(mover->arrCount, 3);
  ps->Emit(2);
  Frame(0.033);
  EXPECT_TRUE(mover->isCanPlay);
  // Scattered once (particle i up by 40 i), then two steps of 18 a frame towards the target.
  ASSERT_EQ(ps->particles().size(), 5u);
  const engine::Vector3 goal{1000, 0, 0};
  // Each particle is scattered to a different place, so progress is measured as distance to the
  // goal rather than by position.
  std::vector<float> before;
  for (const auto& p : ps->particles()) before.push_back((goal - p.position).magnitude());
  Frame(0.033);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR((goal - ps->particles()[i].position).magnitude(), before[i] - 36.0f, 0.01f);
  // A 16 ms frame is one step: 36 + 18 = 54 in total.
  Frame(0.016);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR((goal - ps->particles()[i].position).magnitude(), before[i] - 54.0f, 0.01f);
  int calls = 0;
  mover->CallBack = [&] { ++calls; };
  // Removing all particles ends the flight. The second frame shows that the callback is not
  // repeated.
  ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  Frame(0.033);
  Frame(0.033);
  EXPECT_EQ(calls, 1);
}

}  // namespace

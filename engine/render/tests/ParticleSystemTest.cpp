/*
 * Drives particle systems, trails and lines with fixed time steps and checks counts, states and
 * positions after each. Most steps are 0.25 s, which a float holds exactly, so ages and cycle ends
 * fall on known frames. Systems either advance with the frames after Play or are moved by hand
 * through Simulate. Play, pause and stop pass from a parent system to its children unless the call
 * says otherwise.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

class ParticleSystemTest : public EngineTest {
 protected:
  // A system that does not start by itself: rate 10/s, lifetime 0.5 s, duration 1 s.
  std::shared_ptr<ParticleSystem> System(const std::string& name = "fx", std::shared_ptr<Transform> parent = {}) {
    auto go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent, false);
    auto ps = go->AddComponent<ParticleSystem>();
    auto& m = ps->main();
    // Set before the first frame runs, since that is when a system with this flag would start.
    m.playOnAwake = false;
    m.loop = false;
    m.duration = 1.0f;
    m.startLifetime = 0.5f;
    m.startSpeed = 2.0f;
    ps->emission().rateOverTime = 10.0f;
    return ps;
  }
};

TEST_F(ParticleSystemTest, NonLoopingSystemEmitsForItsDurationThenPlaysUntilTheLastParticleDies) {
  auto ps = System();
  ps->Play();
  EXPECT_TRUE(ps->isPlaying());
  Frames(4, 0.25);  // 1 s of system time: 10 particles emitted, the oldest died
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_GT(ps->particleCount(), 0);
  // At 10 a second and 0.5 s of life, about 10 * 0.5 = 5 particles can be alive at once.
  EXPECT_LE(ps->particleCount(), 5);
  // Another 0.5 s outlasts even a particle born at the very end of the duration, and only then
  // does the system count as stopped.
  Frames(2, 0.25);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, LoopingSystemFiresItsBurstsEveryCycleUpToMaxParticles) {
  auto ps = System();
  ps->main().loop = true;
  // A life of 10 s is longer than the whole test, so no particle dies and the count is purely the
  // sum of the bursts.
  ps->main().startLifetime = 10.0f;
  ps->main().maxParticles = 12;
  ps->emission().rateOverTime = 0.0f;
  ps->emission().SetBursts({{0.0f, 5}});
  EXPECT_EQ(ps->emission().burstCount(), 1);
  ps->Play();
  Frame(0.25);
  Frame(0.25);
  EXPECT_EQ(ps->particleCount(), 5);
  // This brings the time to 1.5 s, past the burst at 1 s: 5 + 5 = 10. At 2.5 s a third burst would
  // make 15, which the limit cuts to 12.
  Frames(4, 0.25);  // the second cycle begins
  EXPECT_EQ(ps->particleCount(), 10);
  Frames(4, 0.25);
  EXPECT_EQ(ps->particleCount(), 12);  // capped
  EXPECT_TRUE(ps->isPlaying());
}

TEST_F(ParticleSystemTest, StopModesPauseAndSimulationSpeedReachChildren) {
  auto root = System("root");
  auto child = System("child", root->transform());
  root->main().startLifetime = 10.0f;
  child->main().startLifetime = 10.0f;
  root->Play();
  EXPECT_TRUE(child->isPlaying());
  Frame(0.25);
  Frame(0.25);
  ASSERT_GT(child->particleCount(), 0);
  const int alive = root->particleCount();

  root->Pause();
  EXPECT_TRUE(child->isPaused());
  // The position is copied out, so it stays fixed for comparison while the particle itself moves
  // on.
  auto before = root->particles()[0].position;
  Frame(0.25);
  EXPECT_EQ(root->particles()[0].position, before);
  root->Play();  // resumes
  EXPECT_TRUE(root->isPlaying());

  // No frame runs between resuming and stopping, so nothing is emitted in between and the count
  // can be compared with the one taken before the pause.
  root->Stop(true, ParticleSystemStopBehavior::StopEmitting);
  EXPECT_TRUE(root->isStopped());
  EXPECT_TRUE(child->isStopped());
  Frame(0.25);
  EXPECT_EQ(root->particleCount(), alive);  // no new ones, the old ones age on
  EXPECT_GT(root->particles()[0].position.z, before.z);

  // False limits the call to the root, so the child keeps its particles until the Clear below,
  // which includes children.
  root->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(root->particleCount(), 0);
  EXPECT_GT(child->particleCount(), 0);
  root->Clear(true);
  EXPECT_EQ(child->particleCount(), 0);

  root->Play();
  // At speed 0 frames pass but the system's own time stands still, so it plays without emitting.
  root->main().simulationSpeed = 0.0f;
  Frames(3, 0.25);
  EXPECT_EQ(root->particleCount(), 0);
  EXPECT_FLOAT_EQ(root->time(), 0.0f);
}

TEST_F(ParticleSystemTest, InjectedParticlesMoveAndDieInTheSimulationSpace) {
  auto space = GameObject::Create("space");
  space->transform()->setPosition({10, 0, 0});
  auto ps = System();
  ps->transform()->setPosition({12, 0, 0});
  ps->main().simulationSpace = ParticleSystemSimulationSpace::Custom;
  ps->main().customSimulationSpace = space->transform();
  ps->Emit(1);
  ASSERT_EQ(ps->particleCount(), 1);
  // Positions are stored relative to the custom space: emitted at x = 12 with the space at x = 10
  // gives 2.
  EXPECT_EQ(ps->particles()[0].position, Vector3(2, 0, 0));

  Particle p;
  p.position = {1, 2, 3};
  p.velocity = {4, 0, 0};
  p.remainingLifetime = 0.3f;
  Particle dead = p;
  dead.remainingLifetime = 0.0f;
  // The count of 2 takes only the first two entries, so the last one is ignored. They replace the
  // particle emitted above, and the one with no life left is gone after the next step.
  ps->SetParticles({p, dead, p}, 2);
  ps->Simulate(0.25f);
  std::vector<Particle> out(4);
  ASSERT_EQ(ps->GetParticles(out), 1);
  // x = 1 + 4 * 0.25 = 2, with 0.3 - 0.25 = 0.05 s of life left, so the next step ends it. The
  // result of GetParticles is the number filled in, not the size of the vector.
  EXPECT_EQ(out[0].position, Vector3(2, 2, 3));
  ps->Simulate(0.25f);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Simulate(-1.0f);  // negative: nothing
}

TEST_F(ParticleSystemTest, StartDelayAndPlayOnAwake) {
  auto ps = System();
  ps->main().startDelay = 0.5f;
  ps->Play();
  // Two frames use up the 0.5 s delay exactly, so the first particles come in the third.
  Frames(2, 0.25);
  EXPECT_EQ(ps->particleCount(), 0);
  Frame(0.25);
  EXPECT_GT(ps->particleCount(), 0);

  auto go = GameObject::Create("auto");
  auto a = go->AddComponent<ParticleSystem>();
  // Adding the component does not start it yet; the first frame does, which leaves time to change
  // its settings.
  EXPECT_FALSE(a->isPlaying());
  Frame(0.25);
  EXPECT_TRUE(a->isPlaying());
}

TEST_F(ParticleSystemTest, TrailsAgeAndClearAndLinesCheckTheirIndexes) {
  auto go = GameObject::Create("trail");
  auto trail = go->AddComponent<TrailRenderer>();
  trail->time = 0.5f;
  // One point is added per frame, at x = 0 to 3. At the end their ages are 0.75, 0.5, 0.25 and 0
  // s, and an age equal to the trail's time is still kept. The newest point has the highest index.
  for (int i = 0; i < 4; ++i) {
    go->transform()->setPosition({static_cast<float>(i), 0, 0});
    Frame(0.25);
  }
  EXPECT_EQ(trail->positionCount(), 3);  // the point of 0.75 s ago has gone
  EXPECT_EQ(trail->GetPosition(2), Vector3(3, 0, 0));
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
  EXPECT_THROW(trail->GetPosition(0), ScriptError);

  auto line = GameObject::Create("line")->AddComponent<LineRenderer>();
  line->setPositionCount(3);
  // The count set before decides the length: the fourth position is dropped and the line does not
  // grow.
  line->SetPositions({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(line->positionCount(), 3);
  line->SetPosition(1, {9, 9, 9});
  std::vector<Vector3> out(2);
  // Copying stops at the size of the caller's vector, here 2 of the 3 points.
  EXPECT_EQ(line->GetPositions(out), 2);
  EXPECT_EQ(out[1], Vector3(9, 9, 9));
  EXPECT_THROW(line->SetPosition(3, {}), ScriptError);
  EXPECT_THROW(line->GetPosition(-1), ScriptError);
  // A negative count is treated as zero, whereas a bad index throws.
  line->setPositionCount(-4);
  EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(ParticleSystemTest, ClonedTemplateKeepsItsModuleSettings) {
  RegisterRenderTypes();
  auto tpl = GameObject::CreateTemplate("fx_tpl");
  auto ps = tpl->AddComponent<ParticleSystem>();
  ps->main().duration = 3.0f;
  ps->main().loop = false;
  ps->emission().rateOverTime = 7.0f;
  auto r = tpl->AddComponent<ParticleSystemRenderer>();
  r->lengthScale = 4.0f;
  auto clone = GameObject::Instantiate(tpl);
  auto cps = clone->GetComponent<ParticleSystem>();
  ASSERT_TRUE(cps);
  EXPECT_FLOAT_EQ(cps->main().duration, 3.0f);
  EXPECT_FALSE(cps->main().loop);
  // A rate assigned as a plain number is read back through constantMax, and the clone must carry
  // it over.
  EXPECT_FLOAT_EQ(cps->emission().rateOverTime.constantMax, 7.0f);
  EXPECT_FLOAT_EQ(clone->GetComponent<ParticleSystemRenderer>()->lengthScale, 4.0f);
}

}  // namespace
}  // namespace engine

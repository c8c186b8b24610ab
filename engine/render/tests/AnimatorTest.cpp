/*
 * Runs a small button state machine through an Animator and checks which state is current and how
 * far it has played. Parameters set between frames take effect when the next frame evaluates the
 * transitions, while Play and CrossFade change the state at once. The later tests cover wrong
 * names, types and indexes, and access through the type registry.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Animator.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

using Mode = AnimatorConditionMode;
using Type = AnimatorControllerParameterType;

// A button controller: Normal (1 s, looping) -> Pressed (0.5 s) on the bool "down";
// Pressed -> Normal at its end; any state -> Exit (0.25 s) on the trigger "Exit".
std::shared_ptr<AnimatorController> ButtonController() {
  auto c = std::make_shared<AnimatorController>("button");
  const int base = c->AddLayer("Base Layer");
  // "Normal" is added first and is the state the tests find current before any frame has run.
  c->AddState(base, "Normal", std::make_shared<AnimationClip>("normal", 1.0f, 60.0f, WrapMode::Loop));
  c->AddState(base, "Pressed", std::make_shared<AnimationClip>("pressed", 0.5f));
  c->AddState(base, "Exit", std::make_shared<AnimationClip>("exit", 0.25f));
  c->AddParameter({"down", Type::Bool});
  c->AddParameter({"Exit", Type::Trigger});
  c->AddParameter({"power", Type::Float});
  c->AddTransition(base, "Normal", "Pressed", {{"down", Mode::If, 0}});
  // With no conditions, the exit time alone moves Pressed on: 1.0 means one full pass of its 0.5 s
  // clip.
  c->AddTransition(base, "Pressed", "Normal", {}, true, 1.0f);
  // An empty source name stands for any state.
  c->AddTransition(base, "", "Exit", {{"Exit", Mode::If, 0}});
  return c;
}

class AnimatorTest : public EngineTest {
 protected:
  // Each test gets its own object and controller, so parameters and triggers set in one don't
  // reach the next.
  void SetUp() override {
    EngineTest::SetUp();
    animator = GameObject::Create("btn")->AddComponent<Animator>();
    animator->setRuntimeAnimatorController(ButtonController());
  }
  std::shared_ptr<Animator> animator;
};

TEST_F(AnimatorTest, StatesAdvanceAndTransitionsFollowParametersAndExitTimes) {
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Normal"));
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Normal"));
  // Two steps of 0.25 s on the 1 s clip give a normalized time of 0.5.
  Frames(2, 0.25);
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
  animator->SetBool("down", true);
  Frame(0.25);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Pressed");
  // The bool is cleared before Pressed ends; left on, it would send Normal straight back to
  // Pressed.
  animator->SetBool("down", false);
  Frames(2, 0.25);  // Pressed ends after 0.5 s
  EXPECT_EQ(animator->GetCurrentStateName(0), "Normal");
  animator->SetTrigger("Exit");
  EXPECT_TRUE(animator->GetTriggerSet("Exit"));
  Frame(0.25);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Exit"));
  EXPECT_FALSE(animator->GetTriggerSet("Exit"));  // used by the transition
  // The normalized time goes on counting past the end of a clip that doesn't loop: 1 s over 0.25 s
  // is 4.0. The frame that entered the state added nothing to it.
  Frames(4, 0.25);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Exit");  // no re-entry from any state
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 4.0f);
}

TEST_F(AnimatorTest, PlayByNameOrHashSpeedAndCrossFade) {
  const int hash = Animator::StringToHash("Pressed");
  EXPECT_EQ(hash, Animator::StringToHash("Pressed"));
  EXPECT_NE(hash, Animator::StringToHash("Normal"));
  EXPECT_TRUE(animator->HasState(0, hash));
  EXPECT_FALSE(animator->HasState(0, Animator::StringToHash("Anim")));
  EXPECT_FALSE(animator->HasState(3, hash));
  // Play takes the name's hash as well as the name; the last argument is a normalized start time,
  // so Pressed begins 0.25 s in.
  animator->Play(hash, 0, 0.5f);
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
  animator->speed = 0.0f;  // frozen
  Frames(3, 0.25);
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
  animator->speed = 1.0f;
  // The new state is current from the call on, while the transition is still running. The 0.5
  // can't be plain seconds, as one frame of 0.25 s finishes it.
  animator->CrossFade("Exit", 0.5f);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Exit");
  EXPECT_TRUE(animator->IsInTransition(0));
  Frame(0.25);
  EXPECT_FALSE(animator->IsInTransition(0));
  animator->Play("Exit");  // the current state: goes on where it is
  // That one frame covered the whole 0.25 s clip, so 1.0 shows that Play didn't restart the state.
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
  EXPECT_FLOAT_EQ(animator->GetClipLength("pressed"), 0.5f);
  EXPECT_EQ(animator->runtimeAnimatorController()->animationClips().size(), 3u);
}

TEST_F(AnimatorTest, MissingStatesParametersAndControllerGetNeutralResults) {
  std::vector<std::string> warnings;
  // The listener holds a reference to the local vector, so it has to be removed before the test
  // returns.
  const int id = Debug::AddLogMessageReceived([&](const std::string& m, const std::string&, LogType t) {
    if (t == LogType::Warning) warnings.push_back(m);
  });
  animator->Play("Nowhere");
  animator->SetTrigger("missing");
  animator->SetFloat("down", 2.0f);  // a bool, not a float
  Debug::RemoveLogMessageReceived(id);
  // A parameter of another type gives the same message as one that doesn't exist, and its value
  // can't be read as a float either.
  EXPECT_EQ(warnings, (std::vector<std::string>{"Animator.Play: State could not be found",
                                                "Parameter 'missing' does not exist.", "Parameter 'down' does not exist."}));
  EXPECT_EQ(animator->GetCurrentStateName(0), "Normal");
  EXPECT_FLOAT_EQ(animator->GetFloat("down"), 0.0f);
  EXPECT_EQ(animator->GetCurrentStateName(5), "");
  // An index out of range gives an info that matches no name, not even the empty one.
  EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(-1).IsName(""));
  auto bare = GameObject::Create("bare")->AddComponent<Animator>();
  EXPECT_FALSE(bare->runtimeAnimatorController());
  EXPECT_EQ(bare->layerCount(), 0);
  bare->Play("Normal");
  Frame(0.25);
  auto c = std::make_shared<AnimatorController>();
  // The missing layer is what throws here: the same call with a null clip succeeds once layer 0
  // exists.
  EXPECT_THROW(c->AddState(0, "x", nullptr), ScriptError);
  c->AddLayer("Base Layer");
  c->AddState(0, "x", nullptr);
  // Both ends of a transition must be known states and each condition must name a known parameter,
  // so these calls throw when the controller is built and not when it plays.
  EXPECT_THROW(c->AddTransition(0, "x", "y", {}), ScriptError);
  EXPECT_THROW(c->AddTransition(0, "", "x", {{"nope", Mode::If, 0}}), ScriptError);
}

TEST_F(AnimatorTest, RegisteredByName) {
  // The types are registered before the registry is asked to set a field or call a method by name.
  RegisterRenderTypes();
  auto& reg = TypeRegistry::Instance();
  reg.SetField(*animator, "speed", Value(0.5f));
  EXPECT_FLOAT_EQ(animator->speed, 0.5f);
  EXPECT_TRUE(reg.CallMethod(*animator, "SetTrigger", Args{Value(std::string("Exit"))}));
  EXPECT_TRUE(animator->GetTriggerSet("Exit"));
}

}  // namespace
}  // namespace engine

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/TimerManager.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/runtime/Log.h"
#include "shell/tests/DevViewsTestSupport.h"
#include "shell/views/cinematic/AnimControl.h"
#include "shell/views/cinematic/AnimSecneLogic.h"

namespace {

using engine::GameObject;

// The cinematic scene's object "Main": the two sets with their cameras and clips (shot n's
// clip lasts n + 1 seconds) and the dragon with its two bools.
std::shared_ptr<GameObject> CinematicScene() {
  auto main = GameObject::Create("Main");
  auto child = [](const std::shared_ptr<GameObject>& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  };
  auto miniMap = child(main, "MiniMap");
  auto a1 = miniMap->AddComponent<engine::Animation>();
  a1->AddClip(std::make_shared<engine::AnimationClip>("Camera1", 2.0f), "Camera1");
  child(miniMap, "Camera1");
  auto home = child(main, "Home");
  auto a2 = home->AddComponent<engine::Animation>();
  for (int n = 2; n <= 5; ++n) {
    const std::string name = "Camera" + std::to_string(n);
    a2->AddClip(std::make_shared<engine::AnimationClip>(name, static_cast<float>(n + 1)), name);
  }
  for (int n = 2; n <= 6; ++n) child(home, "Camera" + std::to_string(n));
  auto dragon = child(child(home, "GameObject"), "Dragon_yanbi");
  auto controller = std::make_shared<engine::AnimatorController>("dragon");
  controller->AddLayer("Base");
  controller->AddState(0, "idle", nullptr);
  for (const char* p : {"c4", "c5"}) {
    engine::AnimatorController::Parameter param;
    param.name = p;
    param.type = engine::AnimatorControllerParameterType::Bool;
    controller->AddParameter(param);
  }
  dragon->AddComponent<engine::Animator>()->setRuntimeAnimatorController(controller);
  return main;
}

class AnimControlTest : public devviews::DevViewsTest {
 protected:
  void SetUp() override {
    DevViewsTest::SetUp();
    logId = engine::Debug::AddLogMessageReceived(
        [this](const std::string& m, const std::string&, engine::LogType) { logs.push_back(m); });
    main = CinematicScene();
  }
  void TearDown() override {
    engine::Debug::RemoveLogMessageReceived(logId);
    DevViewsTest::TearDown();
  }
  void Tick(double seconds) {
    Frame(seconds);
    TimerManager::Instance().Update();
  }
  static void Done() { Message::Instance().Send(MsgCMD::DialogComplete, Args::Empty()); }
  // The active cameras, by name.
  std::vector<std::string> ActiveCameras() const {
    std::vector<std::string> out;
    for (const char* path : {"MiniMap/Camera1", "Home/Camera2", "Home/Camera3", "Home/Camera4", "Home/Camera5", "Home/Camera6"}) {
      auto go = main->transform()->Find(path)->gameObject();
      if (go->activeSelf()) out.push_back(go->name());
    }
    return out;
  }
  std::shared_ptr<engine::Animator> Dragon() const {
    return main->transform()->Find("Home/GameObject/Dragon_yanbi")->gameObject()->GetComponent<engine::Animator>();
  }
  // What the last step started, appended to trace: "shot N" (its camera and clip checked)
  // and/or "dialog KEY".
  void Step(const AnimControl& c, int32_t shotBefore, size_t dialogsBefore, const std::string& nextKey,
            std::vector<std::string>& trace) {
    if (c.CurrentId() != shotBefore) {
      const std::string cam = "Camera" + std::to_string(c.CurrentId());
      EXPECT_EQ(ActiveCameras(), std::vector<std::string>{cam});
      if (c.CurrentId() < 6) {
        auto anim = main->transform()->Find(c.CurrentId() == 1 ? "MiniMap" : "Home")->gameObject()->GetComponent<engine::Animation>();
        EXPECT_TRUE(anim->IsPlaying(cam)) << cam;
      }
      trace.push_back("shot " + std::to_string(c.CurrentId()));
    }
    if (c.Dialogs().size() + 1 == dialogsBefore) trace.push_back("dialog " + nextKey);
  }

  std::shared_ptr<GameObject> main;
  std::vector<std::string> logs;
  int logId = 0;
};

TEST_F(AnimControlTest, ShotsAndDialogsFollowInTheirOrder) {
  auto c = AnimControl::Create(main->transform());
  std::vector<std::string> trace;
  Step(*c, 0, 99, "", trace);
  // Drive it as the player would: wait out a clip, or finish the dialog on screen.
  for (int guard = 0; guard < 40 && !(c->Dialogs().empty() && c->CurrentId() == 6 && trace.back() == "dialog story3_2");
       ++guard) {
    const int32_t shot = c->CurrentId();
    const size_t left = c->Dialogs().size();
    const std::string next = left ? c->Dialogs().front() : "";
    const bool inDialog = !c->CurrentDialog().empty() && trace.back().rfind("dialog", 0) == 0;
    if (inDialog) {
      Done();
    } else {
      // Just short of the clip: nothing yet.
      Tick(static_cast<double>(shot + 1) - 0.25);
      EXPECT_EQ(c->CurrentId(), shot);
      EXPECT_EQ(c->Dialogs().size(), left);
      Tick(0.25);
    }
    const size_t before = trace.size();
    Step(*c, shot, left, next, trace);
    EXPECT_GT(trace.size(), before) << "a step that changed nothing";
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"shot 1", "shot 2", "shot 3", "dialog story1_1", "dialog story1_2",
                                             "dialog story1_3", "dialog story1_4", "dialog story1_5", "shot 4",
                                             "dialog story2_1", "dialog story2_2", "shot 5", "shot 6",
                                             "dialog story3_1", "dialog story3_2"}));
  EXPECT_TRUE(c->DialogConfig().empty());
  EXPECT_TRUE(Dragon()->GetBool("c4"));
  EXPECT_TRUE(Dragon()->GetBool("c5"));

  // 9070 after the end: the log line, nothing else.
  logs.clear();
  Done();
  Done();
  EXPECT_EQ(logs, (std::vector<std::string>{"跳转场景", "跳转场景"}));
  EXPECT_EQ(c->CurrentId(), 6);
  EXPECT_EQ(ActiveCameras(), std::vector<std::string>{"Camera6"});
  c->Dispose();
}

TEST_F(AnimControlTest, TheDragonBoolsFollowShotsFourAndFive) {
  auto c = AnimControl::Create(main->transform());
  c->SetCurrentId(4);
  EXPECT_TRUE(Dragon()->GetBool("c4"));
  EXPECT_FALSE(Dragon()->GetBool("c5"));
  c->SetCurrentId(5);
  EXPECT_TRUE(Dragon()->GetBool("c5"));
  // Shot 6 completes at once into a dialog, without any clip.
  const size_t left = c->Dialogs().size();
  c->SetCurrentId(6);
  EXPECT_EQ(c->Dialogs().size(), left - 1);
  EXPECT_EQ(c->CurrentDialog(), "story1_");
  c->Dispose();
}

TEST_F(AnimControlTest, AShotBeyondTheLastOnlyLogsWhenItsClipEnds) {
  // A seventh clip on the home set, so that an id past the last shot can start at all.
  main->transform()->Find("Home")->gameObject()->GetComponent<engine::Animation>()->AddClip(
      std::make_shared<engine::AnimationClip>("Camera7", 1.0f), "Camera7");
  auto c = AnimControl::Create(main->transform());
  const size_t left = c->Dialogs().size();
  c->SetCurrentId(7);
  EXPECT_TRUE(ActiveCameras().empty());
  logs.clear();
  Tick(1.0);
  EXPECT_EQ(logs, std::vector<std::string>{"超了"});
  EXPECT_EQ(c->CurrentId(), 7);
  EXPECT_EQ(c->Dialogs().size(), left);
  // Shot 1's timer, still pending from the start, lands on the same id: the same line only.
  Tick(10.0);
  EXPECT_EQ(logs, (std::vector<std::string>{"超了", "超了"}));
  EXPECT_EQ(c->CurrentId(), 7);
  EXPECT_EQ(c->Dialogs().size(), left);
  c->Dispose();
}

TEST_F(AnimControlTest, ATimerPendingAtDisposeDoesNothing) {
  auto c = AnimControl::Create(main->transform());
  Tick(2.0);
  ASSERT_EQ(c->CurrentId(), 2);
  c->Dispose();
  // The scene goes away as well; the shot-2 timer then comes due.
  engine::Object::DestroyImmediate(main);
  EXPECT_NO_THROW(Tick(5.0));
  EXPECT_EQ(c->CurrentId(), 2);
  Done();  // no longer listening
  EXPECT_EQ(c->CurrentId(), 2);
  // The same with the sequencer dropped entirely.
  main = CinematicScene();
  auto d = AnimControl::Create(main->transform());
  d->Dispose();
  d.reset();
  EXPECT_NO_THROW(Tick(5.0));
}

TEST_F(AnimControlTest, AMissingSceneObjectIsANamedError) {
  engine::Object::DestroyImmediate(main->transform()->Find("Home/Camera4")->gameObject());
  EXPECT_EQ(coretest::ErrorType([&] { AnimControl::Create(main->transform()); }), "NullReferenceException");
  // Destroyed after the start: the next shot fails clearly, never reaching freed memory.
  main = CinematicScene();
  auto c = AnimControl::Create(main->transform());
  engine::Object::DestroyImmediate(main->transform()->Find("Home")->gameObject());
  EXPECT_EQ(coretest::ErrorType([&] { c->SetCurrentId(2); }), "NullReferenceException");
  c->Dispose();
}

TEST_F(AnimControlTest, TheSceneLogicStartsAndEndsSequencerAndPreface) {
  MountBuiltins({"StartAnimUI"});
  RegisterCinematicTypes();
  auto logic = main->AddComponent<AnimSecneLogic>();
  logic->Init();
  ASSERT_TRUE(logic->animControl);
  ASSERT_TRUE(logic->startAnimUI);
  EXPECT_EQ(logic->animControl->CurrentId(), 1);
  auto overlay = logic->startAnimUI->go;
  ASSERT_TRUE(overlay);
  auto control = logic->animControl;
  logic->Dispose();
  EXPECT_FALSE(logic->animControl);
  EXPECT_FALSE(logic->startAnimUI);
  EXPECT_TRUE(control->disposed());
  Frame();
  EXPECT_TRUE(overlay->destroyed());
  logic->Dispose();  // again: nothing
  EXPECT_TRUE(engine::TypeRegistry::Instance().Find("AnimSecneLogic"));
}

}  // namespace

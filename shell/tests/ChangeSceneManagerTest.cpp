// The scene-change sequencer: the cover protocol (1007, 1006 with its callback, 9060), the
// forced None after "Login", the view already up, and the frame/time sequence of a change.
#include "shell/tests/SceneStatesTestSupport.h"

namespace {

using scenetest::Journal;

class ChangeSceneManagerTest : public scenetest::SceneTest {
 protected:
  // A change to `scene` whose callbacks journal "mask" and "loaded <active scene>".
  void Change(const std::string& scene) {
    csm->ChangeScene(
        scene, [this] { journal.push_back("mask"); },
        [this] { journal.push_back("loaded " + ActiveScene()); });
  }
  // Steps in small frames until `line` is journaled; the clock time it took, or -1.
  double TimeUntil(const std::string& line, double limit = 5.0) {
    const double start = clock().Now();
    for (double t = 0; t < limit; t += 0.01) {
      if (IndexOf(line) >= 0) return clock().Now() - start;
      Step(0.01);
    }
    return IndexOf(line) >= 0 ? clock().Now() - start : -1;
  }
};

TEST_F(ChangeSceneManagerTest, NoneWithoutAViewClosesBeforeTheSceneStartsLoading) {
  csm->animType(eChangeAnim::None);
  Change("Home");
  EXPECT_EQ(journal, (Journal{"1007 Home", "Show ChangeSceneView", "1006 callback", "mask", "Hide ChangeSceneView", "9060"}));
  EXPECT_FALSE(csm->isChange);
  EXPECT_NE(ActiveScene(), "Home");
  Run(0.5);
  EXPECT_EQ(ActiveScene(), "Home");
  EXPECT_EQ(Count("loaded Home"), 1u);
  // No view at the end of the load: nothing more is sent.
  EXPECT_EQ(Count("1006 null"), 0u);
  EXPECT_FALSE(csm->isChange);
  EXPECT_EQ(Logged("MsgCMD.ChangeSceneAnimation None"), 1u);
}

TEST_F(ChangeSceneManagerTest, LeavingLoginNeverAnimates) {
  csm->animType(eChangeAnim::None);
  Change("Login");
  Run(0.5);
  ASSERT_EQ(ActiveScene(), "Login");
  journal.clear();
  csm->animType(eChangeAnim::BeginMask);
  Change("Home");
  EXPECT_EQ(csm->animType(), eChangeAnim::None);
  EXPECT_EQ(journal, (Journal{"1007 Home", "Show ChangeSceneView", "1006 callback", "mask", "Hide ChangeSceneView", "9060"}));
}

TEST_F(ChangeSceneManagerTest, WithTheViewUpTheMaskCallbackRunsInsideTheCall) {
  csm->animType(eChangeAnim::BeginMask);
  views->Show("ChangeSceneView", Args::Empty());
  scenetest::SendCoverForTests();
  journal.clear();
  Change("Home");
  EXPECT_EQ(journal, (Journal{"1007 Home", "mask"}));
  EXPECT_TRUE(csm->isChange);
  EXPECT_GE(TimeUntil("9060"), 0.0);
  EXPECT_LT(IndexOf("loaded Home"), IndexOf("1006 null"));
  EXPECT_FALSE(csm->isChange);
}

TEST_F(ChangeSceneManagerTest, ABeginMaskChangeCoversLoadsWaitsAndUncovers) {
  csm->animType(eChangeAnim::BeginMask);
  Change("Home");
  EXPECT_EQ(journal, (Journal{"1007 Home", "Show ChangeSceneView", "1006 callback"}));
  EXPECT_TRUE(csm->isChange);
  // Covered when the 0.35 s fade has run.
  const double covered = TimeUntil("mask");
  EXPECT_NEAR(covered, 0.35, 0.021);
  EXPECT_NE(ActiveScene(), "Home");
  const double loaded = TimeUntil("loaded Home");
  EXPECT_GE(loaded, 0.0);
  EXPECT_LT(loaded, 0.1);  // a few frames
  // 0.2 s after the callback the uncover starts: 0.1 s delay and a 0.35 s fade, then 9060.
  const double uncover = TimeUntil("1006 null");
  EXPECT_NEAR(uncover, 0.2, 0.021);
  EXPECT_EQ(csm->animType(), eChangeAnim::EndMask);
  EXPECT_TRUE(csm->isChange);
  const double closed = TimeUntil("9060");
  EXPECT_NEAR(closed, 0.45, 0.021);
  EXPECT_FALSE(csm->isChange);
  EXPECT_FALSE(views->IsShow("ChangeSceneView"));
  EXPECT_EQ(Logged("MsgCMD.ChangeSceneAnimation BeginMask"), 1u);
}

TEST_F(ChangeSceneManagerTest, AMaskChangeCoversAtOnce) {
  csm->animType(eChangeAnim::Mask);
  Change("Home");
  EXPECT_EQ(journal, (Journal{"1007 Home", "Show ChangeSceneView", "1006 callback", "mask"}));
  EXPECT_TRUE(views->IsShow("ChangeSceneView"));
  EXPECT_GE(TimeUntil("9060"), 0.0);
  EXPECT_EQ(ActiveScene(), "Home");
}

TEST_F(ChangeSceneManagerTest, TheSecondCallReplacesTheNameAndCallbacks) {
  csm->animType(eChangeAnim::BeginMask);
  Change("Home");
  csm->ChangeScene("Login", [this] { journal.push_back("mask 2"); }, nullptr);
  EXPECT_EQ(*csm->sceneName, "Login");
  EXPECT_GE(TimeUntil("9060"), 0.0);
  EXPECT_EQ(Count("mask"), 0u);
  EXPECT_EQ(Count("mask 2"), 1u);
  EXPECT_EQ(ActiveScene(), "Login");
}

TEST_F(ChangeSceneManagerTest, TheEngineTimeScaleIsResetToOne) {
  engine::Time::setTimeScale(0.25f);
  csm->animType(eChangeAnim::None);
  Change("Home");
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

}  // namespace

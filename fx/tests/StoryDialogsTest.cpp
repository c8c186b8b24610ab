/*
 * Runs dialog, choice, aiming and talk clips on a playable director and checks how they show their
 * views, hold the director's time and release it. A test builds its views by hand, registers them
 * on the director under exposed names, adds a clip whose asset refers to those names, and then
 * steps frames. A held clip keeps the director near the clip's start until a tap or its own time
 * limit lets it go. Taps call the installed click handlers directly, and reports are read from a
 * fake platform's event list.
 */
#include "fx/StoryDialogs.h"

#include <gtest/gtest.h>

#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UICamera.h"
#include "fx/SoundManager.h"
#include "fx/tests/StoryTimelineTestSupport.h"

namespace {

using engine::GameObject;
using engine::Handle;
using engine::PlayableDirector;
using engine::TimelineAsset;

// Stands in for the widget layer's follow component, reached by its registered name.
class FollowStandIn : public engine::MonoBehaviour {
 public:
  // Must stay equal to the name registered in SetUp.
  std::string typeName() const override { return "UIFollowPosition"; }
  Handle<engine::Transform> target;
  engine::Vector3 offset;
  // Counts SetPosition calls, so a test can tell one placement per showing from one per frame.
  int placed = 0;
};

// Holds a fresh director, timeline and platform after each SetUp. Some tests call SetUp and
// TearDown themselves to get a new set for each case.
class StoryDialogsTest : public fxtest::StoryTimelineTest {
 protected:
  void SetUp() override {
    StoryTimelineTest::SetUp();
    platform = std::make_shared<coretest::FakePlatform>();
    Services::SetPlatform(platform);
    // Publishes the fields and the method by name, so code that knows the component just by its
    // type name can set the target and offset and ask for a placement.
    engine::TypeRegistry::Instance()
        .Register<FollowStandIn>("UIFollowPosition", "MonoBehaviour")
        .Field("target", &FollowStandIn::target)
        .Field("offset", &FollowStandIn::offset)
        .Method("SetPosition", [](FollowStandIn& f, const Args&) {
          ++f.placed;
          return Value();
        });
    auto go = GameObject::Create("director");
    director = go->AddComponent<PlayableDirector>();
    // Nothing may play before a test has added its clips and references; Start() begins playback.
    director->playOnAwake = false;
    timeline = std::make_shared<TimelineAsset>("story");
    // A fixed 20 s keeps the timeline running after its last clip, so the director's time can be
    // checked past a clip's end.
    timeline->durationMode = TimelineAsset::DurationMode::FixedLength;
    timeline->fixedDuration = 20;
    // The director is registered under its own name, which is how a clip's m_director finds the
    // director it has to hold.
    director->SetReferenceValue("director", director);
  }

  std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name) {
    auto c = GameObject::Create(name);
    c->transform()->SetParent(parent->transform(), false);
    return c;
  }
  Handle<engine::UILabel> Label(const std::shared_ptr<GameObject>& parent, const std::string& name) {
    return Handle<engine::UILabel>(Child(parent, name)->AddComponent<engine::UILabel>());
  }
  // A dialog view with both sides, registered under the exposed name "dialog".
  std::shared_ptr<CGDialogView> NewDialogView(const std::string& exposed = "dialog") {
    auto go = GameObject::Create("CGDialogView");
    auto v = go->AddComponent<CGDialogView>();
    v->leftRoot = Handle<GameObject>(Child(go, "left"));
    v->rightRoot = Handle<GameObject>(Child(go, "right"));
    v->leftSpineRoot = Handle<engine::Transform>(Child(go, "leftSpine")->transform());
    v->rightSpineRoot = Handle<engine::Transform>(Child(go, "rightSpine")->transform());
    v->leftTittle = Label(go, "leftTittle");
    v->leftContent = Label(go, "leftContent");
    v->rightTittle = Label(go, "rightTittle");
    v->rightContent = Label(go, "rightContent");
    v->nextButton = Handle<GameObject>(Child(go, "next"));
    // Starts hidden, so an active view later proves that a clip showed it.
    go->SetActive(false);
    // An empty name leaves the view unregistered, for tests that call Show directly or reach it
    // through a step view.
    if (!exposed.empty()) director->SetReferenceValue(exposed, v);
    return v;
  }
  // Fails if the view has not installed a click handler. The ASSERT macros return from this helper
  // only, so the calling test goes on.
  static void Tap(const Handle<GameObject>& h) {
    auto go = h.lock();
    ASSERT_TRUE(go);
    auto l = engine::UIEventListener::Get(go);
    ASSERT_TRUE(l->onClick);
    l->onClick(go);
  }
  // Called after tracks, clips and references are in place.
  void Start() {
    director->setPlayableAsset(timeline);
    director->Play();
  }
  // Counts exact event strings, so a report with another key or a value other than 1 is not
  // included.
  size_t Reports(const std::string& key) const {
    return static_cast<size_t>(std::count(platform->events.begin(), platform->events.end(), "custom_loss " + key + " 1"));
  }

  engine::LogCapture quiet;  // text ids missing from the pre-language table are logged
  std::shared_ptr<coretest::FakePlatform> platform;
  std::shared_ptr<PlayableDirector> director;
  std::shared_ptr<TimelineAsset> timeline;
};

// A step without a voice. Name and content are text ids; an id missing from the table is shown as
// itself, so the label checks compare with the ids.
StepData Line(bool left, const std::string& name, const std::string& content) { return {left, name, content, ""}; }

TEST_F(StoryDialogsTest, DialogClipHoldsUntilNextOrItsTimeCountedAgainAfterEachResume) {
  auto view = NewDialogView();
  auto asset = std::make_shared<UIDialogLogicAsset>();
  asset->m_director.exposedName = "director";
  asset->dialog.exposedName = "dialog";
  asset->stepData = Line(true, "hero_name", "hero_line");
  asset->lastTime = 3;
  // The clip covers 1 s to 3 s, while its hold lasts 3 s of its own time.
  timeline->CreateTrack<engine::TrackAsset>("dialog")->CreateClip(asset, 1, 2);
  Start();
  Frames(7, 0.25);  // in the clip from 1.0 s
  EXPECT_TRUE(view->gameObject()->activeSelf());
  EXPECT_TRUE(view->leftRoot.lock()->activeSelf());
  EXPECT_FALSE(view->rightRoot.lock()->activeSelf());
  EXPECT_FALSE(view->rightSpineRoot.lock()->gameObject()->activeSelf());
  EXPECT_EQ(view->leftTittle.lock()->text(), "hero_name");
  EXPECT_EQ(view->leftContent.lock()->text(), "hero_line");
  // A left line writes the left labels alone; the right ones keep their empty text.
  EXPECT_EQ(view->rightContent.lock()->text(), "");
  Frames(6, 0.25);  // 2.5 s of hold so far
  // The director can pass the clip's start by up to one 0.25 s frame before it is held, hence the
  // tolerance of 0.26.
  EXPECT_NEAR(director->time(), 1.0, 0.26);
  // A pause and resume inside the clip restarts the hold from 0.
  director->Pause();
  EXPECT_FALSE(view->gameObject()->activeSelf());
  director->Resume();
  // More than 2 s were held before the pause. Added to these 2 s they would exceed the limit of 3,
  // so still being held shows that the count began again.
  Frames(8, 0.25);  // 2 s: still held
  EXPECT_TRUE(view->gameObject()->activeSelf());
  EXPECT_NEAR(director->time(), 1.0, 0.26);
  Frames(8, 0.25);  // 4 s > 3: released by time
  EXPECT_GT(director->time(), 1.5);
}

TEST_F(StoryDialogsTest, HoldsEndAtOnceWithATapOrNeverStartWithoutTime) {
  struct Case {
    double lastTime;
    // A hold of 100 s can end here only by the tap. Zero and negative times must not hold at all.
    bool tap;
  } cases[] = {{100, true}, {0, false}, {-1, false}};
  for (const auto& c : cases) {
    SetUp();  // a fresh director and timeline per case
    auto view = NewDialogView();
    auto asset = std::make_shared<UIDialogLogicAsset>();
    asset->m_director.exposedName = "director";
    asset->dialog.exposedName = "dialog";
    asset->lastTime = c.lastTime;
    timeline->CreateTrack<engine::TrackAsset>("dialog")->CreateClip(asset, 0, 5);
    Start();
    Frames(3, 0.25);
    if (c.tap) {
      EXPECT_NEAR(director->time(), 0, 1e-9) << c.lastTime;
      Tap(view->nextButton);
    }
    Frames(4, 0.25);
    // Four frames make 1 s; 0.75 allows for one frame before time moves again after the tap.
    EXPECT_GE(director->time(), 0.75) << c.lastTime;
    EXPECT_TRUE(view->gameObject()->activeSelf()) << c.lastTime;  // the view still shows
    TearDown();
  }
  // The last pass has already torn the fixture down, and gtest runs TearDown once more after the
  // body, so it needs a set-up fixture.
  SetUp();
}

TEST_F(StoryDialogsTest, ALineOfTheOtherSideSwapsRootsAndFiguresAndWritesOnlyItsLabels) {
  auto view = NewDialogView("");
  view->gameObject()->SetActive(true);
  view->Show(Line(true, "a", "b"));
  view->Show(Line(false, "c", "d"));
  EXPECT_FALSE(view->leftRoot.lock()->activeSelf());
  EXPECT_FALSE(view->leftSpineRoot.lock()->gameObject()->activeSelf());
  EXPECT_TRUE(view->rightRoot.lock()->activeSelf());
  EXPECT_TRUE(view->rightSpineRoot.lock()->gameObject()->activeSelf());
  // The hidden left side keeps its old text, since a right line does not write to it.
  EXPECT_EQ(view->leftContent.lock()->text(), "b");
  EXPECT_EQ(view->rightTittle.lock()->text(), "c");
  EXPECT_EQ(view->rightContent.lock()->text(), "d");
  // The voice goes to channel 2620; a line without one leaves the last voice playing.
  view->Show({true, "a", "b", "voice_1"});
  // A reference to the manager's own map, so the later checks see changes made by the second Show.
  auto& channels = SoundManager::Instance().chDic();
  ASSERT_EQ(channels.count(CGDialogView::SOUND_CH), 1u);
  EXPECT_EQ(channels.at(CGDialogView::SOUND_CH), "voice_1");
  view->Show(Line(false, "c", "d"));
  ASSERT_EQ(channels.count(CGDialogView::SOUND_CH), 1u);
  EXPECT_EQ(channels.at(CGDialogView::SOUND_CH), "voice_1");
}

// Adds a step view that wraps a dialog view and offers choice buttons. A test assigns view from
// NewStepView before using Text.
class StepDialogTest : public StoryDialogsTest {
 protected:
  // A step view with `buttons` choice buttons (each with a child "Label" reading "label i").
  std::shared_ptr<StepDialogView> NewStepView(int buttons) {
    // Not registered by name: the step view reaches this dialog through its own handle.
    dialog = NewDialogView("");
    auto go = GameObject::Create("StepDialogView");
    auto v = go->AddComponent<StepDialogView>();
    v->cgDialogView = Handle<CGDialogView>(dialog);
    v->selectGroup = Handle<GameObject>(Child(go, "select"));
    v->selectGroup.lock()->SetActive(false);
    for (int i = 0; i < buttons; ++i) {
      auto b = Child(v->selectGroup.lock(), "button" + std::to_string(i));
      Label(b, "Label").lock()->setText("label " + std::to_string(i));
      // The position in this list is the choice index, and so the branch that a tap on the button
      // follows.
      v->select_Buttons.emplace_back(b);
    }
    go->SetActive(false);
    director->SetReferenceValue("step", v);
    return v;
  }
  std::shared_ptr<UIStepDialogAsset> NewStepClip(std::vector<CaseData> cases, std::vector<std::string> labels) {
    auto asset = std::make_shared<UIStepDialogAsset>();
    asset->m_director.exposedName = "director";
    asset->stepDialogView.exposedName = "step";
    asset->firstStepData = Line(true, "who", "question");
    asset->caseDatas = std::move(cases);
    asset->select_Buttons_Labels = std::move(labels);
    // Far longer than any of these tests runs, so just taps can end the hold.
    asset->lastTime = 1000;
    timeline->CreateTrack<engine::TrackAsset>("step")->CreateClip(asset, 0.5, 5);
    return asset;
  }
  std::string Text(int button) {
    return view->select_Buttons[static_cast<size_t>(button)].lock()->transform()->Find("Label")->gameObject()
        ->GetComponent<engine::UILabel>()->text();
  }
  std::shared_ptr<CGDialogView> dialog;
  std::shared_ptr<StepDialogView> view;
};

TEST_F(StepDialogTest, NextBeforeAChoiceFollowsBranchZeroAndReportsEveryTap) {
  view = NewStepView(2);
  NewStepClip({CaseData{{Line(false, "b0", "first"), Line(true, "b0", "second")}}, CaseData{{Line(true, "b1", "x")}}},
              {"yes", "no"});
  Start();
  // Four frames make 1 s, which is past the clip's start at 0.5.
  Frames(4, 0.25);
  ASSERT_TRUE(view->gameObject()->activeSelf());
  EXPECT_EQ(dialog->leftContent.lock()->text(), "question");
  EXPECT_TRUE(view->selectGroup.lock()->activeSelf());
  EXPECT_EQ(Text(0), "yes");
  EXPECT_EQ(Text(1), "no");
  Tap(dialog->nextButton);
  EXPECT_EQ(dialog->rightContent.lock()->text(), "first");
  EXPECT_TRUE(view->selectGroup.lock()->activeSelf());  // still offered
  Tap(dialog->nextButton);
  EXPECT_EQ(dialog->leftContent.lock()->text(), "second");
  Frames(2, 0.25);
  EXPECT_NEAR(director->time(), 0.5, 0.26);  // held
  Tap(dialog->nextButton);  // past the last line: released
  EXPECT_FALSE(view->gameObject()->activeSelf());
  EXPECT_EQ(Reports("choice_cg"), 3u);
  Frames(4, 0.25);
  EXPECT_GT(director->time(), 1.0);
}

TEST_F(StepDialogTest, AChoiceFollowsItsBranchAndAnEmptyOrMissingBranchEndsAtOnce) {
  struct Case {
    const char* what;
    std::vector<CaseData> cases;
    int button;  // -1: "next"
  } cases[] = {
      {"choice 1", {CaseData{{Line(true, "a", "zero")}}, CaseData{}}, 1},
      {"next, empty branch", {CaseData{}}, -1},
      {"next, no branches", {}, -1},
  };
  for (const auto& c : cases) {
    SetUp();
    view = NewStepView(2);
    NewStepClip(c.cases, {"l0", "l1"});
    Start();
    Frames(4, 0.25);
    ASSERT_TRUE(view->gameObject()->activeSelf()) << c.what;
    if (c.button >= 0) {
      Tap(view->select_Buttons[static_cast<size_t>(c.button)]);
      EXPECT_EQ(view->selectIndex, c.button) << c.what;
      EXPECT_FALSE(view->selectGroup.lock()->activeSelf()) << c.what;
    } else {
      Tap(dialog->nextButton);
    }
    EXPECT_FALSE(view->gameObject()->activeSelf()) << c.what;
    Frames(4, 0.25);
    EXPECT_GT(director->time(), 1.0) << c.what;
    // SetUp made a new platform, so the count starts from zero in each case.
    EXPECT_EQ(Reports("choice_cg"), 1u) << c.what;
    TearDown();
  }
  SetUp();
}

TEST_F(StepDialogTest, AButtonWithoutALabelKeepsItsText) {
  view = NewStepView(3);
  // Two labels for three buttons: the third keeps the text it was built with.
  NewStepClip({}, {"l0", "l1"});
  Start();
  Frames(4, 0.25);
  EXPECT_EQ(Text(0), "l0");
  EXPECT_EQ(Text(1), "l1");
  EXPECT_EQ(Text(2), "label 2");
}

class OperateDialogTest : public StoryDialogsTest {
 protected:
  // Builds the view, its target and one clip, and also starts playback, so tests do not call
  // Start() themselves.
  void Build(double lastTime) {
    auto go = GameObject::Create("OpreateDialog");
    view = go->AddComponent<OpreateDialog>();
    auto reticle = Child(go, "zhunxin");
    // The follow component sits on the reticle object and is found there by its type name.
    follow = reticle->AddComponent<FollowStandIn>();
    view->zhunxin = Handle<GameObject>(reticle);
    view->fireButton = Handle<GameObject>(Child(go, "fire"));
    go->SetActive(false);
    target = GameObject::Create("enemy");
    director->SetReferenceValue("operate", view);
    // The transform is registered, not the game object, because the follow target is a transform.
    director->SetReferenceValue("target", target->transform());
    auto asset = std::make_shared<UIOpreateLogicAsset>();
    asset->m_director.exposedName = "director";
    asset->dialog.exposedName = "operate";
    asset->followTrans.exposedName = "target";
    asset->followOffset = {0, 2, 0};
    asset->lastTime = lastTime;
    // The clip runs from 0.5 to 19.5 s, so the view is still inside it after the tap and the
    // resume below.
    timeline->CreateTrack<engine::TrackAsset>("operate")->CreateClip(asset, 0.5, 19);
    Start();
  }
  std::shared_ptr<OpreateDialog> view;
  std::shared_ptr<FollowStandIn> follow;
  std::shared_ptr<GameObject> target;
};

TEST_F(OperateDialogTest, TheReticleFollowsItsTargetAndATapReleasesTheHold) {
  Build(1000);
  Frames(4, 0.25);
  EXPECT_TRUE(view->gameObject()->activeSelf());
  EXPECT_EQ(follow->target.lock(), target->transform());
  EXPECT_FLOAT_EQ(follow->offset.y, 2);
  EXPECT_TRUE(follow->enabled());
  // Several frames have run inside the clip, yet the reticle was placed once, when it was shown.
  EXPECT_EQ(follow->placed, 1);
  Frames(4, 0.25);
  EXPECT_NEAR(director->time(), 0.5, 0.26);
  EXPECT_EQ(Reports("fire_cg"), 0u);
  Tap(view->fireButton);
  // 5 s of frames from about 0.5 s take the director well past 4 once the hold is gone.
  Frames(100, 0.05);
  EXPECT_GT(director->time(), 4.0);
  EXPECT_EQ(Reports("fire_cg"), 1u);  // once per behaviour, not per frame
  // Pausing hides the view and switches the follow component off, so it does not keep tracking
  // while hidden.
  director->Pause();
  EXPECT_FALSE(view->gameObject()->activeSelf());
  EXPECT_FALSE(follow->enabled());
  director->Resume();
  Frames(20, 0.05);
  EXPECT_EQ(Reports("fire_cg"), 1u);  // the timer is kept: no new hold, no new report
}

TEST_F(OperateDialogTest, ReleasedByTimeStillReportsOnce) {
  Build(1);
  // Of these 3 s about 0.5 lead up to the clip and 1 is held, which leaves the director near 2 s.
  Frames(30, 0.1);
  EXPECT_GT(director->time(), 1.0);
  // Nobody tapped; running out of time sends the same single report.
  EXPECT_EQ(Reports("fire_cg"), 1u);
}

TEST_F(StoryDialogsTest, TalkBubbleShowsItsSideAndFollowsItsSpeaker) {
  auto go = GameObject::Create("TalkDialogView");
  auto view = go->AddComponent<TalkDialogView>();
  view->Left = Handle<GameObject>(Child(go, "Left"));
  view->Right = Handle<GameObject>(Child(go, "Right"));
  view->left_content = Label(go, "left_content");
  view->right_content = Label(go, "right_content");
  // The view is given no handle to this component. It finds the follow component on its child by
  // itself.
  auto follow = Child(go, "bubble")->AddComponent<FollowStandIn>();
  go->SetActive(false);
  auto speaker = GameObject::Create("speaker");
  director->SetReferenceValue("talk", view);
  director->SetReferenceValue("speaker", speaker->transform());
  auto asset = std::make_shared<UITalkLogicAsset>();
  // No director reference is set, as a talk clip does not hold the timeline.
  asset->dialog.exposedName = "talk";
  asset->isLeft = false;
  asset->content = "talk_1";
  asset->followTrans.exposedName = "speaker";
  // The clip covers 0.5 s to 1.5 s, and the ten frames below add up to 2.5 s.
  timeline->CreateTrack<engine::TrackAsset>("talk")->CreateClip(asset, 0.5, 1);
  Start();
  Frames(4, 0.25);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_FALSE(view->Left.lock()->activeSelf());
  EXPECT_TRUE(view->Right.lock()->activeSelf());
  EXPECT_EQ(view->right_content.lock()->text(), "talk_1");
  // isLeft is false, so the left label must stay empty.
  EXPECT_EQ(view->left_content.lock()->text(), "");
  EXPECT_EQ(follow->target.lock(), speaker->transform());
  EXPECT_EQ(follow->placed, 1);
  Frames(6, 0.25);  // past the clip: never holds, hides
  EXPECT_GT(director->time(), 1.5);
  EXPECT_FALSE(go->activeSelf());
  // Leaving the clip also disables the follow component along with hiding the bubble.
  EXPECT_FALSE(follow->enabled());
}

}  // namespace

/*
 * Exercises the delay, search, child, cloning, camera and blocker helpers of UnityUtil and
 * GameObjectUtil against a simulated engine. SetUp registers a fake root whose behaviour becomes
 * the default host, so the helpers that take no host run their routines on it. Delayed work writes
 * strings to one shared journal, and a test compares the whole list, which fixes the order of
 * calls as well as their number. Time passes only when a test calls Frame or Frames, so an
 * assertion made before that sees just what happened inside the call. Object tests rely on the
 * same split to tell effects that are immediate from those that need a frame to finish.
 */
#include "core/UnityUtil.h"

#include <gtest/gtest.h>

#include "core/GameObjectUtil.h"
#include "core/tests/CoreFakes.h"
#include "engine/canvas/CanvasTypes.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UICamera.h"

namespace {

using engine::GameObject;
using Framework::Util::GameObjectUtil;

using coretest::ErrorType;

// A behaviour whose frame hooks write to a journal.
class Probe : public engine::MonoBehaviour {
 public:
  // Runs once, during the next Update, and is then empty again.
  std::function<void()> onUpdate;
  // Must be set before the first frame, because both hooks dereference it unchecked.
  std::vector<std::string>* journal = nullptr;
  // The frame entry is written before the callback runs, so anything the callback journals during
  // the call follows its own "updateN".
  void Update() override {
    journal->push_back("update" + std::to_string(engine::Time::frameCount()));
    // The callback is moved out before it is called, so it cannot run again in the next frame and
    // may assign a new onUpdate while it runs.
    if (onUpdate) std::exchange(onUpdate, nullptr)();
  }
  void LateUpdate() override { journal->push_back("late" + std::to_string(engine::Time::frameCount())); }
};

// Gives the tests a root object "Game" with a host behaviour, and a journal that starts empty for
// each of them.
class UnityUtilTest : public coretest::CoreTest {
 protected:
  // The base set-up and the type registration come before any object is created. The static state
  // of UnityUtil and Camera is also cleared first, so cameras of an earlier test cannot turn up in
  // a search.
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterCanvasTypes();
    UnityUtil::ResetForTests();
    engine::Camera::ResetForTests();
    game = GameObject::Create("Game");
    auto root = std::make_shared<coretest::FakeRoot>();
    // The same behaviour is kept in host, so tests can pass it explicitly and count the routines
    // that the hostless helpers leave on it.
    root->host = game->AddComponent<engine::MonoBehaviour>();
    host = root->host;
    Services::SetRoot(root);
  }
  // UnityUtil is reset before the base class takes down the surroundings it was used in, the
  // reverse of the order in SetUp.
  void TearDown() override {
    UnityUtil::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // New children go to the end of the parent's list, so the order of Child calls is the sibling
  // order that the index and search tests count on.
  static std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  }
  // The action keeps a pointer to the fixture and a copy of the text, so it may run long after the
  // call but not after the fixture is gone.
  UnityUtil::Action Note(const std::string& what) {
    return [this, what] { journal.push_back(what); };
  }
  std::shared_ptr<GameObject> game;
  std::shared_ptr<engine::MonoBehaviour> host;
  std::vector<std::string> journal;
};

TEST_F(UnityUtilTest, FrameDelays) {
  // A count of 0 on an active host runs inside the call; an inactive host drops the action.
  UnityUtil::DelayFrameCall(0, host, [this](Args a) { journal.push_back("now" + a.at(0).toString()); }, Args{Value(1)});
  EXPECT_EQ(journal, (std::vector<std::string>{"now1"}));
  // The inactive host gets both overloads, the one with Args and the one without. Three frames
  // then pass to show that the action is dropped for good and not merely postponed.
  auto off = Child(game, "off")->AddComponent<engine::MonoBehaviour>();
  off->gameObject()->SetActive(false);
  UnityUtil::DelayFrameCall(0, off, Note("never"));
  UnityUtil::DelayFrameCall(0, off, [this](Args) { journal.push_back("never"); }, Args::Empty());
  Frames(3);
  EXPECT_EQ(journal.size(), 1u);
  // A missing host raises here, unlike in DelayTimeCall, where it makes the action run at once.
  EXPECT_EQ(ErrorType([] { UnityUtil::DelayFrameCall(1, nullptr, UnityUtil::Action()); }), "NullReferenceException");

  // Called during an update: SetFrameOut(1) runs once this frame is rendered, DelayFrameCall(1)
  // in the next frame's routine step.
  journal.clear();
  auto probe = Child(game, "probe")->AddComponent<Probe>();
  probe->journal = &journal;
  // Scheduling from inside Update fixes the starting point within the frame; the same calls made
  // between frames would not show which step of the current frame counts as the first.
  probe->onUpdate = [&] {
    UnityUtil::SetFrameOut(1, Note("endOfFrame"));
    UnityUtil::DelayFrameCall(1, host, [this](Args) { journal.push_back("nextFrame"); }, Args::Null());
    // The overload without Args counts frame ends, the current frame's included. A count of 2
    // therefore fires after the next frame's LateUpdate, while the Args overload with 1 fires
    // before it.
    UnityUtil::DelayFrameCall(2, host, Note("secondEnd"));
  };
  Frames(3);
  // Frames(3) covers frames f - 1, f and f + 1. If the counter stands at 6 afterwards, f is 5 and
  // the journal holds entries for frames 4, 5 and 6.
  const int f = engine::Time::frameCount() - 1;
  auto n = [](const char* s, int i) { return s + std::to_string(i); };
  EXPECT_EQ(journal, (std::vector<std::string>{n("update", f - 1), n("late", f - 1), "endOfFrame", n("update", f),
                                               "nextFrame", n("late", f), "secondEnd", n("update", f + 1),
                                               n("late", f + 1)}));
}

TEST_F(UnityUtilTest, TimeDelaysAndStopping) {
  engine::LogCapture log;
  auto off = Child(game, "sleeper")->AddComponent<engine::MonoBehaviour>();
  off->gameObject()->SetActive(false);
  // A time delay on an inactive host is not dropped as a frame delay is: the action runs inside
  // the call, the returned routine is not running, and one information line names the host.
  engine::Coroutine c = UnityUtil::DelayTimeCall(5, off, Note("atOnce"));
  EXPECT_FALSE(c.running());
  EXPECT_EQ(journal, (std::vector<std::string>{"atOnce"}));
  EXPECT_EQ(log.Count(engine::LogType::Log), 1u);
  EXPECT_EQ(log.CountContaining("sleeper"), 1u);

  journal.clear();
  // Even a delay of zero goes through a routine, so the caller can finish its own work before the
  // action runs in the next frame.
  c = UnityUtil::DelayTimeCall(0, host, Note("zero"));
  EXPECT_TRUE(journal.empty());  // never inside the call
  Frame(0.1);
  EXPECT_EQ(journal, (std::vector<std::string>{"zero"}));

  journal.clear();
  // Two equal timers, of which only one is stopped, show that stopping works on the given routine
  // and not on everything the host runs.
  engine::Coroutine later = UnityUtil::SetTimeOut(1.0f, Note("cancelled"));
  engine::Coroutine kept = UnityUtil::SetTimeOut(1.0f, Note("kept"));
  EXPECT_TRUE(later.running());
  UnityUtil::StopCoroution(later);
  // Stopping an empty handle must do nothing, so callers need not check whether a routine was ever
  // started.
  UnityUtil::StopCoroution(engine::Coroutine());
  // Five frames of 0.25 make 1.25 seconds, which passes the 1 second delay with one frame to
  // spare. A single long frame would be cut short and not reach it.
  Frames(5, 0.25);  // game time moves at most a third of a second per frame
  EXPECT_EQ(journal, (std::vector<std::string>{"kept"}));

  // Only routines of the root object stop this way.
  journal.clear();
  auto other = Child(game, "other")->AddComponent<engine::MonoBehaviour>();
  // The delay is 0.1 seconds and the frames below last 0.2 each, so the action would be missing
  // from the journal if the stop had taken effect.
  engine::Coroutine foreign = UnityUtil::DelayTimeCall(0.1f, other, Note("foreign"));
  UnityUtil::StopCoroution(foreign);
  EXPECT_TRUE(foreign.running());
  Frames(2, 0.2);
  EXPECT_EQ(journal, (std::vector<std::string>{"foreign"}));

  // A destroyed host counts as missing: one information line and the action runs at once.
  journal.clear();
  // The capture already holds the line about "sleeper", so the check compares with the count so
  // far.
  const size_t infoBefore = log.Count(engine::LogType::Log);
  auto gone = Child(game, "gone")->AddComponent<engine::MonoBehaviour>();
  engine::Object::DestroyImmediate(gone->gameObject());
  EXPECT_FALSE(UnityUtil::DelayTimeCall(1, gone, Note("goneHost")).running());
  EXPECT_EQ(journal, (std::vector<std::string>{"goneHost"}));
  EXPECT_EQ(log.Count(engine::LogType::Log), infoBefore + 1);

  // An action that throws is logged and the routine ends.
  UnityUtil::SetTimeOut(0.1f, [] { errors::InvalidOperation("boom"); });
  Frames(2, 0.2);
  EXPECT_EQ(log.CountContaining("boom"), 1u);
  // Nothing is left on the host: finished, stopped and failed routines have all been removed.
  EXPECT_EQ(engine::Routines::Count(host.get()), 0u);
}

// Two searches get the same text "a.b". As a pattern its dot matches any character, so "axb" fits
// and comes first in the tree; as a substring only the literal "a.b" fits.
TEST_F(UnityUtilTest, SearchesByPatternAndBySubstring) {
  auto root = GameObject::Create("root");
  auto c1 = Child(root, "zzz"), c2 = Child(root, "qq");
  auto wild = Child(c1, "axb"), literal = Child(c2, "a.b");
  EXPECT_EQ(UnityUtil::FindChild(root->transform(), "a.b", true), wild->transform());
  EXPECT_EQ(UnityUtil::FindChildIndexOfName(root->transform(), "a.b", true), literal->transform());
  // Without the recursive flag only direct children are tested, and both matches are
  // grandchildren.
  EXPECT_EQ(UnityUtil::FindChild(root->transform(), "a.b", false), nullptr);
  // Every child of a node is tested before its grandchildren.
  auto direct = Child(root, "target");
  Child(c1, "target");
  EXPECT_EQ(UnityUtil::FindChild(root->transform(), "^target$", true), direct->transform());
  // A malformed pattern raises an error and is not treated as a plain name or as no match.
  EXPECT_EQ(ErrorType([&] { UnityUtil::FindChild(root->transform(), "(", true); }), "ArgumentException");

  // A name with "/" is a path below the parent only.
  auto x = Child(root, "x"), a = Child(x, "a"), b = Child(a, "b");
  EXPECT_EQ(GameObjectUtil::FindChild(root, "a/b"), nullptr);
  EXPECT_EQ(GameObjectUtil::FindChild(root, "x/a/b"), b);
  // A name without a slash is searched at any depth and compared whole and case-sensitively: "axb"
  // and "a.b" contain a b but do not match. The starting object itself is a candidate too, as the
  // next check shows.
  EXPECT_EQ(GameObjectUtil::FindChild(root, "b"), b);
  EXPECT_EQ(GameObjectUtil::FindChild(root, "root"), root);
  EXPECT_EQ(GameObjectUtil::FindChild(root, "B"), nullptr);
}

TEST_F(UnityUtilTest, ChildOperations) {
  auto parent = GameObject::Create("p");
  auto c0 = Child(parent, "c0"), c1 = Child(parent, "c1"), c2 = Child(parent, "c2");
  // One inactive child makes the two counts differ: 2 without inactive children, 3 with them.
  c1->SetActive(false);
  EXPECT_EQ(UnityUtil::GetChildCount(parent->transform(), false), 2);
  EXPECT_EQ(UnityUtil::GetChildCount(parent->transform(), true), 3);
  // Deactivation starts at index 1, so c0 at index 0 is left alone, and c2 is spared because it is
  // in the exception list.
  UnityUtil::ActiveChildren(parent->transform(), false, 1, std::vector<std::shared_ptr<GameObject>>{c2});
  EXPECT_TRUE(c0->activeSelf());
  EXPECT_TRUE(c2->activeSelf());
  EXPECT_EQ(ErrorType([&] { UnityUtil::ActiveChildren(parent->transform(), true, -1); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(GameObjectUtil::GetChildAtIndex(parent->transform(), 2), c2);
  // An index past the end gives null, while a negative one raises, so only the first can serve as
  // an existence test.
  EXPECT_EQ(GameObjectUtil::GetChildAtIndex(parent->transform(), 3), nullptr);
  EXPECT_EQ(ErrorType([&] { GameObjectUtil::GetChildAtIndex(parent->transform(), -1); }), "ArgumentOutOfRangeException");

  // The children other than c0 are switched off at once but destroyed only as the frame runs, so
  // until then they can still be reached although they are no longer active.
  UnityUtil::ClearChildren(parent->transform(), c0);
  EXPECT_FALSE(c2->activeSelf());
  Frame();
  EXPECT_EQ(parent->transform()->childCount(), 1);
  // The shared pointer still owns the memory, so the object can be asked whether it is destroyed;
  // the pointer itself does not turn null.
  EXPECT_FALSE(static_cast<bool>(*c2));

  Child(parent, "d");
  UnityUtil::DestoryAllChild(parent->transform());
  EXPECT_EQ(parent->transform()->childCount(), 0);  // detached at once
  // A null parent is accepted and ignored.
  UnityUtil::DestoryAllChild(nullptr);
  Child(parent, "e");
  // No frame passes before the count is checked, since this variant may not leave the work to the
  // end of the frame.
  UnityUtil::ClearChildrenImmediate(parent->transform());
  EXPECT_EQ(parent->transform()->childCount(), 0);
}

TEST_F(UnityUtilTest, CreatingObjects) {
  engine::LogCapture log;
  auto tpl = GameObject::CreateTemplate("Unit");
  // A scale other than one shows whether a clone keeps the template's scale or has it reset.
  tpl->transform()->setLocalScale({2, 2, 2});
  auto inner = GameObject::CreateTemplate("inner");
  inner->transform()->SetParent(tpl->transform(), false);
  // The loader knows a single path, so any other path takes the failed-load branch without
  // touching real assets.
  UnityUtil::SetTemplateLoader([tpl](const std::string& path) { return path == "Prefabs/Unit" ? tpl : nullptr; });
  auto parent = GameObject::Create("parent");
  parent->setLayer(5);

  auto plain = UnityUtil::CreateObject("Prefabs/Unit", nullptr, true);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->layer(), 0);  // no parent: a plain clone
  EXPECT_EQ(plain->transform()->localScale(), engine::Vector3(2, 2, 2));
  auto placed = UnityUtil::CreateObject("Prefabs/Unit", parent->transform(), true);
  EXPECT_EQ(placed->transform()->parent(), parent->transform());
  // The parent's layer reaches the clone's children as well; the inner object's own layer would
  // otherwise remain.
  EXPECT_EQ(placed->transform()->GetChild(0)->gameObject()->layer(), 5);
  EXPECT_EQ(placed->transform()->localScale(), engine::Vector3(2, 2, 2));
  // With the last argument false the local scale is reset to one, where true kept 2.
  EXPECT_EQ(UnityUtil::CreateObject(tpl, parent->transform(), false)->transform()->localScale(), engine::Vector3::one());

  // A failed load and a null template both return null, but each logs its own message, so the log
  // tells which of the two happened.
  EXPECT_EQ(UnityUtil::CreateObject("Prefabs/None", parent->transform(), true), nullptr);
  EXPECT_EQ(UnityUtil::CreateObject(std::shared_ptr<engine::Object>(), parent->transform(), true), nullptr);
  EXPECT_EQ(log.CountContaining("Load Prefabs/None failed."), 1u);
  EXPECT_EQ(log.CountContaining("Try to Instantiate null Object."), 1u);

  // Taken before the failing calls, so that clones left behind by them would show as a higher
  // count.
  const size_t before = parent->transform()->childCount();
  // The clone is made before the component is looked up, so a missing component means that the
  // clone has to be destroyed again. The message names the path when there is one and otherwise
  // the template.
  EXPECT_EQ(UnityUtil::CreateObject<engine::BoxCollider>("Prefabs/Unit", parent->transform(), true), nullptr);
  EXPECT_EQ(log.CountContaining("Missing Component 'BoxCollider', path = Prefabs/Unit"), 1u);
  EXPECT_EQ(UnityUtil::CreateObject<engine::BoxCollider>(tpl, parent->transform(), true), nullptr);
  EXPECT_EQ(log.CountContaining("Missing Component 'BoxCollider', name = Unit"), 1u);
  Frame();
  EXPECT_EQ(static_cast<size_t>(parent->transform()->childCount()), before);  // the clones are gone

  // An index equal to the child count asks for one more child. The result is null because the
  // template has no BoxCollider, yet the new clone stays under the parent, unlike with
  // CreateObject.
  auto made = UnityUtil::CreateItemByIndex<engine::BoxCollider>(parent->transform(), parent->transform()->childCount(), tpl);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(parent->transform()->GetChild(parent->transform()->childCount() - 1)->gameObject()->name(), "Unit(Clone)");
  EXPECT_EQ(ErrorType([&] { UnityUtil::CreateItemByIndex<engine::BoxCollider>(parent->transform(), -1, tpl); }),
            "ArgumentOutOfRangeException");

  // The first call adds the component and the second returns the same one, so repeated calls do
  // not pile up duplicates.
  auto box = UnityUtil::TouchComponent<engine::BoxCollider>(plain);
  EXPECT_EQ(UnityUtil::TouchComponent<engine::BoxCollider>(plain), box);
  UnityUtil::RemoveComponent<engine::BoxCollider>(plain);
  // The removal is checked after a frame, so callers should not count on the component being gone
  // as soon as the call returns.
  Frame();
  EXPECT_EQ(plain->GetComponent<engine::BoxCollider>(), nullptr);
}

// An empty name or tag matches any camera, and the first enabled one in order of creation wins.
TEST_F(UnityUtilTest, CamerasSpritesAndRectangles) {
  EXPECT_EQ(UnityUtil::GetCamera("", ""), nullptr);
  auto a = GameObject::Create("A")->AddComponent<engine::Camera>();
  auto bgo = GameObject::Create("B");
  bgo->setTag("MainCamera");
  auto b = bgo->AddComponent<engine::Camera>();
  EXPECT_EQ(UnityUtil::GetCamera("", ""), a);
  EXPECT_EQ(UnityUtil::GetCamera("", "MainCamera"), b);
  // Name and tag must both match: B exists, but its tag is MainCamera.
  EXPECT_EQ(UnityUtil::GetCamera("B", "Untagged"), nullptr);
  a->setEnabled(false);
  EXPECT_EQ(UnityUtil::GetCamera("", ""), b);

  EXPECT_EQ(UnityUtil::Texture2DToSprite(nullptr), nullptr);

  auto rt = GameObject::Create("r")->AddComponent<engine::RectTransform>();
  rt->setSizeDelta({100, 50});
  // An off-centre pivot makes the position check count, as a resize about the centre or a corner
  // would move the pivot point.
  rt->setPivot({0.25f, 1.0f});
  const engine::Vector3 pivotBefore = rt->transform()->position();
  UnityUtil::SetRectTransformSize(rt, {200, 80});
  EXPECT_EQ(rt->rect().width, 200);
  EXPECT_EQ(rt->rect().height, 80);
  EXPECT_EQ(rt->transform()->position(), pivotBefore);  // resized about the pivot
  EXPECT_EQ(UnityUtil::GetPlatform(), "Android");
}

// The test keeps its own pointers to the components, so it can inspect them after their object has
// been destroyed.
TEST_F(UnityUtilTest, ThoroughDestroyAndCopies) {
  auto obj = GameObject::Create("obj");
  auto hidden = Child(obj, "hidden");
  auto image = hidden->AddComponent<engine::Image>();
  image->setMaterial(std::make_shared<engine::Material>(engine::Shader::Register("UI/Own")));
  // The image sits on an inactive child, which a search limited to active objects would miss,
  // leaving its material in place.
  hidden->SetActive(false);
  auto mat = std::make_shared<engine::Material>(engine::Shader::Register("S"));
  auto renderer = obj->AddComponent<engine::MeshRenderer>();
  renderer->setSharedMaterial(mat);
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  mat->setMainTexture(texture);
  // A second renderer shares the material, the case in which stripping the texture from the
  // material would damage an object that is not being destroyed.
  auto bystander = GameObject::Create("bystander")->AddComponent<engine::MeshRenderer>();
  bystander->setSharedMaterial(mat);
  GameObjectUtil::DestroyObject(obj, false);
  EXPECT_FALSE(static_cast<bool>(*obj));
  EXPECT_EQ(mat->mainTexture(), texture);  // the shared material keeps its texture for others
  EXPECT_EQ(image->materialOverride(), nullptr);
  // The material slot is emptied but not removed, so the list keeps its length of 1.
  EXPECT_EQ(renderer->sharedMaterials().size(), 1u);
  EXPECT_EQ(renderer->sharedMaterials()[0], nullptr);
  GameObjectUtil::DestroyObject(nullptr, true);

  auto from = GameObject::Create("from"), to = GameObject::Create("to");
  from->transform()->setLocalPosition({1, 2, 3});
  from->transform()->setLocalScale({2, 2, 2});
  GameObjectUtil::CopyTransform(from, to);
  EXPECT_EQ(to->transform()->localPosition(), engine::Vector3(1, 2, 3));
  EXPECT_EQ(to->transform()->localScale(), engine::Vector3(2, 2, 2));

  auto rect = from->AddComponent<engine::RectTransform>();
  rect->setAnchorMin({0, 0});
  rect->setAnchorMax({1, 1});
  rect->setPivot({0, 1});
  // The source now has a RectTransform and the target has none, so the copy has to add one before
  // it can carry over anchors and pivot.
  GameObjectUtil::CopyTransform(from, to);
  auto copied = to->GetComponent<engine::RectTransform>();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->anchorMax(), engine::Vector2(1, 1));
  EXPECT_EQ(copied->pivot(), engine::Vector2(0, 1));

  // The numbers are x, y, width and height, and the new object takes its name from the component
  // type.
  auto ui = GameObjectUtil::AddUi<engine::Image>(from->transform(), 5, 6, 30, 40);
  EXPECT_EQ(ui->gameObject()->name(), "Image");
  EXPECT_EQ(ui->GetComponent<engine::RectTransform>()->sizeDelta(), engine::Vector2(30, 40));
  EXPECT_EQ(ui->transform()->localPosition(), engine::Vector3(5, 6, 0));
}

TEST_F(UnityUtilTest, ModalBlockerIsMadeOnceAndKeepsItsFirstCallback) {
  auto view = GameObject::Create("view");
  auto viewRect = view->AddComponent<engine::RectTransform>();
  viewRect->setSizeDelta({200, 100});
  int first = 0, second = 0;
  // The last argument is the alpha of a black overlay, so 0.5 gives a half-transparent one.
  auto blocker = GameObjectUtil::AddModalBlocker(view->transform(), [&] { ++first; }, 0.5f);
  ASSERT_TRUE(blocker);
  auto go = blocker->gameObject();
  EXPECT_EQ(go->name(), "ModalBlocker");
  EXPECT_EQ(go->transform()->parent(), view->transform());
  EXPECT_EQ(blocker->color, engine::Color(0, 0, 0, 0.5f));
  auto rect = go->GetComponent<engine::RectTransform>();
  EXPECT_EQ(rect->anchorMin(), engine::Vector2(0, 0));
  EXPECT_EQ(rect->anchorMax(), engine::Vector2(1, 1));
  EXPECT_EQ(rect->rect().width, 200);  // covers the parent's whole rectangle
  EXPECT_EQ(rect->rect().height, 100);

  // A second call returns the first blocker untouched: its callback and its alpha stay.
  auto again = GameObjectUtil::AddModalBlocker(view->transform(), [&] { ++second; }, 1.0f);
  EXPECT_EQ(again, blocker);
  EXPECT_EQ(view->transform()->childCount(), 1);
  EXPECT_EQ(again->color.a, 0.5f);
  auto listener = go->GetComponent<engine::UIEventListener>();
  ASSERT_TRUE(listener && listener->onClick);
  // The handler is called directly, which tests the wiring without needing a camera or pointer
  // input.
  listener->onClick(go);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  // A blocker deeper down is found as well; without a callback a click does nothing.
  auto panel = GameObject::Create("panel");
  auto inner = Child(panel, "inner");
  auto deep = GameObjectUtil::AddModalBlocker(inner->transform(), nullptr, 0.2f);
  // The search starts at panel and finds the blocker under inner, so nothing is added to panel,
  // and the callback given here is discarded.
  EXPECT_EQ(GameObjectUtil::AddModalBlocker(panel->transform(), [&] { ++second; }, 1), deep);
  deep->gameObject()->GetComponent<engine::UIEventListener>()->onClick(deep->gameObject());
  EXPECT_EQ(second, 0);
  // Without a parent it stands at the scene root.
  auto loose = GameObjectUtil::AddModalBlocker(nullptr, nullptr, 1);
  EXPECT_EQ(loose->transform()->parent(), nullptr);
}

}  // namespace

// Lifecycle order of behaviours through the frame loop, including objects created, activated,
// deactivated and destroyed during a frame.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/object/tests/Recorder.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/runtime/Time.h"

using namespace engine;
using enginetest::AddRecorder;
using enginetest::Log;
using enginetest::Recorder;
using V = std::vector<std::string>;

// Recorders append "<name>.<hook>" to one shared log, and most tests compare that log with the
// exact expected order. Clearing it between steps limits each comparison to the calls made since
// the last clear.
class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log outlives a single test, so entries left by an earlier one would break the first
    // comparison.
    Log().clear();
  }
};

TEST_F(LifecycleTest, AwakeAndEnableAtAddThenStartBeforeFirstUpdateInCreationOrder) {
  auto go = GameObject::Create("a");
  AddRecorder(go, "A");
  AddRecorder(go, "B");
  // Each component is woken and enabled completely before the next one is added, hence A's pair
  // precedes B's.
  EXPECT_EQ(Log(), (V{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
  Log().clear();
  Frame();
  // Every pass covers all behaviours before the next pass begins, so both Starts come before the
  // first Update.
  EXPECT_EQ(Log(), (V{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
  Log().clear();
  Frame();
  EXPECT_EQ(Log(), (V{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  auto go = GameObject::Create("a");
  auto other = GameObject::Create("b");
  // A's Update runs again in the second frame; the flag keeps it from adding another N.
  bool added = false;
  AddRecorder(go, "A", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      if (!added) {
        added = true;
        AddRecorder(other, "N");
      }
    };
  });
  Frame();
  // N wakes inside A's Update, but this frame's start pass is already over. Without its Start it
  // gets neither Update nor LateUpdate until the next frame.
  EXPECT_EQ(Log(), (V{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "N.Awake", "N.OnEnable", "A.LateUpdate"}));
  Log().clear();
  Frame();
  // N starts ahead of A.Update because the start pass precedes the update pass, whatever the
  // creation order.
  EXPECT_EQ(Log(), (V{"N.Start", "A.Update", "N.Update", "A.LateUpdate", "N.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesWhenActivatedAndOnlyOnce) {
  auto parent = GameObject::Create("p");
  parent->SetActive(false);
  auto child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform(), false);
  // The child is active itself but sits under an inactive parent, so adding the component does not
  // call Awake yet.
  AddRecorder(child, "C");
  Frame();
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(Log(), (V{"C.Awake", "C.OnEnable"}));
  Log().clear();
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(Log(), (V{"C.OnDisable", "C.OnEnable"}));  // no second Awake
  Log().clear();
  Frame();
  // Start waited through the activation changes, since no frame had run while C was active.
  EXPECT_EQ(Log(), (V{"C.Start", "C.Update", "C.LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivatedDuringFrameGetsNoFurtherCalls) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  // The hook reads this by reference, so the test decides from outside which frame changes b.
  int frame = 0;
  AddRecorder(a, "A", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      if (frame == 2) b->SetActive(false);
      if (frame == 3) b->SetActive(true);
    };
  });
  AddRecorder(b, "B");
  Log().clear();
  frame = 1;
  Frame();
  Log().clear();
  frame = 2;
  Frame();
  // A comes before B in creation order, so B is switched off before its turn and misses both
  // Update and LateUpdate. OnDisable runs at once, inside A's Update.
  EXPECT_EQ(Log(), (V{"A.Update", "B.OnDisable", "A.LateUpdate"}));
  Log().clear();
  frame = 3;
  Frame();
  // Re-activated during A's Update: B was started already, so it updates in this same pass.
  EXPECT_EQ(Log(), (V{"A.Update", "B.OnEnable", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyRequestedDuringUpdateTakesEffectAtEndOfFrame) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  // The handle does not keep the object alive, so once b is reset below it can show that the
  // engine has let go.
  Handle<GameObject> hb(b);
  int frame = 0;
  AddRecorder(a, "A", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      // The hook goes through the handle because capturing the shared pointer would depend on b,
      // which is empty by the time the hook runs.
      if (frame == 1) Object::Destroy(hb.lock());
    };
  });
  AddRecorder(b, "B");
  b.reset();  // only the graph holds it now
  Frame();  // frame 0: starts
  Log().clear();
  frame = 1;
  Frame();
  // B is still reached this frame; then OnDisable and OnDestroy at the end of the frame.
  EXPECT_EQ(Log(), (V{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate", "B.OnDisable", "B.OnDestroy"}));
  EXPECT_FALSE(hb);
  // Lookup by name must no longer find the object either, not just the handle.
  EXPECT_EQ(GameObject::Find("b"), nullptr);
  Log().clear();
  frame = 2;
  Frame();
  EXPECT_EQ(Log(), (V{"A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyImmediateDuringUpdateSkipsLaterBehaviours) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  AddRecorder(a, "A", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      if (b) Object::DestroyImmediate(b);
    };
  });
  AddRecorder(b, "B", [&](Recorder& r) { r.onStart = [&](Recorder&) { Log().push_back("B.started"); }; });
  Log().clear();
  Frame();
  // The start pass is finished before A's first Update, so B still starts. The destroy then runs
  // B.OnDisable and B.OnDestroy in the middle of A's Update, and B gets no Update or LateUpdate.
  EXPECT_EQ(Log(), (V{"A.Start", "B.Start", "B.started", "A.Update", "B.OnDisable", "B.OnDestroy", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, SelfDestroyAndDelayedDestroy) {
  auto a = GameObject::Create("a");
  // The delay counts from the game time at which Start runs, not from when the component was
  // added.
  AddRecorder(a, "A", [&](Recorder& r) { r.onStart = [](Recorder& self) { Object::Destroy(self.gameObject(), 0.5f); }; });
  Log().clear();
  Frame(0.25);  // time 0.25: Start schedules the destroy for 0.75
  Frame(0.25);  // 0.5
  // The pointer a stays non-null throughout; it is the object's own bool conversion that turns
  // false on destruction.
  EXPECT_TRUE(static_cast<bool>(*a));
  Frame(0.25);  // 0.75: due
  EXPECT_FALSE(static_cast<bool>(*a));
  // The per-frame entries are stripped because only the order of start and teardown matters here.
  EXPECT_EQ(enginetest::Without(enginetest::Without(Log(), "Update"), "LateUpdate"), (V{"A.Start", "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyingTreeDisablesAllThenDestroysAllAndNeverWokenGetNoOnDestroy) {
  auto root = GameObject::Create("root");
  auto child = GameObject::Create("child");
  child->transform()->SetParent(root->transform(), false);
  auto sleeping = GameObject::Create("sleeping");
  sleeping->SetActive(false);
  // Attached below an active parent, this object still stays inactive through its own flag, so S
  // never wakes.
  sleeping->transform()->SetParent(child->transform(), false);
  AddRecorder(root, "R");
  AddRecorder(child, "C");
  AddRecorder(sleeping, "S");
  Log().clear();
  Object::DestroyImmediate(root);
  // Teardown takes two walks over the tree, parents first: all OnDisable calls, then all OnDestroy
  // calls. S was never woken, so it gets neither, though its object is destroyed with the rest.
  EXPECT_EQ(Log(), (V{"R.OnDisable", "C.OnDisable", "R.OnDestroy", "C.OnDestroy"}));
  EXPECT_TRUE(sleeping->destroyed());
  EXPECT_TRUE(GameObject::SceneRoots().empty());
}

TEST_F(LifecycleTest, DisabledBehaviourStartsInTheFrameItIsEnabledIn) {
  auto go = GameObject::Create("a");
  auto r = AddRecorder(go, "A");
  // Awake and OnEnable have already run on adding; disabling before the first frame leaves only
  // Start outstanding.
  r->setEnabled(false);
  Log().clear();
  Frame();
  EXPECT_TRUE(Log().empty());
  r->setEnabled(true);
  EXPECT_EQ(Log(), (V{"A.OnEnable"}));
  Log().clear();
  Frame();
  // Being enabled before the frame begins is enough to get Start and Update in that same frame.
  EXPECT_EQ(Log(), (V{"A.Start", "A.Update", "A.LateUpdate"}));
  EXPECT_TRUE(r->isActiveAndEnabled());
}

TEST_F(LifecycleTest, ThrowingHookIsLoggedAndFrameGoesOn) {
  LogCapture capture;
  auto go = GameObject::Create("a");
  // The recorder logs "A.Update" before it runs this function, so the entry appears even though
  // the hook throws.
  AddRecorder(go, "A", [](Recorder& r) { r.onUpdate = [](Recorder&) { errors::InvalidOperation("boom"); }; });
  AddRecorder(go, "B");
  Log().clear();
  Frame();
  // The failure ends only that one call: B still updates, and A itself still gets its LateUpdate.
  EXPECT_EQ(Log(), (V{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}));
  EXPECT_EQ(capture.CountContaining("boom"), 1u);
}

TEST_F(LifecycleTest, BroadcastsReachActiveEnabledBehaviours) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  AddRecorder(a, "A");
  AddRecorder(b, "B");
  b->SetActive(false);
  Log().clear();
  Engine::Instance().BroadcastPause(true);
  Engine::Instance().BroadcastFocus(false);
  Engine::Instance().BroadcastQuit();
  // Pause with true is recorded as Pause and focus with false as Blur. B's object is inactive, so
  // it hears none of the three broadcasts.
  EXPECT_EQ(Log(), (V{"A.Pause", "A.Blur", "A.Quit"}));
}

TEST_F(LifecycleTest, HooksRunInTheirPhasesAndFrameHooksAreResetServiceHooksKept) {
  auto go = GameObject::Create("a");
  AddRecorder(go, "A");
  auto& e = Engine::Instance();
  e.AddFrameHook(FramePhase::Begin, [] { Log().push_back("hook.Begin"); });
  e.AddFrameHook(FramePhase::AfterUpdate, [] { Log().push_back("hook.AfterUpdate"); });
  e.AddFrameHook(FramePhase::EndOfFrame, [] { Log().push_back("hook.End"); });
  int service = e.AddServiceHook(FramePhase::EndOfFrame, [] { Log().push_back("service"); });
  Log().clear();
  Frame();
  // Begin hooks run before the start pass, AfterUpdate hooks between the two update passes. At the
  // end of the frame the frame hook comes before the service hook, which was added later.
  EXPECT_EQ(Log(), (V{"hook.Begin", "A.Start", "A.Update", "hook.AfterUpdate", "A.LateUpdate", "hook.End", "service"}));
  Engine::ResetForTests();
  Log().clear();
  Engine::Instance().Step();
  // The reset removed the frame hooks and destroyed A, so the service hook is the only one left to
  // log.
  EXPECT_EQ(Log(), (V{"service"}));
  // Ids from AddServiceHook are removed with the same call as those of frame hooks.
  e.RemoveFrameHook(service);
  Log().clear();
  Engine::Instance().Step();
  EXPECT_TRUE(Log().empty());
}

TEST_F(LifecycleTest, HooksAddedOrRemovedByRunningHooksTakeEffectAfterTheRunInOrder) {
  auto& e = Engine::Instance();
  // Captured by reference because the id is known only after the first hook has been registered;
  // it must be set before the first frame runs.
  int late = 0;
  e.AddFrameHook(FramePhase::Begin, [&e, &late] {
    Log().push_back("first");
    // Limits the changes to the first frame; otherwise every frame would add two more hooks.
    if (Time::frameCount() == 1) {
      // Added while Begin hooks run: not in this run, but in this frame's later phase.
      e.AddFrameHook(FramePhase::Begin, [] { Log().push_back("added.Begin"); });
      e.AddFrameHook(FramePhase::AfterUpdate, [] { Log().push_back("added.AfterUpdate"); });
      e.RemoveFrameHook(late);
    }
  });
  late = e.AddFrameHook(FramePhase::Begin, [] { Log().push_back("removed"); });
  e.AddFrameHook(FramePhase::Begin, [] { Log().push_back("last"); });
  Frame();
  // A removal counts at once for a hook that has not had its turn, so "removed" is skipped in this
  // very run. An addition to the running phase waits, but one to a later phase runs in the same
  // frame.
  EXPECT_EQ(Log(), (V{"first", "last", "added.AfterUpdate"}));
  Log().clear();
  Frame();
  // The added Begin hook was appended, so it runs after "last".
  EXPECT_EQ(Log(), (V{"first", "last", "added.Begin", "added.AfterUpdate"}));
}

TEST_F(LifecycleTest, HookThrowingAForeignExceptionLeavesTheHookListWorking) {
  auto& e = Engine::Instance();
  bool thrown = false;
  int throwing = 0;
  throwing = e.AddFrameHook(FramePhase::Begin, [&] {
    if (thrown) return;
    thrown = true;
    throw 42;  // not a std::exception: it leaves the frame
  });
  // A script error thrown by a behaviour is logged and the frame goes on, but an int passes
  // through Step to the caller and cuts the run of Begin hooks short.
  EXPECT_THROW(Engine::Instance().Step(), int);
  // Changes made after the interrupted run must still apply to the next frames.
  e.RemoveFrameHook(throwing);
  e.AddFrameHook(FramePhase::Begin, [] { Log().push_back("added"); });
  Log().clear();
  Frame();
  Frame();
  // One entry per frame shows that the new hook was registered exactly once and that the list is
  // no longer treated as being run.
  EXPECT_EQ(Log(), (V{"added", "added"}));
}

TEST_F(LifecycleTest, ResetDestroysKeptObjectsAndMakesHandlesFalse) {
  auto go = GameObject::Create("kept");
  // Marking an object as kept does not protect it from an engine reset.
  Object::DontDestroyOnLoad(go);
  AddRecorder(go, "K");
  Handle<GameObject> h(go);
  Log().clear();
  Engine::ResetForTests();
  // The local go still owns the object, so the handle must test the destroyed state and not merely
  // whether the memory is alive.
  EXPECT_FALSE(h);
  EXPECT_EQ(Log(), (V{"K.OnDisable", "K.OnDestroy"}));
  EXPECT_EQ(Time::frameCount(), 0);
  EXPECT_TRUE(GameObject::SceneRoots().empty());
}

namespace {
// Behaviours with some hooks only: the frame loop must not walk them for the others.
class StartOnly : public MonoBehaviour {
 public:
  void Start() override { Log().push_back("S.Start"); }
};
// With only LateUpdate overridden, this one belongs in the late list and not in the update list.
class LateOnly : public MonoBehaviour {
 public:
  void LateUpdate() override { Log().push_back("L.LateUpdate"); }
};
}  // namespace

TEST_F(LifecycleTest, PassesWalkOnlyRunningBehavioursWithTheHook) {
  auto& world = World::Instance();
  auto go = GameObject::Create("a");
  go->AddComponent<StartOnly>();
  go->AddComponent<LateOnly>();
  // Creation order is now StartOnly, LateOnly, A, B, C, and the expected logs below depend on it.
  auto a = AddRecorder(go, "A");
  auto b = AddRecorder(GameObject::Create("b"), "B");
  auto c = AddRecorder(GameObject::Create("c"), "C");
  Frames(2);
  // Passing false asks for the Update list and true for the LateUpdate list. StartOnly is in
  // neither, although it is still running.
  EXPECT_EQ(world.passListSize(false), 3u);  // the recorders
  EXPECT_EQ(world.passListSize(true), 4u);   // and LateOnly
  Log().clear();

  // Disabled and deactivated behaviours leave the lists; back again they keep creation order.
  b->setEnabled(false);
  c->gameObject()->SetActive(false);
  Frame();
  // L precedes A in the late pass because its component was added to the object first.
  EXPECT_EQ(Log(), (V{"B.OnDisable", "C.OnDisable", "A.Update", "L.LateUpdate", "A.LateUpdate"}));
  EXPECT_EQ(world.passListSize(false), 1u);
  EXPECT_EQ(world.passListSize(true), 2u);
  Log().clear();
  c->gameObject()->SetActive(true);
  b->setEnabled(true);
  Frame();
  // C is enabled before B, yet B updates first: a behaviour returns to its place in creation order
  // and is not appended.
  EXPECT_EQ(Log(), (V{"C.OnEnable", "B.OnEnable", "A.Update", "B.Update", "C.Update", "L.LateUpdate", "A.LateUpdate",
                      "B.LateUpdate", "C.LateUpdate"}));

  // Destroyed ones leave at the end of the frame.
  Object::Destroy(go);
  Object::Destroy(c);
  Frame();
  // Destroying go takes StartOnly, LateOnly and A with it, and c takes C. Only B is left, in both
  // lists.
  EXPECT_EQ(world.passListSize(false), 1u);
  EXPECT_EQ(world.passListSize(true), 1u);
}

TEST_F(LifecycleTest, EnabledDuringUpdateRunsThisFrameOnlyWhenNotPassedYet) {
  // Declared before M, whose Update refers to them, and filled in before the first frame, when
  // that Update first dereferences them.
  std::shared_ptr<Recorder> first, last;
  auto mid = AddRecorder(GameObject::Create("m"), "M", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      if (!first->enabled()) first->setEnabled(true);
      if (!last->enabled()) last->setEnabled(true);
    };
  });
  first = AddRecorder(GameObject::Create("f"), "F");
  last = AddRecorder(GameObject::Create("l"), "L");
  // This frame gets the Start calls out of the way, so the logs below hold only enabling and
  // update entries.
  Frame();
  first->setEnabled(false);
  last->setEnabled(false);
  Log().clear();
  Frame();
  // F and L come after M in creation order: the walk has not passed them, they run this frame.
  EXPECT_EQ(Log(), (V{"M.Update", "F.OnEnable", "L.OnEnable", "F.Update", "L.Update", "M.LateUpdate", "F.LateUpdate",
                      "L.LateUpdate"}));
  Log().clear();

  // One created before the enabler waits for the next frame's pass.
  auto early = AddRecorder(GameObject::Create("e"), "E");
  // Z is created after E, so its Update runs when the walk is already past E's place.
  auto late = AddRecorder(GameObject::Create("z"), "Z", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      if (!early->enabled()) early->setEnabled(true);
    };
  });
  Frame();
  early->setEnabled(false);
  Log().clear();
  Frame();
  // E has missed this frame's Update, but the late pass has not begun when Z enables it, so its
  // LateUpdate runs now, in E's place before Z.
  EXPECT_EQ(Log(), (V{"M.Update", "F.Update", "L.Update", "Z.Update", "E.OnEnable", "M.LateUpdate", "F.LateUpdate",
                      "L.LateUpdate", "E.LateUpdate", "Z.LateUpdate"}));
  Log().clear();
  Frame();
  EXPECT_EQ(enginetest::Without(Log(), "LateUpdate"), (V{"M.Update", "F.Update", "L.Update", "E.Update", "Z.Update"}));
}

TEST_F(LifecycleTest, BehaviourDisablingItselfAndNeighboursStillPlacesOneItEnablesInOrder) {
  std::shared_ptr<Recorder> mid, hole, last, tail;
  mid = AddRecorder(GameObject::Create("m"), "M", [&](Recorder& r) {
    r.onUpdate = [&](Recorder&) {
      // Frame 1 only starts everyone and frame 3 checks the result; the lists are changed in frame
      // 2 alone.
      if (Time::frameCount() != 2) return;
      mid->setEnabled(false);  // the entry being called becomes a hole
      // H comes straight after M, so the walk meets a second hole next to the current entry.
      hole->setEnabled(false);
      last->setEnabled(true);  // placed after the holes, before Z
    };
  });
  hole = AddRecorder(GameObject::Create("h"), "H");
  last = AddRecorder(GameObject::Create("l"), "L");
  tail = AddRecorder(GameObject::Create("z"), "Z");
  Frame();
  // L has been started in the first frame, so enabling it later brings an Update without a Start.
  last->setEnabled(false);
  Log().clear();
  Frame();
  // L runs once, after the holes and before Z. M gets no LateUpdate, since it disabled itself
  // during its own Update.
  EXPECT_EQ(Log(), (V{"M.Update", "M.OnDisable", "H.OnDisable", "L.OnEnable", "L.Update", "Z.Update", "L.LateUpdate",
                      "Z.LateUpdate"}));
  // Only L and Z remain; the holes of M and H are not counted.
  EXPECT_EQ(World::Instance().passListSize(false), 2u);
  Log().clear();
  mid->setEnabled(true);
  Frame();
  // M takes its first place again, ahead of L and Z, while H stays disabled.
  EXPECT_EQ(Log(), (V{"M.OnEnable", "M.Update", "L.Update", "Z.Update", "M.LateUpdate", "L.LateUpdate", "Z.LateUpdate"}));
}

TEST_F(LifecycleTest, BehaviourEnabledByAStartCallStartsWhenTheStartPassReachesItOrNextFrame) {
  std::shared_ptr<Recorder> before, after;
  before = AddRecorder(GameObject::Create("b"), "B");
  // Disabled before any frame has run, so its Start is still owed when S enables it.
  before->setEnabled(false);
  AddRecorder(GameObject::Create("s"), "S", [&](Recorder& r) {
    r.onStart = [&](Recorder&) {
      before->setEnabled(true);
      after->setEnabled(true);
    };
  });
  after = AddRecorder(GameObject::Create("a"), "A");
  after->setEnabled(false);
  Log().clear();
  Frame();
  // A comes after S in the start pass and starts at once; B was passed and starts next frame.
  EXPECT_EQ(enginetest::Without(Log(), "LateUpdate"),
            (V{"S.Start", "B.OnEnable", "A.OnEnable", "A.Start", "S.Update", "A.Update"}));
  Log().clear();
  Frame();
  // B's late Start is followed by Update in the same frame, and B then runs first because it was
  // created first.
  EXPECT_EQ(enginetest::Without(Log(), "LateUpdate"), (V{"B.Start", "B.Update", "S.Update", "A.Update"}));
}

TEST_F(LifecycleTest, RootOrderSeenByHooksDuringDestroysStaysTheSceneOrder) {
  // Every other root is destroyed in one frame; each OnDestroy sees the roots still there, in order.
  std::vector<std::shared_ptr<GameObject>> roots;
  std::vector<std::shared_ptr<Recorder>> recorders;
  // One list of root names for each OnDestroy call, in the order of the calls.
  std::vector<std::vector<std::string>> seen;
  for (int i = 0; i < 8; ++i) {
    auto go = GameObject::Create("r" + std::to_string(i));
    roots.push_back(go);
    recorders.push_back(AddRecorder(go, "R" + std::to_string(i), [&](Recorder& r) {
      r.onDestroy = [&](Recorder&) {
        std::vector<std::string> names;
        for (const auto& root : GameObject::SceneRoots()) names.push_back(root->name());
        seen.push_back(names);
        // Indexes count only the live roots.
        EXPECT_EQ(roots[7]->transform()->GetSiblingIndex(), static_cast<int>(names.size()) - 1);
      };
    }));
  }
  // Only r0, r2, r4 and r6 are marked, so four calls are expected, all made at the end of the next
  // frame.
  for (int i = 0; i < 8; i += 2) Object::Destroy(roots[static_cast<size_t>(i)]);
  Frame();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (V{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}));  // its own root is detached after
  EXPECT_EQ(seen[1], (V{"r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
  // When r6 is destroyed, r0, r2 and r4 are already detached. That leaves five roots, so r7 must
  // report sibling index 4.
  EXPECT_EQ(seen[3], (V{"r1", "r3", "r5", "r6", "r7"}));
  EXPECT_EQ(GameObject::SceneRoots(), (std::vector<std::shared_ptr<GameObject>>{roots[1], roots[3], roots[5], roots[7]}));
  // Moves and re-parenting keep working on the compacted list.
  roots[7]->transform()->SetSiblingIndex(0);
  // A root that gains a parent leaves the root list, so r3 is missing from the next comparison.
  roots[3]->transform()->SetParent(roots[1]->transform(), false);
  auto fresh = GameObject::Create("fresh");
  // Moving r7 to index 0 shifts r1 and r5 back by one, and a new object is appended at the end.
  EXPECT_EQ(GameObject::SceneRoots(), (std::vector<std::shared_ptr<GameObject>>{roots[7], roots[1], roots[5], fresh}));
  EXPECT_EQ(roots[5]->transform()->GetSiblingIndex(), 2);
  EXPECT_EQ(fresh->transform()->GetSiblingIndex(), 3);
  roots[3]->transform()->SetParent(nullptr, false);
  // Detaching puts r3 after the four current roots and not back in its old place, hence index 4.
  EXPECT_EQ(roots[3]->transform()->GetSiblingIndex(), 4);
  // The hooks refer to local lists by reference, so they must be cleared before those go out of
  // scope.
  for (auto& r : recorders) r->onDestroy = nullptr;  // the engine reset destroys the rest after this scope
}

// The scene state machine: switches, the previous id and "prevST", refused and unregistered
// ids, the raw rollback of the current id, registration.
#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"
#include "shell/fsm/FSM.h"

namespace {

using Journal = std::vector<std::string>;

// All probes write into one journal held by reference, which gives a single order across states.
// The journal must outlive them.
class Probe : public IFSMState {
 public:
  Probe(Journal& j, std::string t) : journal(j), tag(std::move(t)) {}
  Journal& journal;
  std::string tag;
  int field = 0;  // set by tests to see whether an object is fresh
  // The " data" suffix appears only for a non-null value, so a plain "Enter 2" also proves that
  // null was passed.
  void Enter(const Value& data) override { journal.push_back("Enter " + tag + (data.isNull() ? "" : " data")); }
  void Execute(float) override { journal.push_back("Execute " + tag); }
  void Exit() override { journal.push_back("Exit " + tag); }
};

class FSMTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    log = std::make_unique<engine::LogCapture>();
    // Ids 1 to 12 are registered, which makes 0 and 13 the nearest ids without a state.
    for (int id = 1; id <= 12; ++id) {
      // The map and the machine share the same object, so tests can compare nowState and
      // GetPrevState with probes by pointer.
      auto p = std::make_shared<Probe>(journal, std::to_string(id));
      probes[id] = p;
      fsm.Add(id, p);
    }
  }
  void TearDown() override {
    log.reset();
    coretest::CoreTest::TearDown();
  }
  // Declared before probes and fsm, so it is destroyed after them and their references stay valid.
  Journal journal;
  std::map<int, std::shared_ptr<Probe>> probes;
  FSM fsm;
  std::unique_ptr<engine::LogCapture> log;
};

TEST_F(FSMTest, TheFirstSwitchLeavesNoPreviousState) {
  // 0 stands for no state yet, and no object is registered under it.
  EXPECT_EQ(fsm.State(), 0);
  EXPECT_EQ(fsm.nowState, nullptr);
  fsm.State(1);
  EXPECT_EQ(fsm.State(), 1);
  EXPECT_EQ(fsm.PrevState(), 0);
  // The id is stored as text. The default "unset" would come back if the first switch had not
  // written the key at all.
  EXPECT_EQ(Global::GetValue("prevST", "unset"), "0");
  EXPECT_EQ(fsm.GetPrevState(), nullptr);
  EXPECT_EQ(journal, (Journal{"Enter 1"}));
}

TEST_F(FSMTest, SwitchesExitTheOldStateThenEnterTheNewOneWithNullData) {
  fsm.State(1);
  fsm.State(2);
  fsm.State(3);
  EXPECT_EQ(journal, (Journal{"Enter 1", "Exit 1", "Enter 2", "Exit 2", "Enter 3"}));
  EXPECT_EQ(fsm.PrevState(), 2);
  EXPECT_EQ(Global::GetValue("prevST", ""), "2");
  EXPECT_EQ(fsm.GetPrevState(), probes[2]);
  EXPECT_EQ(fsm.nowState, probes[3]);
  // Core reads the machine through its seam.
  ISceneFSM& seam = fsm;
  EXPECT_EQ(seam.GetState(), 3);
  EXPECT_EQ(seam.PrevState(), 2);
}

TEST_F(FSMTest, TheCurrentIdIsRefusedWithOneErrorAndNothingChanges) {
  fsm.State(1);
  fsm.State(2);
  journal.clear();
  fsm.State(2);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(log->Count(engine::LogType::Error), 1u);
  EXPECT_EQ(log->CountContaining("ErrorButSafe: Change To Same Scene:2"), 1u);
  // The refusal comes before any bookkeeping. Had the switch from 2 to 2 gone through, the
  // previous id would now be 2.
  EXPECT_EQ(fsm.PrevState(), 1);
  EXPECT_EQ(Global::GetValue("prevST", ""), "1");
}

TEST_F(FSMTest, AnUnregisteredIdExitsTheOldStateAndLeavesNoCurrentState) {
  for (int32_t bad : {0, 13}) {
    SCOPED_TRACE(bad);
    journal.clear();
    // A separate machine for each id, built on the fixture's probes, so the entries still arrive
    // in the shared journal.
    FSM m;
    m.Add(1, probes[1]);
    m.Add(2, probes[2]);
    m.State(1);
    m.State(bad);
    EXPECT_EQ(journal, (Journal{"Enter 1", "Exit 1"}));
    EXPECT_EQ(m.State(), bad);
    EXPECT_EQ(m.nowState, nullptr);
    // With no current state the update must do nothing, so the journal stays at its two entries.
    m.OnUpdate(0.1f);
    EXPECT_EQ(journal.size(), 2u);
    m.State(2);
    EXPECT_EQ(journal, (Journal{"Enter 1", "Exit 1", "Enter 2"}));
    // The unregistered id counts as a real one for the history: after 1, 13, 2 the previous id is
    // 13.
    EXPECT_EQ(m.PrevState(), bad);
  }
}

TEST_F(FSMTest, StateIdRollsBackWithoutExitOrEnter) {
  fsm.State(3);
  fsm.State(6);
  journal.clear();
  // This overload writes the id alone. State() then says 3 while nowState is still the object of
  // 6, and the two disagree until the next switch.
  fsm.StateId(fsm.PrevState());
  EXPECT_EQ(fsm.State(), 3);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(fsm.nowState, probes[6]);
  EXPECT_EQ(fsm.PrevState(), 3);
  // The next switch exits the state object still current.
  fsm.State(2);
  EXPECT_EQ(journal, (Journal{"Exit 6", "Enter 2"}));
  // Exit goes to the object of 6, but the previous id is taken from the rolled-back id, so it is
  // 3.
  EXPECT_EQ(fsm.PrevState(), 3);
}

TEST_F(FSMTest, OnUpdateExecutesTheCurrentState) {
  fsm.OnUpdate(0.1f);
  EXPECT_TRUE(journal.empty());
  fsm.State(4);
  fsm.OnUpdate(0.1f);
  EXPECT_EQ(journal.back(), "Execute 4");
}

TEST_F(FSMTest, ReAddingAnIdGivesAFreshObjectAndDataReachesEnter) {
  class Counter : public IFSMState {
   public:
    int entries = 0;
    void Enter(const Value&) override { ++entries; }
    void Execute(float) override {}
    void Exit() override {}
  };
  FSM typed;
  typed.Add<Counter>(4);
  auto first = std::dynamic_pointer_cast<Counter>(typed.stateDic.at(4));
  typed.State(4);
  // Nothing is registered under 5 here. The switch just leaves 4, because asking for 4 again while
  // it is current would be refused.
  typed.State(5);
  typed.State(4);
  EXPECT_EQ(first->entries, 2);  // one object per id, reused for every entry
  // Replaces the dictionary entry while 4 is current. The old object stays in nowState until the
  // switch to 5 exits it, and the return to 4 then enters the new one.
  typed.Add<Counter>(4);
  auto second = std::dynamic_pointer_cast<Counter>(typed.stateDic.at(4));
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  typed.State(5);
  typed.State(4);
  EXPECT_EQ(second->entries, 1);

  // The value given to the constructor is what Enter receives. A default-built machine passes null
  // instead.
  FSM withData(Value("payload"));
  auto p = std::make_shared<Probe>(journal, "d");
  withData.Add(7, p);
  withData.State(7);
  EXPECT_EQ(journal.back(), "Enter d data");
  withData.Dispose();
  EXPECT_TRUE(withData.stateDic.empty());
  EXPECT_EQ(withData.nowState, nullptr);
}

TEST_F(FSMTest, AnExceptionFromExitReachesTheCaller) {
  class Throwing : public IFSMState {
   public:
    void Enter(const Value&) override {}
    void Execute(float) override {}
    void Exit() override { errors::InvalidOperation("boom"); }
  };
  // Takes the place of the probe that SetUp registered under 8.
  fsm.Add(8, std::make_shared<Throwing>());
  fsm.State(8);
  // The error is thrown while 8 is being left, so it comes out of the State(2) call.
  EXPECT_EQ(coretest::ErrorType([&] { fsm.State(2); }), "InvalidOperationException");
}

}  // namespace

#include <functional>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"

using namespace coretest;

namespace {

struct Recorder : IMessage {
  std::string name;
  std::vector<std::string>* journal;
  std::vector<Args> got;
  std::function<void(int32_t)> onRecv;
  Recorder(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
  void RecvMsg(int32_t cmd, const Args& data) override {
    journal->push_back(name + ":" + std::to_string(cmd));
    got.push_back(data);
    if (onRecv) onRecv(cmd);
  }
};

class MessageTest : public CoreTest {
 protected:
  std::shared_ptr<Recorder> Make(const std::string& n) { return std::make_shared<Recorder>(n, &journal); }
  Message& bus = Message::Instance();
  std::vector<std::string> journal;
};

TEST_F(MessageTest, LuaForwardArguments) {
  auto& lua = UseScript();
  auto a = Make("a");
  bus.Add(7, a);
  bus.Send(7, Args::Null());
  bus.Send(7, Args::Empty());
  bus.Send(7, Args{Value("x"), Value(int32_t{2})});
  bus.Send(999999, Args{Value(true)});  // no listeners: still forwarded
  ASSERT_EQ(lua.calls.size(), 4u);
  for (const auto& c : lua.calls) EXPECT_EQ(c.name + "." + c.func, "SceneManager.TransmitGlobalMessage");
  EXPECT_EQ(lua.calls[0].data, (Args{Value(int32_t{7})}));
  EXPECT_EQ(lua.calls[1].data, (Args{Value(int32_t{7})}));
  EXPECT_EQ(lua.calls[2].data, (Args{Value(int32_t{7}), Value("x"), Value(int32_t{2})}));
  EXPECT_EQ(lua.calls[3].data, (Args{Value(int32_t{999999}), Value(true)}));
  ASSERT_EQ(a->got.size(), 3u);
  EXPECT_TRUE(a->got[0].isNull());
  EXPECT_FALSE(a->got[1].isNull());
  EXPECT_TRUE(a->got[1].empty());
  EXPECT_EQ(a->got[2].size(), 2u);
}

TEST_F(MessageTest, ClosedLuaGetsNothingAndOrderIsRegistrationOrder) {
  auto& lua = UseScript(false);
  auto a = Make("a"), b = Make("b");
  bus.Add(1, a);
  bus.Add(1, b);
  bus.Add(1, a);  // no duplicate
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1"}));
  EXPECT_TRUE(lua.calls.empty());
}

// Registration state across many listeners and commands: a repeated Add is skipped, a
// removed listener may register again (at the end), and each command keeps its own set.
TEST_F(MessageTest, RepeatedAddsRemovesAndReAddsKeepOneSlotPerListener) {
  std::vector<std::shared_ptr<Recorder>> ls;
  for (int i = 0; i < 6; ++i) ls.push_back(Make(std::to_string(i)));
  for (int round = 0; round < 2; ++round)
    for (auto& l : ls) bus.Add(1, l);
  bus.Add(2, ls[0]);  // another command: its own registration
  EXPECT_EQ(bus.SlotCount(1), 6);
  bus.Remove(1, ls[1].get());
  bus.Remove(1, ls[1].get());  // already removed: nothing
  bus.Remove(1, ls[4].get());
  bus.Add(1, ls[1]);  // registers again, after the others
  bus.Add(1, ls[1]);
  bus.Add(1, ls[3]);  // still present: skipped
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"0:1", "2:1", "3:1", "5:1", "1:1"}));
  EXPECT_EQ(bus.SlotCount(1), 5);
  journal.clear();
  bus.Remove(2, ls[0].get());
  bus.Add(2, ls[0]);
  bus.Send(2, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"0:2"}));
  bus.Clear();
  bus.Add(1, ls[2]);  // after Clear nothing is remembered as present
  EXPECT_EQ(bus.SlotCount(1), 1);
}

// A listener removed during a dispatch (its slot still waiting to be dropped) can register
// again at once; it then holds one slot, reached from the next dispatch on.
TEST_F(MessageTest, ReAddDuringDispatchAfterRemoval) {
  auto a = Make("a"), b = Make("b");
  bus.Add(1, a);
  bus.Add(1, b);
  int depth = 0;
  a->onRecv = [&](int32_t) {
    if (depth++ > 0) return;
    bus.Remove(1, a.get());
    bus.Add(1, a);
    bus.Add(1, a);
  };
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1"}));
  journal.clear();
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"b:1", "a:1"}));
  EXPECT_EQ(bus.SlotCount(1), 2);
}

// Many commands (spread ids, negative ones, neighbours that share probe runs): dropping
// the entries of some leaves every other command reachable with its own listeners.
TEST_F(MessageTest, ManyCommandsSurviveTheDropOfOthers) {
  std::vector<int32_t> cmds;
  for (int32_t i = 0; i < 300; ++i) cmds.push_back(i % 3 == 0 ? -i * 7919 : i * 65536 + i);
  std::vector<std::shared_ptr<Recorder>> ls;
  for (int32_t cmd : cmds) {
    ls.push_back(Make("l" + std::to_string(cmd)));
    bus.Add(cmd, ls.back());
  }
  // Empty every second command and let a send drop its entry.
  for (size_t i = 0; i < cmds.size(); i += 2) {
    bus.Send(cmds[i], Args::Empty());
    bus.Remove(cmds[i], ls[i].get());
    bus.Send(cmds[i], Args::Empty());
    EXPECT_FALSE(bus.HasEntry(cmds[i])) << cmds[i];
  }
  journal.clear();
  for (size_t i = 0; i < cmds.size(); ++i) {
    bus.Send(cmds[i], Args::Empty());
    if (i % 2 == 1) {
      ASSERT_EQ(journal.size(), 1u) << cmds[i];
      EXPECT_EQ(journal[0], "l" + std::to_string(cmds[i]) + ":" + std::to_string(cmds[i]));
      EXPECT_EQ(bus.SlotCount(cmds[i]), 1);
    } else {
      EXPECT_TRUE(journal.empty()) << cmds[i];
      EXPECT_EQ(bus.SlotCount(cmds[i]), -1);
    }
    journal.clear();
  }
  // A dropped command registers anew.
  bus.Add(cmds[0], ls[1]);
  bus.Send(cmds[0], Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"l" + std::to_string(cmds[1]) + ":" + std::to_string(cmds[0])}));
}

TEST_F(MessageTest, RemovalDuringDispatch) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  bus.Add(1, a);
  bus.Add(1, b);
  bus.Add(1, c);
  a->onRecv = [&](int32_t) { bus.Remove(1, a.get()); };  // remove self
  b->onRecv = [&](int32_t) { bus.Remove(1, c.get()); };  // remove a later one
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1"}));
  // c's slot was dropped when the walk reached it; a's empty slot waits for the next dispatch.
  EXPECT_EQ(bus.SlotCount(1), 2);
  journal.clear();
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"b:1"}));
  EXPECT_EQ(bus.SlotCount(1), 1);
}

TEST_F(MessageTest, AddedDuringDispatchIsCalledNextTime) {
  auto a = Make("a"), late = Make("late");
  bus.Add(1, a);
  a->onRecv = [&](int32_t) { bus.Add(1, late); };
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1"}));
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "a:1", "late:1"}));
}

// The first listener registers many more on its own command (the slots move) and on new
// commands (the command table grows): the walk goes on with the listeners it started with.
TEST_F(MessageTest, AddsThatMoveTheSlotsAndGrowTheTableKeepTheWalk) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  for (auto& l : {a, b, c}) bus.Add(1, l);
  std::vector<std::shared_ptr<Recorder>> late;
  a->onRecv = [&](int32_t) {
    if (!late.empty()) return;
    for (int i = 0; i < 200; ++i) {
      late.push_back(Make("late"));
      bus.Add(1, late.back());
      bus.Add(1000 + i, late.back());
    }
  };
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "c:1"}));
  journal.clear();
  bus.Send(1, Args::Empty());
  ASSERT_EQ(journal.size(), 203u);
  EXPECT_EQ(journal[2], "c:1");
  EXPECT_EQ(journal[3], "late:1");
  journal.clear();
  bus.Send(1199, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"late:1199"}));
}

TEST_F(MessageTest, EmptiedEntryIsDroppedAndRecreated) {
  auto a = Make("a");
  bus.Add(1, a);
  bus.Remove(1, a.get());
  bus.Remove(1, a.get());       // ignored
  bus.Remove(55, a.get());      // unregistered command: ignored
  bus.Send(1, Args::Empty());
  EXPECT_FALSE(bus.HasEntry(1));
  bus.Add(1, a);
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1"}));
  bus.Clear();
  EXPECT_FALSE(bus.HasEntry(1));
}

TEST_F(MessageTest, ThrowingListenerSkipsTheRestAndTheForward) {
  auto& lua = UseScript();
  auto a = Make("a"), b = Make("b");
  bus.Add(1, a);
  bus.Add(1, b);
  a->onRecv = [](int32_t) { errors::InvalidOperation("boom"); };
  EXPECT_THROW(bus.Send(1, Args::Empty()), ScriptError);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1"}));
  EXPECT_TRUE(lua.calls.empty());
}

TEST_F(MessageTest, NestedSendThatCompactsTheListNeverReadsPastItsEnd) {
  auto& lua = UseScript();
  auto a = Make("a"), b = Make("b"), c = Make("c"), d = Make("d");
  for (auto& l : {a, b, c, d}) bus.Add(1, l);
  int depth = 0;
  // b empties a's and c's slots, then re-sends: the inner dispatch compacts the list from 4
  // slots to 2 while the outer walk stands at position 1.
  b->onRecv = [&](int32_t) {
    if (depth++ > 0) return;
    bus.Remove(1, a.get());
    bus.Remove(1, c.get());
    bus.Remove(1, d.get());
    bus.Send(1, Args::Empty());
  };
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1", "b:1"}));
  EXPECT_EQ(lua.CountOf("SceneManager.TransmitGlobalMessage"), 2u);  // inner and outer forward
}

TEST_F(MessageTest, NestedDropOfTheEntryKeepsANewRegistration) {
  auto a = Make("a"), fresh = Make("fresh");
  bus.Add(1, a);
  int depth = 0;
  a->onRecv = [&](int32_t) {
    if (depth++ > 0) return;
    bus.Remove(1, a.get());
    bus.Send(1, Args::Empty());  // drops the emptied entry
    bus.Add(1, fresh);           // a new list for command 1
  };
  bus.Send(1, Args::Empty());
  bus.Send(1, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "fresh:1"}));
}

// The bus holds the only reference: a listener that removes itself and then uses its own
// fields must still be alive (the sanitizer build catches a use after free here).
TEST_F(MessageTest, SelfRemovalOfTheLastOwnerIsSafe) {
  struct Lonely : IMessage {
    int* out;
    std::string text = std::string(64, 'x');
    explicit Lonely(int* o) : out(o) {}
    void RecvMsg(int32_t cmd, const Args&) override {
      Message::Instance().Remove(cmd, this);
      Message::Instance().Clear();
      *out = static_cast<int>(text.size());
    }
  };
  int seen = 0;
  {
    auto l = std::make_shared<Lonely>(&seen);
    bus.Add(4, l);
  }
  bus.Send(4, Args::Empty());
  EXPECT_EQ(seen, 64);
  EXPECT_FALSE(bus.HasEntry(4));
}

// A listener that unregisters in its destructor (and registers a successor) may be released
// by the bus itself, in Clear or in a Remove outside a dispatch; the bus must not be in the
// middle of changing its tables then (the sanitizer build catches a use after free here).
TEST_F(MessageTest, ListenerDestroyedByTheBusMayUseTheBus) {
  struct Tidy : IMessage {
    std::shared_ptr<IMessage> successor;
    explicit Tidy(std::shared_ptr<IMessage> s) : successor(std::move(s)) {}
    void RecvMsg(int32_t, const Args&) override {}
    ~Tidy() override {
      for (int32_t cmd : {1, 2, 3}) Message::Instance().Remove(cmd, this);
      if (successor)
        for (int i = 0; i < 8; ++i) Message::Instance().Add(2, std::make_shared<Tidy>(nullptr));
    }
  };
  for (int32_t cmd : {1, 2, 3}) {
    for (int i = 0; i < 4; ++i) bus.Add(cmd, std::make_shared<Tidy>(nullptr));
  }
  bus.Clear();
  EXPECT_FALSE(bus.HasEntry(1));

  auto first = std::make_shared<Tidy>(Make("s"));
  bus.Add(2, first);
  const IMessage* raw = first.get();
  first.reset();
  bus.Remove(2, raw);  // the last owner goes here; its destructor adds to the same list
  EXPECT_EQ(bus.SlotCount(2), 9);
  bus.Clear();
}

struct ListenerComponent : engine::MonoBehaviour, IMessage {
  int calls = 0;
  void RecvMsg(int32_t, const Args&) override { ++calls; }
};

TEST_F(MessageTest, DestroyedEngineListenerRaisesToTheSender) {
  auto go = engine::GameObject::Create("listener");
  auto comp = go->AddComponent<ListenerComponent>();
  bus.Add(3, std::static_pointer_cast<IMessage>(comp));
  bus.Send(3, Args::Empty());
  EXPECT_EQ(comp->calls, 1);
  engine::Object::DestroyImmediate(go);
  try {
    bus.Send(3, Args::Empty());
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.typeName(), "MissingReferenceException");
  }
  EXPECT_EQ(comp->calls, 1);
}

TEST_F(MessageTest, SendToCSUsesTheBus) {
  auto a = Make("a");
  bus.Add(MsgCMD::CostItemTip, a);
  Global::SendToCS(MsgCMD::DrawDailyTask, Args::Empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:9000"}));
}

}  // namespace

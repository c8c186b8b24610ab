/*
 * Checks the server clock, the clearing of registered stores, the player record and the choice of
 * scene music. Time is driven by the fixture's manual clock, so elapsed seconds are exact and no
 * test waits. Clearing is observed through one journal that the stores and the load queue both
 * write to, which reveals the order. Clear locks itself after the first run and needs UnLockClear
 * before it works again, and several tests rely on that.
 */
#include "core/tests/CoreFakes.h"

using namespace coretest;

namespace {

class DatabaseManagerTest : public CoreTest {};

// 2026-03-04 05:06:07 UTC
constexpr int64_t kT = 1772600767;

// The server time is a base date plus the time that has passed on the clock since it was set.
// Setting it while the clock stands at 10.0 shows that earlier clock time is not added.
TEST_F(DatabaseManagerTest, ClockFollowsRealTime) {
  clock().Set(10.0);
  DatabaseManager::SetSysTime(kT);
  EXPECT_EQ(DatabaseManager::SysTime(), kT);
  EXPECT_EQ(DatabaseManager::ServerTime(), "2026-03-04 05:06:07");
  clock().Advance(2.5);
  EXPECT_DOUBLE_EQ(DatabaseManager::SysTimeMS(), static_cast<double>(kT) + 2.5);
  // Whole seconds drop the fraction: 2.5 elapsed seconds add 2 here, while SysTimeMS above keeps
  // the 2.5.
  EXPECT_EQ(DatabaseManager::SysTime(), kT + 2);
  // The argument counts seconds from 1970-01-01, so 86400 is exactly one day later.
  EXPECT_EQ(DatabaseManager::GetDateTime(86400).ToString(), "1970-01-02 00:00:00");
  DatabaseManager::SetLoginTime(kT, 3600 * 1000);  // the base date moves by the offset
  EXPECT_EQ(DatabaseManager::ServerTime(), "2026-03-04 06:06:07");
  DatabaseManager::SetSysTime(kT);  // drops the offset
  EXPECT_EQ(DatabaseManager::ServerTime(), "2026-03-04 05:06:07");
  // The UTC stamp follows the machine clock in milliseconds and is not affected by the server time
  // set above.
  EXPECT_DOUBLE_EQ(DatabaseManager::GetUtcTimeStamp(), static_cast<double>(clock().UtcMillis()));
}

// The time left is 86399 minus the second of the day, so the last second of a day already gives 0.
// For 01:01:01, second 3661, that is 82738, shown as 22:58:58.
TEST_F(DatabaseManagerTest, DayRollover) {
  struct Case {
    int64_t t;
    int32_t left;
    const char* text;
  };
  const Case cases[] = {
      {86400 * 20000 + 86399, 0, "00:00:00"},
      {86400 * 20000, 86399, "23:59:59"},
      {86400 * 20000 + 3600 + 61, 86399 - 3661, "22:58:58"},
  };
  for (const auto& c : cases) {
    DatabaseManager::SetSysTime(c.t);
    EXPECT_EQ(DatabaseManager::NextDayLeftSecond(), c.left);
    EXPECT_EQ(DatabaseManager::NextDayTime(), c.text);
  }
}

TEST_F(DatabaseManagerTest, ClockOutOfRangeIsAnError) {
  DatabaseManager::SetSysTime(int64_t{1} << 40);
  EXPECT_THROW(DatabaseManager::SysTime(), ScriptError);  // beyond int32
  DatabaseManager::SetSysTime(int64_t{1} << 50);
  EXPECT_THROW(DatabaseManager::ServerTime(), ScriptError);  // beyond year 9999
}

// A store that joins the registry when constructed and leaves it when destroyed, through its base
// class. The journal is borrowed and must outlive the store.
struct Store : DataBaseClear {
  std::vector<std::string>* journal;
  std::string name;
  bool fail = false;
  Store(std::vector<std::string>* j, std::string n) : journal(j), name(std::move(n)) {}
  void Clear() override {
    // Written before the possible throw, so a failing store still shows that it was reached.
    journal->push_back(name);
    if (fail) errors::InvalidOperation("store");
  }
};

TEST_F(DatabaseManagerTest, ClearOncePerLockInOrder) {
  auto& lua = UseScript();
  std::vector<std::string> journal;
  auto lq = std::make_shared<FakeLoadQueue>();
  lq->journal = &journal;
  Services::SetLoadQueue(lq);
  // Stores are cleared in the order they were built, so a before b here fixes the expected
  // journal.
  Store a(&journal, "a"), b(&journal, "b");
  EXPECT_EQ(DatabaseManager::DatabaseCount(), 2u);
  auto& pd = DatabaseManager::GetPlayerDatabase();
  pd.sessionKey = "k";
  pd.hasLogin = true;
  DatabaseManager::Clear();
  EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "ClearAuto"}));
  EXPECT_EQ(lua.CountOf("LuaMain.ClearDB"), 1u);
  // The reference taken before Clear still sees the record: its session key is emptied in place,
  // while the login flag survives.
  EXPECT_EQ(pd.sessionKey, "");
  EXPECT_TRUE(pd.HasLogIn());
  DatabaseManager::Clear();  // locked: nothing
  EXPECT_EQ(journal.size(), 3u);
  EXPECT_EQ(lua.CountOf("LuaMain.ClearDB"), 1u);
  DatabaseManager::UnLockClear();
  DatabaseManager::Clear();
  // Three entries from the first clear plus three from the one after unlocking; the locked call in
  // between added nothing.
  EXPECT_EQ(journal.size(), 6u);
}

// The lock is set before the stores run, so a throw from a leaves it set. Store b and the load
// queue are not reached, and the second Clear returns without trying again.
TEST_F(DatabaseManagerTest, ThrowingStoreLeavesTheLockSet) {
  std::vector<std::string> journal;
  auto lq = std::make_shared<FakeLoadQueue>();
  Services::SetLoadQueue(lq);
  Store a(&journal, "a"), b(&journal, "b");
  a.fail = true;
  EXPECT_THROW(DatabaseManager::Clear(), ScriptError);
  EXPECT_TRUE(DatabaseManager::lockClear());
  EXPECT_EQ(journal, (std::vector<std::string>{"a"}));
  EXPECT_EQ(lq->clears, 0);
  DatabaseManager::Clear();
  EXPECT_EQ(journal.size(), 1u);
}

TEST_F(DatabaseManagerTest, StoresLeaveTheRegistryWhenDestroyed) {
  std::vector<std::string> journal;
  {
    Store gone(&journal, "gone");
    EXPECT_EQ(DatabaseManager::DatabaseCount(), 1u);
  }
  EXPECT_EQ(DatabaseManager::DatabaseCount(), 0u);
  // With the store gone, Clear must not call it; an entry left behind would point at a destroyed
  // object.
  DatabaseManager::Clear();
  EXPECT_TRUE(journal.empty());
}

// Unlike Clear, this drops the record itself. The next GetPlayerDatabase builds a fresh one, so
// hasLogin is lost too.
TEST_F(DatabaseManagerTest, ClearAllDataBaseMakesANewRecord) {
  DatabaseManager::GetPlayerDatabase().sessionKey = "x";
  DatabaseManager::GetPlayerDatabase().hasLogin = true;
  DatabaseManager::ClearAllDataBase();
  EXPECT_FALSE(DatabaseManager::HasPlayerDatabase());
  EXPECT_EQ(DatabaseManager::GetPlayerDatabase().sessionKey, "");
  EXPECT_FALSE(DatabaseManager::GetPlayerDatabase().hasLogin);
}

// Each row gives a scene state, the script's answer and the expected music. State 2 plays bgm_city
// on answer 1 and nothing on 0 or a missing function; states 9 and 12 still play music with answer
// 0.
TEST_F(DatabaseManagerTest, SceneMusicTable) {
  struct Case {
    int32_t state;
    std::optional<int32_t> luaAnswer;  // nullopt: the function is missing
    std::vector<std::string> music;
  };
  const Case cases[] = {
      {1, 1, {"bgm_loading"}}, {3, 1, {"bgm_kingdom"}}, {6, 1, {"M_Battle"}}, {9, 0, {"M_Battle"}},
      {2, 1, {"bgm_city"}},    {2, 0, {}},              {2, std::nullopt, {}}, {12, 0, {"bgm_loading"}},
  };
  for (const auto& c : cases) {
    auto fx = std::make_shared<FakeEffects>();
    Services::SetEffects(fx);
    auto fsm = std::make_shared<FakeFSM>();
    fsm->state = c.state;
    Global::sceneFSM = fsm;
    auto& lua = UseScript();
    // UseScript returns the same host on each pass, so the previous row's answer and calls have to
    // go first.
    lua.answers.clear();
    lua.calls.clear();
    if (c.luaAnswer) lua.answers["LGameUtils.GetTimelineServerGuideValueStr"] = Value(*c.luaAnswer);
    PlayerDatabase::CheckSceneMusic();
    EXPECT_EQ(fx->music, c.music) << c.state;
    if (c.state == 2) {
      ASSERT_EQ(lua.calls.size(), 1u);
      EXPECT_EQ(lua.calls[0].data, (Args{Value("TimelineServerGuideValue")}));
    }
  }
  Global::sceneFSM.reset();
  EXPECT_THROW(PlayerDatabase::CheckSceneMusic(), ScriptError);
}

}  // namespace

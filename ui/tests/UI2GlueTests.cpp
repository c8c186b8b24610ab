// The recycled list and the progress-bar tween as Lua scripts drive them: entries created and
// handed over from Lua, the list's members and properties, its errors as Lua errors that leave
// the list unchanged, the layout callback, and the item modules reaching their list.
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/WidgetTypes.h"
#include "resources/PoolManager.h"
#include "ui/UITypes.h"
#include "ui/list/ScrollController.h"
#include "ui/list/UI2Types.h"
#include "ui/tween/TweenProgressBar.h"

namespace {

using Movement = engine::UIScrollView::Movement;

// Hands native code the Lua state through the script service. The pointer is borrowed: the fixture
// owns the state and fills this field in SetUp.
class LuaHost : public coretest::FakeScriptHost {
 public:
  engine::lua::LuaState* state = nullptr;
  engine::lua::LuaState* Lua() const override { return state; }
};

// Builds a horizontal list for each test and exposes it to Lua as "list", with an item template as
// "tmpl". The Lua state is new each time, while the pool and the ScrollItem data are static and
// have to be cleared by hand.
class UI2GlueTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    PoolManager::ResetForTests();
    ScrollItem::ClearAll();
    lua = std::make_unique<engine::lua::LuaState>();
    engine::lua::BindingSets sets;
    engine::lua::AddEngineBindings(sets);
    AddUI2Bindings(sets);
    sets.RegisterAll(*lua);
    host = std::make_shared<LuaHost>();
    host->state = lua.get();
    Services::SetScript(host);

    auto go = engine::GameObject::Create("list");
    auto panel = go->AddComponent<engine::UIPanel>();
    // The 150-unit clip is the list's view. With 100-unit entries it covers one and a half, so a
    // list at position 0 shows two items.
    panel->setClipping(engine::UIPanel::Clipping::SoftClip);
    panel->setBaseClipRegion({0, 0, 150, 150});
    ctrl = go->AddComponent<ScrollController>();
    ctrl->movement = Movement::Horizontal;
    tmpl = engine::GameObject::CreateTemplate("Item");
    // luaName names the global Lua table whose Init and SetData functions run when an item is
    // given an entry.
    tmpl->AddComponent<ScrollItem>()->luaName = "ItemView";
    lua->setGlobal("list", Value(std::static_pointer_cast<engine::Object>(ctrl)));
    lua->setGlobal("tmpl", Value(std::static_pointer_cast<engine::Object>(tmpl)));
  }
  // Items and the script service go first, while the Lua state is still alive. A host left
  // registered would hand out a pointer to a destroyed state.
  void TearDown() override {
    ScrollItem::ClearAll();
    Services::SetScript(nullptr);
    ctrl.reset();
    lua.reset();
    PoolManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  Value One(const std::string& code) {
    Args r = lua->doString(code);
    return r.empty() ? Value() : r[0];
  }
  // LuaError is the one type caught, so another exception escapes and fails the calling test. A
  // chunk that raises nothing records a failure here and yields an empty string.
  std::string ErrorOf(const std::string& code) {
    try {
      lua->doString(code);
    } catch (const engine::lua::LuaError& e) {
      return e.luaMessage();
    }
    ADD_FAILURE() << "no error from: " << code;
    return "";
  }

  std::unique_ptr<engine::lua::LuaState> lua;
  std::shared_ptr<LuaHost> host;
  std::shared_ptr<ScrollController> ctrl;
  std::shared_ptr<engine::GameObject> tmpl;  // templates are owned by whoever loaded them
};

TEST_F(UI2GlueTest, ScriptsFillTheListAndReadItsState) {
  lua->doString(R"(
    log = {}
    ItemView = {}
    function ItemView.Init(id, tf, ctrl) log[#log + 1] = "init " .. ctrl.Length end
    function ItemView.SetData(id, data) log[#log + 1] = "set " .. data.name end
    list:SetParent(list.gameObject)
    list:AddPrefab("Item", tmpl)
    moved = 0
    list.MoveCallBack = function() moved = moved + 1 end
    entries = {}
    for i = 1, 4 do entries[i] = ScrollData.Create("Item", 100, 100, {name = "e" .. i}, 5) end
    list:SetDataLua(entries, true)
    list:SetDataIndexLua({entries[4], entries[3]})
  )");
  // The view spans 0 to 150 and the entries start at 0, 100, 200 and 300, so e1 and e2 get items
  // and the other two do not. Length is already 4 in the first Init, so the whole list is stored
  // before items are set up.
  EXPECT_EQ(One("return table.concat(log, ',')").asString(), "init 4,set e1,init 4,set e2");
  EXPECT_EQ(One("return moved").toInt32(), 1);
  EXPECT_EQ(One("return list.Length").toInt32(), 4);
  EXPECT_EQ(One("return list.FirstIndex").toInt32(), 0);
  EXPECT_EQ(One("return list.LastIndex").toInt32(), 1);
  EXPECT_FALSE(One("return list.IsOnBottom").asBool());
  // SetDataIndexLua numbers entries by their order in the table it gets: 0 for entries[4], 1 for
  // entries[3], hence 0 * 10 + 1. GetIndex below still reports the place in the list, so the two
  // numbers are independent.
  EXPECT_EQ(One("return entries[4].index * 10 + entries[3].index").toInt32(), 1);
  EXPECT_FLOAT_EQ(One("return list:GetData(2).position").toDouble(), 200);
  EXPECT_EQ(One("return list:GetIndex(entries[3])").toInt32(), 2);
  EXPECT_EQ(One("return list:GetDataPos(entries[4])").toInt32(), 1);
  // Both forms of MoveTo: by index, and by entry into view.
  lua->doString("list:MoveTo(2, false)");
  EXPECT_FLOAT_EQ(ctrl->rect.x, 200);
  lua->doString("list:MoveTo(entries[1], true, false, true)");
  EXPECT_FLOAT_EQ(ctrl->rect.x, 0);
  lua->doString("list:MoveToBottom(entries[4], false, false)");
  // The entries end at 400, so aligning the last one with the far edge of the view gives 400 - 150
  // = 250.
  EXPECT_FLOAT_EQ(ctrl->rect.x, 250);
  EXPECT_TRUE(One("return list.IsOnBottom").asBool());
  EXPECT_TRUE(One("return list:IsDataInRect(entries[4])").asBool());
  // The shown items answer for their entries.
  auto item = ctrl->itemDic.at(ctrl->datas[3]->id).lock();
  ASSERT_TRUE(item);
  lua->setGlobal("item", Value(std::static_pointer_cast<engine::Object>(item)));
  EXPECT_EQ(One("return item.data.data.name .. ' ' .. item.luaName .. ' ' .. item.mGameObject.name").asString(),
            "e4 ItemView Item");
  // Entries added and inserted from Lua get their own ids.
  lua->doString("extra = ScrollData.Create('Item', 50, 50, nil, 0); list:Insert(extra, 0); list:Add(ScrollData.New())");
  EXPECT_EQ(ctrl->Length(), 6);
  EXPECT_NE(ctrl->datas[0]->id, ctrl->datas[5]->id);
  lua->doString("list.MoveCallBack = nil; list:Clear(true)");
  EXPECT_EQ(ctrl->Length(), 0);
  EXPECT_FALSE(ctrl->moveCallBack);
}

TEST_F(UI2GlueTest, BadCallsAreLuaErrorsAndLeaveTheListUnchanged) {
  lua->doString(R"(
    ItemView = {}
    list:SetParent(list.gameObject)
    list:AddPrefab("Item", tmpl)
    entries = {}
    for i = 1, 3 do entries[i] = ScrollData.Create("Item", 100, 100, i, 0) end
    list:SetDataLua(entries, true)
    list:MoveToPosition(40, false)
  )");
  // Collects the list's state in one comparable vector. The move to 40 above makes the position
  // non-zero, so a failed call that sent the list back to its start would be noticed.
  auto snapshot = [&] {
    return std::vector<float>{ctrl->rect.x, ctrl->scrollSize, static_cast<float>(ctrl->Length()),
                              static_cast<float>(ctrl->dataId), static_cast<float>(ctrl->itemDic.size())};
  };
  const auto before = snapshot();
  // Three entries are loaded, so 3 is the first index GetData refuses. The SetDataLua rows put a
  // valid entry before the bad element, which catches code that applies a table while still
  // checking it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"list:GetData(3)", "out of range"},
      {"list:GetData(-1)", "out of range"},
      {"list:Remove(5)", "out of range"},
      {"list:Insert(ScrollData.New(), 4)", "out of range"},
      {"list:MoveTo(-1, true)", "out of range"},
      {"list:SetDataLua({entries[1], 7}, true)", "ScrollData"},
      {"list:SetDataLua({entries[1], {}}, false)", "ScrollData"},
      {"list:SetDataIndexLua({'x'})", "ScrollData"},
      {"return list.MoveCallBack", "write-only"},
  };
  for (const auto& [code, part] : cases) {
    const std::string msg = ErrorOf(code);
    EXPECT_NE(msg.find(part), std::string::npos) << code << ": " << msg;
    EXPECT_EQ(snapshot(), before) << code;
  }
  EXPECT_EQ(ctrl->datas[0]->index, 0);
  // An index at or past the count moves nothing.
  lua->doString("list:MoveTo(3, true)");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UI2GlueTest, ProgressBarTweenFromLua) {
  auto bar = engine::GameObject::Create("bar")->AddComponent<engine::UIProgressBar>();
  bar->setValue(0);
  lua->setGlobal("bar", Value(std::static_pointer_cast<engine::Object>(bar)));
  lua->doString(R"(
    t = TweenProgressBar.Begin(bar, 0, 0.2, 0.8)
    ended = { bar.value, t.from, t.to }
    t.cachedProgress = 0.25
    t:SetCurrentValueToStart()
    startValue = t.value
    t.value = 0.6
    t:SetEndToCurrentValue()
  )");
  // With a duration of zero the tween completes inside Begin: the bar already stands at 0.8 while
  // from keeps its 0.2.
  EXPECT_FLOAT_EQ(One("return ended[1]").toDouble(), 0.8f);
  EXPECT_FLOAT_EQ(One("return ended[2]").toDouble(), 0.2f);
  // SetCurrentValueToStart writes from to the bar, whatever cachedProgress holds. After the script
  // moves the value to 0.6, SetEndToCurrentValue copies that into to, and cachedProgress stays at
  // 0.25.
  EXPECT_FLOAT_EQ(One("return startValue").toDouble(), 0.2f);
  auto t = bar->gameObject()->GetComponent<TweenProgressBar>();
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->enabled());
  EXPECT_FLOAT_EQ(t->to, 0.6f);
  EXPECT_FLOAT_EQ(t->cachedProgress, 0.25f);
  EXPECT_FLOAT_EQ(bar->value(), 0.6f);
  EXPECT_NE(ErrorOf("TweenProgressBar.Begin(nil, 1, 0, 1)"), "");
}

}  // namespace

// The widget glue as a Lua view uses it: labels, sprites and widgets read and written from
// Lua, components found by type name, and event-listener slots holding Lua functions that the
// toolkit fires through the object's messages. A delegate whose state has closed does nothing
// and logs that once.
#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"

namespace {

using engine::lua::LuaState;

// Gives each test a fresh Lua state with the engine glue registered and a small tree: "View"
// carries a sprite, with the children "BT_Close" and "LB_Title", the latter carrying a label. Log
// messages are collected so that tests can count warnings.
class WidgetGlueTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::lua::BindingSets sets;
    engine::lua::AddEngineBindings(sets);
    // Registration comes before any script runs, since the scripts use these classes. The set list
    // itself can go out of scope afterwards.
    sets.RegisterAll(*lua);
    logId = engine::Debug::AddLogMessageReceived(
        [this](const std::string& c, const std::string&, engine::LogType) { logs.push_back(c); });
    root = engine::GameObject::Create("View");
    button = engine::GameObject::Create("BT_Close");
    button->transform()->setParent(root->transform());
    auto title = engine::GameObject::Create("LB_Title");
    title->transform()->setParent(root->transform());
    label = title->AddComponent<engine::UILabel>();
    sprite = root->AddComponent<engine::UISprite>();
    // The object is passed as its Object base, yet scripts use GameObject members on it, so the
    // tests also rely on the glue finding the real class.
    lua->setGlobal("root", Value(std::static_pointer_cast<engine::Object>(root)));
  }
  void TearDown() override {
    // The log callback captures this fixture, so it is removed before the fixture goes away.
    engine::Debug::RemoveLogMessageReceived(logId);
    lua.reset();
    EngineTest::TearDown();
  }
  // Sends the message instead of calling the slot, so a test covers the path from the object
  // through its listener to the delegate.
  void Click(const std::shared_ptr<engine::GameObject>& go) { go->SendMessage("OnClick"); }
  size_t Count(const std::string& part) const {
    size_t n = 0;
    // Adds one for each log line that contains the text, however often it occurs in that line.
    for (const auto& l : logs) n += l.find(part) != std::string::npos;
    return n;
  }

  std::unique_ptr<LuaState> lua = std::make_unique<LuaState>();
  std::shared_ptr<engine::GameObject> root, button;
  std::shared_ptr<engine::UILabel> label;
  std::shared_ptr<engine::UISprite> sprite;
  std::vector<std::string> logs;
  int logId = -1;
};

TEST_F(WidgetGlueTest, LuaReadsAndWritesTheWidgetsOfATemplate) {
  lua->doString(
      "local tf = root.transform\n"
      "local lb = tf:Find('LB_Title'):GetComponent('UILabel')\n"
      "lb.text = 'Hello'\n"
      "lb.width = 120\n"
      "local sp = root:GetComponent('UISprite')\n"
      "sp.spriteName = 'icon_gold'\n"
      "sp.depth = 7\n"
      "missing = root:GetComponent('UITexture')\n"
      "same = lb.gameObject == tf:Find('LB_Title').gameObject");
  EXPECT_EQ(label->text(), "Hello");
  EXPECT_EQ(label->width(), 120);
  EXPECT_EQ(sprite->spriteName(), "icon_gold");
  EXPECT_EQ(sprite->depth(), 7);
  // The root has no UITexture, and the failed lookup reaches Lua as nil, not as an error.
  EXPECT_TRUE(lua->getGlobal("missing").isNull());
  // Two separate lookups of the same object must compare equal in Lua.
  EXPECT_TRUE(lua->getGlobal("same").asBool());
  EXPECT_EQ(lua->doString("return root:GetComponent('UISprite').spriteName")[0].asString(), "icon_gold");
}

TEST_F(WidgetGlueTest, AClickRunsTheLuaHandlerWithTheObject) {
  lua->doString(
      "clicks = 0\n"
      "handler = function(go) clicks = clicks + 1 clicked = go.name end\n"
      "local l = UIEventListener.Get(root.transform:Find('BT_Close').gameObject)\n"
      "l.onClick = handler\n"
      "l.parameter = 42\n"
      "l.onClickParam = function(go, p) param = p end\n"
      "sameHandler = l.onClick == handler");
  // Reading the slot must return the very function that was stored, not a wrapper around it, or ==
  // would be false.
  EXPECT_TRUE(lua->getGlobal("sameHandler").asBool()) << "the slot gives back the Lua function it holds";
  Click(button);
  Click(button);
  EXPECT_EQ(lua->getGlobal("clicks").toInt32(), 2);
  EXPECT_EQ(lua->getGlobal("clicked").asString(), "BT_Close");
  // The same click message also fires onClickParam, which passes on the listener's parameter, 42.
  EXPECT_EQ(lua->getGlobal("param").toInt32(), 42);

  // nil empties the slot; a native delegate reads as nil.
  lua->doString("UIEventListener.Get(root.transform:Find('BT_Close').gameObject).onClick = nil");
  // With the slot emptied the click must neither fail nor count, so clicks stays at 2.
  Click(button);
  EXPECT_EQ(lua->getGlobal("clicks").toInt32(), 2);
  // A C++ lambda isn't a LuaDelegate, so the getter's type lookup finds nothing and Lua sees nil.
  engine::UIEventListener::Get(button)->onClick = [](const std::shared_ptr<engine::GameObject>&) {};
  EXPECT_TRUE(lua->doString("return UIEventListener.Get(root.transform:Find('BT_Close').gameObject).onClick == nil")[0].asBool());
}

TEST_F(WidgetGlueTest, AnErrorInAHandlerReachesWhoeverFiredIt) {
  lua->doString("UIEventListener.Get(root).onClick = function() error('click fails') end");
  // The slot is called directly, so the exception has only the delegate to pass through before it
  // reaches the test.
  EXPECT_THROW(engine::UIEventListener::Get(root)->onClick(root), engine::lua::LuaError);
}

TEST_F(WidgetGlueTest, AHandlerOfAClosedStateDoesNothingAndIsLoggedOnce) {
  lua->doString(
      "UIEventListener.Get(root.transform:Find('BT_Close').gameObject).onClick = function() clicks = 1 end\n"
      "UIEventListener.Get(root).onPress = function() end");
  // Closes the state but keeps the LuaState object; the listeners still hold their delegates,
  // which now find their function invalid.
  lua->close();
  // Two clicks on one delegate must give a single warning.
  Click(button);
  Click(button);
  EXPECT_EQ(Count("UIEventListener.onClick: its Lua state has been closed; not called"), 1u);
  // This delegate sits in another slot and has its own flag, so the earlier onClick warning
  // doesn't silence it.
  engine::UIEventListener::Get(root)->onPress(root, true);
  EXPECT_EQ(Count("UIEventListener.onPress: its Lua state has been closed; not called"), 1u) << "logged per delegate";
}

}  // namespace

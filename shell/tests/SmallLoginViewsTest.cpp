/*
 * Drives three small login views through clicks on their child objects and checks what each passes
 * to its result callback, what it saves in PlayerPrefs and which errors it logs. The fixture binds
 * a view and collects error lines, Calls turns each callback into a line of text, and Tap clicks a
 * child by path. One rule runs through the tests: the first accepted press answers a show, and
 * later presses do nothing until the view is shown again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UIControls.h"
#include "shell/tests/DevViewsTestSupport.h"
#include "shell/views/devlogin/SmallLoginViews.h"

namespace {

using engine::PlayerPrefs;

// Records each call of a view's result callback as its arguments joined by " ".
struct Calls {
  std::vector<std::string> got;
  Callback Make() {
    // Captures this, so the Calls object must outlive every press that can reach the callback.
    return [this](const Args& a) {
      std::string line;
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) line += " ";
        // Bools get their own words, so an id with a flag reads "9001 false".
        line += a.at(i).is(Value::Kind::Bool) ? (a.at(i).asBool() ? "true" : "false") : a.at(i).asString();
      }
      got.push_back(line);
      return Value();
    };
  }
};

class SmallLoginViewsTest : public devviews::DevViewsTest {
 protected:
  void SetUp() override {
    DevViewsTest::SetUp();
    logId = engine::Debug::AddLogMessageReceived([this](const std::string& m, const std::string&, engine::LogType t) {
      if (t == engine::LogType::Error) errors.push_back(m);
    });
  }
  void TearDown() override {
    // The hook captures the fixture and must be removed before the fixture is destroyed.
    engine::Debug::RemoveLogMessageReceived(logId);
    DevViewsTest::TearDown();
  }
  template <class V>
  void Tap(const std::unique_ptr<V>& v, const std::string& path) {
    Click(Child(v->mGameObject.lock(), path));
  }
  std::vector<std::string> errors;
  int logId = 0;
};

TEST_F(SmallLoginViewsTest, SelectLoginPassesTheFirstPressedButtonOnly) {
  auto v = Bind<SelectLoginView>("SelectLoginView");
  Calls calls;
  v->Showing(Args{Value(calls.Make())});
  Tap(v, "Center/SSOLoginBtn");
  Tap(v, "Center/AccountLoginBtn");
  EXPECT_EQ(calls.got, std::vector<std::string>{"SSOLoginBtn"});
  // Showing the view again makes it accept one more press.
  v->Showing(Args{Value(calls.Make())});
  Tap(v, "Center/TestSDKLoginBtn");
  EXPECT_EQ(calls.got, (std::vector<std::string>{"SSOLoginBtn", "TestSDKLoginBtn"}));
  // A show without its callback is a checked error; a null callback makes presses do nothing.
  EXPECT_EQ(coretest::ErrorType([&] { v->Show(Args::Empty()); }), "ArgumentException");
  v->Show(Args{Value()});
  Tap(v, "Center/AccountLoginBtn");
  EXPECT_EQ(calls.got.size(), 2u);
}

TEST_F(SmallLoginViewsTest, SsoLoginRefusesAnEmptyIdAndRemembersTheTypedOne) {
  PlayerPrefs::SetString("SSOUserId", "saved-user");
  auto v = Bind<SSOLoginView>("SSOLoginView");
  Calls calls;
  v->Showing(Args{Value(calls.Make())});
  EXPECT_EQ(v->userIdInput->value(), "saved-user");
  // Replaces the saved id filled in by the show, so the press meets an empty field. A refused
  // press does not use up the show: the one after typing u42 still succeeds.
  v->userIdInput->setValue("");
  Tap(v, "Center/LoginBtn");
  EXPECT_EQ(errors, std::vector<std::string>{"Id不能为空"});
  EXPECT_TRUE(calls.got.empty());
  EXPECT_TRUE(v->IsShow());

  // Typed into the field as a player would: select it, then type.
  Tap(v, "Center/UserId");
  v->userIdInput->Insert("u42");
  Tap(v, "Center/LoginBtn");
  Tap(v, "Center/LoginBtn");
  EXPECT_EQ(calls.got, std::vector<std::string>{"u42"});
  EXPECT_EQ(PlayerPrefs::GetString("SSOUserId"), "u42");
  // A number in place of the callback is a cast error, unlike a missing argument, which raises
  // ArgumentException in the test above.
  EXPECT_EQ(coretest::ErrorType([&] { v->Show(Args{Value(3)}); }), "InvalidCastException");
}

TEST_F(SmallLoginViewsTest, PlayerIdLoginTellsWhichButtonWasPressedOnce) {
  auto v = Bind<PlayerIdLoginView>("PlayerIdLoginView");
  Calls calls;
  v->Showing(Args{Value(calls.Make())});
  EXPECT_EQ(v->userIdInput->value(), "");
  Tap(v, "Center/LoginBtn2");
  EXPECT_EQ(errors, std::vector<std::string>{"Id不能为空"});
  v->userIdInput->setValue("9001");
  // LoginBtn2 reports false and LoginBtn1 true. The press on LoginBtn1 that follows adds nothing,
  // as this show is already answered.
  Tap(v, "Center/LoginBtn2");
  Tap(v, "Center/LoginBtn1");
  EXPECT_EQ(calls.got, std::vector<std::string>{"9001 false"});
  v->Showing(Args{Value(calls.Make())});
  EXPECT_EQ(v->userIdInput->value(), "9001");
  Tap(v, "Center/LoginBtn1");
  EXPECT_EQ(calls.got, (std::vector<std::string>{"9001 false", "9001 true"}));
  EXPECT_EQ(PlayerPrefs::GetString("SDKLoginPlayerId"), "9001");
}

}  // namespace

/*
 * Exercises the launcher's preface overlay, start view and skip component on their built-in
 * templates. The fixture mounts the templates and loads the preface text before a test builds a
 * view, because the StartAnimUI constructor needs both. Tests move time by stepping frames of one
 * second, so the 40 s preface tween ends within two calls. In the skip test three fake services
 * write into one shared journal, which makes the order of calls across services comparable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/LanguageManager.h"
#include "engine/object/TypeRegistry.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "shell/tests/DevViewsTestSupport.h"
#include "shell/views/launcher/SkipView.h"
#include "shell/views/launcher/StartAnimUI.h"
#include "shell/views/launcher/StartView.h"

namespace {

using engine::GameObject;

class LauncherViewsTest : public devviews::DevViewsTest {
 protected:
  void SetUp() override {
    DevViewsTest::SetUp();
    MountBuiltins({"StartAnimUI", "StartView"});
    // The byte 0x07 separates key from text. The literal is split after it because a hex escape
    // takes every hex digit that follows, so "\x07first" would swallow the f.
    LanguageManager::Instance().LoadLanguageText("Preface\x07" "first<br>second<br><br>third\n");
  }
};

TEST_F(LauncherViewsTest, BreaksBecomeLineBreaks) {
  // The tag is matched whole and case-sensitively: an unclosed "<br" and an upper-case "<BR>" come
  // back unchanged, and adjacent tags each give their own line break.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a<br>b", "a\nb"}, {"<br>", "\n"}, {"a<br><br>", "a\n\n"}, {"no breaks", "no breaks"},
               {"<br", "<br"}, {"<BR>", "<BR>"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(StartAnimUI::ReplaceBreaks(c.in), c.out) << c.in;
}

TEST_F(LauncherViewsTest, ThePrefaceShowsTheTextAndDisposesItselfWhenItsTweenEnds) {
  auto ui = std::make_unique<StartAnimUI>();
  ASSERT_TRUE(ui->go);
  auto anim = Child(ui->go, "Panel/Anim");
  EXPECT_EQ(ui->preface, "first\nsecond\n\nthird");
  EXPECT_EQ(LabelText(ui->go, "Panel/Anim"), "first\nsecond\n\nthird");
  auto tween = anim->GetComponent<engine::TweenPosition>();
  ASSERT_TRUE(tween);
  EXPECT_TRUE(tween->enabled());
  EXPECT_FLOAT_EQ(tween->tweenFactor(), 0.0f);
  // A second reference, because the overlay clears its own go on disposal and the destroyed flag
  // must still be readable afterwards.
  auto go = ui->go;
  Frames(5, 1.0);
  EXPECT_TRUE(ui->go);  // 5 of 40 s
  // 5 + 40 = 45 s in total, past the tween's 40 s, so its finish callback has run.
  Frames(40, 1.0);
  EXPECT_FALSE(ui->go);
  EXPECT_TRUE(go->destroyed());
  ui->Dispose();  // the scene's end disposes it again: nothing happens
  EXPECT_FALSE(ui->go);
}

TEST_F(LauncherViewsTest, DisposingTwiceOrDroppingThePrefaceBeforeItsTweenEndsIsHarmless) {
  auto ui = std::make_unique<StartAnimUI>();
  auto go = ui->go;
  ui->Dispose();
  ui->Dispose();
  EXPECT_FALSE(ui->go);
  Frame();
  EXPECT_TRUE(go->destroyed());

  // An overlay dropped without Dispose: its tween finishing later must not reach it.
  auto other = std::make_unique<StartAnimUI>();
  // Keeps the scene object reachable once the overlay that made it is gone.
  auto kept = other->go;
  other.reset();
  Frames(45, 1.0);
  // Dispose is what destroys the object. Dropping the overlay leaves it alive, with its tween
  // still running to the end.
  EXPECT_FALSE(kept->destroyed());
  auto tween = kept->transform()->Find("Panel/Anim")->gameObject()->GetComponent<engine::TweenPosition>();
  EXPECT_FALSE(tween->enabled());  // finished
}

TEST_F(LauncherViewsTest, WithoutItsTemplateThePrefaceFailsClearly) {
  // Takes away the templates SetUp mounted, so the constructor itself throws.
  engine::Resources::ResetForTests();
  EXPECT_EQ(coretest::ErrorType([] { StartAnimUI ui; }), "NullReferenceException");
}

TEST_F(LauncherViewsTest, StartViewFitsItsBackgroundAndKeepsThePictureRatio) {
  auto view = Bind<StartView>("StartView");
  ASSERT_TRUE(view);
  auto bg = view->GetComponent<engine::UITexture>("Center/Bg");
  const int h = bg->height();
  EXPECT_GT(h, 0);
  // The product is widened to 64 bits before the division, which truncates: a height of 1001 gives
  // 625, from 625.625.
  EXPECT_EQ(bg->width(), static_cast<int>(static_cast<int64_t>(h) * 1280 / 2048));
  // Registered under its class name with the declared layer.
  RegisterLauncherTypes();
  const auto* entry = ViewRegistry::Instance().Find("StartView");
  ASSERT_TRUE(entry && entry->factory);
  EXPECT_EQ(entry->attribute.Layer, UILayer::Default);
  EXPECT_EQ(entry->factory()->viewName, "StartView");
}

// One journal for the three services the skip button reaches, so their order shows.
struct SkipJournal {
  std::vector<std::string> lines;
};
class JournalEffects : public coretest::FakeEffects {
 public:
  explicit JournalEffects(SkipJournal& j) : j_(j) {}
  void StopChannel(int32_t channel) override { j_.lines.push_back("StopChannel " + std::to_string(channel)); }
  SkipJournal& j_;
};
class JournalPlatform : public coretest::FakePlatform {
 public:
  explicit JournalPlatform(SkipJournal& j) : j_(j) {}
  void SendCustomEvent(const std::string& id, const std::string& key, const std::string& value) override {
    j_.lines.push_back(id + " " + key + " " + value);
  }
  SkipJournal& j_;
};
class JournalRoot : public coretest::FakeRoot {
 public:
  explicit JournalRoot(SkipJournal& j) : j_(j) {}
  void BackFromCGScene() override { j_.lines.push_back("BackFromCGScene"); }
  SkipJournal& j_;
};

TEST_F(LauncherViewsTest, TheSkipButtonStopsTheSoundReportsAndEndsTheCinematic) {
  SkipJournal journal;
  Services::SetEffects(std::make_shared<JournalEffects>(journal));
  Services::SetPlatform(std::make_shared<JournalPlatform>(journal));
  Services::SetRoot(std::make_shared<JournalRoot>(journal));
  RegisterLauncherTypes();

  // Two skip components in the scene, their buttons wired as a scene file would.
  auto scene = GameObject::Create("Anim");
  auto button1 = GameObject::Create("Skip1");
  auto button2 = GameObject::Create("Skip2");
  auto skip1 = scene->AddComponent<SkipView>();
  auto skip2 = GameObject::Create("Other")->AddComponent<SkipView>();
  ASSERT_TRUE(engine::TypeRegistry::Instance().Find("SkipView"));
  // Sets the field by name through the type registry, which takes an engine::Object, hence the
  // upcast. The second component gets its button by plain assignment, so both ways are covered.
  engine::TypeRegistry::Instance().SetField(*skip1, "skip_button", Value(std::static_pointer_cast<engine::Object>(button1)));
  skip2->skip_button = button2;
  Frame();  // Start runs
  Click(button1);
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"StopChannel 2620", "custom_loss skip_cg 1", "BackFromCGScene"}));
  Click(button2);
  // Three lines for each of the two clicks: each component answers its own button.
  EXPECT_EQ(journal.lines.size(), 6u);
  // A component without a button starts quietly.
  GameObject::Create("Bare")->AddComponent<SkipView>();
  Frame();
}

}  // namespace

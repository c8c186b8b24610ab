/*
 * Checks the components that put translated text, or line spacing, on a widget of the same game
 * object. They read the shared LanguageManager when they are enabled, woken or refreshed; loading
 * a new language does not push anything to them. Most tests therefore keep the object inactive,
 * add the component, set its fields and only then activate it. The last test creates the same
 * components by name through the type registry.
 */
#include "core/LanguageComponents.h"

#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "core/tests/CoreFakes.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UILabel.h"

namespace {

class LanguageComponentsTest : public coretest::CoreTest {
 protected:
  // The manager is a shared instance, so entries left by an earlier test are cleared before the
  // three known ones are loaded.
  void SetUp() override {
    coretest::CoreTest::SetUp();
    LanguageManager::ResetForTests();
    // Each entry is a key, a BEL, the value and a line end. The value of fmt needs one format
    // argument, while plain holds only doubled braces.
    Texts().LoadLanguageText("hello\aHello\r\nfmt\a{{x}} {0}\r\nplain\aPlain {{1}}\r\n");
  }
  void TearDown() override {
    LanguageManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  static LanguageManager& Texts() { return LanguageManager::Instance(); }
};

TEST_F(LanguageComponentsTest, LabelTakesItsKeyTextEachTimeItIsEnabled) {
  struct Case {
    std::string key;
    bool debug;
    std::string shown;
  } cases[] = {
      {"hello", false, "Hello"},
      {"hello", true, "[Hello]"},
      {"hello\a", false, "Hello"},               // a key ending in BEL loses its BELs
      {"he\allo", false, "he\allo"},             // a BEL inside alone stays: no such key
      {"missing", true, "[FF0000]*missing*[-]"}, // an absent key shows itself, marked
      {"", false, "untouched"},                  // an empty key leaves the label alone
      {"\a", false, ""},                         // only BELs: the empty text
  };
  for (const auto& c : cases) {
    // DebugKey is static and would carry over into other tests, so it is switched off again after
    // the loop.
    LanguageManager::DebugKey = c.debug;
    auto go = engine::GameObject::Create("label");
    auto label = go->AddComponent<engine::UILabel>();
    label->setText("untouched");
    auto comp = go->AddComponent<LanguageLabel>();  // enabled inside AddComponent, before its key is set
    // The key was still empty at that first enable, so the label keeps its text.
    EXPECT_EQ(label->text(), "untouched");
    comp->key = c.key;
    // Switching off and on makes the component run its enable step again, now with the key set.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(label->text(), c.shown) << c.key;
  }
  LanguageManager::DebugKey = false;

  // A language change shows only after the next enable.
  auto go = engine::GameObject::Create("label");
  // Adding components to an inactive object delays their enabling, so the key is in place the
  // first time it is read.
  go->SetActive(false);
  auto label = go->AddComponent<engine::UILabel>();
  go->AddComponent<LanguageLabel>()->key = "hello";
  go->SetActive(true);
  EXPECT_EQ(label->text(), "Hello");
  Texts().LoadLanguageText("hello\aHallo\r\n");
  // The table already holds Hallo, but the label changes only at the next enable.
  EXPECT_EQ(label->text(), "Hello");
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(label->text(), "Hallo");

  // Without a widget label nothing happens.
  auto bare = engine::GameObject::Create("bare");
  bare->SetActive(false);
  bare->AddComponent<LanguageLabel>()->key = "hello";
  bare->SetActive(true);
  EXPECT_EQ(bare->GetComponent<engine::UILabel>(), nullptr);
}

TEST_F(LanguageComponentsTest, MeshTextFormatsItsKeyOnWakeAndRefresh) {
  auto go = engine::GameObject::Create("text");
  // While the object is inactive the component does not wake, which leaves time to set
  // LanguageListID.
  go->SetActive(false);
  auto text = go->AddComponent<engine::Text>();
  auto comp = go->AddComponent<LanguageMeshProText>();
  comp->LanguageListID = "plain";
  go->SetActive(true);  // wakes now
  // Waking finds the Text on the same object and keeps it in the component's text field.
  EXPECT_EQ(comp->text, text);
  // The value goes through the formatter even without arguments, so the doubled braces of "Plain
  // {{1}}" come out single.
  EXPECT_EQ(text->text(), "Plain {1}");

  // A format that needs an argument fails: one error line and an empty text.
  engine::LogCapture cap;
  comp->LanguageListID = "fmt";
  // The format asks for argument 0 and the refresh supplies none, so formatting fails.
  comp->refreshUI();
  EXPECT_EQ(text->text(), "");
  EXPECT_EQ(cap.CountContaining("key表 文本fmtError:"), 1u);

  comp->LanguageListID = "hello";
  Texts().LoadLanguageText("hello\aHallo\r\n");
  // Unlike the label, this component can be updated in place, without switching the object off and
  // on.
  comp->refreshUI();
  EXPECT_EQ(text->text(), "Hallo");

  // Without a text component nothing happens.
  auto bare = engine::GameObject::Create("bare");
  // This object is active, so the component is added with no Text to find; refreshUI has to accept
  // the null pointer.
  auto none = bare->AddComponent<LanguageMeshProText>();
  none->LanguageListID = "hello";
  none->refreshUI();
  EXPECT_EQ(none->text, nullptr);
}

TEST_F(LanguageComponentsTest, LineSpacingFollowsTheCurrentLanguage) {
  auto go = engine::GameObject::Create("text");
  go->SetActive(false);
  auto text = go->AddComponent<engine::Text>();
  auto comp = go->AddComponent<LanguageMeshProTextLineSpacing>();
  EXPECT_EQ(comp->chineseLineSpacing, -10.0f);
  EXPECT_EQ(comp->japaneseLineSpacing, -30.0f);
  EXPECT_EQ(comp->otherLineSpacing, -30.0f);
  // Values differing from each other let the cases below tell which of the three fields was used.
  comp->japaneseLineSpacing = -25;
  comp->otherLineSpacing = -35;
  Texts().language = "Chinese(Simplified)";
  go->SetActive(true);
  EXPECT_EQ(text->lineSpacing, -10.0f);
  struct Case {
    std::optional<std::string> language;
    float spacing;
  } cases[] = {{"Japanese", -25}, {"German", -35}, {"Chinese(Simplified)", -10}, {std::nullopt, -35}};
  // A language that is neither Japanese nor Simplified Chinese takes the other spacing, and so
  // does an unset one.
  for (const auto& c : cases) {
    Texts().language = c.language;
    comp->refreshUI();
    EXPECT_EQ(text->lineSpacing, c.spacing) << c.language.value_or("unset");
  }
}

TEST_F(LanguageComponentsTest, TemplatesCreateThemAndSetTheirFields) {
  // Starting from an empty registry shows that the registration call alone makes the names
  // available.
  engine::TypeRegistry::ResetForTests();
  RegisterLanguageComponents();
  auto& reg = engine::TypeRegistry::Instance();
  auto go = engine::GameObject::Create("t");
  go->SetActive(false);
  auto label = reg.CreateComponent("LanguageLabel");
  ASSERT_NE(std::dynamic_pointer_cast<LanguageLabel>(label), nullptr);
  // The field is written by name and read back through the typed pointer, which ties the
  // registered name to the real member.
  reg.SetField(*label, "key", Value("hello"));
  EXPECT_EQ(std::static_pointer_cast<LanguageLabel>(label)->key, "hello");
  auto mesh = reg.CreateComponent("LanguageMeshProText");
  ASSERT_NE(std::dynamic_pointer_cast<LanguageMeshProText>(mesh), nullptr);
  reg.SetField(*mesh, "LanguageListID", Value("plain"));
  EXPECT_EQ(std::static_pointer_cast<LanguageMeshProText>(mesh)->LanguageListID, "plain");
  auto spacing = reg.CreateComponent("LanguageMeshProTextLineSpacing");
  ASSERT_NE(std::dynamic_pointer_cast<LanguageMeshProTextLineSpacing>(spacing), nullptr);
  for (const char* f : {"chineseLineSpacing", "japaneseLineSpacing", "otherLineSpacing"}) {
    // -7.5 is exact in both float and double, so the comparison needs no tolerance.
    reg.SetField(*spacing, f, Value(-7.5f));
    EXPECT_EQ(reg.GetField(*spacing, f).toDouble(), -7.5) << f;
  }
  engine::TypeRegistry::ResetForTests();
}

}  // namespace

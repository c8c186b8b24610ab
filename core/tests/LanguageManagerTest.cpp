/*
 * Checks language choice, parsing of the text tables, lookup, formatting and the storage behind
 * the entries. FakeRegistry supplies the resources through Services; SetLanguage loads them into a
 * manager's languageDic, while LoadLanguageText fills it directly from a string. Lookups then read
 * languageDic, and the pre-login texts come from a separate built-in table. Preferences, device
 * profile, config and DebugKey are shared state, so the fixture resets the services around each
 * test. Tests that need no shared instance build their own manager.
 */
#include "core/LanguageManager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/ConfigManager.h"
#include "core/LanguageId.h"
#include "core/Services.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/object/TypeRegistry.h"

namespace {
// Serves two in-memory tables in place of real resources. A missing built-in text is nullopt and a
// missing language is an empty Value.
struct FakeRegistry : IResourceRegistry {
  std::map<std::string, std::string> builtin;
  std::map<std::string, std::string> languages;  // package == id == language name
  std::optional<std::string> GetBuiltinText(const std::string& name) override {
    auto it = builtin.find(name);
    if (it == builtin.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> GetText(const std::string&) override { return std::nullopt; }
  std::string ClientVersion() override { return ""; }
  Value GetResource(const std::string& package, const std::string& id) override {
    auto it = languages.find(package);
    // Package and id must be the same name; a request that mixes two languages finds nothing.
    if (it == languages.end() || package != id) return Value();
    return Value(it->second);
  }
};

class LanguageManagerTest : public ::testing::Test {
 protected:
  // The resets come before the new registry is installed, so no test starts with another test's
  // language, saved preference or log.
  void SetUp() override {
    engine::Debug::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    engine::TypeRegistry::ResetForTests();
    ConfigManager::ResetForTests();
    LanguageManager::ResetForTests();
    reg = std::make_shared<FakeRegistry>();
    // Cells are split by '|': a header row with the language names, a row of types, then one row
    // per id. The German cell of only_en is left empty to exercise the fallback to English.
    reg->builtin["Text/translate_loading"] =
        "Keys|Type|English|German\r\nstring|string|string|string\r\nretry|t|Retry|Nochmal\r\nonly_en|t|Only|\r\n";
    reg->languages["English"] = "hello\aHello\r\nbye\aBye\r\n";
    reg->languages["German"] = "hello\aHallo\r\n";
    Services::SetResources(reg);
  }
  void TearDown() override {
    LanguageManager::ResetForTests();
    ConfigManager::ResetForTests();
    Services::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    engine::TypeRegistry::ResetForTests();
  }
  // Changes one field of a copy of the current profile and installs the copy, so the other device
  // settings stay as they were.
  void SetDevice(engine::SystemLanguage lang) {
    auto p = engine::DeviceProfile::Current();
    p.systemLanguage = lang;
    engine::DeviceProfile::SetCurrent(p);
  }
  // Services holds the same object, so a change made here reaches the code under test.
  std::shared_ptr<FakeRegistry> reg;
};
}  // namespace

TEST_F(LanguageManagerTest, InitChoosesByDevice) {
  struct Case {
    engine::SystemLanguage device;
    const char* expected;
  } cases[] = {{engine::SystemLanguage::Japanese, "English"},
               {engine::SystemLanguage::ChineseTraditional, "Chinese(Simplified)"},
               {engine::SystemLanguage::Chinese, "Chinese(Simplified)"},
               {engine::SystemLanguage::German, "English"}};
  for (const auto& c : cases) {
    SetDevice(c.device);
    // Each device gets a new manager. Init must not save its choice: English stored by the first
    // case would override the Chinese device of the second.
    LanguageManager m;
    engine::LogCapture cap;
    m.Init();
    EXPECT_EQ(m.language, c.expected);
    EXPECT_EQ(cap.CountContaining(std::string("Get Language:") + c.expected), 1u);
  }
  // A saved language wins over the device's, even though the registry has no French table.
  engine::PlayerPrefs::SetString("Language", "French");
  LanguageManager saved;
  saved.Init();
  EXPECT_EQ(saved.language, "French");
}

TEST_F(LanguageManagerTest, TranslationFallsBackToEnglish) {
  LanguageManager& m = LanguageManager::Instance();
  // German lacks "bye", so its English value shows that the English table is loaded beneath the
  // chosen language.
  m.SetLanguage("German");
  EXPECT_EQ(m.GetLanguage("hello", false), "Hallo");
  EXPECT_EQ(m.GetLanguage("bye", false), "Bye");
  EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), "German");
  engine::LogCapture cap;
  m.SetLanguage("French");  // no French resource: English stays
  EXPECT_EQ(m.GetLanguage("hello", false), "Hello");
  EXPECT_EQ(cap.CountContaining("！！！！语言包French还未配置"), 1u);
}

TEST_F(LanguageManagerTest, ParsesLineEndsAndBreaks) {
  // The size is checked as well as the expected entries, so a stray extra entry fails too.
  struct Case {
    const char* text;
    std::map<std::string, std::string> expected;
    size_t size;
  } cases[] = {
      {"a\ax</br>y\\nz\r\n", {{"a", "x\ny\nz"}}, 1},
      {"a\a1\r\nb\a2\r\n", {{"a", "1"}, {"b", "2"}}, 2},
      {"a\a1\r\nb\a2", {{"a", "1"}}, 1},             // final entry without a line end: dropped
      {"a\a1\r\nb\a2\n", {{"a", "1"}, {"b", "2"}}, 2},  // final entry ending in a lone LF
      {"a\a1\nb\a2\nc\a3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, 3},  // LF-only file
      {"\nk\ny\av\r\n", {{"ky", "v"}}, 1},           // LF removed from the key
  };
  for (const auto& c : cases) {
    LanguageManager m;
    m.LoadLanguageText(c.text);
    EXPECT_EQ(m.languageDic.size(), c.size) << c.text;
    for (const auto& [k, v] : c.expected) {
      // Checking first gives a failure that names the key, where at() would raise on a missing
      // one.
      ASSERT_TRUE(m.languageDic.count(k)) << k;
      EXPECT_EQ(m.languageDic.at(k).value, v) << c.text;
    }
  }
}

TEST_F(LanguageManagerTest, MarkingOnlyWithBothFlags) {
  LanguageManager m;
  m.LoadLanguageText("k\av\r\n");
  // DebugKey is still off here, so the true argument alone adds no marks.
  EXPECT_EQ(m.GetLanguage("k", true), "v");
  EXPECT_EQ(m.GetLanguage("zz", true), "zz");
  LanguageManager::DebugKey = true;
  EXPECT_EQ(m.GetLanguage("k", true), "[v]");
  EXPECT_EQ(m.GetLanguage("zz", true), "[FF0000]*zz*[-]");
  EXPECT_EQ(m.GetLanguage("zz", false), "zz");
  // GetDebugLan is handed the text directly; an empty text counts as missing and the id is shown
  // in its place.
  EXPECT_EQ(m.GetDebugLan("", "id", true), "[FF0000]*id*[-]");
  EXPECT_EQ(m.GetDebugLan("t", "id", true), "[t]");
  LanguageManager::DebugKey = false;
  EXPECT_EQ(m.GetDebugLan("t", "id", true), "t");
}

TEST_F(LanguageManagerTest, LanguageTextFormats) {
  LanguageManager m;
  m.LoadLanguageText("f\aLv {0} of {1,3}: {2:F1} {{ok}}\r\nbad\a{1}\r\nbrace\a{0\r\n");
  // {1,3} pads x on the left to three characters, {2:F1} rounds 2.25 away from zero to 2.3, and
  // the doubled braces become single ones.
  EXPECT_EQ(m.GetLanguageText("f", Args{Value(3), Value("x"), Value(2.25)}), "Lv 3 of   x: 2.3 {ok}");
  engine::LogCapture cap;
  // With one argument only index 0 exists, so {1} fails: the result is nullopt and the key is
  // named in the log.
  EXPECT_EQ(m.GetLanguageText("bad", Args{Value(1)}), std::nullopt);
  EXPECT_EQ(m.GetLanguageText("brace", Args{Value(1)}), std::nullopt);
  EXPECT_EQ(cap.CountContaining("key表 文本badError:"), 1u);
  EXPECT_EQ(cap.CountContaining("key表 文本braceError:"), 1u);
  // A missing key is its own format; its braces stay in the message as they are.
  EXPECT_EQ(m.GetLanguageText("no{1}key", Args::Empty()), std::nullopt);
  EXPECT_EQ(cap.CountContaining("key表 文本no{1}keyError:"), 1u);
  // A missing key without braces is a valid format, so it comes back as text instead of failing.
  EXPECT_EQ(m.GetLanguageText("plain", Args::Empty()), "plain");
}

TEST_F(LanguageManagerTest, LanguageCodes) {
  LanguageManager m;
  struct Case {
    const char* current;
    const char* arg;
    const char* code;
    const char* faq;
  } cases[] = {{"Chinese(Simplified)", "German", "zh", "en-US"}, {"English", "German", "de", "en-US"},
               {"Japanese", "", "en", "en-US"},                  {"Russian", "", "ru", "ru-RU"},
               {"French", "", "fr", "fr-FR"},                    {"German", "Japanese", "en", "de-DE"}};
  for (const auto& c : cases) {
    m.language = c.current;
    EXPECT_EQ(m.GetCurLanguageCode(c.arg), c.code) << c.current;
    EXPECT_EQ(m.GetFaqLanguageCode(), c.faq) << c.current;
  }
  // An unset language falls back to en.
  m.language.reset();
  EXPECT_EQ(m.GetCurLanguageCode(""), "en");
}

TEST_F(LanguageManagerTest, PreLoginTexts) {
  LanguageManager& m = LanguageManager::Instance();
  // The field is set directly, without loading a language, because these texts come from the
  // built-in table.
  m.language = "German";
  EXPECT_EQ(m.GetPreLanguage("retry"), "Nochmal");
  EXPECT_EQ(m.GetPreLanguage("only_en"), "Only");  // empty German cell
  m.language = "Japanese";                          // no such column
  EXPECT_EQ(m.GetPreLanguage("retry"), "Retry");
  engine::LogCapture cap;
  // An unknown id is returned unchanged and reported once in the log.
  EXPECT_EQ(m.GetPreLanguage("nope"), "nope");
  EXPECT_EQ(cap.CountContaining("pre language error dont exist idnope"), 1u);
  EXPECT_EQ(m.GetSystemLanguage("StartUpdate"), "StartUpdate");
  EXPECT_EQ(m.systemLanguage, "English");
}

TEST(LanguageId, KeysAndTheNineOthers) {
  EXPECT_STREQ(LanguageId::StartUpdate, "StartUpdate");
  EXPECT_STREQ(LanguageId::LoadingTips, "LoadingTips_{0}");
  EXPECT_STREQ(LanguageId::NotFindTarget, "12506");
  // Two constants hold the same key, so both lead to the same entry.
  EXPECT_STREQ(LanguageId::PhotoAlbum, LanguageId::PhotoUploadMsg);
}

namespace {
// The value rule spelled out: every "</br>" becomes LF, then every backslash-n.
std::string ReferenceUnescape(std::string v) {
  auto replaceAll = [](std::string& s, const std::string& from) {
    // The search resumes after the inserted LF, so each pass moves forward and ends.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; ++pos) s.replace(pos, from.size(), "\n");
  };
  replaceAll(v, "</br>");
  // The second pass sees the result of the first: in a backslash, </br> and n, the new LF
  // separates the backslash from the n, so no second break is made.
  replaceAll(v, "\\n");
  return v;
}
}  // namespace

TEST_F(LanguageManagerTest, ValueBreaksMatchTheTwoReplacements) {
  // The fixed values cover adjacent tags, two backslashes before n, and tokens cut off at the end
  // of the value.
  std::vector<std::string> values = {"</br></br>", "\\\\n", "<</br>", "\\</br>n", "</br", "\\", "<", "a\\nb</br>c"};
  std::mt19937 rng(11);
  // These are the characters of both tokens plus one neutral letter, so random strings often form
  // tokens and near misses. CR and BEL are left out because they would change where the entry
  // ends.
  const char alphabet[] = {'<', '/', 'b', 'r', '>', '\\', 'n', 'x'};
  for (int i = 0; i < 500; ++i) {
    std::string v;
    // Lengths run from 0 to 23, so empty values are tried as well.
    const size_t len = rng() % 24;
    for (size_t k = 0; k < len; ++k) v += alphabet[rng() % 8];
    values.push_back(v);
  }
  for (const auto& v : values) {
    LanguageManager m;
    m.LoadLanguageText("k\a" + v + "\r\n");
    EXPECT_EQ(m.languageDic.at("k").value, ReferenceUnescape(v)) << v;
  }
}

TEST_F(LanguageManagerTest, ValueRunsToTheNextCarriageReturn) {
  // A value ends at the first CR anywhere after its BEL; LF ends it only when no CR follows.
  LanguageManager m;
  m.LoadLanguageText("a\a1\nb\a2\r\nc\a3\nd\a4\n");
  EXPECT_EQ(m.languageDic.size(), 3u);
  // The first CR after a's BEL comes after the 2, so the value swallows the LF and the whole b
  // entry. No CR follows c or d, so their values end at the LF.
  EXPECT_EQ(m.languageDic.at("a").value, "1\nb\a2");
  EXPECT_EQ(m.languageDic.at("c").value, "3");
  EXPECT_EQ(m.languageDic.at("d").value, "4");
  // A missing key raises the engine's ScriptError.
  EXPECT_THROW(m.languageDic.at("b"), ScriptError);
}

TEST_F(LanguageManagerTest, LargeTablesKeepOrderAndTakeOverrides) {
  // Enough keys to span several storage chunks and index growths.
  std::string base, over;
  for (int i = 0; i < 5000; ++i) base += "key_" + std::to_string(i) + "\aen " + std::to_string(i) + "\r\n";
  // Every seventh key, from 0 to 4998, is overridden; one new key is added after them.
  for (int i = 0; i < 5000; i += 7) over += "key_" + std::to_string(i) + "\ade " + std::to_string(i) + "\r\n";
  over += "only_de\ax\r\n";
  LanguageManager m;
  m.LoadLanguageText(base);
  // A second load merges into the table instead of replacing it, which is how one language can lie
  // over another.
  m.LoadLanguageText(over);
  ASSERT_EQ(m.languageDic.size(), 5001u);
  size_t i = 0;
  // Iteration follows first insertion: an overridden key keeps its place and only the new key
  // comes at the end.
  for (const auto& [id, value] : m.languageDic) {
    if (i < 5000) {
      EXPECT_EQ(id, "key_" + std::to_string(i));
      EXPECT_EQ(value, (i % 7 == 0 ? "de " : "en ") + std::to_string(i));
    } else {
      EXPECT_EQ(id, "only_de");
    }
    ++i;
  }
  EXPECT_EQ(i, 5001u);
  m.languageDic.clear();
  EXPECT_TRUE(m.languageDic.empty());
  // After clear the lookup must miss too; an index that still held key_1 would point at dropped
  // text.
  EXPECT_EQ(m.GetLanguage("key_1", false), "key_1");
  // The cleared table stays usable, and indexing an absent key adds an entry.
  m.languageDic["new"].value = "v";
  EXPECT_EQ(m.GetLanguage("new", false), "v");
}

TEST_F(LanguageManagerTest, EscapedAndPlainValuesSideBySide) {
  // Values are stored end to end: an unescaped (shortened) value must not run into or be
  // overwritten by its plain neighbours, on either side.
  LanguageManager m;
  // The value of e has two tags, one backslash-n and a real LF, which gives four LFs before the
  // final e. The value of d is empty but its key must still exist.
  m.LoadLanguageText("a\ax</br>y\r\nb\aplain\r\nc\a\\n\r\nd\a\r\ne\a</br></br>\\n\ne\r\nf\atail\r\n");
  const std::map<std::string, std::string> expected = {
      {"a", "x\ny"}, {"b", "plain"}, {"c", "\n"}, {"d", ""}, {"e", "\n\n\n\ne"}, {"f", "tail"}};
  ASSERT_EQ(m.languageDic.size(), expected.size());
  for (const auto& [k, v] : expected) EXPECT_EQ(m.languageDic.at(k).value, v) << k;
  // A second text overrides some keys; the values it does not touch keep their text.
  m.LoadLanguageText("b\anew</br>b\r\nd\ad\r\n");
  EXPECT_EQ(m.languageDic.at("a").value, "x\ny");
  EXPECT_EQ(m.languageDic.at("b").value, "new\nb");
  EXPECT_EQ(m.languageDic.at("c").value, "\n");
  EXPECT_EQ(m.languageDic.at("d").value, "d");
  EXPECT_EQ(m.languageDic.at("f").value, "tail");
}

TEST_F(LanguageManagerTest, TableOutlivesItsTextAndCopiesOutliveTheTable) {
  LanguageManager m;
  auto text = std::make_unique<std::string>("k\avalue of k\r\nl\aline</br>two\r\n");
  m.LoadLanguageText(*text);
  // Overwriting the source before freeing it makes an entry that still pointed into it show X
  // characters instead of seeming correct by chance.
  std::fill(text->begin(), text->end(), 'X');
  text.reset();
  EXPECT_EQ(m.languageDic.at("k").value, "value of k");
  EXPECT_EQ(m.GetLanguage("l", false), "line\ntwo");

  // A copied entry keeps its own text after the table drops its own.
  LanguageConfig copy = m.languageDic.at("k");
  LanguageValue assigned;
  assigned = m.languageDic.at("l").value;
  m.languageDic.clear();
  EXPECT_EQ(copy.value, "value of k");
  EXPECT_EQ(assigned, "line\ntwo");

  // An assigned value owns its text; reassigning it from a part of itself keeps that part.
  LanguageConfig& e = m.languageDic["k"];
  // The string dies at the end of this statement, so the value must own its characters.
  e.value = std::string("temporary text");
  EXPECT_EQ(m.GetLanguage("k", false), "temporary text");
  // The first ten characters are "temporary ", which leaves "text". The view points into the value
  // being assigned, so the new text has to be copied before the old storage is released.
  e.value = e.value.view().substr(10);
  EXPECT_EQ(e.value, "text");
  LanguageValue moved = std::move(e.value);
  EXPECT_EQ(moved, "text");
  // A moved-from value must be empty, not a second holder of the same text.
  EXPECT_TRUE(e.value.empty());
}

/*
 * Tests the configuration table reader from raw text to typed rows: splitting, lookup by header
 * name, caching, keyed maps, row lifetime and the formatting of values. The table tests put text
 * under an id in a Provider, build a ConfigManager over it and compare the rows, the printed
 * output or the number of provider calls. In a table text the first non-empty line is the header,
 * the second is passed over and data starts at the third. The type registry and the manager
 * instance are shared by the whole process, so the fixture resets both around each of its tests.
 */
#include "core/ConfigManager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "core/ConfigRows.h"
#include "core/ConfigUtil.h"

namespace {
// A keyed row with an int key property.
class IdNameRow : public ConfigBase {
 public:
  int32_t id = 0;
  std::string name;
  void ReadData() override {
    id = ReadInt("id");
    name = ReadString("name");
  }
};
// A positional row.
class PosRow : public IConfig {
 public:
  std::vector<std::string> fields;
  void Init(const std::vector<std::string>& datas) override { fields = datas; }
};
// A keyed row class whose key property does not exist.
class BadKeyRow : public ConfigBase {
 public:
  void ReadData() override {}
};

struct Provider {
  std::map<std::string, std::string> texts;
  // Requests per table id, counted even when the table is missing, so a test can tell a cached
  // result from a second read.
  std::map<std::string, int> calls;
  // The returned function keeps a pointer to this Provider, which must therefore outlive the
  // managers using it. Texts are looked up at call time, so a test may change a table after
  // building its manager.
  ConfigManager::LineProvider fn() {
    return [this](const std::string& id) -> std::optional<std::vector<std::string>> {
      ++calls[id];
      auto it = texts.find(id);
      if (it == texts.end()) return std::nullopt;
      return ConfigManager::SplitLines(it->second);
    };
  }
};

class ConfigManagerTest : public ::testing::Test {
 protected:
  // The resets come before the registrations, which would otherwise be wiped again. The rows the
  // tests declare themselves are added after the game's own row types.
  void SetUp() override {
    engine::TypeRegistry::ResetForTests();
    ConfigManager::ResetForTests();
    RegisterConfigRowTypes();
    auto& reg = engine::TypeRegistry::Instance();
    // The key "id" is registered as a property without a setter, not as a field: a table whose key
    // is a plain field cannot be keyed, as KeyedErrorsAndRowLookup shows with QVItemConfig.
    reg.Register<IdNameRow, ConfigBase>("IdNameRow", "ConfigBase")
        .Property<int32_t>("id", [](const IdNameRow& r) { return r.id; }, nullptr, {{"member", "property"}})
        .Field("name", &IdNameRow::name)
        .Attribute(kConfigAttribute, "id");
    reg.Register<PosRow>("PosRow");
    // The attribute names a property that is not registered, so positional reading has nothing to
    // object to but a keyed read must throw.
    reg.Register<BadKeyRow, ConfigBase>("BadKeyRow", "ConfigBase").Attribute(kConfigAttribute, "missing");
  }
  void TearDown() override {
    ConfigManager::ResetForTests();
    engine::TypeRegistry::ResetForTests();
  }
  Provider provider;
};

// Returns what f prints to standard output. f must not throw, because the capture is ended only by
// the call after it.
std::string CaptureStdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST_F(ConfigManagerTest, KeyedTableWithEmptyLinesAndDuplicate) {
  // The empty lines drop out whether CRLF or LF ends them, which leaves the data rows 1|a, 2|b and
  // 1|c. The last repeats key 1: the first row stays in the map and the repeat is reported on
  // standard output.
  provider.texts["IdNameRow"] = "id|name\r\n\r\nint|string\r\n1|a\r\n\r\n2|b\n1|c\n";
  ConfigManager m(provider.fn());
  std::shared_ptr<const ConfigMap<int32_t, IdNameRow>> map;
  std::string out = CaptureStdout([&] { map = m.GetConfigMap<int32_t, IdNameRow>("", false); });
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 2u);
  EXPECT_EQ(map->find(1)->name, "a");
  EXPECT_EQ(map->find(2)->name, "b");
  EXPECT_EQ(out, "IdNameRow id repeated,id=1\n");
  EXPECT_EQ(map->keys(), (std::vector<int32_t>{1, 2}));
}

TEST_F(ConfigManagerTest, ShortRowReadsEmptyAndZero) {
  // The data row "7" ends after the first of four columns; the columns it does not reach read as
  // empty text or zero instead of failing.
  provider.texts["t"] = "id|name|level|rate\r\nx\r\n7";
  ConfigManager m(provider.fn());
  auto list = m.GetConfig<IdNameRow>("t");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->id, 7);
  EXPECT_EQ((*list)[0]->name, "");
  EXPECT_EQ((*list)[0]->ReadInt("level"), 0);
  EXPECT_EQ((*list)[0]->ReadFloat("rate"), 0.0f);
}

TEST_F(ConfigManagerTest, CachedUntilClearedAndMissingNotCached) {
  provider.texts["PosRow"] = "a|b\r\ntypes\r\n1|2|3\r\n4";
  ConfigManager m(provider.fn());
  auto first = m.GetConfig<PosRow>();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[0]->fields, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(m.GetConfig<PosRow>(), first);
  EXPECT_EQ(provider.calls["PosRow"], 1);
  m.ClearDataDic();
  // The variable first still holds the old list, so a new list cannot reuse its address and the
  // inequality proves that the table was built again.
  EXPECT_NE(m.GetConfig<PosRow>(), first);
  EXPECT_EQ(provider.calls["PosRow"], 2);

  // No text exists for this table. Both reads reach the provider, which shows that the null result
  // is not remembered and a table supplied later could still be found.
  EXPECT_EQ(m.GetConfig<IdNameRow>(), nullptr);
  EXPECT_EQ(m.GetConfig<IdNameRow>(), nullptr);
  EXPECT_EQ(provider.calls["IdNameRow"], 2);
}

TEST_F(ConfigManagerTest, KeyedErrorsAndRowLookup) {
  provider.texts["BadKeyRow"] = "id\r\nx\r\n1";
  provider.texts["IdNameRow"] = "id|name\r\nx\r\n5|five";
  provider.texts["PosRow"] = "id\r\nx\r\n1";
  ConfigManager m(provider.fn());
  EXPECT_THROW((m.GetConfigMap<int32_t, BadKeyRow>(false)), ScriptError);
  // A row class without the attribute: null, nothing cached.
  EXPECT_EQ((m.GetConfigMap<int32_t, PosRow>(false)), nullptr);
  EXPECT_EQ((m.GetConfigRow<int32_t, IdNameRow>(5)), nullptr);  // positional rows: id stays 0
  // Here the header names are used: the "id" column fills the key property, so the same text now
  // yields a row under 5.
  auto map = m.GetConfigMap<int32_t, IdNameRow>("IdNameRow", true);
  EXPECT_EQ(map->find(5)->name, "five");
  // The item row's id is a plain field, so its table cannot be keyed.
  provider.texts["QVItemConfig"] = "id\r\nx\r\n1";
  EXPECT_THROW((m.GetConfigMap<std::string, QVItemConfig>("QVItemConfig", false)), ScriptError);
}

TEST_F(ConfigManagerTest, InstancesKeepTheirFirstProvider) {
  ConfigManager& a = ConfigManager::CreateInstance(provider.fn());
  Provider other;
  // An instance already exists, so this call returns it and the second provider is not taken up.
  ConfigManager& b = ConfigManager::CreateInstance(other.fn());
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(ConfigManager::Instance(), &a);
  // After this the references a and b must not be used; Instance() has to give null, not the old
  // address.
  ConfigManager::DestorInstance();
  EXPECT_EQ(ConfigManager::Instance(), nullptr);
}

TEST_F(ConfigManagerTest, GameConfigKeyedById) {
  // The "min" line ends with a separator, so it has a third field, which is empty. The column
  // "cm_env_value" is the one that fills valueSecond.
  provider.texts["cfg"] = "id|value|cm_env_value\r\ns|s|s\r\nmax|10|20\r\nmin|1|";
  ConfigManager m(provider.fn());
  auto map = m.GetConfigMap<std::string, QVGameConfig>("cfg", false);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->find("max")->valueSecond, "20");
  EXPECT_EQ(map->find("min")->value, "1");
}

TEST(ConfigBase, NumberReaders) {
  struct Row : ConfigBase {
    void ReadData() override {}
  } r;
  r.Init({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"},
         {" 12 ", "x", "1.5", "-3", "99999999999", "1e2", "+4", "+-5", "123456789", "2147483647", "2147483648", "007",
          "", "12a", "-2147483648", "9 9"});
  // ReadInt takes surrounding blanks, one sign and leading zeros, and gives 0 for other text and
  // for numbers outside int32: "2147483648" gives 0, while "-2147483648" still fits. ReadFloat
  // also takes fractions and exponents, so "1e2" is 0 as an integer and 100 as a float. The key
  // "zz" is not in the header and reads as 0 in both.
  struct Case {
    const char* key;
    int32_t i;
    float f;
  } cases[] = {{"a", 12, 12}, {"b", 0, 0}, {"c", 0, 1.5f}, {"d", -3, -3}, {"e", 0, 1e11f}, {"f", 0, 100}, {"g", 4, 4}, {"h", 0, 0}, {"zz", 0, 0},
               {"i", 123456789, 123456789.0f}, {"j", 2147483647, 2147483647.0f}, {"k", 0, 2147483648.0f}, {"l", 7, 7},
               {"m", 0, 0}, {"n", 0, 0}, {"o", -2147483647 - 1, -2147483648.0f}, {"p", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.ReadInt(c.key), c.i) << c.key;
    EXPECT_FLOAT_EQ(r.ReadFloat(c.key), c.f) << c.key;
  }
  EXPECT_TRUE(r.ReadBool("a"));
  // Field "d" is -3: a negative number is false, so the rule is not simply "anything but zero".
  EXPECT_FALSE(r.ReadBool("d"));
  EXPECT_EQ(r.ReadDataByKey(""), "");
  // Field "b" is "x", which is non-empty text but the number 0. The float form accepts that pair,
  // while the int form below refuses the same text with -3.
  EXPECT_TRUE(r.TryReadOneStringAndFloatToTempData("b", "b"));
  EXPECT_FALSE(r.TryReadOneStringAndIntToTempData("b", "d"));
}

TEST(ConfigRows, BuildingRequirementsAndBenefits) {
  QVBuildingConfig b;
  // Five requirement pairs go in and three come out. Pair 1 has no type and pair 3 has the value
  // 0, so both are dropped. The first argument of a kept entry is the pair number less one, so
  // pair 2 gives 1. Pairs 1 and 2 put their value in the third argument, pairs 3 to 5 in the
  // fourth.
  b.Init({"id", "req_type_1", "req_value_1", "req_type_2", "req_value_2", "req_id_3", "req_value_3", "req_id_4",
          "req_value_4", "req_id_5", "req_value_5", "benefit_value_2", "benefit_display_3"},
         {"farm_1", "", "5", "stronghold", "3", "farm", "0", "item", "7", "hero", "2", "15", "1"});
  ASSERT_EQ(b.limitArray.size(), 3u);
  EXPECT_EQ(b.limitArray[0], QVBuildingLimitData(1, "stronghold", 3, 0));
  EXPECT_EQ(b.limitArray[1], QVBuildingLimitData(3, "item", 0, 7));
  EXPECT_EQ(b.limitArray[2], QVBuildingLimitData(4, "hero", 0, 2));
  EXPECT_EQ(b.benefitValues[1], 15.0f);
  EXPECT_TRUE(b.eachBenefitShow[2]);

  QVBuildingConfig none;
  none.Init({"id"}, {"x"});
  // None of the benefit columns exist here, and each of the four slots must still hold a defined
  // default.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(none.benefitNames[static_cast<size_t>(i)], "");
    EXPECT_EQ(none.benefitValues[static_cast<size_t>(i)], 0.0f);
    EXPECT_FALSE(none.eachBenefitShow[static_cast<size_t>(i)]);
  }
  QVItemConfig item;
  item.Init({"base_image_scaling", "buff@buff.id"}, {"1.5", "b1"});
  EXPECT_EQ(item.base_image_scaling, 1.5f);
  EXPECT_EQ(item.buff, "b1");
  QVItemConfig noScale;
  noScale.Init({"id"}, {"1"});
  // A missing scale column gives 0, not a neutral 1.
  EXPECT_EQ(noScale.base_image_scaling, 0.0f);
}

TEST(ConfigRows, Constants) {
  struct C {
    // The constants are compared as plain numbers, so a renumbered entry fails here even if the
    // code using it still compiles.
    int32_t value, expected;
  } cases[] = {{ItemId::DiamondQueue, -100}, {ItemId::ChangeName, 1042501}, {ItemId::CollectionBox, 1044101},
               {PlayerCountType::ExpeditionDayShopRefreshTimes, 18}, {DuckingId::D_Recruit_Normal, 201},
               {DuckingId::D_StartFight, 206}, {ArmyType::Army0001, 1020001}, {MonsterRes::NC, 1140900}};
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
  EXPECT_STREQ(QVBuildingType::Parade_ground, "parade_ground");
  EXPECT_STREQ(QVBuildingZone::Urban, "urban");
}

namespace {
struct TemplateSource {
  int32_t level = 3;
  float rate = 0.5f;
  std::string name = "n";
};
}  // namespace

TEST(ConfigUtil, FormatValuesAndTemplates) {
  // "p1" multiplies by 100 and keeps one decimal: 0.256 gives "25.6%". Halves round away from
  // zero, so 2.5 with "F0" is "3", and 1.005 gives "1.01" although the nearest double lies
  // slightly below 1.005. A result that rounds to zero loses its minus sign, and a bare "F" means
  // two decimals. An unknown format, or none, leaves the text as it is.
  struct Case {
    const char* value;
    std::optional<std::string> format;
    const char* expected;
  } cases[] = {
      {"0.256", std::string("p1"), "25.6%"}, {"3.14159", std::string("F2"), "3.14"}, {"x", std::string("abc"), "x"},
      {"x", std::nullopt, "x"},              {"2.5", std::string("F0"), "3"},        {"1.005", std::string("F2"), "1.01"},
      {"-0.001", std::string("f2"), "0.00"}, {"12", std::string("%0,5"), "1200%"},   {"7", std::string("F"), "7.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigUtil::GetFormatValue(c.value, c.format), c.expected) << c.value;
  // Text that is no number passes through an unknown format, as "x" does above, but a numeric
  // format must throw on it.
  EXPECT_THROW(ConfigUtil::GetFormatValue("abc", std::string("F2")), ScriptError);

  // This test does not use the fixture, so it clears the shared registry itself, before and after.
  // Format finds the members by the names registered here.
  engine::TypeRegistry::ResetForTests();
  engine::TypeRegistry::Instance()
      .Register<TemplateSource>("TemplateSource")
      .Field("level", &TemplateSource::level)
      .Field("rate", &TemplateSource::rate)
      .Field("name", &TemplateSource::name);
  TemplateSource src;
  EXPECT_EQ(ConfigUtil::Format(ObjRef::Of(src), "Lv{$level} {$rate:p0}"), "Lv3 50%");
  // A placeholder that cannot be resolved stays in the text, braces included, while the others in
  // the same string are still replaced.
  EXPECT_EQ(ConfigUtil::Format(ObjRef::Of(src), "{$name}{$name} {$missing} {$list[0].x}"), "nn {$missing} {$list[0].x}");
  engine::TypeRegistry::ResetForTests();
}

namespace {
// The reference reading of a table text: split at CR and LF with empty lines dropped, then
// every line at "|".
std::vector<std::vector<std::string>> ReferenceTable(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (const auto& line : ConfigManager::SplitLines(text)) out.push_back(ConfigManager::SplitFields(line));
  return out;
}
// Collects the fields of each line and checks on the way that line(i) equals those fields joined
// by "|", so the two views of a table cannot drift apart.
std::vector<std::vector<std::string>> Read(const ConfigText& t) {
  std::vector<std::vector<std::string>> out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back(t.fields(i));
    std::string joined;
    // The separator goes before each field except the first, so empty fields keep their bars: two
    // empty fields join to "|".
    for (size_t f = 0; f < out.back().size(); ++f) joined += (f ? "|" : "") + out.back()[f];
    EXPECT_EQ(t.line(i), joined);
  }
  return out;
}
}  // namespace

TEST(ConfigText, SplitMatchesLineThenFieldSplit) {
  // The fixed cases cover separators at either end, text made only of line breaks, and CR, LF and
  // CRLF mixed. Forty bars give one line of 41 empty fields.
  std::vector<std::string> texts = {"", "\r\n", "a", "|", "a|", "|b", "a||b\r\n\r\nc", "\n\n|\r\r", "x\ry\nz\r\n",
                                    std::string(40, '|'), "k|" + std::string(37, 'v') + "\r\n1|2"};
  // The fixed seed gives the same 300 texts on each run. Three of the five letters are separators
  // or line breaks, so empty fields and empty lines come up often.
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '|', '\r', '\n'};
  for (int i = 0; i < 300; ++i) {
    std::string t;
    const size_t len = rng() % 80;
    for (size_t k = 0; k < len; ++k) t += alphabet[rng() % 5];
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    const ConfigText split = ConfigText::Split(t);
    EXPECT_EQ(Read(split), ReferenceTable(t)) << t;
    // A provider's own line list reads the same.
    EXPECT_EQ(Read(ConfigText(ConfigManager::SplitLines(t))), ReferenceTable(t)) << t;
  }
}

TEST(ConfigText, LineListsAreKeptAsGiven) {
  // Empty lines and line breaks inside a listed line stay: the list is the provider's split.
  ConfigText t(std::vector<std::string>{"a|b", "", "x\ny|z"});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.fields(1), (std::vector<std::string>{""}));
  EXPECT_EQ(t.fields(2), (std::vector<std::string>{"x\ny", "z"}));
  EXPECT_THROW(t.field(0, 2), ScriptError);
  EXPECT_THROW(t.line(3), std::out_of_range);
}

TEST_F(ConfigManagerTest, HeaderEdgesReadAsTheFieldMap) {
  struct Case {
    const char* text;
    const char* name;  // what ReadString("name") gives for the first row
    int32_t id;
    size_t size;       // keys present in the first row
  } cases[] = {
      {"id|name\r\nt\r\n1|a", "a", 1, 2},
      {"id|name\nt\n1|a\n", "a", 1, 2},                    // LF only
      {"id|name\rt\r\r1|a\r", "a", 1, 2},                  // CR only
      {"name|id|name\r\nt\r\nx|2|y", "y", 2, 2},           // repeated key: its last field
      {"name|id|name\r\nt\r\nx|2", "x", 2, 2},             // ...that the row reaches
      {"id|name\r\nt\r\n3|b|surplus|more", "b", 3, 2},     // surplus fields ignored
      {"id|name|level\r\nt\r\n4", "", 4, 1},               // short row
      {"id|name\r\nt\r\n|", "", 0, 2},                     // empty fields are present
  };
  for (const auto& c : cases) {
    provider.texts["t"] = c.text;
    // Each case needs a new manager, because a cached "t" would hide the text just set.
    ConfigManager m(provider.fn());
    auto list = m.GetConfig<IdNameRow>("t");
    ASSERT_TRUE(list) << c.text;
    ASSERT_EQ(list->size(), 1u) << c.text;
    const IdNameRow& row = *(*list)[0];
    EXPECT_EQ(row.name, c.name) << c.text;
    EXPECT_EQ(row.id, c.id) << c.text;
    // The size counts distinct keys that the row reaches: the columns name, id, name give 2, and
    // the row "4" under three columns gives 1.
    EXPECT_EQ(row.dataDic.size(), c.size) << c.text;
    EXPECT_EQ(row.dataDic.count("surplus"), 0u);
  }
  // The map's own view: keys once each at their first column, with the field they read.
  provider.texts["t"] = "name|id|name|extra\r\nt\r\nx|2|y";
  ConfigManager m(provider.fn());
  // The returned list pointer is a temporary; the manager's cache keeps the row alive, so m must
  // not be cleared while the reference is in use.
  const IdNameRow& row = *(*m.GetConfig<IdNameRow>("t"))[0];
  std::vector<std::pair<std::string, std::string>> seen;
  for (auto [k, v] : row.dataDic) seen.emplace_back(k, v);
  // The key "name" is listed at its first column but carries "y" from its last. "extra" lies
  // beyond the end of the row and therefore counts as absent: iteration skips it, at throws and
  // find gives no value.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"name", "y"}, {"id", "2"}}));
  EXPECT_EQ(row.dataDic.at("id"), "2");
  EXPECT_THROW(row.dataDic.at("extra"), ScriptError);
  EXPECT_FALSE(row.dataDic.find("extra").has_value());
}

TEST_F(ConfigManagerTest, EmptyTablesGiveNoRows) {
  // None of these texts has a third non-empty line. The result is a list without rows, which
  // callers can tell from the null given for a missing table.
  for (const char* text : {"", "\r\n\r\n", "id|name", "id|name\r\ntypes\r\n\n"}) {
    provider.texts["t"] = text;
    ConfigManager m(provider.fn());
    auto list = m.GetConfig<IdNameRow>("t");
    ASSERT_TRUE(list) << text;
    EXPECT_TRUE(list->empty()) << text;
    auto positional = m.GetConfig<PosRow>();
    EXPECT_EQ(positional, nullptr);  // no "PosRow" table
  }
}

TEST_F(ConfigManagerTest, RowsOutliveTheManagerAndItsCache) {
  auto text = std::make_shared<const std::string>("id|name\r\nt\r\n1|one\r\n2|two\r\n");
  std::shared_ptr<const ConfigList<IdNameRow>> list;
  {
    // Split gets the shared pointer here, not a plain string, so the table can share ownership of
    // the text. The lambda only refers to the local variable and is not called after this block.
    ConfigManager m([&text](const std::string&) { return std::optional(ConfigText::Split(text)); });
    list = m.GetConfig<IdNameRow>("t");
    m.ClearDataDic();
  }
  text.reset();  // the rows keep the table text they view
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1]->ReadString("name"), "two");
  EXPECT_EQ((*list)[0]->dataDic.at("id"), "1");
}

TEST(ConfigBase, FieldListsKeepTheirText) {
  struct Row : ConfigBase {
    void ReadData() override {}
  } r;
  r.Init({"a", "b", "a"}, {"x|y", "", "z"});
  EXPECT_EQ(r.ReadString("a"), "z");
  // An empty field is still present; only a field the row does not reach counts as absent.
  EXPECT_TRUE(r.dataDic.contains("b"));
  EXPECT_EQ(r.ReadString("b"), "");
  // A second Init replaces the first entirely: with no fields no key is present, and the earlier
  // "z" must not show through.
  r.Init({"a", "b"}, {});
  EXPECT_TRUE(r.dataDic.empty());
  EXPECT_EQ(r.ReadString("a"), "");
}

TEST(ConfigText, PackedTextTellsEveryByte) {
  // Two texts of one size pack equal exactly when they are equal: every byte is covered.
  std::mt19937 rng(11);
  for (size_t n = 0; n <= PackedText::kMaxBytes; ++n) {
    std::string a(n, 'x');
    for (char& c : a) c = static_cast<char>('a' + rng() % 26);
    // The second text is a separate copy, so the match must come from its bytes and not from a
    // shared address.
    EXPECT_TRUE(PackedText::Of(a) == PackedText::Of(std::string(a))) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      // Flipping this bit turns a lower-case letter into its capital ('a' 0x61 into 'A' 0x41), so
      // both texts keep one size and differ in byte i alone.
      b[i] = static_cast<char>(b[i] ^ 0x20);
      EXPECT_FALSE(PackedText::Of(a) == PackedText::Of(b)) << n << " byte " << i;
    }
  }
}

namespace {
// Reads the keys its own "pick" field names (";"-separated, in that order) through a reused
// local buffer, so that the same key address carries a different key from row to row, and
// records what each read gave.
class PickRow : public ConfigBase {
 public:
  // One entry for each picked key, in order; nullopt marks an absent key, as distinct from an
  // empty field.
  std::vector<std::optional<std::string>> seen;
  ConfigRowFields saved;  // a copy taken inside ReadData
  void ReadData() override {
    seen.clear();
    const std::string pick = ReadString("pick");
    std::string key;
    size_t from = 0;
    // The last piece sets semi to the size and from to one past it, which ends the loop: "a;b" is
    // read at 0 and 2, then from is 4. The second condition keeps an empty pick from being read as
    // one empty key.
    while (from <= pick.size() && !pick.empty()) {
      size_t semi = pick.find(';', from);
      if (semi == std::string::npos) semi = pick.size();
      key.assign(pick, from, semi - from);
      auto v = dataDic.find(key);
      seen.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
      from = semi + 1;
    }
    saved = dataDic;
  }
};
}  // namespace

TEST_F(ConfigManagerTest, ReadsOfAParseFollowEachRowsKeys) {
  engine::TypeRegistry::Instance().Register<PickRow, ConfigBase>("PickRow", "ConfigBase");
  const std::string longKey(30, 'k');         // longer than a packed key
  const std::string nearKey = "abcdefghijklmnopqrstuvwx";  // the longest packed key
  provider.texts["t"] = "pick|a|b|a|" + longKey + "|" + nearKey + "|ab\r\nt\r\n" +
                        "a;b;ab|1|2|3|L|N|x\r\n"          // a: its last column
                        "b;a;ab|1|2|3|L|N|y\r\n"          // same keys, other order
                        "a;b|4|5\r\n"                      // short row: a reaches its first column
                        "zz;a;" + longKey + ";" + nearKey + "|6|7|8|L2|N2\r\n" +  // an absent key first
                        "a;abcdefghijklmnopqrstuvwy;ab|9|9|10|L|N|z\r\n"        // differs from nearKey at its end
                        "|1\r\n"                                              // reads only pick
                        "ab;a;b|1|2|3|L|N|w\r\n";
  ConfigManager m(provider.fn());
  auto list = m.GetConfig<PickRow>("t");
  ASSERT_TRUE(list);
  using S = std::optional<std::string>;
  // One list per data line. The key order, the number of keys and the row length change from line
  // to line, so a column remembered from the row before would give a wrong value. Key "a" heads
  // two columns: the first row reads "3" from the later one, the short third row reaches only the
  // earlier one and reads "4". The sixth list is empty because that row's pick is empty.
  const std::vector<std::vector<S>> expected = {
      {"3", "2", "x"}, {"2", "3", "y"}, {"4", "5"}, {std::nullopt, "8", "L2", "N2"}, {"10", std::nullopt, "z"}, {}, {"w", "3", "2"}};
  ASSERT_EQ(list->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const PickRow& row = *(*list)[i];
    EXPECT_EQ(row.seen, expected[i]) << "row " << i;
    // The copy taken during the parse reads by itself afterwards, as the row does.
    EXPECT_EQ(row.saved.find("a"), row.dataDic.find("a")) << "row " << i;
    EXPECT_EQ(row.saved.find(longKey), row.dataDic.find(longKey)) << "row " << i;
  }
}

namespace {
// Counts its live instances; ReadData throws on a row whose id is "throw".
class CountedRow : public ConfigBase {
 public:
  // The counters are static and keep their values between uses, so a test sets them back first.
  // Destruction lowers alive but not made.
  static inline int alive = 0;
  static inline int made = 0;
  std::string id;
  CountedRow() {
    ++alive;
    ++made;
  }
  // A copy would skip the counting constructor yet still lower alive when destroyed, so copying is
  // ruled out.
  CountedRow(const CountedRow&) = delete;
  ~CountedRow() override { --alive; }
  void ReadData() override {
    ReadStringTo(id, "id");
    // The row is fully constructed by now, so it counts in made and its destructor has to bring
    // alive down again.
    if (id == "throw") errors::InvalidOperation("bad row");
  }
};
}  // namespace

TEST_F(ConfigManagerTest, RowsLiveWhileAnyHolderKeepsThemAndDieOnce) {
  engine::TypeRegistry::Instance()
      .Register<CountedRow, ConfigBase>("CountedRow", "ConfigBase")
      .Property<std::string>("id", [](const CountedRow& r) { return r.id; }, nullptr, {{"member", "property"}})
      .Attribute(kConfigAttribute, "id");
  CountedRow::alive = CountedRow::made = 0;
  provider.texts["t"] = "id\r\nt\r\na\r\nb\r\nc\r\nb\r\n";
  std::shared_ptr<CountedRow> kept;
  {
    ConfigManager m(provider.fn());
    auto list = m.GetConfig<CountedRow>("t");
    ASSERT_EQ(list->size(), 4u);
    kept = (*list)[2];
    m.ClearDataDic();
    // With the cache cleared and this pointer gone, the single row in kept is all that still holds
    // the table.
    list.reset();
    EXPECT_EQ(CountedRow::alive, 4);  // one held row keeps its table's rows
    EXPECT_EQ(kept->id, "c");
    EXPECT_EQ(kept->dataDic.at("id"), "c");
  }
  kept.reset();
  EXPECT_EQ(CountedRow::alive, 0);
  // The count is still 4, so the table was parsed once and no row was built a second time.
  EXPECT_EQ(CountedRow::made, 4);

  {
    // A keyed table drops the repeated key's row; it is freed with the table.
    ConfigManager m(provider.fn());
    std::shared_ptr<const ConfigMap<std::string, CountedRow>> map;
    // The capture keeps the message about the repeated key "b" out of the test output; the four
    // lines leave three keys.
    CaptureStdout([&] { map = m.GetConfigMap<std::string, CountedRow>("t", false); });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 3u);
    EXPECT_EQ(map->find("b")->dataDic.at("id"), "b");
  }
  EXPECT_EQ(CountedRow::alive, 0);

  // A row failing mid-parse: the rows built so far (it included) are freed, nothing cached.
  CountedRow::made = 0;
  provider.texts["t"] = "id\r\nt\r\na\r\nthrow\r\nc\r\n";
  ConfigManager m(provider.fn());
  EXPECT_THROW(m.GetConfig<CountedRow>("t"), ScriptError);
  // The two are "a" and the failing row; "c" is not built, because parsing stops at the exception.
  EXPECT_EQ(CountedRow::made, 2);
  EXPECT_EQ(CountedRow::alive, 0);
  // The same manager now reads a new text under the same id. Getting "ok" shows that the failed
  // parse left nothing in the cache.
  provider.texts["t"] = "id\r\nt\r\nok\r\n";
  auto list = m.GetConfig<CountedRow>("t");
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->id, "ok");
}

TEST_F(ConfigManagerTest, BuildingRowsOfATableReadAsByName) {
  // Repeated, absent and short-row columns; the parse's key list must give what reading each
  // column by name gives.
  provider.texts["b"] =
      "id|level|type|req_type_2|req_value_2|req_id_4|req_value_4|benefit_id_1|benefit_value_1|level|loc_id|"
      "benefit_display_2|food\r\nt\r\n"
      "a|1|farm|stronghold|3|item|7|food_rate|15|2|name_a|1|100\r\n"
      "b|4|mine|x|0|hero|2|r|5|5\r\n"    // level from its second column; stops before loc_id
      "c|6|house\r\n"                    // level from its first column
      "d|x|walls||9|it|-1|||8|name_d|0|7\r\n";
  ConfigManager m(provider.fn());
  auto list = m.GetConfig<QVBuildingConfig>("b");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  // The header has "level" twice and a row takes the last one it reaches: row a holds 1 and then 2
  // and gives 2, while row c ends after its first and gives 6.
  const std::vector<int32_t> levels = {2, 5, 6, 8};
  // A requirement counts only with a name and a value above zero. Row b loses "x" with 0; row d
  // loses the empty name with 9 and "it" with -1.
  const std::vector<std::vector<QVBuildingLimitData>> limits = {
      {QVBuildingLimitData(1, "stronghold", 3, 0), QVBuildingLimitData(3, "item", 0, 7)},
      {QVBuildingLimitData(3, "hero", 0, 2)},
      {},
      {}};
  for (size_t i = 0; i < list->size(); ++i) {
    const QVBuildingConfig& b = *(*list)[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(b.level, levels[i]);
    // The literal above guards against both ways of reading agreeing on the same wrong column.
    EXPECT_EQ(b.level, b.ReadInt("level"));
    EXPECT_EQ(b.limitArray, limits[i]);
    EXPECT_EQ(b.id, b.ReadString("id"));
    EXPECT_EQ(b.type, b.ReadString("type"));
    EXPECT_EQ(b.nameKey, b.ReadString("loc_id"));
    EXPECT_EQ(b.foodCost, b.ReadInt("food"));
    EXPECT_EQ(b.benefitNames[0], b.ReadString("benefit_id_1"));
    // The member is a float, but this column holds only whole numbers or nothing, so the integer
    // read can be compared exactly: "15" gives 15.0f.
    EXPECT_EQ(b.benefitValues[0], static_cast<float>(b.ReadInt("benefit_value_1")));
    EXPECT_EQ(b.eachBenefitShow[1], b.ReadBool("benefit_display_2"));
    EXPECT_EQ(b.cityZone, "");
    EXPECT_EQ(b.power, 0);
    // The temporaries hold the last requirement pair read.
    EXPECT_EQ(b.tempStringValue, "");
    EXPECT_EQ(b.tempIntValue, 0);
  }
  EXPECT_EQ((*list)[0]->nameKey, "name_a");
  EXPECT_EQ((*list)[1]->nameKey, "");
  EXPECT_EQ((*list)[3]->foodCost, 7);
  EXPECT_TRUE((*list)[0]->eachBenefitShow[1]);
}

namespace {
// Builds a one-key list per row, naming the column its "which" field names: lists made at
// the same address must not be taken for one another.
class ListPerRow : public ConfigBase {
 public:
  std::string value;
  void ReadData() override {
    const ConfigKeys keys{ReadString("which")};
    const KeyColumns cols = Columns(keys);
    // The 0 is the position in keys, not a column of the table.
    ReadStringTo(value, cols, 0);
  }
};
}  // namespace

TEST_F(ConfigManagerTest, KeyListsAreResolvedPerList) {
  engine::TypeRegistry::Instance().Register<ListPerRow, ConfigBase>("ListPerRow", "ConfigBase");
  std::string text = "which|a|b\r\nt\r\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // Neighbouring rows never name the same column: row 0 expects "a0", row 1 "b1", and row 2
    // names a column that does not exist and expects empty text. The row number in each field
    // would expose a value taken from another row.
    const char* which = i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "none";
    text += std::string(which) + "|a" + std::to_string(i) + "|b" + std::to_string(i) + "\r\n";
    expected.push_back(i % 3 == 0 ? "a" + std::to_string(i) : i % 3 == 1 ? "b" + std::to_string(i) : "");
  }
  provider.texts["t"] = text;
  ConfigManager m(provider.fn());
  auto list = m.GetConfig<ListPerRow>("t");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*list)[i]->value, expected[i]) << i;
}

// The sprite-sheet content form: a "SpriteAtlas" data asset beside its texture in a bundle,
// decoded into a SpriteAtlas with its frames and sequences; malformed sheets are refused with
// the field named.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "resources/ResourceManager.h"
#include "resources/SpriteAtlas.h"
#include "resources/tests/BundleTestSupport.h"

namespace {

using json = nlohmann::ordered_json;
using engine::bundle::AssetKind;
using engine::bundle::EntryInput;
using engine::bundle::TextEncoding;

// Installs the decoder on top of the base resource fixture, so a bundle opened in a test can turn
// a data entry typed "SpriteAtlas" into a SpriteAtlas.
class SpriteSheetAssetTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    RegisterSpriteAtlasDecoder();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the bundle state goes first, while the base
    // fixture still stands.
    engine::AssetBundle::ResetForTests();
    restest::ResTest::TearDown();
  }
  // The well-formed sheet that the refusal cases alter one field at a time, so an edit here
  // changes them too. Frame f2 leaves out "y" so that the decode test can see the default.
  // json::array is spelled out because a braced list with a single element, like "animations", may
  // otherwise be read as that element itself.
  static json Sheet() {
    return json{{"name", "army"},
                {"texture", "sheet.png"},
                {"datas", json::array({json{{"name", "f1"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 2}, {"sw", 2}, {"sh", 2}},
                                       json{{"name", "f2"}, {"x", 1}, {"w", 1}, {"h", 2}, {"ox", 1}, {"sw", 2}, {"sh", 2}}})},
                {"animations", json::array({json{{"name", "2_3"}, {"totalFrame", 2}, {"frameRate", 8},
                                                 {"frames", {"f1", "f2"}}}})}};
  }
  // The entry is named "army_config" while the sheet calls itself "army", so a test can tell
  // whether the asset name or the sheet's own name was used.
  static EntryInput SheetEntry(const json& j) {
    return EntryInput{"army_config", AssetKind::Data, TextEncoding::Utf8, "SpriteAtlas", restest::B(j.dump())};
  }
  // Without the texture the sheet still names "sheet.png", which leaves a reference that nothing
  // in the bundle can satisfy.
  std::shared_ptr<engine::AssetBundle> Bundle(const json& sheet, bool withTexture = true) {
    std::vector<EntryInput> entries{SheetEntry(sheet)};
    if (withTexture) entries.push_back(restest::TextureEntry("sheet.png"));
    return engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(std::move(entries)));
  }
};

TEST_F(SpriteSheetAssetTest, ADataAssetWithItsTextureDecodesIntoASheetTheRegistryIndexes) {
  auto ab = Bundle(Sheet());
  ASSERT_TRUE(ab);
  // A data asset that no decoder took would come back as another type, and the cast would give
  // null.
  auto sheet = std::dynamic_pointer_cast<SpriteAtlas>(ab->LoadAsset("army_config"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name(), "army");
  ASSERT_TRUE(sheet->texture);
  // Compares addresses: the sheet shares the texture object that the bundle hands out and does not
  // decode a second one.
  EXPECT_EQ(sheet->texture, ab->LoadAsset<engine::Texture2D>("sheet.png"));
  ASSERT_EQ(sheet->datas.size(), 2u);
  EXPECT_EQ(sheet->datas[1]->name, "f2");
  EXPECT_EQ(sheet->datas[1]->x, 1);
  EXPECT_EQ(sheet->datas[1]->ox, 1);
  EXPECT_EQ(sheet->datas[1]->y, 0);  // absent: 0
  ASSERT_EQ(sheet->animations.size(), 1u);
  EXPECT_EQ(sheet->animations[0]->frames, (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(sheet->animations[0]->frameRate, 8);
  EXPECT_TRUE(sheet->dataDic.empty());  // built when the registry takes it

  auto rc = ResourceManager::Instance().AddNew("army", "SpriteAtlas");
  ResourceManager::Instance().AddSprite(rc, sheet);
  // The dictionaries index the same frame and animation objects that the vectors hold, so both
  // views see the same data.
  EXPECT_EQ(sheet->dataDic.at("f1"), sheet->datas[0]);
  EXPECT_EQ(sheet->animationDic.at("2_3"), sheet->animations[0]);
  EXPECT_TRUE(ResourceManager::Instance().HasResource("army"));
  // Other data assets stay data assets.
  auto other = engine::AssetBundle::LoadFromMemory(engine::bundle::WriteBundle(
      {EntryInput{"list", AssetKind::Data, TextEncoding::Utf8, "AssetAB", restest::B(R"({"datas": []})")}}));
  // This entry also has a "datas" key, but its type name is "AssetAB": the type name picks the
  // decoder, not the content.
  EXPECT_TRUE(std::dynamic_pointer_cast<engine::DataAsset>(other->LoadAsset("list")));
}

TEST_F(SpriteSheetAssetTest, MalformedSheetsAreRefusedNamingTheField) {
  struct Case {
    const char* what;
    json sheet;
    bool texture;
    const char* error;
  };
  auto without = [](const char* key) {
    json j = Sheet();
    j.erase(key);
    return j;
  };
  // Sets the value at a JSON pointer in a fresh copy of the sheet: "/datas/1/name" is the name of
  // the second frame.
  auto with = [](const json::json_pointer& at, json v) {
    json j = Sheet();
    j[at] = std::move(v);
    return j;
  };
  // Each row breaks one thing, and its error text is only a fragment of the message. The oversized
  // value, 1 << 40, is 1099511627776; its low 32 bits are all zero, so a plain narrowing would
  // turn it into a believable 0 instead of an error.
  const Case cases[] = {
      {"no texture", without("texture"), true, "names no texture"},
      {"texture not in the bundle", Sheet(), false, "texture 'sheet.png' cannot be had"},
      {"datas not an array", with(json::json_pointer("/datas"), 3), true, "\"datas\" is not an array"},
      {"a frame without a name", with(json::json_pointer("/datas/1/name"), 7), true, "datas[1] has no name"},
      {"a size past 32 bits", with(json::json_pointer("/datas/0/w"), int64_t{1} << 40), true,
       "datas[0] has a size or offset"},
      {"a rate that is text", with(json::json_pointer("/animations/0/frameRate"), "8"), true,
       "animations[0] has a frame count or rate"},
      {"a frame name that is a number", with(json::json_pointer("/animations/0/frames/1"), 2), true,
       "animations[0].frames holds a name"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    engine::TextureResolver resolve = [&](const std::string& n, engine::TextureScope, std::string* why) {
      if (c.texture && n == "sheet.png") return texture;
      *why = "absent";
      // The type is written out because both returns of the lambda must deduce the same type; a
      // bare nullptr would not compile.
      return std::shared_ptr<engine::Texture2D>();
    };
    EXPECT_FALSE(SpriteAtlasFromJson("army_config", c.sheet, resolve, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with the asset's name.
    EXPECT_EQ(error.rfind("sprite sheet 'army_config': ", 0), 0u) << error;
  }
  // Through a bundle: no asset comes back.
  auto ab = Bundle(Sheet(), false);
  EXPECT_FALSE(ab->LoadAsset("army_config"));
}

}  // namespace

// contentpack refuses scene and template files whose references name a missing object or an
// asset the build does not carry where the file can reach it; what it accepts, the client loads.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"
#include "tools/contentpack/ContentPack.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Creates the parent folders first, since ofstream does not, and replaces what the file held,
// which lets a test write v.prefab again after Describe has written it. Binary mode keeps the
// bytes as given.
void WriteText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Turns the outcome of a build into text the tests can compare: the exception's message, or
// "accepted" when Build returns. Only std::runtime_error and its subclasses are caught, so an
// exception of another type escapes and fails the test.
std::string BuildError(const contentpack::Options& o) {
  try {
    contentpack::Build(o);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "accepted";
}

class ReferenceCheckTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id and the test's name keep the folders of tests run side by side apart. The
    // folder is removed first, in case an earlier process with the same id left one behind.
    root = fs::temp_directory_path() / ("gc_contentpack_refs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    src = root / "src";
    fs::create_directories(src);
    fs::copy_file(fs::path(DEMO_CONTENT_DIR) / "Resource/UI/Atlas/common.png", src / "t.png");
    WriteText(src / "ui.uiatlas", R"({"texture": "t.png", "sprites": [{"name": "item", "rect": [0, 0, 4, 4]}]})");
    WriteText(src / "other.txt", "x");
    WriteText(src / "logo.png", "");
    // overwrite_existing is needed because the line above has just created logo.png; without it
    // copy_file reports an error for an existing target.
    fs::copy_file(src / "t.png", src / "logo.png", fs::copy_options::overwrite_existing);
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    RegisterWidgetTypes();
  }
  void TearDown() override {
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    // SetUp registers the widget types anew for each test, and the test on lists of records adds
    // two types of its own, so the registry is reset between tests.
    TypeRegistry::ResetForTests();
    fs::remove_all(root);
    EngineTest::TearDown();
  }
  // view.ab (depending on atlas.ab) holds v.prefab with the given sprite field and progress
  // bar reference; lone.ab depends on nothing; the built-in resources hold a texture.
  contentpack::Options Describe(const std::string& atlasRef, const std::string& objectRef = R"({"object": "V/Fill"})") {
    // Both references are spliced in as raw JSON, so callers pass a complete value such as
    // {"object": 3}, braces included. The child Fill has the local id 3, which makes {"object":
    // "V/Fill"} and {"object": 3} two names for the same object.
    WriteText(src / "v.prefab", R"({"name": "V", "components": [{"type": "UIProgressBar", "fields": {"foregroundWidget": )" +
                                    objectRef + R"(}}], "children": [{"name": "Fill", "id": 3, "components": [
                                    {"type": "UISprite", "fields": {"spriteName": "item", "atlas": )" +
                                    atlasRef + "}}]}]}");
    // lone.ab is defined but missing from view.ab's dependencies: that lets a case name an entry
    // that exists and still lies out of v.prefab's reach.
    WriteText(src / "d.json", R"({"builtin": {"files": ["logo.png"]},
      "bundles": [{"name": "atlas.ab", "assets": ["t.png", "ui.uiatlas"]},
                  {"name": "view.ab", "assets": ["v.prefab"], "dependencies": ["atlas.ab"]},
                  {"name": "lone.ab", "assets": ["other.txt"]}]})");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    // Both output folders lie under root, so TearDown removes them with the sources.
    o.server = (root / "srv").string();
    o.packageData = (root / "pkg").string();
    return o;
  }
  fs::path root, src;
};

// A reference every build here accepts. Entries are named with "assets/" before the source path,
// so ui.uiatlas becomes assets/ui.uiatlas.
const char* kAtlas = R"({"asset": "atlas", "bundle": "atlas.ab", "name": "assets/ui.uiatlas"})";

// Builds and loads the same content twice, naming the progress bar's foreground once by path and
// once by local id, then checks that the sprite's atlas arrived from the other bundle.
TEST_F(ReferenceCheckTest, AcceptedReferencesLoadInTheClient) {
  for (const char* objectRef : {R"({"object": "V/Fill"})", R"({"object": 3})"}) {
    SCOPED_TRACE(objectRef);
    // Both passes load atlas.ab and view.ab from the same paths, so the bundles of the first pass
    // are dropped before the second builds and loads them again.
    AssetBundle::ResetForTests();
    auto o = Describe(kAtlas, objectRef);
    ASSERT_GT(contentpack::Run(o), 0u);
    fs::path ab = root / "srv/1/android/assetbundles";
    auto atlas = AssetBundle::LoadFromFile((ab / "atlas.ab").string());
    auto view = AssetBundle::LoadFromFile((ab / "view.ab").string());
    ASSERT_TRUE(atlas && view);
    auto tmpl = view->LoadAsset<Template>("assets/v.prefab");
    ASSERT_TRUE(tmpl);
    // The sprite is read from the template itself, without Instantiate, so its atlas reference has
    // to be resolved by the time LoadAsset returns.
    auto fill = tmpl->gameObject()->transform()->GetChild(0)->gameObject()->GetComponent<UISprite>();
    ASSERT_TRUE(fill->atlas());
    EXPECT_TRUE(fill->isValid());
  }
  // A built-in texture may be named by any file.
  EXPECT_EQ(BuildError(Describe(R"({"asset": "texture", "builtin": "logo"})")), "accepted");
}

// Each case spoils one of the two references and leaves the other good, so the expected message
// can only come from the spoiled one.
TEST_F(ReferenceCheckTest, BrokenReferencesAreRefusedAtBuildTime) {
  struct Case {
    const char* name;
    std::string atlasRef, objectRef;
    const char* error;
  };
  // The error is a part of the message, not the whole. In "wrong kind" the entry exists but is
  // asked for as a sprite; in "not a dependency" other.txt is no atlas either, yet the message
  // expected is the one about reach.
  const std::vector<Case> cases = {
      {"missing object", kAtlas, R"({"object": "V/Nope"})", "the object 'V/Nope' is not in the file"},
      {"missing local id", kAtlas, R"({"object": 8})", "no object has the local id 8"},
      {"undefined bundle", R"({"asset": "atlas", "bundle": "none.ab", "name": "x"})", R"({"object": 3})",
       "the build defines no bundle 'none.ab'"},
      {"missing entry", R"({"asset": "atlas", "bundle": "atlas.ab", "name": "assets/none.uiatlas"})", R"({"object": 3})",
       "is missing: no such entry"},
      {"wrong kind", R"({"asset": "sprite", "bundle": "atlas.ab", "name": "assets/ui.uiatlas"})", R"({"object": 3})",
       "is a uiatlas, not a sprite"},
      {"not a dependency", R"({"asset": "atlas", "bundle": "lone.ab", "name": "assets/other.txt"})", R"({"object": 3})",
       "bundle 'lone.ab' is not a dependency of bundle 'view.ab'"},
      {"fonts", R"({"asset": "font", "builtin": "logo"})", R"({"object": 3})", "fonts are not carried by bundles"},
      {"missing built-in", R"({"asset": "texture", "builtin": "none"})", R"({"object": 3})", "is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = BuildError(Describe(c.atlasRef, c.objectRef));
    // A build that wrongly passes fails here too, since "accepted" contains none of the expected
    // texts.
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find("v.prefab"), std::string::npos) << err;
  }
}

// A component whose records refer to objects of the file and to assets.
struct CheckedEntry {
  std::string key;
  // Typed as a handle to Object, so it can hold a game object of the file or an asset such as an
  // atlas; the end of the test below relies on both.
  Handle<Object> gameObject;
};
class CheckedTable : public MonoBehaviour {
 public:
  std::vector<CheckedEntry> data;
};

// Puts the broken reference in the second record behind a good first one, so the message must
// carry the index: field 'data'[1].gameObject.
TEST_F(ReferenceCheckTest, ReferencesInListsOfRecordsAreCheckedLikeFieldReferences) {
  auto& reg = TypeRegistry::Instance();
  reg.Register<CheckedEntry>("CheckedEntry").Field("key", &CheckedEntry::key).Field("gameObject", &CheckedEntry::gameObject);
  // The list names its record type by the string given to Register above, so the two must match.
  reg.Register<CheckedTable>("CheckedTable", "MonoBehaviour").RecordListField("data", "CheckedEntry", &CheckedTable::data);
  // v.prefab of Describe, with a table whose second record holds `second`.
  auto describe = [&](const std::string& second) {
    auto o = Describe(kAtlas);
    // Has to follow Describe, which writes a v.prefab of its own; the other files and the options
    // are kept from it.
    WriteText(src / "v.prefab", R"({"name": "V", "components": [{"type": "CheckedTable", "fields": {"data": [
        {"key": "fill", "gameObject": {"object": "V/Fill"}}, {"key": "second", "gameObject": )" + second + R"(}]}}],
        "children": [{"name": "Fill", "id": 3, "components": [{"type": "UISprite", "fields": {"spriteName": "item"}}]}]})");
    return o;
  };
  struct Case {
    std::string second;
    const char* error;
  };
  const std::vector<Case> cases = {
      {R"({"object": "V/Nope"})", "field 'data'[1].gameObject: the object 'V/Nope' is not in the file"},
      {R"({"object": 8})", "field 'data'[1].gameObject: no object has the local id 8"},
      {R"({"asset": "atlas", "bundle": "atlas.ab", "name": "assets/none.uiatlas"})", "field 'data'[1].gameObject: the atlas"},
      {R"({"asset": "atlas", "bundle": "lone.ab", "name": "assets/other.txt"})", "is not a dependency of bundle 'view.ab'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const std::string err = BuildError(describe(c.second));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_NE(err.find("v.prefab"), std::string::npos) << err;
  }
  // What the tool accepts, the client loads, the references pointing where they say.
  AssetBundle::ResetForTests();
  // Here the second record holds the atlas, an asset in place of an object of the file.
  ASSERT_GT(contentpack::Run(describe(kAtlas)), 0u);
  fs::path ab = root / "srv/1/android/assetbundles";
  auto atlas = AssetBundle::LoadFromFile((ab / "atlas.ab").string());
  auto view = AssetBundle::LoadFromFile((ab / "view.ab").string());
  ASSERT_TRUE(atlas && view);
  auto tmpl = view->LoadAsset<Template>("assets/v.prefab");
  ASSERT_TRUE(tmpl);
  auto table = tmpl->gameObject()->GetComponent<CheckedTable>();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->data.size(), 2u);
  // "V/Fill" must lead to the very object that is the root's first child, not to a copy of it.
  EXPECT_EQ(table->data[0].gameObject.lock(), tmpl->gameObject()->transform()->GetChild(0)->gameObject());
  auto held = table->data[1].gameObject.lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->typeName(), "UIAtlas");
}

}  // namespace

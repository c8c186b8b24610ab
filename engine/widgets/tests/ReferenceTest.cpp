/*
 * Checks how references written in JSON templates are resolved to live objects, components and
 * assets, and that an unresolvable one fails the whole load with a logged reason. Object
 * references are read straight through ObjectTree from text built around one progress bar. Asset
 * references go through a small bundle assembled in memory, which must be loaded before a template
 * naming it is read. Loaded bundles are shared static state, so the fixture resets them around
 * every test. The failure tests are tables of cases matched against a part of the logged line.
 */
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Stream.h"
#include "engine/object/ObjectTree.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

using bundle::AssetKind;
using bundle::EntryInput;
using bundle::TextEncoding;

// Copies the text byte for byte with no terminating zero, as the payload of a bundle entry.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A bundle "assets/ui.ab" with a 64 x 32 texture, a widget atlas over it, a loader atlas and
// the given template.
std::shared_ptr<AssetBundle> UiBundle(const std::string& templateJson) {
  std::vector<EntryInput> entries;
  entries.push_back({"assets/ui/common.png", AssetKind::Texture, TextEncoding::None, "",
                     EncodeTexture(64, 32, std::vector<Color32>(64 * 32, Color32{255, 255, 255, 255}))});
  entries.push_back({"assets/ui/common.uiatlas", AssetKind::UIAtlas, TextEncoding::Utf8, "",
                     Bytes(R"({"texture": "assets/ui/common.png", "sprites": [
                       {"name": "item", "rect": [0, 0, 32, 32]}, {"name": "bar", "rect": [32, 0, 32, 16], "border": [2, 2, 2, 2]}]})")});
  // Points at the same texture but is of kind Atlas, not UIAtlas. The failure test uses it for an
  // asset that exists and still does not suit a sprite's atlas field.
  entries.push_back({"assets/ui/plain.atlas", AssetKind::Atlas, TextEncoding::Utf8, "",
                     Bytes(R"({"texture": "assets/ui/common.png", "sprites": [{"name": "x", "rect": [0, 0, 8, 8]}]})")});
  entries.push_back({"assets/ui/view.prefab", AssetKind::Template, TextEncoding::Utf8, "", Bytes(templateJson)});
  // The name given here is the one references must use in their "bundle" field.
  return AssetBundle::LoadFromStream(std::make_shared<MemoryStream>(bundle::WriteBundle(std::move(entries))), "assets/ui.ab");
}

class ReferenceTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Bundles stay registered by name across tests, so a leftover "assets/ui.ab" could otherwise
    // satisfy a reference here.
    AssetBundle::ResetForTests();
  }
  void TearDown() override {
    // Runs before the base teardown, the reverse of the order in SetUp.
    AssetBundle::ResetForTests();
    WidgetTest::TearDown();
  }
};

// Template text with %REF% standing where the reference goes. "Fill" can be reached by path or by
// its id 4 and carries a sprite. "Empty" has no component, so a reference to it resolves to an
// object but not to a widget.
const char* kBar = R"({"name": "Bar", "components": [{"type": "UIProgressBar", "fields": {"foregroundWidget": %REF%}}],
  "children": [{"name": "Fill", "id": 4, "components": [{"type": "UISprite", "fields": {"spriteName": "bar"}}]},
               {"name": "Empty"}]})";

std::string WithRef(const std::string& ref) {
  std::string s = kBar;
  // Replaces the five characters of the placeholder; the text must contain it, since replace
  // throws when find returns npos.
  s.replace(s.find("%REF%"), 5, ref);
  return s;
}

TEST_F(ReferenceTest, ObjectReferencesByPathOrIdReachTheComponentTheFieldTakes) {
  // Three spellings of one target: by path, by local id, and by path with a component named. The
  // last names the base type UIWidget and must still find the UISprite.
  for (const char* ref : {R"({"object": "Bar/Fill"})", R"({"object": 4})", R"({"object": "Bar/Fill", "component": "UIWidget"})"}) {
    SCOPED_TRACE(ref);
    auto roots = ObjectTree::Read(WithRef(ref));
    ASSERT_TRUE(roots);
    auto bar = roots->front()->GetComponent<UIProgressBar>();
    auto fill = roots->front()->transform()->GetChild(0)->gameObject()->GetComponent<UISprite>();
    EXPECT_EQ(bar->foregroundWidget.lock(), fill);
  }
  // Written back and read again, the copy refers to its own object.
  auto roots = ObjectTree::Read(WithRef(R"({"object": "Bar/Fill"})"));
  auto text = ObjectTree::WriteString(*roots);
  auto again = ObjectTree::Read(text);
  ASSERT_TRUE(again);
  auto fill2 = again->front()->transform()->GetChild(0)->gameObject()->GetComponent<UISprite>();
  EXPECT_EQ(again->front()->GetComponent<UIProgressBar>()->foregroundWidget.lock(), fill2);
  // Both trees are alive at this point, so different pointers prove that the copy's reference was
  // not left aimed at the first tree.
  EXPECT_NE(fill2, roots->front()->transform()->GetChild(0)->gameObject()->GetComponent<UISprite>());
}

// Each case must make Read return nothing and log its reason exactly once, so an error reported at
// two levels would fail here as well.
TEST_F(ReferenceTest, ReferencesThatCannotBeSatisfiedFailTheLoad) {
  struct Case {
    const char* name;
    std::string json;
    const char* error;  // part of the logged line
  };
  const std::vector<Case> cases = {
      {"missing path", WithRef(R"({"object": "Bar/Nope"})"), "is not in the document"},
      {"missing id", WithRef(R"({"object": 9})"), "no object has the local id 9"},
      {"wrong type", WithRef(R"({"object": "Bar/Empty"})"), "wrong type"},
      {"component missing", WithRef(R"({"object": "Bar/Fill", "component": "UILabel"})"), "has no UILabel"},
      {"unknown component type", WithRef(R"({"object": "Bar/Fill", "component": "Nope"})"), "unknown component type"},
      {"bad form", WithRef(R"({"objekt": 1})"), "a reference is"},
      {"asset kind", WithRef(R"({"asset": "movie", "builtin": "x"})"), "must be one of"},
      {"bundle not loaded", WithRef(R"({"asset": "atlas", "bundle": "assets/none.ab", "name": "x"})"), "is not loaded"},
      {"duplicate id",
       R"({"name": "A", "id": 1, "children": [{"name": "B", "id": 1}]})", "the local id 1 is given twice"},
      {"ambiguous path",
       R"({"name": "A", "components": [{"type": "UIDragScrollView", "fields": {"scrollView": {"object": "A/B"}}}],
           "children": [{"name": "B"}, {"name": "B"}]})",
       "names more than one object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(ObjectTree::Read(c.json, "case.prefab"));
    // On a mismatch the last captured line is printed, or an empty string if nothing was logged,
    // since back() on an empty list is undefined.
    EXPECT_EQ(log.CountContaining(c.error), 1u) << (log.lines().empty() ? "" : log.lines().back());
  }
}

TEST_F(ReferenceTest, TemplatesInBundlesUseTheirWidgetAtlasAndItStaysWhileASpriteHoldsIt) {
  auto b = UiBundle(R"({"name": "View", "children": [{"name": "Icon", "components": [{"type": "UISprite", "fields": {
      "atlas": {"asset": "atlas", "bundle": "assets/ui.ab", "name": "assets/ui/common.uiatlas"}, "spriteName": "item",
      "width": 32, "height": 32}}]}]})");
  ASSERT_TRUE(b);
  auto tmpl = b->LoadAsset<Template>("assets/ui/view.prefab");
  ASSERT_TRUE(tmpl);
  // The panel gives the copy a place to draw; without one above it the sprite could not get the
  // draw call checked below.
  auto view = tmpl->Instantiate(Panel("p", 1)->transform());
  ASSERT_TRUE(view);
  auto icon = view->transform()->GetChild(0)->gameObject()->GetComponent<UISprite>();
  ASSERT_TRUE(icon->atlas());
  EXPECT_EQ(icon->atlas()->name(), "assets/ui/common.uiatlas");
  ASSERT_TRUE(icon->GetAtlasSprite());
  EXPECT_EQ(icon->atlas()->GetSprite("bar")->borderLeft, 2);
  EXPECT_TRUE(icon->hasGeometry());  // it draws
  icon->gameObject()->setLayer(kUI);
  UIPanel::UpdateAll();
  EXPECT_TRUE(icon->drawCall());
  // The atlas is in use while sprites hold it.
  std::weak_ptr<UIAtlas> atlas = icon->atlas();
  // With the template dropped, the sprite in the view is what still holds the atlas, so this
  // release must leave it alone.
  tmpl.reset();
  b->ReleaseUnusedObjects();
  auto held = atlas.lock();
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->destroyed());
  // The locked pointer is itself a strong reference and has to go before the later releases, or it
  // would keep the atlas in use.
  held.reset();
  Object::DestroyImmediate(view);
  // Destroying the object does not clear these local pointers, and each would still keep its
  // object, and through the sprite the atlas, in memory.
  view.reset();
  icon.reset();
  Frame();  // the frame loop lets go of the destroyed behaviours
  b->ReleaseUnusedObjects();
  b->ReleaseUnusedObjects();
  auto left = atlas.lock();
  // Either outcome counts as released: the object is gone, or it is still in memory but marked
  // destroyed.
  EXPECT_TRUE(!left || left->destroyed());
  // Writing the copy names the atlas as it was found.
  auto again = b->LoadAsset<Template>("assets/ui/view.prefab");
  auto text = ObjectTree::WriteString({again->gameObject()});
  EXPECT_NE(text.find("\"bundle\": \"assets/ui.ab\""), std::string::npos);
}

TEST_F(ReferenceTest, AssetReferencesTheBundleCannotSatisfyFailTheTemplate) {
  struct Case {
    const char* name;
    const char* ref;
    const char* error;
  };
  // The cases fail at different steps: looking up the entry, comparing its kind with the "asset"
  // word, fitting the loaded object to the field, and looking up a built-in. The plain atlas
  // passes the kind check as an "atlas" and fails only at the field.
  const std::vector<Case> cases = {
      {"missing entry", R"({"asset": "atlas", "bundle": "assets/ui.ab", "name": "assets/ui/none.uiatlas"})", "has no 'assets/ui/none.uiatlas'"},
      {"wrong kind", R"({"asset": "texture", "bundle": "assets/ui.ab", "name": "assets/ui/common.uiatlas"})", "is a UIAtlas, not a texture"},
      {"wrong type for the field", R"({"asset": "atlas", "bundle": "assets/ui.ab", "name": "assets/ui/plain.atlas"})", "of the wrong type for the field"},
      {"missing built-in", R"({"asset": "texture", "builtin": "Textures/none"})", "the built-in resources have no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a bundle under the same name with a different template, so the previous one
    // must be gone first.
    AssetBundle::ResetForTests();
    auto b = UiBundle(std::string(R"({"name": "View", "components": [{"type": "UISprite", "fields": {"atlas": )") + c.ref + "}}]}");
    ASSERT_TRUE(b);
    LogCapture log;
    EXPECT_FALSE(b->LoadAsset("assets/ui/view.prefab"));
    // At least one line, not exactly one, because a failure inside a bundle may be reported again
    // by the load around it. The first line is printed on a mismatch, as it is nearest to the
    // cause.
    EXPECT_GE(log.CountContaining(c.error), 1u) << (log.lines().empty() ? "" : log.lines().front());
  }
}

TEST_F(ReferenceTest, InstantiateKeepsTheSpritesAtlas) {
  auto s = Sprite(rootGo, "s", atlasA, "btn", 0);
  auto copy = GameObject::Instantiate(s->gameObject(), rootGo->transform());
  ASSERT_TRUE(copy);
  // The atlas was assigned in code and did not come from a bundle, so the copy must share the same
  // object and not look it up by name.
  EXPECT_EQ(copy->GetComponent<UISprite>()->atlas(), atlasA);
  EXPECT_TRUE(copy->GetComponent<UISprite>()->isValid());
}

}  // namespace
}  // namespace engine

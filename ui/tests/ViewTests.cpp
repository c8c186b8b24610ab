/*
 * Drives a view through binding, showing, hiding and disposal on small hand-built object trees,
 * and checks which overridable steps run and in what order. A recording subclass turns those steps
 * into a list of strings, which a test usually clears after binding so that only later calls are
 * compared. SetPrefab comes first, since a view without a live object skips its show and hide
 * steps. The background sizing tests need no bound view, only a widget and the design size held in
 * Global.
 */
#include "ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/tests/CoreFakes.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UITexture.h"

using coretest::ErrorType;
using engine::GameObject;

namespace {

// Records the steps the base class runs.
class RecordingView : public View {
 public:
  // Filled in call order, so one comparison checks which steps ran, how often and in what
  // sequence.
  std::vector<std::string> steps;
  void Start() override { steps.push_back("Start"); }
  void LanguageText() override { steps.push_back("LanguageText"); }
  void Adaptive() override { steps.push_back("Adaptive"); }
  // The argument count goes into the entry, which lets a test see that the data given to Showing
  // arrived here.
  void Show(const Args& data) override { steps.push_back("Show " + std::to_string(data.size())); }
  void Hide() override { steps.push_back("Hide"); }
};

// Returns the child so that calls can be nested to build paths such as "A/B".
std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name) {
  auto go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

class ViewTest : public coretest::CoreTest {};

TEST_F(ViewTest, SetPrefabBindsAppliesOffsetsThenStartsAndAdapts) {
  // Both offsets must be in place before SetPrefab, which applies them while binding.
  Global::pixelOffest = {0, -60};
  Global::pixelOffestBottom = {0, 34};
  auto root = GameObject::Create("TestView");
  auto top = Child(root, "Top")->AddComponent<engine::UIAnchor>();
  auto bottom = Child(root, "Bottom")->AddComponent<engine::UIAnchor>();
  RecordingView v;
  v.viewName = "TestView";
  v.SetPrefab(root);
  EXPECT_EQ(v.mGameObject.lock(), root);
  EXPECT_EQ(v.mTransform.lock(), root->transform());
  EXPECT_EQ(top->pixelOffset, engine::Vector2(0, -60));
  EXPECT_EQ(bottom->pixelOffset, engine::Vector2(0, 34));
  EXPECT_EQ(v.steps, (std::vector<std::string>{"Start", "Adaptive"}));
}

TEST_F(ViewTest, TemplateWithoutTopOrBottomOrAnchorsBindsWithoutOffsets) {
  Global::pixelOffest = {0, -60};
  auto root = GameObject::Create("Plain");
  // Covers two gaps at once: "Top" exists without an anchor and "Bottom" does not exist.
  Child(root, "Top");  // no anchor
  RecordingView v;
  v.SetPrefab(root);
  EXPECT_EQ(v.steps, (std::vector<std::string>{"Start", "Adaptive"}));
  EXPECT_TRUE(v.mGameObject);
}

TEST_F(ViewTest, LanguageTextRunsOnceUntilTheFlagIsSetAgain) {
  auto root = GameObject::Create("V");
  RecordingView v;
  v.SetPrefab(root);
  // Starting inactive means the later IsShow result must come from Showing.
  root->SetActive(false);
  v.steps.clear();
  // The first Showing runs LanguageText although the test never set the flag, and it does so ahead
  // of Show.
  v.Showing(Args{1, 2});
  EXPECT_TRUE(v.IsShow());
  v.Hiding();
  EXPECT_FALSE(v.IsShow());
  v.Showing(Args{});
  v.isLanguageText = true;  // what a language change does
  // Null arguments still reach Show and count as size 0, just like an empty list.
  v.Showing(Args::Null());
  EXPECT_EQ(v.steps, (std::vector<std::string>{"LanguageText", "Show 2", "Hide", "Show 0", "LanguageText", "Show 0"}));
}

TEST_F(ViewTest, UnboundDisposedOrEngineDestroyedViewsSkipEveryStep) {
  RecordingView unbound;
  unbound.Showing(Args{});
  unbound.Hiding();
  unbound.Dispose();
  EXPECT_TRUE(unbound.steps.empty());
  EXPECT_FALSE(unbound.IsShow());

  auto root = GameObject::Create("V");
  RecordingView v;
  v.SetPrefab(root);
  v.steps.clear();
  v.Dispose();
  // Dispose drops both handles at once, while the object itself lives until the frame ends.
  EXPECT_FALSE(v.mGameObject);
  EXPECT_FALSE(v.mTransform);
  EXPECT_FALSE(root->destroyed());  // destroyed at the end of the frame
  Frame();
  EXPECT_TRUE(root->destroyed());
  v.Showing(Args{});
  v.Hiding();
  // A second Dispose is harmless, as is one on a view that was never bound.
  v.Dispose();
  EXPECT_FALSE(v.IsShow());
  EXPECT_TRUE(v.steps.empty());

  auto other = GameObject::Create("W");
  RecordingView w;
  w.SetPrefab(other);
  w.steps.clear();
  // Here the object goes without Dispose, so the view must notice by itself that its target is
  // dead. Showing and Hiding then do nothing, but a child lookup raises.
  engine::Object::DestroyImmediate(other);
  w.Showing(Args{});
  w.Hiding();
  EXPECT_FALSE(w.IsShow());
  EXPECT_TRUE(w.steps.empty());
  EXPECT_EQ(ErrorType([&] { w.GetChildGO("A"); }), "NullReferenceException");
}

TEST_F(ViewTest, ChildLookupsByPathAndABadPathRaises) {
  auto root = GameObject::Create("V");
  auto a = Child(root, "A");
  auto b = Child(a, "B");
  auto tex = b->AddComponent<engine::UITexture>();
  b->SetActive(false);  // inactive children are found too
  View v;
  v.SetPrefab(root);
  EXPECT_EQ(v.GetChildGO("A/B"), b);
  EXPECT_EQ(v.GetChildTF("A"), a->transform());
  EXPECT_EQ(v.GetComponent<engine::UITexture>("A/B"), tex);
  // A valid path without the requested component gives null, whereas a path that does not resolve
  // raises.
  EXPECT_EQ(v.GetComponent<engine::UIAnchor>("A/B"), nullptr);
  EXPECT_EQ(ErrorType([&] { v.GetChildGO("A/C"); }), "NullReferenceException");
  // "B" exists only below "A", so lookups follow the path from the root and do not search deeper
  // levels.
  EXPECT_EQ(ErrorType([&] { v.GetChildTF("B"); }), "NullReferenceException");
  EXPECT_EQ(ErrorType([&] { v.GetComponent<engine::UITexture>("X"); }), "NullReferenceException");
}

struct FitCase {
  int texW, texH, designW, designH;
  bool pad, padFix;
  int wantW, wantH;
};

// The larger of (designW + 2) / texW and (designH + 2) / texH scales both sides. In the first row
// 1.082 loses to 3.844, giving 3844 x 1922. Results are truncated, not rounded: the reduced pad
// row computes 2921.44 x 1460.72 and expects 2921 x 1460.
TEST_F(ViewTest, BackgroundTextureFitTable) {
  const FitCase cases[] = {
      {1000, 500, 1080, 1920, false, false, 3844, 1922},  // height fit: 1922 / 500
      {500, 1000, 1080, 1920, false, false, 1082, 2164},  // width fit: 1082 / 500
      {1000, 500, 1440, 1920, true, false, 3844, 1922},   // pad without padFix: as before
      {1000, 500, 1440, 1920, true, true, 2921, 1460},    // pad + padFix: 0.76 · 1922 / 500
      {1000, 500, 1440, 1920, false, true, 3844, 1922},   // padFix alone changes nothing
  };
  for (const auto& c : cases) {
    Global::designWidth = c.designW;
    Global::designHeight = c.designH;
    // Set for every row, because Global outlives the loop pass and a pad value would carry over.
    Global::isPadScreen = c.pad;
    auto go = GameObject::Create("bg");
    auto t = go->AddComponent<engine::UITexture>();
    t->setMainTexture(std::make_shared<engine::Texture2D>(c.texW, c.texH));
    View v;
    v.SetBackgroundUITextureFit(t, c.padFix);
    EXPECT_EQ(t->width(), c.wantW) << c.texW << "x" << c.texH << " pad " << c.pad << c.padFix;
    EXPECT_EQ(t->height(), c.wantH) << c.texW << "x" << c.texH << " pad " << c.pad << c.padFix;
  }
}

TEST_F(ViewTest, BackgroundTextureFit2UsesTheCurrentSizeAndTheLargerScale) {
  Global::designWidth = 1080;
  Global::designHeight = 1920;
  Global::isPadScreen = true;
  auto t = GameObject::Create("bg")->AddComponent<engine::UITexture>();
  // A square texture would lead to 1922 x 1922, so the expected 3844 x 1922 can come only from the
  // widget's own size.
  t->setMainTexture(std::make_shared<engine::Texture2D>(10, 10));  // not used by Fit2
  t->SetDimensions(1000, 500);
  View v;
  v.SetBackgroundUITextureFit2(t);
  EXPECT_EQ(t->width(), 3844);
  EXPECT_EQ(t->height(), 1922);
  // The first fit overwrote the dimensions, so they are set again before the width case.
  t->SetDimensions(500, 1000);
  v.SetBackgroundUITextureFit2(t);
  EXPECT_EQ(t->width(), 1082);
  EXPECT_EQ(t->height(), 2164);
}

TEST_F(ViewTest, ZeroSizedTexturesRaiseAndChangeNothing) {
  // Textures are never empty, but a widget without one keeps whatever size it has.
  View v;
  // One zero side is enough to raise. The size is checked after each call to show that nothing was
  // written before the exception, and the second fit relies on that to start from the same values.
  for (auto [w, h] : {std::pair{0, 500}, std::pair{500, 0}, std::pair{0, 0}}) {
    auto t = GameObject::Create("bg")->AddComponent<engine::UITexture>();
    t->SetDimensions(w, h);
    EXPECT_EQ(ErrorType([&] { v.SetBackgroundUITextureFit(t, false); }), "OverflowException") << w << "x" << h;
    EXPECT_EQ(t->width(), w);
    EXPECT_EQ(t->height(), h);
    EXPECT_EQ(ErrorType([&] { v.SetBackgroundUITextureFit2(t); }), "OverflowException") << w << "x" << h;
    EXPECT_EQ(t->width(), w);
    EXPECT_EQ(t->height(), h);
  }
}

}  // namespace

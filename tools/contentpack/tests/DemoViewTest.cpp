// The demo content's list view: built by contentpack, loaded from its bundles, shown and
// scrolled.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/object/ObjectTree.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UILayout.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/WidgetTypes.h"
#include "tools/contentpack/ContentPack.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

class DemoViewTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    out = fs::temp_directory_path() / ("gc_demo_view_" + std::to_string(::getpid()));
    fs::remove_all(out);
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    ResetWidgetsForTests();
    RegisterWidgetTypes();
  }
  void TearDown() override {
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    ResetWidgetsForTests();
    TypeRegistry::ResetForTests();
    fs::remove_all(out);
    EngineTest::TearDown();
  }
  fs::path out;
};

TEST_F(DemoViewTest, TheListViewLoadsDrawsItsGridTweensItsTipAndScrolls) {
  contentpack::Options o;
  o.source = DEMO_CONTENT_DIR;
  o.description = "content.json";
  o.server = out.string();
  ASSERT_GT(contentpack::Run(o), 0u);
  const fs::path ab = out / "100/android/assetbundles";
  auto atlas = AssetBundle::LoadFromFile((ab / "assets/resource/atlas/common.ab").string());
  auto views = AssetBundle::LoadFromFile((ab / "assets/resource/ui/prefabs/demolistview.ab").string());
  ASSERT_TRUE(atlas && views);
  auto tmpl = views->LoadAsset<Template>("assets/resource/ui/prefabs/demolistview.prefab");
  ASSERT_TRUE(tmpl);
  auto view = tmpl->Instantiate();
  ASSERT_TRUE(view);
  Frame(0.25);  // Start: the grid places its items, the tweens begin

  auto scroll = view->transform()->GetChild(0)->gameObject();
  auto sv = scroll->GetComponent<UIScrollView>();
  auto panel = scroll->GetComponent<UIPanel>();
  auto grid = scroll->transform()->GetChild(0);
  ASSERT_TRUE(sv && panel);
  ASSERT_EQ(grid->childCount(), 9);
  EXPECT_EQ(grid->GetChild(4)->localPosition(), Vector3(110, -110, 0));
  EXPECT_EQ(grid->GetChild(8)->localPosition(), Vector3(220, -220, 0));
  // Every item draws from the demo atlas, in one draw call of the list's panel.
  UIPanel::UpdateAll();
  ASSERT_EQ(panel->drawCalls().size(), 1u);
  EXPECT_EQ(panel->drawCalls()[0]->widgets.size(), 9u);
  auto item = grid->GetChild(0)->gameObject()->GetComponent<UISprite>();
  EXPECT_EQ(item->atlas()->name(), "assets/resource/ui/atlas/widgets.uiatlas");

  // The progress bar drives its foreground; the tip tweens in.
  auto progress = view->transform()->GetChild(2)->gameObject()->GetComponent<UIProgressBar>();
  auto fill = view->transform()->GetChild(2)->GetChild(0)->gameObject()->GetComponent<UISprite>();
  EXPECT_EQ(progress->foregroundWidget.lock(), fill);
  EXPECT_EQ(fill->drawRegion.z, 0.25f);
  auto tip = view->transform()->GetChild(1)->gameObject();
  EXPECT_EQ(tip->GetComponent<UILabel>()->alpha(), 0.5f);
  Frame(0.25);
  EXPECT_EQ(tip->GetComponent<UILabel>()->alpha(), 1.0f);
  EXPECT_EQ(tip->transform()->localPosition(), Vector3(0, -300, 0));

  // Scrolling: the content (320 high) moves up within the 200-high region, and no further
  // than its bottom allows.
  EXPECT_EQ(sv->bounds().size().y, 320);
  sv->dragEffect = UIScrollView::DragEffect::None;
  sv->Press(true);
  sv->Drag({0, 50});
  EXPECT_EQ(scroll->transform()->localPosition().y, 50);
  EXPECT_EQ(panel->clipOffset().y, -50);
  sv->Drag({0, 200});
  sv->Press(false);  // restricted at once: the bottoms meet
  EXPECT_EQ(scroll->transform()->localPosition().y, 120);
  sv->ResetPosition();
  EXPECT_EQ(scroll->transform()->localPosition().y, 0);
}

}  // namespace

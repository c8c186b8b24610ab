#include <functional>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/tests/WidgetTestUtil.h"

namespace engine {
namespace {

class WidgetLayoutTest : public WidgetTest {};

TEST_F(WidgetLayoutTest, PivotIndexesOffsetsAndCorners) {
  const Vector2 expected[9] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
  auto w = Child(rootGo, "w")->AddComponent<UIWidget>();
  w->SetDimensions(100, 40);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    w->setPivotIndex(i);
    EXPECT_EQ(w->pivotOffset(), expected[i]);
    auto c = w->localCorners();  // BL, TL, TR, BR
    EXPECT_EQ(c[0], Vector3(-expected[i].x * 100, -expected[i].y * 40, 0));
    EXPECT_EQ(c[2], Vector3((1 - expected[i].x) * 100, (1 - expected[i].y) * 40, 0));
  }
  EXPECT_THROW(w->setPivotIndex(9), ScriptError);
  EXPECT_THROW(w->setPivotIndex(-1), ScriptError);
  EXPECT_EQ(w->pivot(), UIWidget::Pivot::BottomRight);  // unchanged by the failed calls
  // Sizes never go negative; aspect keeping follows the width.
  w->setWidth(-5);
  EXPECT_EQ(w->width(), 0);
  w->keepAspectRatio = UIWidget::AspectRatioSource::BasedOnWidth;
  w->aspectRatio = 2.0f;
  w->setWidth(90);
  EXPECT_EQ(w->height(), 45);
  // The collider follows the widget when asked to.
  auto box = w->gameObject()->AddComponent<BoxCollider>();
  w->autoResizeBoxCollider = true;
  w->setPivot(UIWidget::Pivot::TopLeft);
  EXPECT_EQ(box->size, Vector3(90, 45, 1));
  EXPECT_EQ(box->center, Vector3(45, -22.5f, 0));
}

TEST_F(WidgetLayoutTest, RootFitsTheScreen) {
  struct Case {
    int sw, sh;
    UIRoot::Scaling style;
    bool fitW, fitH;
    int manualW, manualH;
    int expected;
  } cases[] = {
      {1080, 1920, UIRoot::Scaling::Constrained, true, false, 1080, 1920, 1920},
      {720, 1280, UIRoot::Scaling::Constrained, true, false, 1080, 1920, 1920},
      {1080, 2340, UIRoot::Scaling::Constrained, true, false, 1080, 1920, 2340},
      {1536, 2048, UIRoot::Scaling::Constrained, false, true, 1080, 1920, 1920},
      {1536, 2048, UIRoot::Scaling::Constrained, true, true, 1080, 1920, 1920},   // wider: fit height
      {1080, 2340, UIRoot::Scaling::Constrained, true, true, 1080, 1920, 2340},   // taller: fit width
      {1080, 1920, UIRoot::Scaling::Flexible, true, false, 1080, 720, 1536},      // clamped to maximum
      {300, 200, UIRoot::Scaling::Flexible, false, false, 1080, 720, 320},        // clamped to minimum
      {1080, 1920, UIRoot::Scaling::ConstrainedOnMobiles, true, false, 1080, 1920, 1920},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
    Screen::SetResolution(c.sw, c.sh, true);
    root->scalingStyle = c.style;
    root->fitWidth = c.fitW;
    root->fitHeight = c.fitH;
    root->manualWidth = c.manualW;
    root->manualHeight = c.manualH;
    EXPECT_EQ(root->activeHeight(), c.expected);
    root->UpdateScale();
    EXPECT_FLOAT_EQ(root->transform()->localScale().x, 2.0f / c.expected);
    EXPECT_FLOAT_EQ(root->pixelSizeAdjustment(), static_cast<float>(c.expected) / c.sh);
  }
  EXPECT_FLOAT_EQ(UIRoot::GetPixelSizeAdjustment(camera->gameObject()), root->pixelSizeAdjustment());
  EXPECT_FLOAT_EQ(UIRoot::GetPixelSizeAdjustment(GameObject::Create("loose")), 1.0f);
}

TEST_F(WidgetLayoutTest, DrawCallsAndRenderQueuesFollowPanelAndDepthOrder) {
  // A panel that starts at 3551 (drawn after), one at 3001, and an automatic one after both.
  auto high = Panel("Default", 51);
  high->renderQueue = UIPanel::RenderQueue::StartAt;
  high->startingRenderQueue = 3551;
  auto low = Panel("Scene", 1);
  low->renderQueue = UIPanel::RenderQueue::StartAt;
  low->startingRenderQueue = 3001;
  auto top = Panel("Top", 60);

  auto a1 = Sprite(low->gameObject(), "a1", atlasA, "btn", 3);
  auto b1 = Sprite(low->gameObject(), "b1", atlasB, "icon", 5);
  auto a0 = Sprite(low->gameObject(), "a0", atlasA, "bg", 1);
  auto a2 = Sprite(low->gameObject(), "a2", atlasA, "btn", 7);
  auto a3 = Sprite(low->gameObject(), "a3", atlasA, "btn", 7);   // same depth: creation order
  auto h1 = Sprite(high->gameObject(), "h1", atlasB, "icon", -10);
  auto h2 = Sprite(high->gameObject(), "h2", atlasB, "icon", 100);
  auto t1 = Sprite(top->gameObject(), "t1", atlasA, "btn", 0);
  auto plain = Child(low->gameObject(), "plain")->AddComponent<UIWidget>();  // draws nothing
  auto missing = Sprite(low->gameObject(), "missing", atlasA, "nope", 4);    // no frame: nothing
  auto zero = Sprite(low->gameObject(), "zero", atlasA, "btn", 2);
  zero->SetDimensions(0, 10);

  EXPECT_EQ(a0->drawCall(), nullptr);  // nothing rendered yet
  Frame();                             // panels render in LateUpdate

  // Low panel: [a0 a1] atlas A, [b1] atlas B, [a2 a3] atlas A again.
  ASSERT_EQ(low->drawCalls().size(), 3u);
  EXPECT_EQ(a0->drawCall(), a1->drawCall());
  EXPECT_EQ(a0->drawCall()->renderQueue, 3001);
  EXPECT_EQ(b1->drawCall()->renderQueue, 3002);
  EXPECT_EQ(a2->drawCall(), a3->drawCall());
  EXPECT_EQ(a2->drawCall()->renderQueue, 3003);
  EXPECT_EQ(a0->drawCall()->depthStart, 1);
  EXPECT_EQ(a0->drawCall()->depthEnd, 3);
  std::vector<std::string> order;
  for (auto& w : low->widgets()) order.push_back(w->gameObject()->name());
  EXPECT_EQ(order, (std::vector<std::string>{"a0", "a1", "b1", "a2", "a3"}));
  EXPECT_EQ(plain->drawCall(), nullptr);
  EXPECT_EQ(missing->drawCall(), nullptr);
  EXPECT_EQ(zero->drawCall(), nullptr);
  // High panel: one batch at its own start; the automatic panel continues after it.
  EXPECT_EQ(h1->drawCall(), h2->drawCall());
  EXPECT_EQ(h1->drawCall()->renderQueue, 3551);
  EXPECT_EQ(t1->drawCall()->renderQueue, 3552);

  // Moving b1 above a3 merges the atlas A batches; the queues are reassigned.
  b1->setDepth(8);
  Frame();
  ASSERT_EQ(low->drawCalls().size(), 2u);
  EXPECT_EQ(a3->drawCall(), a0->drawCall());
  EXPECT_EQ(b1->drawCall()->renderQueue, 3002);
  // Explicit: every draw call at the starting queue.
  low->renderQueue = UIPanel::RenderQueue::Explicit;
  UIPanel::UpdateAll();
  EXPECT_EQ(a0->drawCall()->renderQueue, 3001);
  EXPECT_EQ(b1->drawCall()->renderQueue, 3001);
  // A panel that is switched off loses its draw calls; an invisible widget has none.
  high->gameObject()->SetActive(false);
  b1->setAlpha(0);
  UIPanel::UpdateAll();
  EXPECT_EQ(h1->drawCall(), nullptr);
  EXPECT_EQ(b1->drawCall(), nullptr);
  EXPECT_EQ(t1->drawCall()->renderQueue, 3000);  // automatic, first of the running queue
}

TEST_F(WidgetLayoutTest, PanelClippingAlphaAndClipMoves) {
  auto p = Panel("list", 10);
  EXPECT_FALSE(p->hasClipping());
  p->setClipping(UIPanel::Clipping::SoftClip);
  p->setBaseClipRegion({0, 0, 200, 100});
  EXPECT_TRUE(p->hasClipping());
  EXPECT_THROW(p->setClipping(static_cast<UIPanel::Clipping>(2)), ScriptError);
  auto inside = Sprite(p->gameObject(), "in", atlasB, "icon", 1, {50, 0, 0});
  auto outside = Sprite(p->gameObject(), "out", atlasB, "icon", 1, {300, 0, 0});
  auto edge = Sprite(p->gameObject(), "edge", atlasB, "icon", 1, {120, 0, 0});  // 88..152 overlaps 100
  EXPECT_TRUE(p->IsVisible(*inside));
  EXPECT_FALSE(p->IsVisible(*outside));
  EXPECT_TRUE(p->IsVisible(*edge));
  EXPECT_TRUE(p->IsVisible(inside->transform()->position()));
  EXPECT_FALSE(p->IsVisible(outside->transform()->position()));

  int movesA = 0, movesB = 0;
  p->onClipMove.Add([&](UIPanel&) { ++movesA; });
  p->setClipOffset({250, 0});
  EXPECT_EQ(movesA, 1);
  p->setClipOffset({250, 0});  // no change, no notification
  EXPECT_EQ(movesA, 1);
  EXPECT_EQ(p->finalClipRegion(), Vector4(250, 0, 200, 100));
  EXPECT_TRUE(p->IsVisible(*outside));
  EXPECT_FALSE(p->IsVisible(*inside));
  p->onClipMove.Set([&](UIPanel&) { ++movesB; });  // replace
  p->setClipOffset({0, 0});
  EXPECT_EQ(movesA, 1);
  EXPECT_EQ(movesB, 1);

  // World corners BL, TL, TR, BR of the region, through the root's scale.
  auto c = p->worldCorners();
  const float s = 2.0f / 1920.0f;
  EXPECT_NEAR(c[0].x, -100 * s, 1e-6f);
  EXPECT_NEAR(c[0].y, -50 * s, 1e-6f);
  EXPECT_NEAR(c[1].y, 50 * s, 1e-6f);
  EXPECT_NEAR(c[2].x, 100 * s, 1e-6f);
  EXPECT_NEAR(c[3].y, -50 * s, 1e-6f);
  EXPECT_EQ(p->GetViewSize(), Vector2(200, 100));
  // A panel that does not clip sees the whole screen.
  auto full = Panel("full", 0);
  auto fc = full->worldCorners();
  EXPECT_NEAR(fc[0].x, -0.5625f, 1e-5f);
  EXPECT_NEAR(fc[2].y, 1.0f, 1e-5f);
  EXPECT_EQ(full->GetViewSize(), Vector2(1080, 1920));

  // Alpha multiplies down nested panels.
  p->setAlpha(0.5f);
  auto nested = Child(p->gameObject(), "nested")->AddComponent<UIPanel>();
  nested->setAlpha(0.5f);
  auto w = Sprite(nested->gameObject(), "w", atlasA, "btn", 0);
  w->setAlpha(0.5f);
  EXPECT_FLOAT_EQ(w->finalAlpha(), 0.125f);
  EXPECT_EQ(w->panel(), nested);
  p->setAlpha(7);
  EXPECT_EQ(p->alpha(), 1.0f);
}

TEST_F(WidgetLayoutTest, TexturesSpritesAndProgressBars) {
  auto tex = std::make_shared<Texture2D>(256, 128);
  auto ut = Child(rootGo, "tex")->AddComponent<UITexture>();
  ut->MakePixelPerfect();  // no texture: unchanged
  EXPECT_EQ(ut->width(), 100);
  ut->setMainTexture(tex);
  ut->MakePixelPerfect();
  EXPECT_EQ(ut->width(), 256);
  EXPECT_EQ(ut->height(), 128);
  auto mat = std::make_shared<Material>(Shader::Find("Unlit/Transparent Colored"));
  mat->SetVector("_Rect", {0, 0, 1, 1});
  ut->setMaterial(mat);
  EXPECT_EQ(ut->material(), mat);
  EXPECT_EQ(ut->mainTexture(), tex);

  auto s = Sprite(rootGo, "s", atlasA, "bg", 0);
  EXPECT_EQ(s->width(), 300);
  s->setSpriteName("btn");
  s->MakePixelPerfect();
  EXPECT_EQ(s->height(), 60);

  auto barGo = Child(rootGo, "bar");
  auto bar = barGo->AddComponent<UIProgressBar>();
  auto fg = Sprite(barGo, "fg", atlasA, "btn", 1);
  bar->foregroundWidget = Handle<UIWidget>(std::static_pointer_cast<UIWidget>(fg));
  int changes = 0;
  bar->onChange.Add([&] {
    ++changes;
    EXPECT_EQ(UIProgressBar::current(), bar.get());
  });
  bar->setValue(0.25f);
  EXPECT_EQ(fg->drawRegion, Vector4(0, 0, 0.25f, 1));
  bar->setValue(3.0f);
  EXPECT_EQ(bar->value(), 1.0f);
  bar->setValue(1.0f);  // unchanged: no notification
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(bar->setValue(std::nanf("")), ScriptError);
  fg->type = UISprite::Type::Filled;
  bar->numberOfSteps = 5;
  bar->setValue(0.3f);  // snapped to 0.25
  EXPECT_EQ(bar->value(), 0.25f);
  EXPECT_EQ(fg->fillAmount(), 0.25f);
}

TEST_F(WidgetLayoutTest, AnchorsPlaceByScreenSideAndPixelOffset) {
  auto bar = Child(rootGo, "ScreenFixedTop", {0, 0, -5});
  auto anchor = bar->AddComponent<UIAnchor>();
  anchor->side = UIAnchor::Side::Top;
  anchor->pixelOffset = {0, -20};
  anchor->Apply();
  // Top of a 1920-high screen, 20 pixels down: UI y 940.
  EXPECT_NEAR(bar->transform()->localPosition().y, 940.0f, 1e-2f);
  EXPECT_NEAR(bar->transform()->localPosition().x, 0.0f, 1e-2f);
  EXPECT_FLOAT_EQ(bar->transform()->localPosition().z, -5.0f);
  // Relative to a widget container.
  auto box = Child(rootGo, "box", {100, 100, 0})->AddComponent<UIWidget>();
  box->SetDimensions(200, 100);
  auto child = Child(rootGo, "corner");
  auto a2 = child->AddComponent<UIAnchor>();
  a2->container = box->gameObject();
  a2->side = UIAnchor::Side::BottomLeft;
  a2->pixelOffset = {10, 5};
  a2->Apply();
  EXPECT_NEAR(child->transform()->localPosition().x, 10.0f, 1e-2f);
  EXPECT_NEAR(child->transform()->localPosition().y, 55.0f, 1e-2f);
}

// Panels rebuild in LateUpdate only when something under them changed: a still frame rebuilds
// nothing, and each kind of change to one widget is drawn in the next frame by its own panel
// alone (the other panel, drawn before it, keeps its draw calls).
TEST_F(WidgetLayoutTest, StillFramesRebuildNothingAndAChangedWidgetIsDrawnNextFrame) {
  auto other = Panel("Other", 1);
  auto panel = Panel("Main", 2);
  auto o1 = Sprite(other->gameObject(), "o1", atlasB, "icon", 0);
  auto a = Sprite(panel->gameObject(), "a", atlasA, "btn", 1);
  auto b = Sprite(panel->gameObject(), "b", atlasA, "btn", 2);
  auto font = std::make_shared<UIFont>("font");
  font->material = std::make_shared<Material>(Shader::Find("Unlit/Transparent Colored"));
  auto label = Child(panel->gameObject(), "label")->AddComponent<UILabel>();
  label->setBitmapFont(font);
  label->setText("hi");
  label->setDepth(3);
  Frame();
  ASSERT_NE(a->drawCall(), nullptr);
  ASSERT_NE(label->drawCall(), nullptr);

  auto names = [&] {
    std::string out;
    for (auto& w : panel->widgets()) out += w->gameObject()->name() + " ";
    return out;
  };
  const int renders = UIPanel::renderCount();
  const int mainBuilds = panel->rebuildCount(), otherBuilds = other->rebuildCount();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(UIPanel::renderCount(), renders);
  EXPECT_EQ(panel->rebuildCount(), mainBuilds);
  EXPECT_EQ(other->rebuildCount(), otherBuilds);
  EXPECT_EQ(names(), "a b label ");

  struct Case {
    const char* change;
    std::function<void()> apply;
    std::function<void()> undo;
    std::string drawn;  // the main panel's widgets in the frame after the change
  };
  const std::vector<Case> cases = {
      {"geometry", [&] { a->SetDimensions(0, 60); }, [&] { a->SetDimensions(120, 60); }, "b label "},
      {"colour", [&] { b->setAlpha(0); }, [&] { b->setAlpha(1); }, "a label "},
      {"depth", [&] { a->setDepth(5); }, [&] { a->setDepth(1); }, "b label a "},
      {"enabled state", [&] { b->setEnabled(false); }, [&] { b->setEnabled(true); }, "a label "},
      {"active object", [&] { a->gameObject()->SetActive(false); }, [&] { a->gameObject()->SetActive(true); }, "b label "},
      {"atlas", [&] { a->setAtlas(atlasB); }, [&] { a->setAtlas(atlasA); }, "b label "},  // no "btn" in B
      {"text", [&] { label->setText(""); }, [&] { label->setText("hi"); }, "a b "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const int before = panel->rebuildCount(), otherBefore = other->rebuildCount();
    c.apply();
    Frame();
    EXPECT_EQ(names(), c.drawn);
    EXPECT_EQ(panel->rebuildCount(), before + 1);
    EXPECT_EQ(other->rebuildCount(), otherBefore);
    Frame();
    EXPECT_EQ(panel->rebuildCount(), before + 1);  // still again
    c.undo();
    Frame();
    EXPECT_EQ(names(), "a b label ");
    EXPECT_EQ(other->rebuildCount(), otherBefore);
  }

  // A draw call's batch follows an atlas change of a drawn widget.
  b->setAtlas(atlasB);
  b->setSpriteName("icon");
  Frame();
  ASSERT_NE(b->drawCall(), nullptr);
  EXPECT_NE(b->drawCall(), a->drawCall());
  EXPECT_EQ(b->drawCall()->textureKey, b->textureKey());
  // A widget moved to another panel leaves the one and joins the other.
  b->transform()->SetParent(other->transform(), false);
  Frame();
  EXPECT_EQ(names(), "a label ");
  EXPECT_EQ(b->drawCall()->panel.lock(), other);
  // Render queue settings are public fields: a change is seen without any call.
  other->renderQueue = UIPanel::RenderQueue::StartAt;
  other->startingRenderQueue = 3400;
  Frame();
  EXPECT_EQ(o1->drawCall()->renderQueue, 3400);
  EXPECT_EQ(a->drawCall()->renderQueue, 3401);  // the later panel's queues moved with it
  // A new panel is drawn in the next frame.
  auto late = Panel("Late", 3);
  auto l1 = Sprite(late->gameObject(), "l1", atlasA, "btn", 0);
  Frame();
  ASSERT_NE(l1->drawCall(), nullptr);
  // A destroyed widget leaves its panel's widgets.
  Object::Destroy(a->gameObject());
  Frame();
  Frame();
  EXPECT_EQ(names(), "label ");
}

}  // namespace
}  // namespace engine

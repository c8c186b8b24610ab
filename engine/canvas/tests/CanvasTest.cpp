/*
 * Tests the canvas UI from layout to input: rectangles, screen scaling, images, texts and groups,
 * and taps delivered through the real graphic raycast. The fixture fixes the screen at 1080 x 1920
 * and has helpers that build a canvas, place images and tap. Expected numbers are worked out by
 * hand from that screen size. Tap tests read a log filled by recorder components, which shows
 * which object got which event and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/canvas/CanvasTypes.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/EventSystem.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"

namespace engine {
namespace {

// Records pointer events as "name:kind".
class Recorder : public MonoBehaviour, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  std::vector<std::string>* log = nullptr;
  void OnPointerDown(PointerEventData& e) override { Add("down", e); }
  void OnPointerUp(PointerEventData& e) override { Add("up", e); }
  void OnPointerClick(PointerEventData& e) override { Add("click", e); }

 private:
  // The pointer id is part of the entry, so the expected ":0" also proves that the event came from
  // the touch and not from the mouse, which is -1.
  void Add(const char* kind, PointerEventData& e) {
    if (log) log->push_back(gameObject()->name() + ":" + kind + ":" + std::to_string(e.pointerId));
  }
};

// Only clicks.
class ClickOnly : public MonoBehaviour, public IPointerClickHandler {
 public:
  // Unlike Recorder, this is used without a null check, so it has to be set before any tap.
  std::vector<std::string>* log = nullptr;
  void OnPointerClick(PointerEventData&) override { log->push_back(gameObject()->name() + ":click"); }
};

// Sets up the screen and canvas state afresh for each test and clears the static state again
// afterwards, so that no test sees the canvases, input or resolution of another.
class CanvasTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetRenderForTests();
    ResetCanvasForTests();
    Input::ResetForTests();
    RegisterCanvasTypes();
    Screen::SetResolution(1080, 1920, true);
  }
  void TearDown() override {
    EngineTest::TearDown();
    ResetCanvasForTests();
    ResetRenderForTests();
    Input::ResetForTests();
    Screen::ResetForTests();
  }
  // Inside the fixture this name hides the Rect type, which is why the tests write engine::Rect
  // for the value.
  std::shared_ptr<RectTransform> Rect(const std::shared_ptr<GameObject>& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    return go->AddComponent<RectTransform>();
  }
  std::shared_ptr<Canvas> MakeCanvas(const std::string& name, int order = 0) {
    auto go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    auto c = go->AddComponent<Canvas>();
    c->sortingOrder = order;
    go->AddComponent<GraphicRaycaster>();
    // Run last, once the components and the sorting order are in place. A test that changes the
    // render mode, the scaler or the screen afterwards calls it again before checking the layout.
    c->Refresh();
    return c;
  }
  std::shared_ptr<Image> MakeImage(const std::shared_ptr<GameObject>& parent, const std::string& name, Vector2 pos,
                                   Vector2 size) {
    auto rt = Rect(parent, name);
    rt->setSizeDelta(size);
    // Anchors and pivot keep their default of 0.5, so pos runs from the centre of the parent to
    // the centre of the image.
    rt->setAnchoredPosition(pos);
    return rt->gameObject()->AddComponent<Image>();
  }
  void Tap(float x, float y) {
    Input::Inject(InputEvent::TouchDown(x, y));
    // A frame of its own for the press, so that press and release are dispatched one after the
    // other as in a real tap.
    Frame();
    Input::Inject(InputEvent::TouchUp());
    Frame();
  }
};

TEST_F(CanvasTest, RectTransformLayoutMatchesHandValues) {
  auto parent = Rect(nullptr, "parent");
  // This object has no parent, so the root rectangle stands in for one; with anchors 0 and 1 and
  // no size delta it is taken over whole.
  parent->setRootRect({-200, -150, 400, 300});
  parent->setAnchorMin({0, 0});
  parent->setAnchorMax({1, 1});
  parent->setSizeDelta({0, 0});
  EXPECT_EQ(parent->rect(), engine::Rect(-200, -150, 400, 300));
  auto stretch = Rect(parent->gameObject(), "stretch");
  stretch->setAnchorMin({0, 0});
  stretch->setAnchorMax({1, 1});
  stretch->setSizeDelta({-20, -40});
  // The width is 400 - 20 = 380 and the height 300 - 40 = 260; the centred pivot puts the lower
  // corner at (-190, -130).
  EXPECT_EQ(stretch->rect(), engine::Rect(-190, -130, 380, 260));
  EXPECT_EQ(stretch->offsetMin(), Vector2(10, 20));
  EXPECT_EQ(stretch->offsetMax(), Vector2(-10, -20));

  auto corner = Rect(parent->gameObject(), "corner");
  corner->setAnchorMin({1, 1});
  corner->setAnchorMax({1, 1});
  corner->setPivot({1, 1});
  corner->setSizeDelta({50, 30});
  corner->setAnchoredPosition({-10, -5});
  // The parent's top right corner is (200, 150), and the anchored position (-10, -5) is added to
  // it.
  EXPECT_EQ(corner->transform()->localPosition(), Vector3(190, 145, 0));
  auto wc = corner->GetWorldCorners();
  // The pivot is the top right corner, so the other one lies a full size away: 190 - 50 = 140 and
  // 145 - 30 = 115.
  EXPECT_EQ(wc[0], Vector3(140, 115, 0));  // bottom-left
  EXPECT_EQ(wc[2], Vector3(190, 145, 0));  // top-right

  // A bigger parent keeps the children's anchored positions (the corner follows it).
  parent->setSizeDelta({200, 100});
  EXPECT_EQ(corner->anchoredPosition(), Vector2(-10, -5));
  // The parent is now 600 x 400 around the origin, which moves its corner to (300, 200); less (10,
  // 5) that is (290, 195).
  EXPECT_EQ(corner->transform()->localPosition(), Vector3(290, 195, 0));
  EXPECT_EQ(stretch->rect().width, 580);

  // Moves only the lower left edges. The upper right offset stays at (-10, -5), so the size delta
  // becomes -10 + 100 = 90 by -5 + 100 = 95.
  corner->setOffsetMin({-100, -100});
  EXPECT_EQ(corner->offsetMin(), Vector2(-100, -100));
  EXPECT_EQ(corner->offsetMax(), Vector2(-10, -5));
  EXPECT_EQ(corner->sizeDelta(), Vector2(90, 95));
  // Both anchors lie at x 1, so the parent contributes no width and the size delta becomes the
  // full 70.
  corner->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 70);
  EXPECT_EQ(corner->rect().width, 70);
  EXPECT_THROW(corner->setSizeDelta({NAN, 1}), ScriptError);
}

// Runs one canvas through several screens and match modes. The scale must equal the hand value,
// and the rectangle times the scale must cover the screen, from corner (0, 0) to its full height.
TEST_F(CanvasTest, ScalerAndRootCanvasFitTheScreen) {
  auto canvas = MakeCanvas("Canvas");
  auto scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1080, 1920};
  struct Case {
    int sw, sh;
    CanvasScaler::ScreenMatchMode mode;
    float match;
    float expected;
  } cases[] = {
      {720, 1280, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0, 720.0f / 1080},
      {1080, 2400, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1, 2400.0f / 1920},
      {1080, 2400, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(2400.0f / 1920)},
      {1536, 2048, CanvasScaler::ScreenMatchMode::Expand, 0, 2048.0f / 1920},
      {1536, 2048, CanvasScaler::ScreenMatchMode::Shrink, 0, 1536.0f / 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
    Screen::SetResolution(c.sw, c.sh, true);
    scaler->screenMatchMode = c.mode;
    scaler->matchWidthOrHeight = c.match;
    // The scale factor and root rectangle are brought up to date here, after the new screen size
    // and scaler settings are in.
    canvas->Refresh();
    EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-5f);
    auto rt = canvas->GetComponent<RectTransform>();
    EXPECT_NEAR(rt->rect().width * canvas->scaleFactor(), c.sw, 1e-2f);
    auto corners = rt->GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 0, 1e-2f);
    EXPECT_NEAR(corners[2].y, c.sh, 1e-2f);
  }
  scaler->referenceResolution = {0, 1920};  // degenerate: neutral
  EXPECT_EQ(scaler->ComputeScaleFactor(), 1.0f);
  EXPECT_THROW(canvas->setScaleFactor(0), ScriptError);
}

TEST_F(CanvasTest, ImageTextAndGroups) {
  auto canvas = MakeCanvas("Canvas");
  auto tex = std::make_shared<Texture2D>(512, 512);
  auto sprite = Sprite::Create(tex, {0, 0, 200, 100}, {0.5f, 0.5f});
  auto img = MakeImage(canvas->gameObject(), "img", {}, {10, 10});
  img->SetNativeSize();  // no sprite: nothing
  EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(10, 10));
  img->setSprite(sprite);
  img->SetNativeSize();
  EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(200, 100));
  auto hiRes = Sprite::Create(tex, {0, 0, 200, 100}, {0.5f, 0.5f}, 200.0f);
  img->setSprite(hiRes);
  img->SetNativeSize();
  // Twice the pixels per unit of the first sprite halves the native size, from 200 x 100 to 100 x
  // 50.
  EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(100, 50));
  EXPECT_EQ(img->mainTexture(), tex);
  // Too large a value is clamped to 1, while NaN, which has no nearest valid value, throws.
  img->setFillAmount(1.5f);
  EXPECT_EQ(img->fillAmount(), 1.0f);
  EXPECT_THROW(img->setFillAmount(NAN), ScriptError);
  EXPECT_EQ(img->material(), Graphic::defaultGraphicMaterial());

  auto text = Rect(canvas->gameObject(), "label")->gameObject()->AddComponent<Text>();
  auto font = std::make_shared<Font>("Arial");
  text->setFont(font);
  text->setFontSize(20);
  text->setText("<color=#ff0000>Hi</color> <b>there</b>\nok");
  EXPECT_EQ(text->visibleText(), "Hi there\nok");
  // The widest line counts: "Hi there" has 8 characters of 10 each at font size 20. The height is
  // two lines of 20.
  EXPECT_EQ(text->preferredWidth(), 80.0f);
  EXPECT_EQ(text->preferredHeight(), 40.0f);
  EXPECT_TRUE(font->GetCharacterInfo(U'H', nullptr, 20));
  text->supportRichText = false;
  EXPECT_EQ(text->preferredWidth(), 380.0f);  // 38 characters with the tags
  const int before = text->dirtyCount();
  // Returns how many texts were rebuilt; the one label uses this font, and its dirty count goes up
  // by exactly one.
  EXPECT_EQ(Text::RebuildTextsUsingFont(*font), 1);
  EXPECT_EQ(text->dirtyCount(), before + 1);

  auto outer = canvas->gameObject()->AddComponent<CanvasGroup>();
  outer->setAlpha(0.5f);
  auto panel = Rect(canvas->gameObject(), "panel")->gameObject();
  auto inner = panel->AddComponent<CanvasGroup>();
  inner->setAlpha(0.5f);
  auto child = MakeImage(panel, "child", {}, {10, 10});
  child->color.a = 0.5f;
  // The image's own alpha and both groups multiply: 0.5 * 0.5 * 0.5. Once the inner group ignores
  // its parents, the outer factor drops out and 0.25 remains.
  EXPECT_FLOAT_EQ(child->effectiveAlpha(), 0.125f);
  inner->ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(child->effectiveAlpha(), 0.25f);
  EXPECT_TRUE(child->IsRaycastable());
  inner->blocksRaycasts = false;
  EXPECT_FALSE(child->IsRaycastable());
}

TEST_F(CanvasTest, TapDeliversDownUpClickToTheTopGraphic) {
  auto es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  EXPECT_EQ(EventSystem::current(), es);
  auto canvas = MakeCanvas("Canvas");
  std::vector<std::string> log;
  // Overlay canvas: canvas units are screen pixels here (scale 1), origin at the centre.
  auto back = MakeImage(canvas->gameObject(), "back", {0, 0}, {400, 400});
  auto front = MakeImage(canvas->gameObject(), "front", {100, 100}, {100, 100});  // later: on top
  for (auto& g : {back, front}) g->gameObject()->AddComponent<Recorder>()->log = &log;

  // Screen point (640, 1060) is the centre of "front" and also lies within "back", which spans x
  // 340 to 740 and y 760 to 1160. Only the graphic on top may react.
  Tap(540 + 100, 960 + 100);
  EXPECT_EQ(log, (std::vector<std::string>{"front:down:0", "front:up:0", "front:click:0"}));
  log.clear();
  // At x 390 the point is still inside "back" but left of "front", which begins at 590.
  Tap(540 - 150, 960);
  EXPECT_EQ(log, (std::vector<std::string>{"back:down:0", "back:up:0", "back:click:0"}));
  log.clear();
  // A graphic that is not a raycast target lets the press through.
  front->raycastTarget = false;
  Tap(540 + 100, 960 + 100);
  EXPECT_EQ(log, (std::vector<std::string>{"back:down:0", "back:up:0", "back:click:0"}));
  log.clear();
  // A press released over another object: up, but no click.
  front->raycastTarget = true;
  Input::Inject(InputEvent::TouchDown(540 + 100, 960 + 100));
  Frame();
  // The release lands on "back". The up event still goes to the pressed "front", and neither gets
  // a click because press and release objects differ.
  Input::Inject(InputEvent::TouchUpAt(540 - 150, 960));
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"front:down:0", "front:up:0"}));
  log.clear();
  // Nothing there.
  Tap(10, 10);
  EXPECT_TRUE(log.empty());
}

TEST_F(CanvasTest, HandlersUpTheHierarchySortingOrderAndInjectedHits) {
  auto es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  auto low = MakeCanvas("Low", 0);
  auto high = MakeCanvas("High", 10);
  std::vector<std::string> log;
  auto button = Rect(high->gameObject(), "Button")->gameObject();
  button->AddComponent<ClickOnly>()->log = &log;
  // The icon takes the hit, and the click climbs to the Button, the first object upwards with a
  // click handler.
  auto icon = MakeImage(button, "Icon", {0, 0}, {200, 200});  // the hit child has no handler
  auto under = MakeImage(low->gameObject(), "Under", {0, 0}, {600, 600});
  under->gameObject()->AddComponent<Recorder>()->log = &log;

  Tap(540, 960);
  EXPECT_EQ(log, (std::vector<std::string>{"Button:click"}));  // the higher sorting order wins
  auto hits = es->RaycastAll([] {
    PointerEventData p;
    p.position = {540, 960};
    return p;
  }());
  // Both images cover the screen centre, so the raycast reports both, with the one on the canvas
  // of sorting order 10 first.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject, icon->gameObject());
  EXPECT_EQ(hits[1].gameObject, under->gameObject());
  log.clear();

  // Injected hits replace the graphic raycast.
  es->raycastOverride = [&](const PointerEventData&) {
    RaycastResult r;
    r.gameObject = under->gameObject();
    return std::vector<RaycastResult>{r};
  };
  // Neither image reaches (5, 5), so these events can only come from the injected hit.
  Tap(5, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"Under:down:0", "Under:up:0", "Under:click:0"}));
  EXPECT_FALSE(es->IsPointerOverGameObject(0));  // released
  // A disabled event system dispatches nothing.
  log.clear();
  // The override stays set, so an enabled system would still log the next tap; the empty log shows
  // that disabling stopped the dispatch.
  es->setEnabled(false);
  EXPECT_EQ(EventSystem::current(), nullptr);
  Tap(5, 5);
  EXPECT_TRUE(log.empty());
}

TEST_F(CanvasTest, CameraSpaceCanvasFacesItsCameraAndTakesTaps) {
  auto es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  auto camGo = GameObject::Create("UICam");
  camGo->transform()->setPosition({3, 4, -20});
  auto cam = camGo->AddComponent<Camera>();
  cam->setOrthographic(true);
  cam->setOrthographicSize(5);
  auto canvas = MakeCanvas("CamCanvas");
  canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
  canvas->worldCamera = cam;
  canvas->planeDistance = 10;
  // MakeCanvas has already refreshed the canvas in its initial mode, so it is placed again now
  // that the camera and distance are set.
  canvas->Refresh();
  // The canvas fills the view 10 units in front of the camera: 1920 canvas units = 10 world units.
  auto corners = canvas->GetComponent<RectTransform>()->GetWorldCorners();
  // Orthographic size 5 is half the view height, so 10 world units span 1920 pixels. The width is
  // 10 * 1080 / 1920 = 5.625, and half of that, 2.8125, lies to each side of the camera's x 3.
  EXPECT_NEAR(corners[0].x, 3 - 2.8125f, 1e-4f);
  EXPECT_NEAR(corners[2].y, 4 + 5.0f, 1e-4f);
  EXPECT_NEAR(corners[0].z, -10.0f, 1e-4f);
  std::vector<std::string> log;
  auto img = MakeImage(canvas->gameObject(), "img", {-270, 480}, {100, 100});
  img->gameObject()->AddComponent<Recorder>()->log = &log;
  // The screen centre is x 540, and the image sits 270 canvas units left of it at scale 1.
  EXPECT_NEAR(canvas->WorldToScreen(img->transform()->position()).x, 270.0f, 1e-2f);
  // The image covers x 220 to 320 and y 1390 to 1490 on the screen. The tap at (310, 1400) is just
  // inside, while the next one at x 330 misses, so a single set of events is logged.
  Tap(270 + 40, 1440 - 40);
  Tap(270 + 60, 1440);
  EXPECT_EQ(log, (std::vector<std::string>{"img:down:0", "img:up:0", "img:click:0"}));
}

}  // namespace
}  // namespace engine

// Small scenes drawn at 64 x 64 and compared with reviewed reference pictures.
#include <functional>

#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/raster/tests/RasterTestSupport.h"
#include "engine/render/Renderer.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"

namespace engine::raster {
namespace {

// The file name also supplies the test's name, so it must be unique in the table.
struct Scene {
  const char* file;
  std::function<void(RasterTest&)> build;
};

// Each Scene runs as a test of its own, with its own SetUp and TearDown around the builder and the
// shot.
class SceneTest : public RasterTest, public ::testing::WithParamInterface<Scene> {
 public:
  using RasterTest::MakeTexture;
  using RasterTest::Node;
  using RasterTest::Panel;
  std::shared_ptr<Camera> cam() { return camera; }
  // Owns objects that the scene itself holds weakly, so they outlive the builder and are still
  // there when the shot is taken.
  std::vector<std::shared_ptr<Object>> keep;
};

// A 12 x 8 atlas: an 8 x 8 frame (a 2-pixel red border, a green middle and a yellow top-left
// texel) and a white 4 x 8 column beside it.
std::shared_ptr<UIAtlas> FrameAtlas() {
  auto atlas = std::make_shared<UIAtlas>("frames");
  atlas->texture = RasterTest::MakeTexture(12, 8, [](int x, int y) {
    if (x >= 8) return Color32{255, 255, 255, 255};
    // The corner is tested before the border because it also satisfies x < 2; in the other order
    // it would come out red. Being the one odd corner, it shows whether the picture was mirrored.
    if (x == 0 && y == 7) return Color32{255, 255, 0, 255};
    if (x < 2 || y < 2 || x >= 6 || y >= 6) return Color32{220, 30, 30, 255};
    return Color32{30, 200, 60, 255};
  });
  atlas->AddSprite({"frame", 0, 0, 8, 8, 2, 2, 2, 2});
  // Takes half of the 4 x 8 column. The column is white throughout, so the sprite is a plain block
  // for scenes to colour.
  atlas->AddSprite({"white", 8, 0, 4, 4});
  return atlas;
}

std::shared_ptr<UISprite> AddSprite(const std::shared_ptr<GameObject>& go, const std::shared_ptr<UIAtlas>& atlas,
                                    const std::string& name, int w, int h, int depth) {
  auto s = go->AddComponent<UISprite>();
  s->setAtlas(atlas);
  s->setSpriteName(name);
  s->SetDimensions(w, h);
  s->setDepth(depth);
  return s;
}

// The cast is valid because the test body passes its own SceneTest as the RasterTest; a builder
// called with another fixture type would be undefined behaviour.
SceneTest* T(RasterTest& t) { return static_cast<SceneTest*>(&t); }

const Scene kScenes[] = {
    {"sliced_on_soft_clipped_panel.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto panel = t->Panel("Clip", 0);
       panel->setClipping(UIPanel::Clipping::SoftClip);
       panel->setBaseClipRegion({0, 0, 44, 40});
       panel->clipSoftness = {6, 6};
       // At 56 wide the sprite exceeds the 44-wide clip region, so its ends are cut, while its
       // height of 30 stays below the region's 40.
       auto s = AddSprite(t->Node("Sliced", panel->gameObject()), FrameAtlas(), "frame", 56, 30, 0);
       s->type = UISprite::Type::Sliced;
     }},
    {"label_outline_over_texture.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto panel = t->Panel("Panel", 0);
       auto tex = t->Node("Back", panel->gameObject())->AddComponent<UITexture>();
       auto gradient = RasterTest::MakeTexture(4, 4, [](int x, int y) {
         // Red grows with x and blue with y through 40, 100, 160 and 220, so the largest value
         // still fits a byte.
         return Color32{static_cast<uint8_t>(40 + x * 60), 90, static_cast<uint8_t>(40 + y * 60), 255};
       });
       // Replaces the point filtering set by MakeTexture, so the 4 x 4 texels blend when stretched
       // over the screen.
       gradient->filterMode = FilterMode::Bilinear;
       tex->setMainTexture(gradient);
       tex->SetDimensions(64, 64);
       tex->setDepth(0);
       auto label = t->Node("Label", panel->gameObject())->AddComponent<UILabel>();
       label->setOverflowMethod(UILabel::Overflow::ResizeFreely);
       label->setFontSize(30);
       label->setText("Ab");
       label->setEffectStyle(UILabel::Effect::Outline);
       label->setEffectColor(Color::black());
       label->setDepth(1);
     }},
    {"panel_depth_decides_cover.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto atlas = FrameAtlas();
       // Created first but deeper: drawn last, on top, whatever the widget depths say.
       auto front = t->Panel("Front", 5);
       auto back = t->Panel("Back", 1);
       auto red = AddSprite(t->Node("Red", front->gameObject(), {-8, -8, 0}), atlas, "white", 34, 34, 0);
       red->setColor({1, 0.2f, 0.2f, 1});
       // Red covers -25 to 9 on both axes and blue -9 to 25, so they share an 18 x 18 square. It
       // must be red: panel depth 5 beats 1 even though blue's widget depth is 100 against 0.
       auto blue = AddSprite(t->Node("Blue", back->gameObject(), {8, 8, 0}), atlas, "white", 34, 34, 100);
       blue->setColor({0.2f, 0.3f, 1, 1});
     }},
    {"canvas_image_under_ui_camera.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto canvasGo = t->Node("Canvas");
       auto canvas = canvasGo->AddComponent<Canvas>();
       canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
       canvas->worldCamera = t->cam();
       // Called once the mode and camera are assigned, and before the children are laid out, so
       // the canvas takes up both settings first.
       canvas->Refresh();
       auto checker = RasterTest::MakeTexture(4, 4, [](int x, int y) {
         return ((x + y) % 2) ? Color32{250, 250, 250, 255} : Color32{20, 120, 200, 255};
       });
       auto img = t->Node("Image", canvasGo)->AddComponent<Image>();
       img->setSprite(Sprite::Create(checker, Rect(0, 0, 4, 4), {0.5f, 0.5f}));
       img->rectTransform()->setSizeDelta({40, 24});
       img->rectTransform()->setAnchoredPosition({0, 8});
       auto bar = t->Node("Bar", canvasGo)->AddComponent<Image>();
       // At 0.75 alpha a quarter of what lies behind shows through. With centred anchors the bar
       // spans y -20 to -12 and the image -4 to 20, so the bar blends with the camera's background
       // rather than with the image.
       bar->color = {1, 0.8f, 0.1f, 0.75f};
       bar->rectTransform()->setSizeDelta({50, 8});
       bar->rectTransform()->setAnchoredPosition({0, -16});
     }},
    {"filled_sprite_quarter.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto panel = t->Panel("Panel", 0);
       auto s = AddSprite(t->Node("Fill", panel->gameObject()), FrameAtlas(), "white", 48, 48, 0);
       s->type = UISprite::Type::Filled;
       // The fill direction is not set here, so the reference also pins the default direction.
       s->setFillAmount(0.25f);
       s->setColor({1, 0.6f, 0.1f, 1});
     }},
    {"sprite_renderers_by_sorting_order.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       // Copies the texture pointer out, which keeps the texture alive after the temporary atlas
       // is gone.
       auto tex = FrameAtlas()->texture;
       // At 1 pixel per unit the sprite is 8 units wide, so the scales of 4 and 3 below give 32
       // and 24 pixels.
       auto sprite = Sprite::Create(tex, Rect(0, 0, 8, 8), {0.5f, 0.5f}, 1.0f);
       t->keep.push_back(sprite);  // renderers hold their sprite weakly
       auto a = t->Node("A", nullptr, {-6, 0, 0});
       a->transform()->setLocalScale({4, 4, 1});
       auto ra = a->AddComponent<SpriteRenderer>();
       ra->setSprite(sprite);
       // A spans x -22 to 10 and B -4 to 20. Where they overlap, A's order of 2 puts it over B's
       // 1, although A was created first.
       ra->sortingOrder = 2;
       // Moves the yellow corner from the left to the right, so a flip that is ignored shows in
       // the picture.
       ra->flipX = true;
       auto b = t->Node("B", nullptr, {8, 6, 0});
       b->transform()->setLocalScale({3, 3, 1});
       auto rb = b->AddComponent<SpriteRenderer>();
       rb->setSprite(sprite);
       rb->color = {0.4f, 0.6f, 1, 0.8f};
       rb->sortingOrder = 1;
     }},
    {"label_gradient_shadow_markup.png",
     [](RasterTest& rt) {
       auto* t = T(rt);
       auto panel = t->Panel("Panel", 0);
       auto label = t->Node("Label", panel->gameObject())->AddComponent<UILabel>();
       label->setOverflowMethod(UILabel::Overflow::ResizeFreely);
       label->setFontSize(20);
       // One text covers several paths: a colour tag and its end, a line break, and glyphs outside
       // ASCII.
       label->setText("[ffd040]Go[-]ld\n中文");
       label->setEffectStyle(UILabel::Effect::Shadow);
       label->setApplyGradient(true);
       label->setGradientTop({1, 1, 1, 1});
       label->setGradientBottom({0.4f, 0.4f, 0.9f, 1});
     }},
};

TEST_P(SceneTest, MatchesItsReviewedReference) {
  GetParam().build(*this);
  // The shot's temporary pointer lives until the comparison has returned. On a mismatch, the
  // printed message names the worst pixel.
  EXPECT_TRUE(MatchesReference(*Shot(), GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, ::testing::ValuesIn(kScenes), [](const auto& info) {
  std::string n = info.param.file;
  // Test names may not contain dots, so the extension is cut off at the first one.
  n = n.substr(0, n.find('.'));
  return n;
});

}  // namespace
}  // namespace engine::raster

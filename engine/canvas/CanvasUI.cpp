/*
 * Computes the sizes, scales, colours and hit areas of the canvas UI. A root canvas refreshes by
 * letting its scaler set the scale factor, then sizing and placing its own transform from that
 * factor and the screen or camera. Graphics build on the result: their corners go through the
 * canvas to screen points for hit tests, and groups on the way up the hierarchy change their alpha
 * and whether they can be hit. Setters of images and texts count rebuild requests instead of
 * drawing.
 */
#include "engine/canvas/CanvasUI.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"

namespace engine {

// ---- Canvas ---------------------------------------------------------------------------------

void Canvas::setScaleFactor(float s) {
  // Written as !(s > 0) so that NaN fails too. Refresh divides by this factor, so zero must not
  // get in.
  if (!(s > 0) || !std::isfinite(s)) errors::Argument("scaleFactor must be positive");
  scaleFactor_ = s;
}

// The search starts at the parent because this object holds a Canvas itself and would otherwise
// find its own.
bool Canvas::isRootCanvas() const {
  auto parent = transform()->parentObject();
  return !parent || !parent->GetComponentInParent<Canvas>(true);
}

// Climbs to the top of the hierarchy and lets the last canvas found win, so with A above B above
// C, calling it on C gives A and not B.
std::shared_ptr<Canvas> Canvas::rootCanvas() const {
  auto self = std::static_pointer_cast<Canvas>(std::const_pointer_cast<Object>(shared_from_this()));
  std::shared_ptr<Canvas> top = self;
  for (auto go = transform()->parentObject(); go; go = go->transform()->parentObject()) {
    if (auto c = go->GetComponent<Canvas>()) top = c;
  }
  return top;
}

// The root's mode and camera decide, not those of a nested canvas. Only WorldSpace falls back on
// the main camera; a ScreenSpaceCamera root without a camera returns the point itself, which
// matches Refresh, as that lays such a canvas out like an overlay.
Vector2 Canvas::WorldToScreen(const Vector3& world) const {
  auto root = rootCanvas();
  if (root->renderMode != RenderMode::ScreenSpaceOverlay) {
    auto cam = root->worldCamera.lock();
    if (!cam && root->renderMode == RenderMode::WorldSpace) cam = Camera::main();
    if (cam) {
      Vector3 s = cam->WorldToScreenPoint(world);
      return {s.x, s.y};
    }
  }
  return {world.x, world.y};
}

void Canvas::Refresh() {
  if (!isRootCanvas()) return;
  // The scaler must run before scaleFactor_ is read below, or the layout would use the factor of
  // the previous refresh. It also runs for WorldSpace canvases, whose transform is then left
  // alone.
  if (auto scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled()) scaler->Handle();
  if (renderMode == RenderMode::WorldSpace) return;
  auto go = gameObject();
  auto rt = go->GetComponent<RectTransform>();
  if (!rt) rt = go->AddComponent<RectTransform>();
  const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
  const float sf = scaleFactor_;
  rt->setRootRect(Rect());
  rt->setAnchorMin({0, 0});
  rt->setAnchorMax({0, 0});
  rt->setPivot({0.5f, 0.5f});
  // A 1600x1200 screen at factor 2 gives 800x600 canvas units; in overlay mode the local scale of
  // 2 turns them back into 1600x1200 pixels.
  rt->setSizeDelta({sw / sf, sh / sf});
  auto t = transform();
  auto cam = worldCamera.lock();
  if (renderMode == RenderMode::ScreenSpaceCamera && cam && sh > 0) {
    auto ct = cam->transform();
    const float viewH = cam->orthographic() ? 2.0f * cam->orthographicSize()
                                            : 2.0f * planeDistance * std::tan(cam->fieldOfView() * 0.5f * kDeg2Rad);
    // Makes the rect's height, sh / sf units, span the view. With orthographic size 5, sh 1000 and
    // sf 2, viewH is 10 and s is 0.02, and 500 units * 0.02 = 10.
    const float s = viewH * sf / sh;
    t->setRotation(ct->rotation());
    t->setLocalScale({s, s, s});
    t->setPosition(ct->position() + ct->rotation() * Vector3(0, 0, planeDistance));
    return;
  }
  // Overlay, and camera mode without a camera: centring the rect at half the screen puts its lower
  // left corner at the world origin.
  t->setRotation(Quaternion::identity());
  t->setLocalScale({sf, sf, sf});
  t->setPosition({sw * 0.5f, sh * 0.5f, 0});
}

// ---- CanvasScaler ---------------------------------------------------------------------------

float CanvasScaler::ComputeScaleFactor() const {
  const float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize:
      return (scaleFactor > 0 && std::isfinite(scaleFactor)) ? scaleFactor : 1.0f;
    case ScaleMode::ScaleWithScreenSize: {
      // Keeps zero out of the divisions and of log2 below, and keeps the result acceptable to
      // setScaleFactor, which raises on zero or infinity.
      if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !(sw > 0) || !(sh > 0)) return 1.0f;
      const float rw = sw / referenceResolution.x, rh = sh / referenceResolution.y;
      switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
          const float m = mathf::Clamp01(matchWidthOrHeight);
          // Blends in log space so that doubling and halving cancel: ratios 2 and 0.5 at m = 0.5
          // give 1, where a plain average would give 1.25.
          return std::pow(2.0f, mathf::LerpUnclamped(std::log2(rw), std::log2(rh), m));
        }
        // For a 1600x600 screen and an 800x600 reference the ratios are 2 and 1. Expand takes 1,
        // so the canvas is 1600x600 units and holds the whole reference; Shrink takes 2, giving
        // 800x300, never larger than it.
        case ScreenMatchMode::Expand: return std::min(rw, rh);
        case ScreenMatchMode::Shrink: return std::max(rw, rh);
      }
      return 1.0f;
    }
    case ScaleMode::ConstantPhysicalSize: {
      float dpi = Screen::dpi();
      if (!(dpi > 0)) dpi = fallbackScreenDPI;
      // A point is 1/72 inch, so 96 dpi gives a factor of about 1.33.
      return dpi > 0 ? dpi / 72.0f : 1.0f;  // sizes in points
    }
  }
  return 1.0f;
}

// Runs on each refresh of a root canvas while enabled, so values set directly on the canvas last
// only until then.
void CanvasScaler::Handle() {
  auto canvas = GetComponent<Canvas>();
  if (!canvas) return;
  canvas->setScaleFactor(ComputeScaleFactor());
  if (referencePixelsPerUnit > 0) canvas->referencePixelsPerUnit = referencePixelsPerUnit;
}

// ---- CanvasGroup ----------------------------------------------------------------------------

void CanvasGroup::setAlpha(float a) {
  // Rejected before clamping, since a NaN here would spread through the product in effectiveAlpha.
  if (std::isnan(a)) errors::Argument("alpha must be a number");
  alpha_ = mathf::Clamp01(a);
}

// ---- Graphic --------------------------------------------------------------------------------

namespace {
std::shared_ptr<Material>& DefaultMaterial() {
  static std::shared_ptr<Material> m;
  return m;
}
}  // namespace

// Built on first use and then shared. An already registered shader of that name is reused.
std::shared_ptr<Material> Graphic::defaultGraphicMaterial() {
  auto& m = DefaultMaterial();
  if (!m) {
    auto shader = Shader::Find("UI/Default");
    if (!shader) shader = Shader::Register("UI/Default", 3000);
    m = std::make_shared<Material>(shader);
    m->setName("Default UI Material");
  }
  return m;
}

void Graphic::ResetForTests() { DefaultMaterial().reset(); }

std::shared_ptr<Material> Graphic::material() const { return material_ ? material_ : defaultGraphicMaterial(); }

std::shared_ptr<RectTransform> Graphic::rectTransform() {
  auto go = gameObject();
  if (auto rt = go->GetComponent<RectTransform>()) return rt;
  return go->AddComponent<RectTransform>();
}

std::shared_ptr<Canvas> Graphic::canvas() const { return gameObject()->GetComponentInParent<Canvas>(true); }

// The walk starts at the graphic's own object, and a group that ignores its parents still counts
// itself. With color.a 0.8 and two groups at 0.5 the result is 0.2. Disabled groups are skipped
// along with their ignoreParentGroups.
float Graphic::effectiveAlpha() const {
  float a = color.a;
  for (auto go = gameObject(); go; go = go->transform()->parentObject()) {
    auto g = go->GetComponent<CanvasGroup>();
    if (!g || !g->enabled()) continue;
    a *= g->alpha();
    if (g->ignoreParentGroups) break;
  }
  return a;
}

bool Graphic::IsRaycastable() const {
  if (!raycastTarget || !isActiveAndEnabled()) return false;
  for (auto go = gameObject(); go; go = go->transform()->parentObject()) {
    auto g = go->GetComponent<CanvasGroup>();
    if (!g || !g->enabled()) continue;
    if (!g->blocksRaycasts) return false;
    if (g->ignoreParentGroups) break;
  }
  return true;
}

// Tests the upright box around the four projected corners, edges included, so a rotated graphic
// also accepts points between its outline and that box. The last two comparisons reject rects
// without width or height.
bool Graphic::ContainsScreenPoint(const Vector2& screen) {
  auto c = canvas();
  auto corners = rectTransform()->GetWorldCorners();
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (auto& w : corners) {
    Vector2 s = c ? c->WorldToScreen(w) : Vector2(w.x, w.y);
    minX = std::min(minX, s.x);
    maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y);
    maxY = std::max(maxY, s.y);
  }
  return screen.x >= minX && screen.x <= maxX && screen.y >= minY && screen.y <= maxY && maxX > minX && maxY > minY;
}

// ---- Image ----------------------------------------------------------------------------------

void Image::setSprite(const std::shared_ptr<Sprite>& s) {
  sprite_ = s;
  SetAllDirty();
}

void Image::setFillAmount(float f) {
  if (std::isnan(f)) errors::Argument("fillAmount must be a number");
  fillAmount_ = mathf::Clamp01(f);
  SetAllDirty();
}

std::shared_ptr<Texture> Image::mainTexture() const { return sprite_ ? sprite_->texture() : nullptr; }

void Image::SetNativeSize() {
  if (!sprite_) return;
  auto c = canvas();
  const float ref = c ? c->referencePixelsPerUnit : 100.0f;
  // A 200x100 sprite at 200 pixels per unit on a canvas with reference 100 has ppu 2 and becomes
  // 100x50.
  const float ppu = ref > 0 ? sprite_->pixelsPerUnit() / ref : 1.0f;
  const Rect r = sprite_->rect();
  auto rt = rectTransform();
  // With the anchors together, sizeDelta is the full size; with them apart it would be added to
  // the stretched span.
  rt->setAnchorMax(rt->anchorMin());
  rt->setSizeDelta({r.width / ppu, r.height / ppu});
  SetAllDirty();
}

// ---- Text -----------------------------------------------------------------------------------

void Text::setText(const std::string& t) {
  if (t == text_) return;
  // Stored before the font request, because visibleText reads the member.
  text_ = t;
  if (font_ && !t.empty()) font_->RequestCharactersInTexture(visibleText(), fontSize_);
  SetAllDirty();
}

void Text::setFont(const std::shared_ptr<Font>& f) {
  font_ = f;
  if (font_ && !text_.empty()) font_->RequestCharactersInTexture(visibleText(), fontSize_);
  SetAllDirty();
}

void Text::setFontSize(int s) {
  fontSize_ = std::max(1, s);
  if (font_ && !text_.empty()) font_->RequestCharactersInTexture(visibleText(), fontSize_);
  SetAllDirty();
}

// Only a complete known tag is dropped; a '<' that opens none is copied and the scan moves on by
// one character. So "a < b <i>c</i>" gives "a < b c": the first '<' pairs with the '>' of <i>, the
// text between is no known tag, and <i> is matched later by itself.
std::string Text::visibleText() const {
  if (!supportRichText) return text_;
  std::string out;
  for (size_t i = 0; i < text_.size();) {
    if (text_[i] == '<') {
      const size_t close = text_.find('>', i + 1);
      if (close != std::string::npos) {
        const std::string tag = text_.substr(i + 1, close - i - 1);
        const bool known = tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/color" ||
                           tag == "/size" || tag.rfind("color=", 0) == 0 || tag.rfind("size=", 0) == 0;
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text_[i++]);
  }
  return out;
}

// The widest line counts, in code points and not bytes: "abc\nab" at size 14 gives 3 * 14 * 0.5 =
// 21.
float Text::preferredWidth() const {
  float w = 0;
  size_t count = 0;
  for (char32_t c : DecodeUtf8(visibleText())) {
    if (c == U'\n') {
      w = std::max(w, count * fontSize_ * 0.5f);
      count = 0;
      continue;
    }
    ++count;
  }
  return std::max(w, count * fontSize_ * 0.5f);
}

float Text::preferredHeight() const {
  const std::string v = visibleText();
  if (v.empty()) return 0;
  // A trailing newline adds a line, so "a\n" counts as 2.
  const float lines = static_cast<float>(std::count(v.begin(), v.end(), '\n') + 1);
  return lines * fontSize_ * lineSpacing;
}

// Fonts are compared by address. This only bumps dirty counts and requests no characters again.
int Text::RebuildTextsUsingFont(const Font& font) {
  int n = 0;
  for (auto& t : Object::FindObjectsOfType<Text>(true)) {
    if (t->font_.get() == &font) {
      t->SetAllDirty();
      ++n;
    }
  }
  return n;
}

}  // namespace engine

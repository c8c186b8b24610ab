/*
 * Paints cameras and UI in software into arrays of Color32 pixels. Install hands two entry points
 * to CameraRender, one for a single camera's image and one for the whole screen, and both go
 * through DrawCamera. That clears the camera's region if asked, then draws sprite renderers,
 * widget panels and the canvases that belong to the camera; the screen adds overlay canvases last.
 * The drawers turn points into surface pixels with a Project function, then build quads or text
 * masks. These carry no depth, so what is drawn later covers what came before, and the sorting
 * here decides what is in front.
 */
#include "engine/raster/Frame.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/raster/Glyphs.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"

namespace engine::raster {

namespace {

// World (or screen) points to surface pixels.
using Project = std::function<Vector2(const Vector3&)>;

// Maps a viewport position from 0 to 1 into the region: with x 100 and width 200, a viewport x of
// 0.5 lands on 200. The camera is held by reference, so the result must not outlive it; the region
// is copied.
Project CameraProjection(const Camera& cam, const Rect& region) {
  return [&cam, region](const Vector3& p) {
    const Vector3 vp = cam.WorldToViewportPoint(p);
    return Vector2{region.x + vp.x * region.width, region.y + vp.y * region.height};
  };
}

// For overlay canvases, whose points are already screen pixels. A surface 960 wide for a screen of
// 1920 halves x. A screen size of 0 counts as 1 to avoid a division by zero.
Project ScreenProjection(const Surface& s) {
  const float kx = static_cast<float>(s.width) / static_cast<float>(std::max(1, Screen::width()));
  const float ky = static_cast<float>(s.height) / static_cast<float>(std::max(1, Screen::height()));
  return [kx, ky](const Vector3& p) { return Vector2{p.x * kx, p.y * ky}; };
}

// Layer n is bit n of the mask. The & 31 keeps the shift within the bits of an int, whatever layer
// number is stored.
bool OnMask(const Camera& cam, const GameObject& go) { return (cam.cullingMask() & (1 << (go.layer() & 31))) != 0; }

Color Times(Color c, const Color& k) { return {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a}; }

// A surface rectangle from two opposite projected corners.
struct Box {
  float x0, y0, x1, y1;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};
// Sorts the corners, so a mirrored object still gets x0 <= x1 and y0 <= y1. The result is upright:
// a rotated rectangle is reduced to the box of its two corners.
Box BoxOf(const Vector2& a, const Vector2& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Frame region of a texture, in texels, clamped to the texture (64-bit sums: frames come
// from outside data).
struct Region {
  // Ends are exclusive, and a default region is empty.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
// Both ends are clamped on their own, so a frame that sticks out is cut and not shifted: x -4 and
// width 10 give texels 0 to 6. A negative size counts as 0 and yields an empty region.
Region ClampRegion(const Texture& t, int64_t x, int64_t y, int64_t w, int64_t h) {
  auto c = [](int64_t v, int hi) { return static_cast<int>(std::clamp<int64_t>(v, 0, hi)); };
  return {c(x, t.width()), c(y, t.height()), c(x + std::max<int64_t>(w, 0), t.width()),
          c(y + std::max<int64_t>(h, 0), t.height())};
}

// The u and v values are in texels, not 0 to 1. The sx and sy values hold the same frame in whole
// texels and keep their order even when a caller swaps u or v.
Quad TexturedQuad(const Box& b, const Texture* t, const Region& r, const Color& colour, bool bilinear) {
  Quad q;
  q.x0 = b.x0;
  q.y0 = b.y0;
  q.x1 = b.x1;
  q.y1 = b.y1;
  q.texture = t;
  q.u0 = static_cast<float>(r.x0);
  q.v0 = static_cast<float>(r.y0);
  q.u1 = static_cast<float>(r.x1);
  q.v1 = static_cast<float>(r.y1);
  q.sx0 = r.x0;
  q.sy0 = r.y0;
  q.sx1 = r.x1;
  q.sy1 = r.y1;
  q.top = q.bottom = colour;
  q.bilinear = bilinear;
  return q;
}

// Nine patches: the borders (surface pixels, texels) keep their size, the middle stretches.
void DrawSliced(Surface& s, const Quad& whole, float bl, float bb, float br, float bt, int tl, int tb, int tr, int tt,
                const Clip& clip) {
  const float w = whole.x1 - whole.x0, h = whole.y1 - whole.y0;
  // If the box is narrower than both borders they shrink in proportion: borders of 10 and 10 in a
  // width of 10 become 5 and 5. Otherwise the outer patches would overlap.
  if (bl + br > w && bl + br > 0) {
    const float k = w / (bl + br);
    bl *= k;
    br *= k;
  }
  if (bb + bt > h && bb + bt > 0) {
    const float k = h / (bb + bt);
    bb *= k;
    bt *= k;
  }
  const int fw = whole.sx1 - whole.sx0, fh = whole.sy1 - whole.sy0;
  // The left border is clamped first and the right one gets at most what remains: 6 and 6 in a
  // frame of 8 become 6 and 2. This order also keeps the upper limit of each clamp from going
  // below 0.
  tl = std::clamp(tl, 0, fw);
  tr = std::clamp(tr, 0, fw - tl);
  tb = std::clamp(tb, 0, fh);
  tt = std::clamp(tt, 0, fh - tb);
  // Four edges per axis, on the surface and in the texture, bound the three columns and three rows
  // of patches.
  const float xs[4] = {whole.x0, whole.x0 + bl, whole.x1 - br, whole.x1};
  const float ys[4] = {whole.y0, whole.y0 + bb, whole.y1 - bt, whole.y1};
  const int us[4] = {whole.sx0, whole.sx0 + tl, whole.sx1 - tr, whole.sx1};
  const int vs[4] = {whole.sy0, whole.sy0 + tb, whole.sy1 - tt, whole.sy1};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      // A patch without texels is left out. With no borders just the middle patch remains, and it
      // fills the box.
      if (us[i] >= us[i + 1] || vs[j] >= vs[j + 1]) continue;
      // Starts from the whole quad to keep texture, colours and filter; position and texels are
      // then replaced.
      Quad q = whole;
      q.x0 = xs[i];
      q.x1 = xs[i + 1];
      q.y0 = ys[j];
      q.y1 = ys[j + 1];
      q.sx0 = us[i];
      q.sx1 = us[i + 1];
      q.sy0 = vs[j];
      q.sy1 = vs[j + 1];
      q.u0 = static_cast<float>(us[i]);
      q.u1 = static_cast<float>(us[i + 1]);
      q.v0 = static_cast<float>(vs[j]);
      q.v1 = static_cast<float>(vs[j + 1]);
      DrawQuad(s, q, clip);
    }
  }
}

// The common ground of the widget sprites and canvas images, whose own type enums are translated
// to this one.
enum class Kind { Simple, Sliced, Tiled, Filled };

// A frame drawn into a box by kind. scaleX, scaleY: surface pixels per texel at the
// widget's native size; border in texels (left, bottom, right, top).
void DrawFramed(Surface& s, Quad q, Kind kind, const int border[4], float scaleX, float scaleY, float fill,
                bool clockwise, const Clip& clip) {
  switch (kind) {
    case Kind::Simple:
      DrawQuad(s, q, clip);
      break;
    case Kind::Sliced:
      // The borders go in twice: scaled, as their size on the surface, and unscaled, as their size
      // in the texture.
      DrawSliced(s, q, border[0] * scaleX, border[1] * scaleY, border[2] * scaleX, border[3] * scaleY, border[0],
                 border[1], border[2], border[3], clip);
      break;
    case Kind::Tiled: {
      const float tileW = static_cast<float>(q.sx1 - q.sx0) * scaleX, tileH = static_cast<float>(q.sy1 - q.sy0) * scaleY;
      // Written as a negation so that NaN is refused as well. It also makes sure that neither
      // scale is 0 in the divisions below.
      if (!(tileW > 0) || !(tileH > 0)) return;
      q.repeat = true;
      q.u0 = static_cast<float>(q.sx0);
      q.v0 = static_cast<float>(q.sy0);
      // The box is measured in texels: 100 pixels at 2 pixels per texel are 50 texels, so a frame
      // of 20 repeats two and a half times, starting at the lower left.
      q.u1 = q.u0 + (q.x1 - q.x0) / scaleX;
      q.v1 = q.v0 + (q.y1 - q.y0) / scaleY;
      DrawQuad(s, q, clip);
      break;
    }
    case Kind::Filled:
      if (!(fill > 0)) return;
      // From 1 upwards the radial cut stays off and the full quad is drawn; 0, negative and NaN
      // amounts have already returned.
      if (fill < 1) {
        q.radial.enabled = true;
        q.radial.amount = fill;
        q.radial.clockwise = clockwise;
      }
      DrawQuad(s, q, clip);
      break;
  }
}

// ---- widget toolkit --------------------------------------------------------------------------

// The clip of a panel and its parent panels, in surface pixels.
Clip PanelClip(const UIPanel& panel, const Project& project) {
  // Walks from the panel up through its parents and narrows the clip with each one that has
  // clipping; the others are passed over.
  Clip clip;
  // Keeps the parent panel alive while p points to it. The first panel is held by the caller.
  std::shared_ptr<UIPanel> holder;
  const UIPanel* p = &panel;
  while (p) {
    if (p->hasClipping()) {
      // The region is a centre (x, y) and a size (z, w), so {0, 0, 200, 100} runs from (-100, -50)
      // to (100, 50) in the panel's own space.
      const Vector4 r = p->finalClipRegion();
      const auto t = p->transform();
      const Vector2 a = project(t->TransformPoint({r.x - r.z * 0.5f, r.y - r.w * 0.5f, 0}));
      const Vector2 b = project(t->TransformPoint({r.x + r.z * 0.5f, r.y + r.w * 0.5f, 0}));
      const Box box = BoxOf(a, b);
      Clip c;
      c.x0 = box.x0;
      c.y0 = box.y0;
      c.x1 = box.x1;
      c.y1 = box.y1;
      if (p->clipping() == UIPanel::Clipping::SoftClip && r.z > 0 && r.w > 0) {
        // Softness is converted from panel units to pixels: 10 units in a region of 200 that
        // covers 400 pixels become 20. The test for a positive size guards the division.
        c.softX = std::max(0.0f, p->clipSoftness.x) * box.width() / r.z;
        c.softY = std::max(0.0f, p->clipSoftness.y) * box.height() / r.w;
      }
      clip = clip.Intersect(c);
    }
    // The search begins at the parent object, so the walk moves up with each round and ends at the
    // root.
    auto parent = p->transform()->parent();
    holder = parent ? parent->gameObject()->GetComponentInParent<UIPanel>(true) : nullptr;
    p = holder.get();
  }
  return clip;
}

// Surface box of a widget's rectangle cropped by its draw region, and the crop as fractions.
Box WidgetBox(const UIWidget& w, const Project& project) {
  // Corners 0 and 2 are opposite each other, which is all BoxOf needs.
  const auto c = w.worldCorners();
  return BoxOf(project(c[0]), project(c[2]));
}
// The vector holds left, bottom, right and top as fractions. From 0.25 to 0.75 of a box 200 wide
// leaves 50 to 150. The upper limits are clamped to at least the lower ones, so a reversed range
// gives an empty box and not a mirrored one.
Box Crop(const Box& b, const Vector4& r) {
  const float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
  const float x1 = std::clamp(r.z, x0, 1.0f), y1 = std::clamp(r.w, y0, 1.0f);
  return {b.x0 + b.width() * x0, b.y0 + b.height() * y0, b.x0 + b.width() * x1, b.y0 + b.height() * y1};
}

// Goes from the atlas frame to the crop, then to the flip and the drawing by kind. A sprite
// without frame, atlas or texture draws nothing.
void DrawSprite(Surface& s, const UISprite& sp, const Box& full, const Color& colour, const Clip& clip) {
  const UISpriteData* d = sp.GetAtlasSprite();
  const auto atlas = sp.atlas();
  if (!d || !atlas || !atlas->texture) return;
  // Example for the turn from top to bottom below: in an atlas 256 high, a frame with y 10 and
  // height 20 starts at row 226 from the bottom.
  const Texture& tex = *atlas->texture;
  // Frames run from the top-left corner of the atlas; rows are stored bottom-up.
  const Region r = ClampRegion(tex, d->x, static_cast<int64_t>(tex.height()) - d->y - d->height, d->width, d->height);
  if (r.empty()) return;
  const bool bilinear = tex.filterMode != FilterMode::Point;
  // Pixels per texel, taking one widget unit as one texel: a sprite 100 wide that covers 200
  // pixels gives 2. It uses the uncropped box, so cropping does not change the size of borders and
  // tiles.
  const float scaleX = sp.width() > 0 ? full.width() / static_cast<float>(sp.width()) : 0.0f;
  const float scaleY = sp.height() > 0 ? full.height() / static_cast<float>(sp.height()) : 0.0f;
  // Types that the switch does not name are drawn as Simple.
  Kind kind = Kind::Simple;
  switch (sp.type) {
    case UISprite::Type::Sliced:
    case UISprite::Type::Advanced:
      kind = Kind::Sliced;
      break;
    case UISprite::Type::Tiled:
      kind = Kind::Tiled;
      break;
    case UISprite::Type::Filled:
      kind = Kind::Filled;
      break;
    default:
      break;
  }
  Box box = full;
  Region rr = r;
  const Vector4 dr = sp.drawRegion;
  if (kind == Kind::Simple || kind == Kind::Filled) {
    // The draw region crops the picture with the rectangle.
    box = Crop(full, dr);
    // Rounded outwards to keep texels that are partly inside: 0.25 to 0.75 of a frame of 10 is 2.5
    // to 7.5, so texels 2 to 8.
    const float fw = static_cast<float>(r.x1 - r.x0), fh = static_cast<float>(r.y1 - r.y0);
    rr.x0 = r.x0 + static_cast<int>(std::floor(fw * std::clamp(dr.x, 0.0f, 1.0f)));
    rr.x1 = r.x0 + static_cast<int>(std::ceil(fw * std::clamp(dr.z, 0.0f, 1.0f)));
    rr.y0 = r.y0 + static_cast<int>(std::floor(fh * std::clamp(dr.y, 0.0f, 1.0f)));
    rr.y1 = r.y0 + static_cast<int>(std::ceil(fh * std::clamp(dr.w, 0.0f, 1.0f)));
    if (rr.empty()) return;
  } else {
    // For sliced and tiled sprites the crop shrinks the box alone; the frame keeps all its texels.
    box = Crop(full, dr);
  }
  Quad q = TexturedQuad(box, &tex, rr, colour, bilinear);
  // Puts the exact positions back, such as 2.5 and 7.5, in place of the rounded ones from
  // TexturedQuad. The picture then moves smoothly as the draw region changes.
  if (kind == Kind::Simple || kind == Kind::Filled) {
    const float fw = static_cast<float>(r.x1 - r.x0), fh = static_cast<float>(r.y1 - r.y0);
    q.u0 = r.x0 + fw * std::clamp(dr.x, 0.0f, 1.0f);
    q.u1 = r.x0 + fw * std::clamp(dr.z, 0.0f, 1.0f);
    q.v0 = r.y0 + fh * std::clamp(dr.y, 0.0f, 1.0f);
    q.v1 = r.y0 + fh * std::clamp(dr.w, 0.0f, 1.0f);
  }
  const auto flip = sp.flip();
  if (flip == UISprite::Flip::Horizontally || flip == UISprite::Flip::Both) std::swap(q.u0, q.u1);
  if (flip == UISprite::Flip::Vertically || flip == UISprite::Flip::Both) std::swap(q.v0, q.v1);
  // Left, bottom, right, top: the order DrawFramed reads.
  const int border[4] = {d->borderLeft, d->borderBottom, d->borderRight, d->borderTop};
  DrawFramed(s, q, kind, border, scaleX, scaleY, sp.fillAmount(), !sp.invert, clip);
}

// The uv rectangle picks a part of the texture in fractions, and the draw region then crops both
// that part and the box.
void DrawTextureWidget(Surface& s, const UITexture& ut, const Box& full, const Color& colour, const Clip& clip) {
  const auto tex = ut.mainTexture();
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
  const Box box = Crop(full, ut.drawRegion);
  const Vector4 dr = ut.drawRegion;
  const Rect uv = ut.uvRect;
  Quad q = TexturedQuad(box, tex.get(), {0, 0, tex->width(), tex->height()}, colour, tex->filterMode != FilterMode::Point);
  const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  auto lerp = [](float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); };
  // With uv.x 0.5, width 1 and a texture 64 wide, an uncropped widget reads from 32 to 96, which
  // runs past the edge and needs repeating.
  q.u0 = lerp(uv.x, uv.x + uv.width, dr.x) * tw;
  q.u1 = lerp(uv.x, uv.x + uv.width, dr.z) * tw;
  q.v0 = lerp(uv.y, uv.y + uv.height, dr.y) * th;
  q.v1 = lerp(uv.y, uv.y + uv.height, dr.w) * th;
  // Repeating is switched on only if the texture asks for it and the range really leaves the
  // texture.
  q.repeat = tex->wrapMode == TextureWrapMode::Repeat &&
             (std::min(q.u0, q.u1) < 0 || std::max(q.u0, q.u1) > tw || std::min(q.v0, q.v1) < 0 || std::max(q.v0, q.v1) > th);
  DrawQuad(s, q, clip);
}

// ---- text -------------------------------------------------------------------------------------

struct StyledChar {
  char32_t c;
  Color colour;
  bool bold;
};

// Lines of characters with one fixed advance for them all, so positions follow from the index
// alone. The builders set the three sizes from the font size.
struct TextLayout {
  std::vector<std::vector<StyledChar>> lines;
  float fontSize = 16;   // UI units
  float advance = 8;     // UI units per character
  float lineStep = 16;   // UI units from one line top to the next
};

// Draws laid-out text. `origin(i)`: the surface position of line i's top-left corner for a
// line of `width` UI units; scale: surface pixels per UI unit.
void DrawText(Surface& s, const TextLayout& t, const std::function<Vector2(size_t line, float width)>& origin,
              float scaleX, float scaleY, bool gradient, const Color& gradTop, const Color& gradBottom, int effect,
              const Color& effectColour, float alpha, const Clip& clip) {
  if (!(scaleX > 0) || !(scaleY > 0)) return;
  // With a font size of 20 and a vertical scale of 1.5 glyphs are 30 pixels high. The cell is half
  // the font size by the horizontal scale, so uneven scaling changes its proportions.
  const int pixelSize = static_cast<int>(std::lround(t.fontSize * scaleY));
  const int cell = std::max(1, static_cast<int>(std::lround(t.fontSize * 0.5f * scaleX)));
  if (pixelSize < 1 || !Glyphs::ready()) {
    if (!Glyphs::ready()) Glyphs::Get(U'a', 1, false, 1);  // logs the load error once
    return;
  }
  // Effect copies are shifted by one UI unit in pixels, but at least by one pixel so they still
  // show at small scales.
  const int d = std::max(1, static_cast<int>(std::lround(scaleY)));
  std::vector<std::pair<int, int>> offsets;
  // Effect 1 is a single copy to the lower right, 2 uses the four diagonals and 3 all eight
  // neighbours. Any other number leaves the list empty and the first pass is skipped.
  if (effect == 1) offsets = {{d, -d}};
  if (effect == 2) offsets = {{d, d}, {-d, d}, {d, -d}, {-d, -d}};
  if (effect == 3) offsets = {{d, d}, {-d, d}, {d, -d}, {-d, -d}, {d, 0}, {-d, 0}, {0, d}, {0, -d}};
  Color fx = effectColour;
  fx.a *= alpha;
  // All effect copies are drawn before any letter. In a single pass the copies of one letter could
  // cover the letter before it.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 && offsets.empty()) continue;
    for (size_t li = 0; li < t.lines.size(); ++li) {
      const auto& line = t.lines[li];
      // The gap after the last character is not counted: at font size 20 and advance 12, five
      // characters are 60 - (12 - 10) = 58 wide. Centred and right-aligned lines depend on this.
      const float width = line.empty() ? 0.0f : static_cast<float>(line.size()) * t.advance - (t.advance - t.fontSize * 0.5f);
      const Vector2 o = origin(li, width);
      // Rounded once per line, so its glyphs share one height.
      const int top = static_cast<int>(std::lround(o.y));
      for (size_t ci = 0; ci < line.size(); ++ci) {
        const StyledChar& sc = line[ci];
        if (sc.c == U' ' || sc.c == U'\t') continue;
        const Glyph* g = Glyphs::Get(sc.c, pixelSize, sc.bold, cell);
        if (!g || g->alpha.empty()) continue;
        // Worked out from the index and rounded at the end; adding up rounded steps would let the
        // error grow along the line.
        const int x = static_cast<int>(std::lround(o.x + static_cast<float>(ci) * t.advance * scaleX)) + g->left;
        const Mask m{g->alpha.data(), g->width, g->height, g->width};
        const int gy = top - g->top;
        if (pass == 0) {
          for (auto [dx, dy] : offsets)
            DrawMask(s, m, x + dx, gy + dy, fx, fx, 0, 0, clip);
          continue;
        }
        Color c = sc.colour;
        c.a *= alpha;
        // The gradient runs from the line's top to one glyph size below it, so it starts anew on
        // each line.
        if (gradient) {
          DrawMask(s, m, x, gy, Times(c, gradTop), Times(c, gradBottom), static_cast<float>(top),
                   static_cast<float>(top - pixelSize), clip);
        } else {
          DrawMask(s, m, x, gy, c, c, 0, 0, clip);
        }
      }
    }
  }
}

// Gives the wrapped text its styles back. The processed text has none, so its characters are
// matched in order against those of the styled runs.
TextLayout LabelLayout(const UILabel& label) {
  TextLayout t;
  t.fontSize = static_cast<float>(label.fontSize());
  t.advance = t.fontSize * 0.5f + static_cast<float>(label.spacingX);
  t.lineStep = t.fontSize + static_cast<float>(label.spacingY);
  const Color base = label.color();
  const bool labelBold = label.isBold();
  // Every visible character with its run's style, in order; the wrapped lines drop only
  // spaces and line breaks, so they match this sequence in order.
  std::vector<StyledChar> seq;
  for (const auto& run : label.runs()) {
    Color c = base;
    // A run's colour replaces red, green and blue, but the alpha stays that of the label.
    if (run.color) c = {run.color->r, run.color->g, run.color->b, base.a};
    for (char32_t ch : DecodeUtf8(run.text)) seq.push_back({ch, c, labelBold || run.bold});
  }
  const std::u32string text = DecodeUtf8(label.processedText());
  // First character of seq not yet used. It moves only forward, so of two equal letters the later
  // one gets the later style.
  size_t k = 0;
  // Opens the first line, so even an empty text has one.
  t.lines.emplace_back();
  for (char32_t ch : text) {
    if (ch == U'\n') {
      t.lines.emplace_back();
      continue;
    }
    // For runs "ab cd" wrapped as "ab" and "cd", k is 2 after b; the search for c skips the space,
    // finds index 3 and sets k to 4.
    size_t j = k;
    while (j < seq.size() && seq[j].c != ch) ++j;
    if (j < seq.size()) {
      t.lines.back().push_back(seq[j]);
      k = j + 1;
    } else {
      // A character that the runs do not contain takes the label's own style. Since k does not
      // move, the ones after it can still be matched.
      t.lines.back().push_back({ch, base, labelBold});
    }
  }
  return t;
}

void DrawLabel(Surface& s, const UILabel& label, const Project& project, float alpha, const Clip& clip) {
  TextLayout t = LabelLayout(label);
  if (t.lines.empty()) return;
  const auto tr = label.transform();
  // The scale is measured by projecting the origin and a point one unit along each axis: 100 and
  // 102 in x mean 2 pixels per unit.
  const Vector2 o = project(tr->TransformPoint({0, 0, 0}));
  const Vector2 ex = project(tr->TransformPoint({1, 0, 0}));
  const Vector2 ey = project(tr->TransformPoint({0, 1, 0}));
  const float scaleX = ex.x - o.x, scaleY = ey.y - o.y;
  const auto corners = label.localCorners();
  const float left = corners[0].x, bottom = corners[0].y, right = corners[2].x, top = corners[2].y;
  // The pivot counts row by row from the top left, three to a row: 5 is column 2, row 1, the
  // middle of the right edge.
  const int pivot = static_cast<int>(label.pivot());
  const int column = pivot % 3, row = pivot / 3;  // 0 left / top, 1 centre, 2 right / bottom
  int align = static_cast<int>(label.alignment);
  // Automatic alignment follows the pivot's column: 1 is left, 2 centre, 3 right.
  if (label.alignment == UILabel::Alignment::Automatic) align = column == 0 ? 1 : column == 1 ? 2 : 3;
  const float n = static_cast<float>(t.lines.size());
  // Spacing lies between lines and not after the last: three lines of 20 with spacing 4 are 68
  // high.
  const float blockH = n * t.fontSize + (n - 1) * static_cast<float>(label.spacingY);
  // The block hangs from the top, is centred or stands on the bottom. Centred in a box from -50 to
  // 50, a block of 68 starts at 34.
  const float blockTop = row == 0 ? top : row == 1 ? (top + bottom) * 0.5f + blockH * 0.5f : bottom + blockH;
  // Works in the label's own space and projects last, so alignment does not depend on the camera.
  auto origin = [&](size_t li, float width) {
    float x = left;
    if (align == 2) x = (left + right) * 0.5f - width * 0.5f;
    if (align == 3) x = right - width;
    const float y = blockTop - static_cast<float>(li) * t.lineStep;
    return project(tr->TransformPoint({x, y, 0}));
  };
  DrawText(s, t, origin, scaleX, scaleY, label.applyGradient(), label.gradientTop(), label.gradientBottom(),
           static_cast<int>(label.effectStyle()), label.effectColor(), alpha, clip);
}

// Panels are drawn in the order of UIPanel::list(), each with its widgets sorted and under a
// single clip.
void DrawPanels(Camera& cam, Surface& s, const Project& project) {
  for (const auto& panel : UIPanel::list()) {
    if (!OnMask(cam, *panel->gameObject())) continue;
    std::vector<std::shared_ptr<UIWidget>> widgets;
    for (auto& w : panel->gameObject()->GetComponentsInChildren<UIWidget>(false)) {
      // The alpha test is negated so that NaN is skipped too.
      if (!w->isActiveAndEnabled() || w->width() <= 0 || w->height() <= 0 || !(w->finalAlpha() > 0.001f)) continue;
      // The search goes down through nested panels as well. Without this test their widgets would
      // be drawn a second time, with the outer panel's clip.
      if (w->panel() != panel) continue;
      widgets.push_back(std::move(w));
    }
    if (widgets.empty()) continue;
    // Lower depth goes first and ends up behind; equal depths fall back to creation order, so the
    // result does not depend on the hierarchy.
    std::stable_sort(widgets.begin(), widgets.end(), [](const auto& a, const auto& b) {
      if (a->depth() != b->depth()) return a->depth() < b->depth();
      return a->creationOrder() < b->creationOrder();
    });
    const Clip clip = PanelClip(*panel, project);
    for (const auto& w : widgets) {
      Color colour = w->color();
      // The final alpha takes the place of the colour's own.
      colour.a = w->finalAlpha();
      const Box box = WidgetBox(*w, project);
      if (auto sp = std::dynamic_pointer_cast<UISprite>(w)) {
        DrawSprite(s, *sp, box, colour, clip);
      } else if (auto tx = std::dynamic_pointer_cast<UITexture>(w)) {
        DrawTextureWidget(s, *tx, box, colour, clip);
      } else if (auto lb = std::dynamic_pointer_cast<UILabel>(w)) {
        DrawLabel(s, *lb, project, colour.a, clip);
      }
    }
  }
}

// ---- sprite renderers --------------------------------------------------------------------------

void DrawSpriteRenderers(Camera& cam, Surface& s, const Project& project) {
  // The distance is stored once, so the sort does not project positions again for each comparison.
  struct Item {
    std::shared_ptr<SpriteRenderer> r;
    float distance;
  };
  std::vector<Item> items;
  for (auto& r : Object::FindObjectsOfType<SpriteRenderer>()) {
    if (!r->isActiveAndEnabled() || !OnMask(cam, *r->gameObject())) continue;
    auto sprite = r->sprite();
    if (!sprite || !sprite->texture()) continue;
    items.push_back({r, cam.WorldToViewportPoint(r->transform()->position()).z});
  }
  // Within one sortingOrder the farthest goes first: of two sprites at 10 and 5 the nearer one is
  // drawn second and covers the other.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.r->sortingOrder != b.r->sortingOrder) return a.r->sortingOrder < b.r->sortingOrder;
    return a.distance > b.distance;
  });
  for (const auto& it : items) {
    auto sprite = it.r->sprite();
    // The texture can be used without a test, because sprites without one were dropped while
    // collecting.
    const Texture& tex = *sprite->texture();
    const Rect rc = sprite->rect();
    // The position is rounded down and the size to the nearest: x 3.7 and width 10.2 give texels 3
    // to 13.
    const Region reg = ClampRegion(tex, static_cast<int64_t>(std::floor(rc.x)), static_cast<int64_t>(std::floor(rc.y)),
                                   static_cast<int64_t>(std::lround(rc.width)), static_cast<int64_t>(std::lround(rc.height)));
    if (reg.empty()) continue;
    const Bounds b = sprite->bounds();
    const auto t = it.r->transform();
    const Box box = BoxOf(project(t->TransformPoint(b.min())), project(t->TransformPoint(b.max())));
    Quad q = TexturedQuad(box, &tex, reg, it.r->color, tex.filterMode != FilterMode::Point);
    // Swapping the texture coordinates mirrors the picture inside the same box.
    if (it.r->flipX) std::swap(q.u0, q.u1);
    if (it.r->flipY) std::swap(q.v0, q.v1);
    DrawQuad(s, q, Clip{});
  }
}

// ---- canvas UI ---------------------------------------------------------------------------------

void DrawCanvas(const Canvas& canvas, Surface& s, const Project& project) {
  // There is no sorting here: graphics are drawn in the order the search returns them, later ones
  // on top.
  for (const auto& g : canvas.gameObject()->GetComponentsInChildren<Graphic>(false)) {
    if (!g->isActiveAndEnabled()) continue;
    auto rt = g->GetComponent<RectTransform>();
    if (!rt) continue;
    Color colour = g->color;
    colour.a = g->effectiveAlpha();
    if (!(colour.a > 0.001f)) continue;
    const auto c = rt->GetWorldCorners();
    const Box box = BoxOf(project(c[0]), project(c[2]));
    const Rect local = rt->rect();
    if (auto img = std::dynamic_pointer_cast<Image>(g)) {
      auto sprite = img->sprite();
      // An image without a sprite is still visible, as a plain rectangle in its colour.
      if (!sprite || !sprite->texture()) {
        Quad q;
        q.x0 = box.x0;
        q.y0 = box.y0;
        q.x1 = box.x1;
        q.y1 = box.y1;
        q.top = q.bottom = colour;
        DrawQuad(s, q, Clip{});
        continue;
      }
      const Texture& tex = *sprite->texture();
      const Rect rc = sprite->rect();
      const Region reg = ClampRegion(tex, static_cast<int64_t>(std::floor(rc.x)), static_cast<int64_t>(std::floor(rc.y)),
                                     static_cast<int64_t>(std::lround(rc.width)), static_cast<int64_t>(std::lround(rc.height)));
      if (reg.empty()) continue;
      // Canvas units per texel (a sprite of ppu = reference ppu is one unit per texel).
      const float unitsPerTexel = canvas.referencePixelsPerUnit / sprite->pixelsPerUnit();
      // With reference 100 and a sprite of 50 pixels per unit a texel is 2 units; if 200 units
      // cover 400 pixels, that makes 4 pixels per texel. An empty rectangle gives 0 instead of
      // dividing by it.
      const float scaleX = local.width > 0 ? box.width() / local.width * unitsPerTexel : 0.0f;
      const float scaleY = local.height > 0 ? box.height() / local.height * unitsPerTexel : 0.0f;
      Kind kind = img->type == Image::Type::Sliced   ? Kind::Sliced
                  : img->type == Image::Type::Tiled  ? Kind::Tiled
                  : img->type == Image::Type::Filled ? Kind::Filled
                                                     : Kind::Simple;
      // The border comes as left, bottom, right, top, which is already DrawFramed's order;
      // fractions of a texel are cut off.
      const Vector4 bd = sprite->border();
      const int border[4] = {static_cast<int>(bd.x), static_cast<int>(bd.y), static_cast<int>(bd.z), static_cast<int>(bd.w)};
      DrawFramed(s, TexturedQuad(box, &tex, reg, colour, tex.filterMode != FilterMode::Point), kind, border, scaleX,
                 scaleY, img->fillAmount(), img->fillClockwise, Clip{});
    } else if (auto text = std::dynamic_pointer_cast<Text>(g)) {
      TextLayout t;
      t.fontSize = static_cast<float>(text->fontSize());
      t.advance = t.fontSize * 0.5f;
      t.lineStep = t.fontSize * text->lineSpacing;
      t.lines.emplace_back();
      Color tc = text->color;
      // The effective alpha goes into the characters here, which is why DrawText gets 1 as its
      // alpha below; passing it there too would fade the text twice.
      tc.a = colour.a;
      for (char32_t ch : DecodeUtf8(text->visibleText())) {
        if (ch == U'\n') {
          t.lines.emplace_back();
          continue;
        }
        t.lines.back().push_back({ch, tc, false});
      }
      const auto tr = text->transform();
      // Measures pixels per unit in the same way as DrawLabel.
      const Vector2 o = project(tr->TransformPoint({0, 0, 0}));
      const float scaleX = project(tr->TransformPoint({1, 0, 0})).x - o.x;
      const float scaleY = project(tr->TransformPoint({0, 1, 0})).y - o.y;
      // Upper-left alignment inside the rectangle.
      auto origin = [&](size_t li, float) {
        return project(tr->TransformPoint({local.x, local.y + local.height - static_cast<float>(li) * t.lineStep, 0}));
      };
      DrawText(s, t, origin, scaleX, scaleY, false, Color::white(), Color::white(), 0, Color::black(), 1.0f, Clip{});
    }
  }
}

// Active root canvases by sortingOrder. Nested ones are left out because DrawCanvas already
// reaches their graphics from the root.
std::vector<std::shared_ptr<Canvas>> RootCanvases() {
  std::vector<std::shared_ptr<Canvas>> out;
  for (auto& c : Object::FindObjectsOfType<Canvas>())
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(std::move(c));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

// A canvas meant for a camera but without one counts as overlay. DrawCamera skips what this
// accepts and DrawScreen draws it, so a canvas does not appear by both ways.
bool IsOverlay(const Canvas& c) {
  return c.renderMode == Canvas::RenderMode::ScreenSpaceOverlay ||
         (c.renderMode == Canvas::RenderMode::ScreenSpaceCamera && !c.worldCamera);
}

// Adding 0.5 before the cast rounds to the nearest: 0.5 becomes 128. Clamping first keeps the
// result within a byte.
Color32 ToColor32(const Color& c) {
  auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// A skybox counts as a clear too, and DrawCamera then fills with the background colour.
bool Clears(const Camera& cam) {
  return cam.clearFlags() == CameraClearFlags::SolidColor || cam.clearFlags() == CameraClearFlags::Skybox;
}

// Screen cameras in render order.
std::vector<std::shared_ptr<Camera>> ScreenCameras() {
  auto cams = Camera::allCameras();
  // Lower depth is drawn first; cameras of equal depth keep the order of the list.
  std::stable_sort(cams.begin(), cams.end(), [](const auto& a, const auto& b) { return a->depth() < b->depth(); });
  // A camera that renders to a texture does not belong on the screen.
  std::erase_if(cams, [](const auto& c) { return c->destroyed() || !c->isActiveAndEnabled() || c->targetTexture(); });
  return cams;
}

// Cuts the camera's rectangle to the surface before scaling: x 0.5 with width 1 on 800 pixels
// gives 400 to 800.
Rect ViewportIn(const Camera& cam, float width, float height) {
  const Rect r = cam.rect();
  const float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
  const float x1 = std::clamp(r.x + r.width, x0, 1.0f), y1 = std::clamp(r.y + r.height, y0, 1.0f);
  return {x0 * width, y0 * height, (x1 - x0) * width, (y1 - y0) * height};
}

}  // namespace

void DrawCamera(Camera& camera, Surface& s, const Rect& region) {
  // Nothing is touched, not even by the clear, if the surface, the region or the camera cannot be
  // used.
  if (!s.valid() || !(region.width > 0) || !(region.height > 0) || camera.isDegenerate()) return;
  const Project project = CameraProjection(camera, region);
  Clip view;
  view.x0 = region.x;
  view.y0 = region.y;
  view.x1 = region.x + region.width;
  view.y1 = region.y + region.height;
  if (Clears(camera)) {
    Quad q;
    q.x0 = view.x0;
    q.y0 = view.y0;
    q.x1 = view.x1;
    q.y1 = view.y1;
    const Color32 bg = ToColor32(camera.backgroundColor());
    // A clear replaces the pixels (no blending).
    const int px0 = std::clamp(static_cast<int>(std::ceil(q.x0 - 0.5f)), 0, s.width);
    // A pixel belongs to the region if its centre does: an edge at 10.4 gives 10 and one at 10.6
    // gives 11. Two regions that share an edge so leave no gap and do not overlap.
    const int px1 = std::clamp(static_cast<int>(std::ceil(q.x1 - 0.5f)), 0, s.width);
    const int py0 = std::clamp(static_cast<int>(std::ceil(q.y0 - 0.5f)), 0, s.height);
    const int py1 = std::clamp(static_cast<int>(std::ceil(q.y1 - 0.5f)), 0, s.height);
    for (int y = py0; y < py1; ++y)
      std::fill(s.pixels + static_cast<size_t>(y) * s.width + px0, s.pixels + static_cast<size_t>(y) * s.width + px1, bg);
  }
  // Sprites and panels are drawn as upright boxes from two corners, and just for orthographic
  // cameras.
  if (camera.orthographic()) {
    DrawSpriteRenderers(camera, s, project);
    DrawPanels(camera, s, project);
  }
  for (const auto& canvas : RootCanvases()) {
    if (IsOverlay(*canvas)) continue;
    // A canvas in camera mode is drawn by its own camera alone, whatever the mask; the remaining
    // ones need an orthographic camera that sees their layer.
    if (canvas->renderMode == Canvas::RenderMode::ScreenSpaceCamera) {
      if (canvas->worldCamera.get() != &camera) continue;
    } else if (!camera.orthographic() || !OnMask(camera, *canvas->gameObject())) {
      continue;
    }
    DrawCanvas(*canvas, s, project);
  }
}

void DrawCameraImage(Camera& camera, std::vector<Color32>& pixels, int width, int height) {
  // The buffer must match the size exactly, because rows are addressed by width; otherwise it is
  // left as it was.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  Surface s{pixels.data(), width, height};
  if (!Clears(camera) && !camera.targetTexture()) {
    // The image of a camera that does not clear holds the screen cameras drawn before it.
    Clear(s, {0, 0, 0, 255});
    // This camera's rectangle fills the whole image, so the others are placed relative to it. If
    // it is the right half of the screen and the image is 400 wide, a full-screen camera gets x
    // -400 and width 800.
    const Rect mine = camera.rect();
    for (const auto& other : ScreenCameras()) {
      // The list is in render order, so stopping here leaves out the cameras that draw later.
      if (other.get() == &camera) break;
      const Rect r = other->rect();
      if (!(mine.width > 0) || !(mine.height > 0)) break;
      const Rect region{(r.x - mine.x) / mine.width * width, (r.y - mine.y) / mine.height * height,
                        r.width / mine.width * width, r.height / mine.height * height};
      DrawCamera(*other, s, region);
    }
  }
  DrawCamera(camera, s, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
}

// There is no clear of its own: pixels that no camera or canvas covers keep what the caller put
// there.
void DrawScreen(std::vector<Color32>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  Surface s{pixels.data(), width, height};
  for (const auto& cam : ScreenCameras())
    DrawCamera(*cam, s, ViewportIn(*cam, static_cast<float>(width), static_cast<float>(height)));
  // Overlay canvases come after all the cameras and so lie on top of them.
  const Project project = ScreenProjection(s);
  for (const auto& canvas : RootCanvases())
    if (IsOverlay(*canvas)) DrawCanvas(*canvas, s, project);
}

// Until this has run, CameraRender does not know these two functions.
void Install() { CameraRender::SetDrawers(DrawCameraImage, DrawScreen); }

}  // namespace engine::raster

/*
 * Turns quads and glyph masks into blended pixels in a caller-owned array. Each draw call first
 * reduces its rectangle and the clip to a half-open range of pixel indices inside the surface, so
 * the loops that follow index the target without further checks. Colour is worked out once per
 * row, because it varies only vertically, and converted to integer multipliers. DrawQuad then
 * takes one of three routes: a flat fill, a fixed-point nearest-texel loop, or a general per-pixel
 * loop for everything else. The calls share no state, so draw order matters only through what is
 * already in the target.
 */
#include "engine/raster/Raster.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace engine::raster {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// First pixel whose centre is at or past `x`, kept within [lo, hi] (NaN gives lo).
int FirstCentre(float x, int lo, int hi) {
  // The same rounding serves as inclusive start and exclusive end, so quads that share an edge
  // never both draw a pixel. An extent of 1.6 to 4.6 gives 2 and 5, which is pixels 2, 3 and 4.
  // The range tests come before the cast because converting an out-of-range float to int is
  // undefined.
  const float f = std::ceil(x - 0.5f);
  if (!(f > static_cast<float>(lo))) return lo;
  if (f > static_cast<float>(hi)) return hi;
  return static_cast<int>(f);
}

// A texel coordinate as an index near the texture range (NaN and infinities included), for
// the clamps that follow.
int ToIndex(float t) {
  if (!(t >= -1.0f)) return -1;
  if (!(t <= 32768.0f)) return 32768;
  return static_cast<int>(std::floor(t));
}

// Colour as multipliers 0..256.
struct Mul {
  uint32_t r, g, b, a;
};
// Full intensity is 256 rather than 255, so that (c * 256) >> 8 returns c unchanged.
Mul ToMul(const Color& c) {
  auto m = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 256.0f + 0.5f); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}
Color Lerp(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Distance to the nearer edge divided by the softness, taking the smaller of the two axes rather
// than their product. With x0 = 0 and softX = 4, a centre at 0.5 gives 0.125.
float SoftFactor(const Clip& c, float cx, float cy) {
  float f = 1.0f;
  if (c.softX > 0) f = std::min(f, std::min(cx - c.x0, c.x1 - cx) / c.softX);
  if (c.softY > 0) f = std::min(f, std::min(cy - c.y0, c.y1 - cy) / c.softY);
  return std::clamp(f, 0.0f, 1.0f);
}

// A borrowed view of the texels, used within one DrawQuad call. The region must be non-empty
// before At runs, since std::clamp needs its low bound not above its high one; DrawQuad returns
// early otherwise.
struct Source {
  const Color32* pixels = nullptr;
  int width = 0;
  int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  Color32 At(int x, int y) const {
    x = std::clamp(x, sx0, sx1 - 1);
    y = std::clamp(y, sy0, sy1 - 1);
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // Bilinear sample at texel coordinates (texel centres at +0.5).
  Color32 Bilinear(float u, float v) const {
    const float fu = u - 0.5f, fv = v - 0.5f;
    const float flu = std::floor(fu), flv = std::floor(fv);
    const int x = ToIndex(flu), y = ToIndex(flv);
    auto weight = [](float f) {
      const float w = f * 256.0f;
      return w >= 0.0f && w <= 256.0f ? static_cast<uint32_t>(w) : 0u;
    };
    // Weights are in 256ths, so the four products sum to 65536 and the shift by 16 in mix undoes
    // them, with 32768 added for rounding. Halfway between texel centres 0 and 1 is u = 1; at u =
    // 0.75 between black and white, wx is 64 and the result 64. Infinite coordinates make the
    // difference NaN, which becomes weight 0.
    const uint32_t wx = weight(fu - flu), wy = weight(fv - flv);
    const Color32 a = At(x, y), b = At(x + 1, y), c = At(x, y + 1), d = At(x + 1, y + 1);
    auto mix = [&](uint8_t p, uint8_t q, uint8_t r, uint8_t s) {
      const uint32_t lo = p * (256 - wx) + q * wx, hi = r * (256 - wx) + s * wx;
      return static_cast<uint8_t>((lo * (256 - wy) + hi * wy + 32768) >> 16);
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
  }
};

}  // namespace

// Clips that do not overlap give x0 > x1 or y0 > y1. This is left as it is, because the draw calls
// then find an empty pixel range.
Clip Clip::Intersect(const Clip& o) const {
  Clip c;
  c.x0 = std::max(x0, o.x0);
  c.y0 = std::max(y0, o.y0);
  c.x1 = std::min(x1, o.x1);
  c.y1 = std::min(y1, o.y1);
  c.softX = std::max(softX, o.softX);
  c.softY = std::max(softY, o.softY);
  return c;
}

void Clear(Surface& s, Color32 c) {
  if (!s.valid()) return;
  std::fill(s.pixels, s.pixels + static_cast<size_t>(s.width) * static_cast<size_t>(s.height), c);
}

void DrawQuad(Surface& s, const Quad& q, const Clip& clip) {
  // Written as negated comparisons so that NaN corners are rejected too.
  if (!s.valid() || !(q.x0 < q.x1) || !(q.y0 < q.y1)) return;
  const int px0 = std::max(FirstCentre(q.x0, 0, s.width), FirstCentre(clip.x0, 0, s.width));
  const int px1 = std::min(FirstCentre(q.x1, 0, s.width), FirstCentre(clip.x1, 0, s.width));
  const int py0 = std::max(FirstCentre(q.y0, 0, s.height), FirstCentre(clip.y0, 0, s.height));
  const int py1 = std::min(FirstCentre(q.y1, 0, s.height), FirstCentre(clip.y1, 0, s.height));
  if (px0 >= px1 || py0 >= py1) return;

  Source src;
  if (q.texture) {
    const auto& pix = q.texture->pixels32();
    const int tw = q.texture->width(), th = q.texture->height();
    // The indexing in Source relies on the array holding exactly width x height texels, so a
    // texture that does not is skipped.
    if (tw <= 0 || th <= 0 || pix.size() != static_cast<size_t>(tw) * static_cast<size_t>(th)) return;
    src.pixels = pix.data();
    src.width = tw;
    src.sx0 = std::clamp(q.sx0, 0, tw);
    src.sx1 = std::clamp(q.sx1, 0, tw);
    src.sy0 = std::clamp(q.sy0, 0, th);
    src.sy1 = std::clamp(q.sy1, 0, th);
    if (src.sx0 >= src.sx1 || src.sy0 >= src.sy1) return;  // the frame lies outside the texture
  }
  const float invW = 1.0f / (q.x1 - q.x0), invH = 1.0f / (q.y1 - q.y0);
  const float du = (q.u1 - q.u0) * invW;
  // Fixed-point stepping needs finite, moderate coordinates; anything else takes the
  // per-pixel path, whose index clamps take any value.
  const bool steppable = std::isfinite(du) && std::isfinite(q.u0) && std::abs(du) < 65536.0f &&
                         std::abs(q.u0) < 65536.0f && std::isfinite(q.x0) && std::abs(q.x0) < 1e6f;
  // Bilinear sampling is not listed here: it also uses the per-pixel loop, but skips the radial
  // and soft clip tests.
  const bool slow = clip.soft() || q.radial.enabled || q.repeat || !steppable;
  // fmod keeps the sign of its first argument, so negative remainders are moved up by one span:
  // with region 2..6, t = 1 gives -1, then 3, then 5. Rounding can land exactly on hi, which the
  // clamp in At absorbs.
  auto wrap = [](float t, int lo, int hi) {
    const float span = static_cast<float>(hi - lo);
    float r = std::fmod(t - static_cast<float>(lo), span);
    if (!(r >= 0)) r = r < 0 ? r + span : 0.0f;
    return static_cast<float>(lo) + r;
  };
  const float rcx = (q.x0 + q.x1) * 0.5f, rcy = (q.y0 + q.y1) * 0.5f;
  const float turn = std::clamp(q.radial.amount, 0.0f, 1.0f) * kTwoPi;

  for (int py = py0; py < py1; ++py) {
    const float cy = static_cast<float>(py) + 0.5f;
    const float t = (cy - q.y0) * invH;
    const Mul m = ToMul(Lerp(q.bottom, q.top, t));
    if (m.a == 0) continue;
    Color32* row = s.pixels + static_cast<size_t>(py) * static_cast<size_t>(s.width);
    const float v = q.v0 + t * (q.v1 - q.v0);
    const float vrow = v;
    // Measured from the quad's own left edge, not from px0, so clipping the left side does not
    // shift the picture.
    const float ufirst = q.u0 + (static_cast<float>(px0) + 0.5f - q.x0) * du;
    if (!src.pixels) {
      if (!slow) {
        // Rescales 0..256 to the 0..255 that Blend expects: 256 becomes 255 and 128 becomes 127.
        const uint32_t a = std::min<uint32_t>(255, m.a * 255 >> 8);
        const uint32_t r = std::min<uint32_t>(255, m.r * 255 >> 8), g = std::min<uint32_t>(255, m.g * 255 >> 8),
                       b = std::min<uint32_t>(255, m.b * 255 >> 8);
        for (int px = px0; px < px1; ++px) Blend(row[px], r, g, b, a);
        continue;
      }
    }
    if (!slow && !q.bilinear && src.pixels) {
      // The common case: nearest sampling, hard clip, one colour per row.
      const int ty = std::clamp(ToIndex(v), src.sy0, src.sy1 - 1);
      const Color32* srow = src.pixels + static_cast<size_t>(ty) * static_cast<size_t>(src.width);
      // 16.16 fixed point in 64 bits, since 65536 * 65536 does not fit in 32. Two texels over four
      // pixels start at 0.25 (16384) and step by 0.5 (32768), giving texels 0, 0, 1, 1.
      auto uf = static_cast<int64_t>(std::llround(static_cast<double>(std::clamp(ufirst, -65536.0f, 65536.0f)) * 65536.0));
      const auto duf = static_cast<int64_t>(std::llround(static_cast<double>(std::clamp(du, -65536.0f, 65536.0f)) * 65536.0));
      const int lo = src.sx0, hi = src.sx1 - 1;
      const bool white = m.r == 256 && m.g == 256 && m.b == 256 && m.a == 256;
      for (int px = px0; px < px1; ++px, uf += duf) {
        const int tx = std::clamp(static_cast<int>(uf >> 16), lo, hi);
        const Color32 c = srow[tx];
        if (white) {
          Blend(row[px], c.r, c.g, c.b, c.a);
        } else {
          Blend(row[px], (c.r * m.r) >> 8, (c.g * m.g) >> 8, (c.b * m.b) >> 8, (c.a * m.a) >> 8);
        }
      }
      continue;
    }
    for (int px = px0; px < px1; ++px) {
      const float cx = static_cast<float>(px) + 0.5f;
      uint32_t f = 256;
      if (slow) {
        if (q.radial.enabled) {
          // The arguments are swapped from the usual (y, x) so the angle starts at straight up; a
          // pixel directly right of the centre gets a quarter turn. An amount of 0.25 therefore
          // keeps the upper right quarter, or the upper left one when anticlockwise.
          float ang = std::atan2(cx - rcx, cy - rcy);  // 0 at twelve o'clock, clockwise positive
          if (ang < 0) ang += kTwoPi;
          if (!q.radial.clockwise) ang = kTwoPi - ang;
          if (ang > turn) continue;
        }
        if (clip.soft()) f = static_cast<uint32_t>(SoftFactor(clip, cx, cy) * 256.0f + 0.5f);
        if (f == 0) continue;
      }
      // Without a texture the sample stays opaque white, so the multipliers alone give the colour.
      Color32 c{255, 255, 255, 255};
      if (src.pixels) {
        float su = q.u0 + (cx - q.x0) * du;
        float sv = vrow;
        if (q.repeat) {
          su = wrap(su, src.sx0, src.sx1);
          sv = wrap(sv, src.sy0, src.sy1);
        }
        if (q.bilinear) {
          c = src.Bilinear(su, sv);
        } else {
          c = src.At(ToIndex(su), ToIndex(sv));
        }
      }
      // The clip fade scales alpha only, because the colour is straight, not premultiplied. Alpha
      // 255 with m.a = 128 and f = 128 gives 127, then 63.
      const uint32_t a = std::min<uint32_t>(255, (((c.a * m.a) >> 8) * f) >> 8);
      Blend(row[px], std::min<uint32_t>(255, (c.r * m.r) >> 8), std::min<uint32_t>(255, (c.g * m.g) >> 8),
            std::min<uint32_t>(255, (c.b * m.b) >> 8), a);
    }
  }
}

void DrawMask(Surface& s, const Mask& m, int x, int top, const Color& colourTop, const Color& colourBottom,
              float gradientTop, float gradientBottom, const Clip& clip) {
  if (!s.valid() || !m.alpha || m.width <= 0 || m.height <= 0) return;
  // 64-bit sums keep an x near the int limits from overflowing. The casts back to int are in range
  // once the values are limited by the clip.
  const int64_t left = x, right = static_cast<int64_t>(x) + m.width;
  const int64_t ytop = top, ybottom = static_cast<int64_t>(top) - m.height;  // rows [ybottom, ytop)
  const int cx0 = FirstCentre(clip.x0, 0, s.width), cx1 = FirstCentre(clip.x1, 0, s.width);
  const int cy0 = FirstCentre(clip.y0, 0, s.height), cy1 = FirstCentre(clip.y1, 0, s.height);
  const int px0 = static_cast<int>(std::max<int64_t>(left, cx0)), px1 = static_cast<int>(std::min<int64_t>(right, cx1));
  const int py0 = static_cast<int>(std::max<int64_t>(ybottom, cy0)), py1 = static_cast<int>(std::min<int64_t>(ytop, cy1));
  if (px0 >= px1 || py0 >= py1) return;
  const float span = gradientTop - gradientBottom;
  for (int py = py0; py < py1; ++py) {
    const float cy = static_cast<float>(py) + 0.5f;
    // A gradient of no height uses the top colour throughout.
    const float t = span != 0 ? std::clamp((cy - gradientBottom) / span, 0.0f, 1.0f) : 1.0f;
    const Mul c = ToMul(Lerp(colourBottom, colourTop, t));
    if (c.a == 0) continue;
    const uint32_t r = std::min<uint32_t>(255, c.r * 255 >> 8), g = std::min<uint32_t>(255, c.g * 255 >> 8),
                   b = std::min<uint32_t>(255, c.b * 255 >> 8);
    // The mask runs top-down while the target runs bottom-up: with top = 5 and height 2, target
    // row 4 reads mask row 0 and row 3 reads mask row 1.
    const auto mrow = static_cast<size_t>(ytop - 1 - py);
    const uint8_t* arow = m.alpha + mrow * static_cast<size_t>(m.pitch);
    Color32* row = s.pixels + static_cast<size_t>(py) * static_cast<size_t>(s.width);
    for (int px = px0; px < px1; ++px) {
      uint32_t a = (arow[px - x] * c.a) >> 8;
      if (clip.soft()) a = static_cast<uint32_t>(static_cast<float>(a) * SoftFactor(clip, static_cast<float>(px) + 0.5f, cy));
      Blend(row[px], r, g, b, std::min<uint32_t>(255, a));
    }
  }
}

}  // namespace engine::raster

#pragma once
// The software rasteriser: axis-aligned textured quads with vertex colour (a vertical
// gradient), alpha blending over an 8-bit RGBA target, hard and soft clip rectangles, nearest
// and bilinear sampling, and alpha masks (glyphs). Straight C++ over pixel arrays; rows run
// bottom-up (y = 0 is the bottom row), as textures store them.
//
// A pixel is covered when its centre lies inside the quad. Every read of a source texture is
// clamped to the quad's source region, which itself is clamped to the texture, so no quad can
// read outside a pixel array whatever its coordinates.
#include <cstdint>
#include <vector>

#include "engine/math/Math.h"

namespace engine {
class Texture;
}

namespace engine::raster {

// A view over a target pixel array.
struct Surface {
  Color32* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool valid() const { return pixels && width > 0 && height > 0; }
};

// A clip rectangle in target pixels; inside `soft` pixels of an edge the alpha fades to 0 at
// the edge (0: a hard edge).
struct Clip {
  float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
  float softX = 0, softY = 0;
  bool soft() const { return softX > 0 || softY > 0; }
  // The overlap of two clips (the larger softness of the two).
  Clip Intersect(const Clip& o) const;
};

// A radial fill: only the part of the quad within `amount` of a full turn around its centre,
// starting at twelve o'clock, is drawn.
struct RadialFill {
  bool enabled = false;
  float amount = 1;
  bool clockwise = true;
};

struct Quad {
  // Destination rectangle in target pixels (x0 < x1, y0 < y1; anything else draws nothing).
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Source texture; null draws the colour alone.
  const Texture* texture = nullptr;
  // Source rectangle in texel units, mapped onto the destination (u0 > u1 mirrors).
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // The texels that may be read: [sx0, sx1) x [sy0, sy1) (an atlas frame); clamped to the
  // texture before use.
  int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
  // Vertex colours: top edge and bottom edge (straight alpha, 0..1).
  Color top = Color::white(), bottom = Color::white();
  bool bilinear = false;
  // Texel coordinates outside the source region wrap around inside it (tiling).
  bool repeat = false;
  RadialFill radial;
};

// Fills the whole surface with c (no blending).
void Clear(Surface& s, Color32 c);
// Blends the quad over the surface.
void DrawQuad(Surface& s, const Quad& q, const Clip& clip);

// An 8-bit coverage mask, `width` x `height`, top row first (as FreeType renders glyphs).
struct Mask {
  const uint8_t* alpha = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};
// Blends `colour` through the mask with its top-left pixel at (x, top) in target pixels; the
// colour runs from `colourTop` at y = gradientTop to `colourBottom` at y = gradientBottom.
void DrawMask(Surface& s, const Mask& m, int x, int top, const Color& colourTop, const Color& colourBottom,
              float gradientTop, float gradientBottom, const Clip& clip);

// Source-over blend of a straight-alpha colour (alpha 0..255) onto a pixel.
inline void Blend(Color32& d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return;
  if (a == 255) {
    d = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
    return;
  }
  const uint32_t ia = 255 - a;
  auto div255 = [](uint32_t x) { return (x + 1 + (x >> 8)) >> 8; };
  d.r = static_cast<uint8_t>(div255(r * a + d.r * ia + 127));
  d.g = static_cast<uint8_t>(div255(g * a + d.g * ia + 127));
  d.b = static_cast<uint8_t>(div255(b * a + d.b * ia + 127));
  d.a = static_cast<uint8_t>(a + div255(d.a * ia + 127));
}

}  // namespace engine::raster

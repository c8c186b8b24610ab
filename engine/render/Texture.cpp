/*
 * Holds textures as bottom-up arrays of Color32 in memory and does the pixel work on them: reads
 * and writes, PNG conversion, reading back from the active render texture or the screen, scaled
 * copies, and sprites cut from a texture. Texture2D's get and set calls check that the texture is
 * readable, and its setters pass colours through Store, which forces the channels the format
 * cannot hold. The pool of temporary render textures, the active render texture and the blit
 * record are process-wide state in function-local statics, emptied by the ResetForTests calls.
 */
#include "engine/render/Texture.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/value/Value.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Material.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

// Saturates outside 0..1 and rounds to nearest inside it: 0.5 gives 127.5, stored as 128. The
// first test is negated because NaN fails every comparison and would otherwise reach lround.
uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;  // NaN and negatives
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}
Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
Color ToColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Brings a coordinate into 0..n-1, for n of at least 1. In C++ the remainder of a negative number
// is zero or negative, hence the added n: with n = 4, -1 becomes 3 and 5 becomes 1.
int Wrap(int v, int n, TextureWrapMode mode) {
  if (mode == TextureWrapMode::Clamp) return std::clamp(v, 0, n - 1);
  int m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

void Texture::CheckSize(int w, int h) {
  if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize) errors::Argument("Texture has out of range width / height");
}

Texture::Texture(std::string name, int w, int h) : AssetObject(std::move(name)) { Allocate(w, h, Color32{0, 0, 0, 0}); }

// The check comes before any field changes, so a refused size leaves the texture as it was.
void Texture::Allocate(int w, int h, Color32 fill) {
  CheckSize(w, h);
  width_ = w;
  height_ = h;
  pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
}

// ---- Texture2D ------------------------------------------------------------------------------

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain) : format_(format), mipChain_(mipChain) {
  Allocate(width, height, format == TextureFormat::RGB24 ? Color32{0, 0, 0, 255} : Color32{0, 0, 0, 0});
  // Alpha8 colour channels read as white, so the black fill is replaced by white with alpha still
  // 0, matching what Store would write.
  if (format == TextureFormat::Alpha8) pixels_.assign(pixels_.size(), Color32{255, 255, 255, 0});
}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<Color32> pixels) {
  setName(std::move(name));
  CheckSize(width, height);
  // The count must match exactly, because later accesses compute y * width_ + x and check
  // coordinates only against the size, not against the vector.
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    errors::Argument("Texture2D: the pixel array does not match the size");
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
}

void Texture2D::CheckReadable() const {
  if (!readable_) errors::InvalidOperation("Texture '" + name() + "' is not readable");
}

// Gives a pixel the form format_ can hold, so that reads need no format test: (10, 20, 30, 40)
// becomes (10, 20, 30, 255) in RGB24 and (255, 255, 255, 40) in Alpha8.
Color32 Texture2D::Store(Color32 c) const {
  if (format_ == TextureFormat::RGB24) c.a = 255;
  if (format_ == TextureFormat::Alpha8) c.r = c.g = c.b = 255;
  return c;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  CheckReadable();
  x = Wrap(x, width_, wrapMode);
  y = Wrap(y, height_, wrapMode);
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

Color Texture2D::GetPixel(int x, int y) const { return ToColor(GetPixel32(x, y)); }

void Texture2D::SetPixel(int x, int y, const Color& c) {
  CheckReadable();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = Store(ToColor32(c));
}

std::vector<Color> Texture2D::GetPixels() const { return GetPixels(0, 0, width_, height_); }

std::vector<Color> Texture2D::GetPixels(int x, int y, int bw, int bh) const {
  CheckReadable();
  // Compares x with width_ - bw because x + bw could overflow for a huge x; bw is known not to be
  // negative by then. A block of zero width or height passes and gives an empty result.
  if (x < 0 || y < 0 || bw < 0 || bh < 0 || x > width_ - bw || y > height_ - bh)
    errors::Argument("Texture2D.GetPixels: the block does not fit in the texture");
  std::vector<Color> out;
  out.reserve(static_cast<size_t>(bw) * bh);
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i) out.push_back(ToColor(pixels_[static_cast<size_t>(y + j) * width_ + (x + i)]));
  return out;
}

std::vector<Color32> Texture2D::GetPixels32() const {
  CheckReadable();
  return pixels_;
}

void Texture2D::SetPixels(const std::vector<Color>& colors) { SetPixels(0, 0, width_, height_, colors); }

void Texture2D::SetPixels(int x, int y, int bw, int bh, const std::vector<Color>& colors) {
  CheckReadable();
  // Both checks come before the first write, so a refused call changes no pixel. The colours run
  // row by row from the block's bottom-left corner.
  if (x < 0 || y < 0 || bw < 0 || bh < 0 || x > width_ - bw || y > height_ - bh)
    errors::Argument("Texture2D.SetPixels: the block does not fit in the texture");
  if (colors.size() != static_cast<size_t>(bw) * static_cast<size_t>(bh))
    errors::Argument("Texture2D.SetPixels: the array size does not match the block");
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i)
      pixels_[static_cast<size_t>(y + j) * width_ + (x + i)] = Store(ToColor32(colors[static_cast<size_t>(j) * bw + i]));
}

void Texture2D::SetPixels32(const std::vector<Color32>& colors) {
  CheckReadable();
  if (colors.size() != pixels_.size()) errors::Argument("Texture2D.SetPixels32: the array size does not match the texture");
  for (size_t i = 0; i < colors.size(); ++i) pixels_[i] = Store(colors[i]);
}

// Leaves the pixels alone: only the counter and the readable flag change. The flag is not set back
// anywhere in the class, so after makeNoLongerReadable even another Apply raises.
void Texture2D::Apply(bool, bool makeNoLongerReadable) {
  CheckReadable();
  ++applyCount_;
  if (makeNoLongerReadable) readable_ = false;
}

void Texture2D::Reinitialize(int width, int height, TextureFormat format) {
  // Checked here, ahead of Allocate's own check, so that a refused size does not leave a new
  // format_ over the old pixels.
  CheckSize(width, height);
  format_ = format;
  Allocate(width, height, format == TextureFormat::RGB24 ? Color32{0, 0, 0, 255} : Color32{0, 0, 0, 0});
  if (format == TextureFormat::Alpha8) pixels_.assign(pixels_.size(), Color32{255, 255, 255, 0});
}

// Clips the block against this texture, picks the source, then copies whole rows when the block
// lies inside the source and single pixels when it does not.
void Texture2D::ReadPixels(const Rect& source, int destX, int destY, bool) {
  CheckReadable();
  auto rt = RenderTexture::active();
  if (!std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(source.width) ||
      !std::isfinite(source.height)) {
    errors::Argument("ReadPixels: the source rectangle is not finite");
  }
  // Position and size are floored separately: x 1.5 with width 2.5 gives sx 1 and sw 2, so columns
  // 1 and 2 are read. An x of -0.5 becomes -1, outside the source.
  const int sx = checked::ToInt32(std::floor(source.x)), sy = checked::ToInt32(std::floor(source.y));
  const int sw = checked::ToInt32(std::floor(source.width)), sh = checked::ToInt32(std::floor(source.height));
  // Only the part of the block that lands inside this texture is walked (in 64-bit, so that
  // far-off offsets neither overflow nor loop for ages); anything left out is reported.
  const int64_t i0 = std::max<int64_t>(0, -static_cast<int64_t>(destX));
  // The ranges are offsets within the block. With width_ 8, destX 6 and sw 5, i0 is 0 and i1 is
  // min(5, 2) = 2, so two columns land, in texture columns 6 and 7.
  const int64_t i1 = std::min<int64_t>(sw, static_cast<int64_t>(width_) - destX);
  const int64_t j0 = std::max<int64_t>(0, -static_cast<int64_t>(destY));
  const int64_t j1 = std::min<int64_t>(sh, static_cast<int64_t>(height_) - destY);
  // A source rectangle without area does not count as clipped, so it returns below without a
  // warning.
  bool clipped = sw > 0 && sh > 0 && (i0 > 0 || j0 > 0 || i1 < sw || j1 < sh);
  if (i0 >= i1 || j0 >= j1) {
    if (clipped) Debug::LogWarning("Trying to read pixel out of bounds");
    return;
  }
  // The source: the active render texture, else the screen drawn now.
  std::vector<Color32> screen;
  // Points at the render texture's buffer without copying it, or at screen, which is declared
  // outside the branch so that it lives as long as the pointer is used.
  const std::vector<Color32>* src = nullptr;
  int srcW = 0, srcH = 0;
  if (rt) {
    src = &rt->pixels32();
    srcW = rt->width();
    srcH = rt->height();
  } else {
    srcW = Screen::width();
    srcH = Screen::height();
    screen = CameraRender::DrawScreen(srcW, srcH);
    src = &screen;
  }
  // The whole block inside the source: row by row, without per-pixel checks.
  if (sx >= 0 && sy >= 0 && static_cast<int64_t>(sx) + i1 <= srcW && static_cast<int64_t>(sy) + j1 <= srcH &&
      static_cast<int64_t>(sx) + i0 >= 0 && static_cast<int64_t>(sy) + j0 >= 0) {
    const size_t n = static_cast<size_t>(i1 - i0);
    for (int64_t j = j0; j < j1; ++j) {
      const Color32* from = src->data() + static_cast<size_t>(sy + j) * static_cast<size_t>(srcW) + static_cast<size_t>(sx + i0);
      Color32* to = pixels_.data() + static_cast<size_t>(destY + j) * static_cast<size_t>(width_) + static_cast<size_t>(destX + i0);
      if (format_ == TextureFormat::RGB24) {
        // Opaque: the alpha byte set through the pixel's 32-bit word (one vectorised pass).
        constexpr uint32_t kOpaque = std::bit_cast<uint32_t>(Color32{0, 0, 0, 255});
        // The mask is itself built from a Color32, so it hits the alpha byte whatever the byte
        // order.
        for (size_t k = 0; k < n; ++k) to[k] = std::bit_cast<Color32>(std::bit_cast<uint32_t>(from[k]) | kOpaque);
      } else if (format_ == TextureFormat::Alpha8) {
        for (size_t k = 0; k < n; ++k) to[k] = Store(from[k]);
      } else {
        // The remaining formats are left unchanged by Store, so the row can be copied as bytes.
        // The ranges cannot overlap, as the source is a render texture or the local screen buffer.
        std::memcpy(to, from, n * sizeof(Color32));
      }
    }
    if (clipped) Debug::LogWarning("Trying to read pixel out of bounds");
    return;
  }
  // Reached when part of the block lies outside the source. The destination is already clipped, so
  // only the source position is tested, and a skipped pixel keeps its old value.
  for (int64_t j = j0; j < j1; ++j) {
    for (int64_t i = i0; i < i1; ++i) {
      const int64_t dx = destX + i, dy = destY + j;
      const int64_t rx = sx + i, ry = sy + j;
      if (rx < 0 || ry < 0 || rx >= srcW || ry >= srcH) {
        clipped = true;
        continue;
      }
      const Color32 c = (*src)[static_cast<size_t>(ry) * static_cast<size_t>(srcW) + static_cast<size_t>(rx)];
      pixels_[static_cast<size_t>(dy) * width_ + static_cast<size_t>(dx)] = Store(c);
    }
  }
  if (clipped) Debug::LogWarning("Trying to read pixel out of bounds");
}

// ---- PNG ------------------------------------------------------------------------------------

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  CheckReadable();
  const bool rgb = format_ == TextureFormat::RGB24;
  const int channels = rgb ? 3 : 4;
  // PNG rows run top-down.
  std::vector<uint8_t> raw(static_cast<size_t>(width_) * height_ * channels);
  for (int y = 0; y < height_; ++y) {
    // With height_ 4, output row 0 comes from stored row 3, the top one.
    const Color32* src = &pixels_[static_cast<size_t>(height_ - 1 - y) * width_];
    uint8_t* dst = &raw[static_cast<size_t>(y) * width_ * channels];
    for (int x = 0; x < width_; ++x) {
      dst[x * channels + 0] = src[x].r;
      dst[x * channels + 1] = src[x].g;
      dst[x * channels + 2] = src[x].b;
      if (!rgb) dst[x * channels + 3] = src[x].a;
    }
  }
  png_image image;
  // libpng's simplified API expects the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // Encodes in two passes: with a null buffer libpng only reports the size needed, then the second
  // call writes. It updates size to the bytes written, and the vector is cut to that.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr))
    errors::InvalidOperation(std::string("PNG encoding failed: ") + image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr))
    errors::InvalidOperation(std::string("PNG encoding failed: ") + image.message);
  out.resize(size);
  return out;
}

// Decodes into local buffers and assigns the members only at the end, which is what keeps the
// texture intact on each false return.
bool Texture2D::LoadImage(const std::vector<uint8_t>& data) {
  if (!readable_ || data.empty()) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  // Only the header has been read so far, so an impossible size is turned away before memory for
  // the pixels is allocated. Leaving early means freeing libpng's state by hand.
  if (image.width < 1 || image.height < 1 || image.width > static_cast<png_uint_32>(kMaxSize) ||
      image.height > static_cast<png_uint_32>(kMaxSize)) {
    png_image_free(&image);
    return false;
  }
  // Makes libpng convert whatever the file holds to four bytes a pixel. It must be set before
  // PNG_IMAGE_SIZE, which depends on it, and the * 4 indexing below relies on it.
  image.format = PNG_FORMAT_RGBA;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  std::vector<uint8_t> raw(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, raw.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  std::vector<Color32> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &raw[static_cast<size_t>(h - 1 - y) * w * 4];
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = {src[x * 4], src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3]};
  }
  width_ = w;
  height_ = h;
  pixels_ = std::move(px);
  format_ = TextureFormat::RGBA32;
  return true;
}

// ---- RenderTexture --------------------------------------------------------------------------

namespace {
// The pool owns its textures, while inUse and active hold weak references: a temporary that its
// holder drops without releasing is freed, not kept alive here.
struct RtState {
  std::vector<std::shared_ptr<RenderTexture>> pool;   // released temporaries
  std::vector<std::weak_ptr<RenderTexture>> inUse;    // handed out
  std::weak_ptr<RenderTexture> active;
};
// Built on first use, so it is ready even if called during static initialisation.
RtState& Rt() {
  static RtState s;
  return s;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("", width, height), depth_(depth), format_(format) {
  if (depth != 0 && depth != 16 && depth != 24 && depth != 32) errors::Argument("RenderTexture: depth must be 0, 16, 24 or 32");
}

void RenderTexture::Fill(const Color32& c) { pixels_.assign(pixels_.size(), c); }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBuffer,
                                                           RenderTextureFormat format) {
  // Takes the first match out of the pool. A reused texture keeps the pixels of its last use, so a
  // caller that needs a clean start must call Fill.
  auto& s = Rt();
  for (auto it = s.pool.begin(); it != s.pool.end(); ++it) {
    auto& rt = *it;
    if (rt->width() == width && rt->height() == height && rt->depth_ == depthBuffer && rt->format_ == format &&
        !rt->destroyed()) {
      // Copied before the erase, which destroys the pool's pointer and leaves the reference rt
      // dangling.
      auto out = rt;
      s.pool.erase(it);
      out->inUse_ = true;
      s.inUse.push_back(out);
      return out;
    }
  }
  auto rt = std::make_shared<RenderTexture>(width, height, depthBuffer, format);
  rt->setName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
  rt->temporary_ = true;
  rt->inUse_ = true;
  rt->created_ = true;
  s.inUse.push_back(rt);
  return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
  if (!rt) return;
  auto& s = Rt();
  // The inUse_ test stops a second release, which would put the same texture in the pool twice and
  // later hand it to two callers.
  if (!rt->temporary_ || !rt->inUse_) {
    Debug::LogError("Attempting to release RenderTexture that was not gotten as a temp buffer");
    return;
  }
  rt->inUse_ = false;
  // The same sweep drops entries whose texture no longer exists.
  std::erase_if(s.inUse, [&](const std::weak_ptr<RenderTexture>& w) {
    auto p = w.lock();
    return !p || p == rt;
  });
  // A pooled texture must not stay active, or ReadPixels would go on reading a buffer that may
  // next belong to another caller.
  if (s.active.lock() == rt) s.active.reset();
  s.pool.push_back(rt);
}

int RenderTexture::temporaryInUseCount() {
  int n = 0;
  for (auto& w : Rt().inUse)
    if (auto p = w.lock(); p && p->inUse_) ++n;
  return n;
}
int RenderTexture::temporaryPooledCount() { return static_cast<int>(Rt().pool.size()); }

// A freed or destroyed texture counts as none, and ReadPixels then turns to the screen. Being
// active does not keep a texture alive, so the caller of setActive must hold it.
std::shared_ptr<RenderTexture> RenderTexture::active() {
  auto p = Rt().active.lock();
  return (p && !p->destroyed()) ? p : nullptr;
}
void RenderTexture::setActive(const std::shared_ptr<RenderTexture>& rt) { Rt().active = rt; }

void RenderTexture::ResetForTests() {
  Rt().pool.clear();
  Rt().inUse.clear();
  Rt().active.reset();
}

// ---- Graphics -------------------------------------------------------------------------------

namespace {
std::vector<Graphics::BlitRecord>& Blits() {
  static std::vector<Graphics::BlitRecord> b;
  return b;
}
}  // namespace

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest) {
  Blit(source, dest, nullptr, -1);
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                    const std::shared_ptr<Material>& mat, int pass) {
  if (!source) errors::ArgumentNull("source");
  // The record keeps the latest blits only, so a long-running client does not grow it for ever:
  // when full, the older half goes.
  auto& record = Blits();
  // At 4096 records the oldest 2048 go in one erase, so the shifting is paid for once in 2048
  // blits and not on each one.
  if (record.size() >= Graphics::kBlitRecordLimit)
    record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(Graphics::kBlitRecordLimit / 2));
  // Recorded before the early returns, so blits to the screen or in place show up in blits() too.
  record.push_back({source, dest, mat, pass, mat ? mat->vectors() : std::map<std::string, Vector4>{}});
  if (!dest || dest.get() == static_cast<Texture*>(source.get())) return;  // the screen, or in place
  const int sw = source->width_, sh = source->height_;
  const int dw = dest->width_, dh = dest->height_;
  if (sw < 1 || sh < 1) return;
  if (sw == dw && sh == dh) {
    dest->pixels_ = source->pixels_;
    return;
  }
  // Nearest sample. The source columns of a row are worked out once, as runs of consecutive
  // columns (a size change of a few pixels is a handful of runs, each copied in one go).
  struct Run {
    // A run starts at destination column x and source column from, and both advance together for
    // length columns.
    int x, from, length;
  };
  std::vector<Run> runs;
  for (int x = 0; x < dw; ++x) {
    const int c = static_cast<int>(static_cast<int64_t>(x) * sw / dw);
    // The run grows while the source column is the next one in line. From 4 columns to 5 the
    // source columns are 0, 0, 1, 2, 3, which makes the runs {0, 0, 1} and {1, 0, 4}; from 8 to 4
    // they are 0, 2, 4, 6, four runs of one.
    if (!runs.empty() && runs.back().from + runs.back().length == c) {
      ++runs.back().length;
    } else {
      runs.push_back({x, c, 1});
    }
  }
  // Written in place: source and destination are different textures here.
  dest->pixels_.resize(static_cast<size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y) {
    // As y is below dh, y * sh / dh stays below sh: from 4 rows to 8, y = 7 gives 28 / 8 = 3, the
    // last source row.
    const Color32* row = source->pixels_.data() + static_cast<size_t>(static_cast<int64_t>(y) * sh / dh) * sw;
    Color32* to = dest->pixels_.data() + static_cast<size_t>(y) * dw;
    for (const Run& r : runs) {
      if (r.length == 1) {
        to[r.x] = row[r.from];
      } else {
        std::memcpy(to + r.x, row + r.from, static_cast<size_t>(r.length) * sizeof(Color32));
      }
    }
  }
}

const std::vector<Graphics::BlitRecord>& Graphics::blits() { return Blits(); }
void Graphics::ResetForTests() { Blits().clear(); }

// ---- Sprite ---------------------------------------------------------------------------------

std::shared_ptr<Sprite> Sprite::Create(const std::shared_ptr<Texture2D>& texture, const Rect& rect, const Vector2& pivot,
                                       float pixelsPerUnit, Vector4 border) {
  if (!texture) errors::ArgumentNull("texture");
  // These tests are negated so that NaN, which fails every comparison, is refused as well.
  if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) errors::Argument("Sprite: pixelsPerUnit must be positive");
  if (!(rect.width > 0) || !(rect.height > 0) || !(rect.x >= 0) || !(rect.y >= 0) ||
      rect.x + rect.width > static_cast<float>(texture->width()) ||
      rect.y + rect.height > static_cast<float>(texture->height())) {
    errors::Argument("Could not create sprite: the rectangle lies outside the texture");
  }
  auto s = std::make_shared<Sprite>(texture, rect, pivot, pixelsPerUnit, border);
  s->setName(texture->name());
  return s;
}

// Stores its arguments unchecked; the checks are in Create. The shared pointer keeps the texture
// object alive as long as the sprite.
Sprite::Sprite(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot, float ppu, Vector4 border)
    : texture_(std::move(texture)), rect_(rect), pivotNorm_(pivot), ppu_(ppu), border_(border) {}

// The pivot is the origin, and the centre is offset from it by its distance to the middle of the
// rectangle. A 200x100 rectangle at 100 pixels per unit has size (2, 1); pivot (0, 0) puts the
// centre at (1, 0.5), pivot (0.5, 0.5) at the origin. The division relies on ppu_ not being zero.
Bounds Sprite::bounds() const {
  Vector3 size{rect_.width / ppu_, rect_.height / ppu_, 0};
  Vector3 c{(0.5f - pivotNorm_.x) * size.x, (0.5f - pivotNorm_.y) * size.y, 0};
  return Bounds(c, size);
}

}  // namespace engine

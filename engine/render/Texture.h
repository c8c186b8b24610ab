#pragma once
// Textures as pixel buffers. Nothing is uploaded anywhere: the pixels are the state. Rows are
// stored bottom-up (y = 0 is the bottom row), as the engine addresses them. Textures and
// sprites are assets too: bundles and built-in resources hand them out, and an unloaded one
// compares false from then on.
//
// Sizes must be 1..16384 on each side; anything else raises ArgumentException ("Texture has
// out of range width / height").
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/math/Math.h"

namespace engine {

enum class TextureFormat : int { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };
enum class RenderTextureFormat : int { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Default = 7, R8 = 16 };
enum class FilterMode : int { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode : int { Repeat = 0, Clamp = 1 };

class Texture : public AssetObject {
 public:
  static constexpr int kMaxSize = 16384;
  std::string typeName() const override { return "Texture"; }
  // Every texture kind also answers to "Texture".
  bool IsA(std::string_view t) const override { return t == "Texture" || AssetObject::IsA(t); }
  int width() const { return width_; }
  int height() const { return height_; }
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  // The pixel buffer, width * height entries, bottom row first.
  const std::vector<Color32>& pixels32() const { return pixels_; }
  // Raises ArgumentException for a size outside 1..kMaxSize.
  static void CheckSize(int width, int height);

 protected:
  Texture() = default;
  Texture(std::string name, int w, int h);
  friend class Graphics;
  friend class Texture2D;
  void Allocate(int w, int h, Color32 fill);
  int width_ = 0, height_ = 0;
  std::vector<Color32> pixels_;
};

class RenderTexture;

class Texture2D : public Texture {
 public:
  // A new texture is transparent black (0, 0, 0, 0); an RGB24 one is opaque black.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);
  // A named texture over given pixels (width * height of them, bottom row first).
  Texture2D(std::string name, int width, int height, std::vector<Color32> pixels);
  std::string typeName() const override { return "Texture2D"; }

  TextureFormat format() const { return format_; }
  bool mipChain() const { return mipChain_; }
  bool isReadable() const { return readable_; }
  int applyCount() const { return applyCount_; }

  // Reads wrap (Repeat) or clamp (Clamp) coordinates outside the texture.
  Color GetPixel(int x, int y) const;
  Color32 GetPixel32(int x, int y) const;
  // Writes outside the texture are ignored. The format keeps what it can store: RGB24 stays
  // opaque, Alpha8 keeps only alpha (colour channels read as 1).
  void SetPixel(int x, int y, const Color& c);
  std::vector<Color> GetPixels() const;
  // A block inside the texture (ArgumentException when it does not fit).
  std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
  std::vector<Color32> GetPixels32() const;
  // ArgumentException when the array size is not width * height.
  void SetPixels(const std::vector<Color>& colors);
  void SetPixels32(const std::vector<Color32>& colors);
  void SetPixels(int x, int y, int blockWidth, int blockHeight, const std::vector<Color>& colors);
  // Marks the pixels uploaded; makeNoLongerReadable drops CPU access (later pixel calls raise
  // InvalidOperationException).
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  // Copies a rectangle of the active render texture (RenderTexture::active) to (destX, destY).
  // The part of the rectangle outside the source or the destination is skipped with a
  // warning; with no active render texture it reads the screen as the cameras show it now
  // (CameraRender::DrawScreen: opaque black when no frame drawer is installed).
  void ReadPixels(const Rect& source, int destX, int destY, bool recalculateMipMaps = true);
  // New size and format, contents cleared.
  void Reinitialize(int width, int height, TextureFormat format);

  // PNG encoding of the pixels (RGB for RGB24, RGBA otherwise); InvalidOperationException
  // when the texture is not readable.
  std::vector<uint8_t> EncodeToPNG() const;
  // Replaces size and pixels with a decoded PNG (the format becomes RGBA32). False, texture
  // unchanged, for data that is not a PNG or has an impossible size.
  bool LoadImage(const std::vector<uint8_t>& data);

 private:
  void CheckReadable() const;
  Color32 Store(Color32 c) const;
  TextureFormat format_ = TextureFormat::RGBA32;
  bool mipChain_ = true;
  bool readable_ = true;
  int applyCount_ = 0;
};

class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::Default);
  std::string typeName() const override { return "RenderTexture"; }
  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  bool Create() { created_ = true; return true; }
  void Release() { created_ = false; }
  bool IsCreated() const { return created_; }
  bool isTemporary() const { return temporary_; }
  // Sets every pixel (a clear).
  void Fill(const Color32& c);
  // The pixel buffer to draw into (width * height entries, bottom row first).
  std::vector<Color32>& pixelsForDrawing() { return pixels_; }

  // A render texture from the temporary pool: a released one of the same size, depth and
  // format is reused, otherwise a new one is made.
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBuffer = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::Default);
  // Returns a temporary to the pool. Null is ignored; a texture that is not a temporary, or
  // is already released, is left alone with an error line.
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
  // Temporaries handed out and not yet released / kept in the pool.
  static int temporaryInUseCount();
  static int temporaryPooledCount();

  static std::shared_ptr<RenderTexture> active();
  static void setActive(const std::shared_ptr<RenderTexture>& rt);
  static void ResetForTests();

 private:
  int depth_;
  RenderTextureFormat format_;
  bool created_ = false;
  bool temporary_ = false;
  bool inUse_ = false;
};

class Material;

// Blits: recorded, and the pixels copied (nearest sample when sizes differ). A material is
// recorded but not run: headless, the copy is what a plain blit shader would produce.
class Graphics {
 public:
  struct BlitRecord {
    std::weak_ptr<Texture> source;
    std::weak_ptr<RenderTexture> dest;  // empty: the screen
    std::weak_ptr<Material> material;
    int pass = -1;
    // The material's vector parameters as they were at the blit.
    std::map<std::string, Vector4> vectors;
  };
  static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest);
  static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                   const std::shared_ptr<Material>& mat, int pass = -1);
  // The latest blits, oldest first (at most kBlitRecordLimit).
  static const std::vector<BlitRecord>& blits();
  static constexpr size_t kBlitRecordLimit = 4096;
  static void ResetForTests();
};

// A sprite: a rectangle of a texture with a pivot, measured in world units through its
// pixels per unit (100 by default).
class Sprite : public AssetObject {
 public:
  // pivot is normalised over the rectangle ((0.5, 0.5) is its centre). ArgumentException for
  // a null texture, a rectangle outside the texture or of no area, or pixelsPerUnit <= 0.
  static std::shared_ptr<Sprite> Create(const std::shared_ptr<Texture2D>& texture, const Rect& rect,
                                        const Vector2& pivot, float pixelsPerUnit = 100.0f, Vector4 border = {});
  Sprite(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot, float ppu, Vector4 border);
  std::string typeName() const override { return "Sprite"; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  Rect textureRect() const { return rect_; }
  // The pivot in pixels from the rectangle's bottom-left corner (as the engine reports it).
  Vector2 pivot() const { return {pivotNorm_.x * rect_.width, pivotNorm_.y * rect_.height}; }
  Vector2 pivotNormalized() const { return pivotNorm_; }
  float pixelsPerUnit() const { return ppu_; }
  Vector4 border() const { return border_; }
  // Local bounds in world units, centred on the pivot.
  Bounds bounds() const;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivotNorm_;
  float ppu_;
  Vector4 border_;
};

}  // namespace engine

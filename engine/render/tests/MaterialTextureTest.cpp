/*
 * Exercises materials, renderers, textures, blits, sprites and fonts through their public calls,
 * and judges results by returned values, CPU-side pixels and the list of recorded blits, so
 * nothing has to be seen on screen. Shaders are found by name and shared, materials refer to them,
 * and renderers hand out either the shared material or a private copy. The active render target,
 * the pool of temporaries, the blit record and the font event are static, so they carry over from
 * one statement to the next. The order of calls inside a test therefore matters, and the blit
 * record is reset before a fresh count. Bad arguments are expected to raise ScriptError, while
 * lookups that merely miss return null, zero or false.
 */
#include <limits>

#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/RenderTestUtil.h"
#include "engine/runtime/Log.h"

namespace engine {
namespace {

class MaterialTest : public RenderTest {};

TEST_F(MaterialTest, ShadersByNameAndMaterialParameters) {
  EXPECT_EQ(Shader::Find("No/Such"), nullptr);
  auto unlit = Shader::Find("Unlit/Color");
  ASSERT_NE(unlit, nullptr);
  // Both lookups must give the same object, since shaders are compared by pointer.
  EXPECT_EQ(Shader::Find("Unlit/Color"), unlit);
  auto custom = Shader::Register("Custom/Fog", 3100);
  EXPECT_EQ(Shader::Find("Custom/Fog"), custom);
  // The typed empty pointer selects the shader constructor, so this checks that a material cannot
  // be made around a null shader.
  EXPECT_THROW(Material(std::shared_ptr<Shader>()), ScriptError);

  Material m(custom);
  EXPECT_EQ(m.renderQueue(), 3100);
  m.setRenderQueue(4651);
  EXPECT_EQ(m.renderQueue(), 4651);
  // A queue of -1 removes the material's own value, so the shader's 3100 shows through again
  // instead of 4651.
  m.setRenderQueue(-1);
  EXPECT_EQ(m.renderQueue(), 3100);
  EXPECT_FALSE(m.HasProperty("_MaxAlpha"));
  // Reading an unset float gives 0 and does not throw, so only HasProperty tells a missing value
  // from a stored zero.
  EXPECT_EQ(m.GetFloat("_MaxAlpha"), 0.0f);
  m.SetFloat("_MaxAlpha", 0.5f);
  m.SetVector("_Rect", {1, 2, 3, 4});
  m.SetColor("_TintColor", {0.5f, 0.25f, 1, 1});
  EXPECT_EQ(m.GetFloat("_MaxAlpha"), 0.5f);
  EXPECT_EQ(m.GetVector("_Rect"), Vector4(1, 2, 3, 4));
  EXPECT_EQ(m.GetColor("_TintColor"), Color(0.5f, 0.25f, 1, 1));
  // Colours and vectors are readable through each other under one name: r, g, b, a come back as x,
  // y, z, w.
  EXPECT_EQ(m.GetVector("_TintColor"), Vector4(0.5f, 0.25f, 1, 1));
  // A texture slot that was never touched has scale (1, 1), not (0, 0), which would collapse the
  // image to one texel.
  EXPECT_EQ(m.GetTextureScale("_MainTex"), Vector2(1, 1));
  m.SetTextureOffset("_MainTex", {0.25f, 0.5f});
  // The main texture shortcuts work on the "_MainTex" slot, so an offset set by name is seen here.
  EXPECT_EQ(m.mainTextureOffset(), Vector2(0.25f, 0.5f));
  auto tex = std::make_shared<Texture2D>(4, 4);
  m.setMainTexture(tex);
  EXPECT_EQ(m.mainTexture(), tex);
  m.EnableKeyword("FOG_ON");
  m.EnableKeyword("A_FIRST");
  EXPECT_TRUE(m.IsKeywordEnabled("FOG_ON"));
  // Keywords are listed in sorted order, not in the order they were enabled: "FOG_ON" went in
  // first but comes out second.
  EXPECT_EQ(m.shaderKeywords(), (std::vector<std::string>{"A_FIRST", "FOG_ON"}));
  m.DisableKeyword("FOG_ON");
  EXPECT_FALSE(m.IsKeywordEnabled("FOG_ON"));
  EXPECT_TRUE(m.SetPass(0));
  // A pass the shader does not have is reported by the result and does not throw.
  EXPECT_FALSE(m.SetPass(3));
}

// A material file names its shader. A material keeps its textures alive (held by nothing
// else, the texture stays), and a destroyed texture reads as missing.
TEST_F(MaterialTest, NamedMaterialsHoldTheirTextures) {
  Material m("Mat_Icons", "Custom/Icons");
  EXPECT_EQ(m.name(), "Mat_Icons");
  ASSERT_EQ(m.shader(), Shader::Find("Custom/Icons"));  // made known
  // A shader that becomes known only through a material's name gets queue 2000, while the built-in
  // one below brings its own 3000.
  EXPECT_EQ(m.renderQueue(), 2000);
  Material onBuiltin("Mat_UI", "UI/Default");
  EXPECT_EQ(onBuiltin.renderQueue(), 3000);
  EXPECT_THROW(Material("Mat_None", ""), ScriptError);

  // The handle only observes. When the inner scope drops its pointer, the material's reference is
  // what keeps the texture alive.
  Handle<Texture2D> held;
  {
    auto tex = std::make_shared<Texture2D>("Tex_Icons", 1, 1, std::vector<Color32>{{1, 2, 3, 4}});
    held = tex;
    m.setMainTexture(tex);
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(m.mainTexture().get(), held.get());
  // The copy is taken while the texture still lives, so both materials refer to the same one and
  // both must read null after it is destroyed.
  Material copy(m);
  held->DestroyAsset();
  EXPECT_FALSE(held);
  EXPECT_EQ(m.mainTexture(), nullptr);
  EXPECT_EQ(copy.mainTexture(), nullptr);
  // Destroying the texture does not remove the property: the slot still exists and just reads as
  // null.
  EXPECT_TRUE(m.HasProperty("_MainTex"));

  // Asset type names, as bundle loads by type ask them.
  auto rt = std::make_shared<RenderTexture>(2, 2);
  EXPECT_TRUE(rt->IsA("Texture"));
  EXPECT_TRUE(rt->IsA("RenderTexture"));
  EXPECT_FALSE(rt->IsA("Texture2D"));
  EXPECT_TRUE(Texture2D(1, 1).IsA("Texture"));
  EXPECT_TRUE(m.IsA("Object"));
  EXPECT_FALSE(m.IsA("Texture"));
}

// material() replaces the slot's content with a private copy on first use, whereas
// sharedMaterial() returns what is in the slot and never copies. Code that only wants to look
// should use the second.
TEST_F(MaterialTest, RendererMakesItsInstanceOnFirstAccess) {
  auto shared = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
  shared->setName("Mat_Custom");
  shared->SetFloat("_lightMapWight", 0.25f);
  auto go = GameObject::Create("r");
  auto r1 = go->AddComponent<MeshRenderer>();
  auto r2 = GameObject::Create("r2")->AddComponent<MeshRenderer>();
  // With an empty slot there is nothing to copy, so the result is null and no instance is made.
  EXPECT_EQ(r1->material(), nullptr);
  r1->setSharedMaterial(shared);
  r2->setSharedMaterial(shared);
  EXPECT_FALSE(r1->hasInstanceMaterial());
  auto inst = r1->material();
  EXPECT_NE(inst, shared);
  EXPECT_EQ(inst->name(), "Mat_Custom (Instance)");
  EXPECT_EQ(inst->GetFloat("_lightMapWight"), 0.25f);
  EXPECT_EQ(r1->material(), inst);        // made once
  EXPECT_EQ(r1->sharedMaterial(), inst);  // the slot now holds the copy
  // Writing 1.0 to the instance must leave the original at 0.25, or every renderer sharing it
  // would change too.
  inst->SetFloat("_lightMapWight", 1.0f);
  EXPECT_EQ(shared->GetFloat("_lightMapWight"), 0.25f);
  EXPECT_EQ(r2->sharedMaterial(), shared);
  // Assigning a shared material forgets the earlier instance, so the next material() call makes a
  // new one. The old copy is still held by this test, so its address cannot be reused and the
  // pointer comparison means something.
  r1->setSharedMaterial(shared);
  EXPECT_FALSE(r1->hasInstanceMaterial());
  EXPECT_NE(r1->material(), inst);

  MaterialPropertyBlock block;
  r1->GetPropertyBlock(block);
  EXPECT_TRUE(block.isEmpty());
  block.SetVector("_Rect", {1, 1, 0, 0});
  block.SetFloat("_MaxAlpha", 0.3f);
  r1->SetPropertyBlock(block);
  // A second, empty block is filled here so that the values are known to come from the renderer
  // and not from the block that was written.
  MaterialPropertyBlock read;
  r1->GetPropertyBlock(read);
  EXPECT_EQ(read.GetVector("_Rect"), Vector4(1, 1, 0, 0));
  EXPECT_EQ(read.GetFloat("_MaxAlpha"), 0.3f);
  Object::DestroyImmediate(go);
  // The test's pointer keeps the component's memory alive after its object is destroyed, and use
  // of it then raises a script error.
  EXPECT_THROW(r1->material(), ScriptError);
}

// Scene and template files set a renderer's material by name through the type table.
TEST_F(MaterialTest, TheRendererMaterialIsAFieldOfTheTypeTable) {
  auto mat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
  auto r = GameObject::Create("r")->AddComponent<MeshRenderer>();
  auto& reg = TypeRegistry::Instance();
  // The table passes references as Object pointers, hence the cast; the field takes it back as a
  // material.
  reg.SetField(*r, "sharedMaterial", Value(std::static_pointer_cast<Object>(mat)));
  EXPECT_EQ(r->sharedMaterial(), mat);
  EXPECT_EQ(reg.GetField(*r, "sharedMaterial").asObject(), mat);
  // An empty Value stands for null and clears the slot.
  reg.SetField(*r, "sharedMaterial", Value());
  EXPECT_EQ(r->sharedMaterial(), nullptr);
}

class TextureTest : public RenderTest {};

TEST_F(TextureTest, ImpossibleSizesAreRejected) {
  // Zero and negative sides, a side of 16385, and a side of 2^30, where four bytes a pixel come to
  // 2^32 and no longer fit in 32 bits. The check must come before the size is multiplied out or
  // memory is requested.
  const std::pair<int, int> bad[] = {{0, 4}, {4, 0}, {-1, 5}, {16385, 1}, {1, 1 << 30}};
  for (auto [w, h] : bad) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_THROW(Texture2D(w, h), ScriptError);
    EXPECT_THROW(RenderTexture(w, h), ScriptError);
    EXPECT_THROW(RenderTexture::GetTemporary(w, h), ScriptError);
  }
  // A 2 x 2 texture needs exactly 4 colours, and 3 are given.
  EXPECT_THROW(Texture2D("t", 2, 2, std::vector<Color32>(3)), ScriptError);
}

TEST_F(TextureTest, PixelsFormatsAndPngRoundTrip) {
  Texture2D t(3, 2, TextureFormat::RGBA32, false);
  t.setName("t");
  EXPECT_EQ(t.GetPixel32(0, 0), (Color32{0, 0, 0, 0}));
  t.SetPixel(0, 0, {1, 0, 0, 1});
  t.SetPixel(2, 1, {0, 0, 1, 0.5f});
  t.SetPixel(7, 7, {1, 1, 1, 1});  // outside: ignored
  EXPECT_EQ(t.GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
  // Float channels are rounded to the nearest byte: 0.5 * 255 = 127.5 becomes 128.
  EXPECT_EQ(t.GetPixel32(2, 1), (Color32{0, 0, 255, 128}));
  EXPECT_EQ(t.GetPixel32(3, 0), t.GetPixel32(0, 0));  // repeat wrap
  t.wrapMode = TextureWrapMode::Clamp;
  // Clamping moves (9, 9) to the last column and row, (2, 1). Under the repeat mode above, x = 3
  // wrapped to 3 mod 3 = 0.
  EXPECT_EQ(t.GetPixel32(9, 9), t.GetPixel32(2, 1));
  // Block reads neither wrap nor clamp: two columns from x = 2 would need column 3 of a texture
  // that ends at column 2. Likewise a full write needs 3 * 2 = 6 colours, not 5.
  EXPECT_THROW(t.GetPixels(2, 0, 2, 2), ScriptError);
  EXPECT_THROW(t.SetPixels(std::vector<Color>(5)), ScriptError);

  auto png = t.EncodeToPNG();
  ASSERT_GT(png.size(), 8u);
  // A PNG starts with an 8-byte signature whose first byte is 0x89, so the letters begin at index
  // 1.
  EXPECT_EQ(png[1], 'P');
  // The starting size does not matter, because loading an image resizes the texture to fit it.
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(back.height(), 2);
  EXPECT_EQ(back.GetPixels32(), t.GetPixels32());  // row order kept

  Texture2D rgb(2, 2, TextureFormat::RGB24, false);
  rgb.SetPixel(1, 1, {0, 1, 0, 0.1f});
  // RGB24 stores no alpha, so the 0.1 is dropped and the pixel reads as opaque, also after the
  // trip through PNG.
  EXPECT_EQ(rgb.GetPixel32(1, 1), (Color32{0, 255, 0, 255}));
  Texture2D rgbBack(1, 1);
  ASSERT_TRUE(rgbBack.LoadImage(rgb.EncodeToPNG()));
  EXPECT_EQ(rgbBack.GetPixel32(1, 1), (Color32{0, 255, 0, 255}));

  EXPECT_FALSE(back.LoadImage({1, 2, 3, 4, 5}));
  EXPECT_FALSE(back.LoadImage({}));
  EXPECT_EQ(back.width(), 3);  // unchanged

  // The second argument gives up the readable pixels for good, so this has to come after the
  // checks that read them.
  t.Apply(false, true);
  EXPECT_FALSE(t.isReadable());
  EXPECT_THROW(t.GetPixel(0, 0), ScriptError);
  EXPECT_THROW(t.EncodeToPNG(), ScriptError);
}

TEST_F(TextureTest, TemporariesBlitAndReadPixels) {
  auto a = RenderTexture::GetTemporary(4, 4, 0, RenderTextureFormat::ARGB32);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 1);
  RenderTexture::ReleaseTemporary(a);
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), 1);
  auto b = RenderTexture::GetTemporary(4, 4, 0, RenderTextureFormat::ARGB32);
  EXPECT_EQ(a, b);  // reused
  // The pool matches depth as well as size and format, so asking for 16 instead of 0 cannot return
  // the one already made.
  auto c = RenderTexture::GetTemporary(4, 4, 16, RenderTextureFormat::ARGB32);
  EXPECT_NE(c, b);
  auto plainPtr = std::make_shared<RenderTexture>(2, 2);
  RenderTexture::ReleaseTemporary(plainPtr);  // not a temporary: left alone
  // The single pooled texture went out again as b, and the plain one was not taken in, which
  // leaves none.
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), 0);

  // A 2 x 2 source blitted onto 4 x 4 copies each pixel into a 2 x 2 block.
  auto src = std::make_shared<Texture2D>(2, 2);
  src->SetPixels32({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
  auto mat = std::make_shared<Material>(Shader::Find("Hidden/FastBlur"));
  Graphics::Blit(src, b, mat, 1);
  ASSERT_EQ(Graphics::blits().size(), 1u);
  // The record refers to the material weakly, so it must be locked to compare and does not keep
  // the material alive.
  EXPECT_EQ(Graphics::blits()[0].material.lock(), mat);
  EXPECT_EQ(Graphics::blits()[0].pass, 1);
  // Pixels are stored row by row, index = y * 4 + x. Index 3 is (3, 0), which samples source (1,
  // 0), green; index 15 is (3, 3), which samples source (1, 1), white.
  EXPECT_EQ(b->pixels32()[0], (Color32{255, 0, 0, 255}));
  EXPECT_EQ(b->pixels32()[3], (Color32{0, 255, 0, 255}));
  EXPECT_EQ(b->pixels32()[15], (Color32{255, 255, 255, 255}));
  Graphics::Blit(src, nullptr);  // to the screen: recorded only
  EXPECT_EQ(Graphics::blits().size(), 2u);
  // The record is bounded: past its limit the older half goes and the latest blit is last.
  for (size_t i = 0; i < Graphics::kBlitRecordLimit; ++i) Graphics::Blit(src, nullptr);
  Graphics::Blit(src, b, mat, 2);
  EXPECT_LE(Graphics::blits().size(), Graphics::kBlitRecordLimit);
  EXPECT_GT(Graphics::blits().size(), Graphics::kBlitRecordLimit / 2);
  EXPECT_EQ(Graphics::blits().back().pass, 2);
  Graphics::ResetForTests();
  Graphics::Blit(src, nullptr);
  Graphics::Blit(src, nullptr);
  EXPECT_EQ(Graphics::blits().size(), 2u);

  RenderTexture::setActive(b);
  Texture2D shot(3, 3, TextureFormat::RGB24, false);
  // Copies the white quarter of the active target to (1, 1) and onward. Pixel (0, 0) is outside
  // the written block and stays black.
  shot.ReadPixels(Rect(2, 2, 2, 2), 1, 1);
  EXPECT_EQ(shot.GetPixel32(1, 1), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(shot.GetPixel32(0, 0), (Color32{0, 0, 0, 255}));
  shot.ReadPixels(Rect(0, 0, 4, 4), 0, 0);  // larger than the destination: clipped
  EXPECT_EQ(shot.GetPixel32(2, 2), (Color32{255, 255, 255, 255}));
  // Offsets at the edge of the int range, and a huge block, touch nothing and end at once.
  const auto before = shot.GetPixels32();
  // Adding a column to the largest int would overflow, and 2.0e9 squared is 4e18 pixels, so the
  // block has to be clipped before any loop starts.
  shot.ReadPixels(Rect(0, 0, 4, 4), std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  shot.ReadPixels(Rect(0, 0, 2.0e9f, 2.0e9f), std::numeric_limits<int>::min(), 0);
  EXPECT_EQ(shot.GetPixels32(), before);
  // A negative destination offset reads the part that lands inside.
  shot.ReadPixels(Rect(0, 0, 2, 2), -1, -1);
  // With an offset of -1, source pixel (1, 1) lands on (0, 0); it lies in the red 2 x 2 block.
  EXPECT_EQ(shot.GetPixel32(0, 0), (Color32{255, 0, 0, 255}));
}

TEST_F(TextureTest, BlitsSampleTheNearestPixelAtAnySizeAndKeepTheMaterialsVectors) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Enlarging, shrinking, both sides odd, equal sizes and a single pixel, so that rounding in the
  // sampling shows up.
  for (const auto& c : {Case{5, 3, 7, 4}, Case{7, 4, 5, 3}, Case{3, 3, 5, 5}, Case{6, 2, 6, 2}, Case{1, 1, 4, 3}}) {
    std::vector<Color32> px;
    // The largest source has 28 pixels, so the values reach at most 27 and 27 * 7 = 189. Nothing
    // wraps in a byte and every pixel is distinct, so a wrong sample cannot pass unnoticed.
    for (int i = 0; i < c.sw * c.sh; ++i) px.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), 3, 200});
    auto src = std::make_shared<Texture2D>("src", c.sw, c.sh, px);
    auto dst = std::make_shared<RenderTexture>(c.dw, c.dh);
    Graphics::Blit(src, dst);
    // The expected source column is x * sw / dw in whole numbers: from 5 to 7 wide, x = 3 gives 15
    // / 7 = 2 and x = 6 gives 30 / 7 = 4. Rows work the same way.
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        ASSERT_EQ(dst->pixels32()[static_cast<size_t>(y) * c.dw + x], px[static_cast<size_t>(y * c.sh / c.dh) * c.sw + x * c.sw / c.dw])
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
  }
  // The record keeps the vectors as they were at the blit.
  Graphics::ResetForTests();
  auto mat = std::make_shared<Material>(Shader::Find("Hidden/FastBlur"));
  auto a = std::make_shared<RenderTexture>(2, 2), b = std::make_shared<RenderTexture>(2, 2);
  mat->SetVector("_Parameter", {1, 2, 0, 0});
  Graphics::Blit(a, b, mat, 0);
  mat->SetVector("_Parameter", {3, 4, 0, 0});
  Graphics::Blit(b, a, mat, 1);
  Graphics::Blit(a, b);
  ASSERT_EQ(Graphics::blits().size(), 3u);
  EXPECT_EQ(Graphics::blits()[0].vectors.at("_Parameter").x, 1.0f);
  EXPECT_EQ(Graphics::blits()[1].vectors.at("_Parameter").x, 3.0f);
  // A blit without a material has no vectors to record, and must not inherit those of the blit
  // before it.
  EXPECT_TRUE(Graphics::blits()[2].vectors.empty());

  // Reading a whole block back: RGB24 turns opaque, RGBA32 keeps alpha.
  auto rt = std::make_shared<RenderTexture>(3, 2);
  rt->Fill({10, 20, 30, 40});
  RenderTexture::setActive(rt);
  Texture2D rgb(3, 2, TextureFormat::RGB24, false), rgba(3, 2, TextureFormat::RGBA32, false);
  rgb.ReadPixels(Rect(0, 0, 3, 2), 0, 0);
  rgba.ReadPixels(Rect(0, 0, 3, 2), 0, 0);
  // The active target is shared state, so it is cleared once both reads are done.
  RenderTexture::setActive(nullptr);
  for (const auto& p : rgb.pixels32()) EXPECT_EQ(p, (Color32{10, 20, 30, 255}));
  for (const auto& p : rgba.pixels32()) EXPECT_EQ(p, (Color32{10, 20, 30, 40}));
}

TEST_F(TextureTest, SpritesFromTextureRectangles) {
  auto tex = std::make_shared<Texture2D>(256, 128);
  tex->setName("Tex_Shadow");
  EXPECT_THROW(Sprite::Create(nullptr, {0, 0, 1, 1}, {0.5f, 0.5f}), ScriptError);
  // 200 + 100 = 300 runs past the width of 256. The next two fail on an empty rectangle and on
  // zero pixels per unit, which would divide by zero.
  EXPECT_THROW(Sprite::Create(tex, {200, 0, 100, 10}, {0.5f, 0.5f}), ScriptError);
  EXPECT_THROW(Sprite::Create(tex, {0, 0, 0, 10}, {0.5f, 0.5f}), ScriptError);
  EXPECT_THROW(Sprite::Create(tex, {0, 0, 10, 10}, {0.5f, 0.5f}, 0.0f), ScriptError);
  // 56 + 200 = 256 and 28 + 100 = 128, so the rectangle ends exactly on the texture's edges, which
  // is allowed.
  auto s = Sprite::Create(tex, {56, 28, 200, 100}, {0.5f, 0.0f});
  EXPECT_EQ(s->name(), "Tex_Shadow");
  EXPECT_EQ(s->pixelsPerUnit(), 100.0f);
  // The pivot is given as a fraction but read back in pixels: 0.5 * 200 = 100.
  EXPECT_EQ(s->pivot(), Vector2(100, 0));
  Bounds b = s->bounds();
  // Pixels divided by 100 per unit give 2 x 1. The pivot is at the middle of the bottom edge, so
  // the centre lies half a unit above it.
  EXPECT_EQ(b.size(), Vector3(2, 1, 0));
  EXPECT_EQ(b.center, Vector3(0, 0.5f, 0));
}

TEST_F(TextureTest, FontGrowsItsTextureAndAnnouncesRebuilds) {
  Font f("Arial", 16);
  int heard = 0;
  Font* who = nullptr;
  int id = Font::textureRebuilt.Add([&](Font& font) { ++heard; who = &font; });
  f.RequestCharactersInTexture("AB", 16);
  EXPECT_EQ(heard, 0);
  CharacterInfo info;
  EXPECT_TRUE(f.GetCharacterInfo(U'A', &info, 16));
  EXPECT_EQ(info.advance, 8);
  // Glyphs are kept per size, so 'A' requested at 16 is not found at 20.
  EXPECT_FALSE(f.GetCharacterInfo(U'A', &info, 20));
  // (126 + 2)^2 per glyph: 5 glyphs need more than 256 x 256.
  f.RequestCharactersInTexture("CDEFG", 126);
  // Each glyph takes 128 x 128, so 256 x 256 holds four and the fifth forces growth to 512. The
  // whole request raises one event.
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(who, &f);
  EXPECT_EQ(f.textureWidth(), 512);
  // The two small glyphs still count after the growth: 2 + 5 = 7.
  EXPECT_EQ(f.glyphCount(), 7);
  f.RequestCharactersInTexture("CDEFG", 126);  // nothing new
  EXPECT_EQ(heard, 1);
  // The event is static and the listener captures locals by reference, so it must be removed
  // before they go out of scope.
  EXPECT_TRUE(Font::textureRebuilt.Remove(id));
  f.RequestCharactersInTexture("HIJKLMNOPQ", 126);
  EXPECT_EQ(heard, 1);
  EXPECT_THROW(f.RequestCharactersInTexture("A", -1), ScriptError);
}

}  // namespace
}  // namespace engine

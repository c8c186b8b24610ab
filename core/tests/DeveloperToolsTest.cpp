// Screen capture, image tiling and the two test components.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/ScreenShot.h"
#include "core/test_uv.h"
#include "core/testUgui.h"
#include "core/tests/CoreFakes.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UISprite.h"

namespace fs = std::filesystem;

namespace {

using coretest::ErrorType;

// A file that cannot be opened gives an empty vector and no error.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns null when the bytes are not accepted as an image, so callers assert on the pointer
// before reading pixels. The 1 × 1 size is a placeholder that loading replaces.
std::shared_ptr<engine::Texture2D> Decode(const fs::path& p) {
  auto t = std::make_shared<engine::Texture2D>(1, 1);
  if (!t->LoadImage(ReadAll(p))) return nullptr;
  return t;
}

// A core test whose persistent data folder is a fresh temporary folder.
class DeveloperToolsTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // A random number plus the test's name keeps the folders of tests running at the same time
    // apart.
    dir = fs::temp_directory_path() / ("devtools_" + std::to_string(std::random_device{}()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Creates the parent folder as well, which WriteImage and the junk file use directly.
    fs::create_directories(dir / "persist");
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = (dir / "persist").string();
    engine::Application::Configure(cfg);
  }
  void TearDown() override {
    // The application stops pointing at the folder before it is deleted.
    engine::Application::ResetForTests();
    fs::remove_all(dir);
    coretest::CoreTest::TearDown();
  }
  // A PNG of w × h whose pixel (x, y) holds (x % 256, y % 256, x / 256 + 16 * (y / 256)).
  std::string WriteImage(int w, int h) {
    // The pattern gives pixels distinct colours up to 4096 in both directions, so a tile cut from
    // the wrong place is noticed. Pixel (600, 513) holds (88, 1, 34), where 34 is 2 + 16 * 2.
    engine::Texture2D t(w, h);
    // Both factors are widened before multiplying, so the product is not computed in int.
    std::vector<engine::Color32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = {
            static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256), static_cast<uint8_t>(x / 256 + 16 * (y / 256)), 255};
    t.SetPixels32(px);
    const fs::path p = dir / "source.png";
    const auto bytes = t.EncodeToPNG();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  fs::path Split() const { return dir / "persist" / "splitImage"; }
  fs::path dir;
};

// The capture runs as soon as the component is added to an active object, without a frame in
// between.
TEST_F(DeveloperToolsTest, ScreenShotCapturesTheScreenWhenEnabled) {
  auto go = engine::GameObject::Create("shot");
  go->AddComponent<ScreenShot>();
  auto shot = Decode(dir / "persist" / "ScreenShot.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), engine::Screen::width());
  EXPECT_EQ(shot->height(), engine::Screen::height());
  EXPECT_EQ(shot->GetPixel32(0, 0), (engine::Color32{0, 0, 0, 255}));  // the blank headless frame

  // An unwritable target is logged, not thrown out of the hook.
  fs::remove(dir / "persist" / "ScreenShot.png");
  // A folder with the file's name makes the write fail.
  fs::create_directories(dir / "persist" / "ScreenShot.png");  // a folder in the way
  engine::LogCapture cap;
  // Switching the object off and on runs the enable hook a second time, now against the blocked
  // path.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
}

// In a tile's name the first number is the row and the second the column. The last row and column
// take what remains: 1000 - 512 = 488 wide and 600 - 512 = 88 high.
TEST_F(DeveloperToolsTest, SplitImageWritesTilesAndTheirRecord) {
  const std::string src = WriteImage(1000, 600);
  ScreenShot::SplitImage(src, 1000, 600, 512);
  struct Tile {
    const char* name;
    int x, y, w, h;
  } tiles[] = {{"map__0_0.png", 0, 0, 512, 512},
               {"map__1_0.png", 0, 512, 512, 88},
               {"map__0_1.png", 512, 0, 488, 512},
               {"map__1_1.png", 512, 512, 488, 88}};
  for (const auto& t : tiles) {
    auto tex = Decode(Split() / t.name);
    ASSERT_TRUE(tex) << t.name;
    EXPECT_EQ(tex->width(), t.w) << t.name;
    EXPECT_EQ(tex->height(), t.h) << t.name;
    // Corners of the tile carry the source pixels of the rectangle (y from the bottom).
    for (auto [dx, dy] : {std::pair{0, 0}, std::pair{t.w - 1, t.h - 1}}) {
      // Maps a tile corner back to the source. The first corner of map__1_1.png is source pixel
      // (512, 512), which holds (0, 0, 34). Checking both opposite corners catches a shifted or
      // flipped tile.
      const int sx = t.x + dx, sy = t.y + dy;
      EXPECT_EQ(tex->GetPixel32(dx, dy),
                (engine::Color32{static_cast<uint8_t>(sx % 256), static_cast<uint8_t>(sy % 256),
                                 static_cast<uint8_t>(sx / 256 + 16 * (sy / 256)), 255}))
          << t.name;
    }
  }
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Split())) files += e.is_regular_file();
  // Four tiles plus the mapSplitData record.
  EXPECT_EQ(files, 5u);
  const auto record = ReadAll(Split() / "mapSplitData");
  // The record is compared as exact text, so key order and the lack of spaces count. The map name
  // ends in an underscore, and the tile names add another, hence the double one.
  EXPECT_EQ(std::string(record.begin(), record.end()),
            R"({"mapName":"map_","imageWidth":1000,"imageHeight":600,"outImageSize":512})");

  // Only the stated part of the image is tiled.
  fs::remove_all(Split());
  ScreenShot::SplitImage(src, 300, 200, 512);
  // 300 × 200 fits inside one 512 tile. The old output was removed first, otherwise the earlier
  // map__0_1.png would make the last check fail.
  auto only = Decode(Split() / "map__0_0.png");
  ASSERT_TRUE(only);
  EXPECT_EQ(only->width(), 300);
  EXPECT_EQ(only->height(), 200);
  EXPECT_FALSE(fs::exists(Split() / "map__0_1.png"));
}

// Sizes, the file's existence and its decoding are each checked before the output folder is
// created, so a refused call leaves nothing behind.
TEST_F(DeveloperToolsTest, SplitImageRefusesBadInputBeforeWritingAnything) {
  const std::string src = WriteImage(64, 32);
  std::ofstream(dir / "junk.png") << "not a png";
  struct Case {
    std::string path;
    int32_t w, h, size;
    const char* error;
  } cases[] = {
      {src, 64, 32, 0, "ArgumentOutOfRangeException"},
      {src, 64, 32, -512, "ArgumentOutOfRangeException"},
      {src, 65, 32, 16, "ArgumentOutOfRangeException"},  // wider than the image
      {src, 64, 33, 16, "ArgumentOutOfRangeException"},
      {src, 0, 32, 16, "ArgumentOutOfRangeException"},
      {src, 64, -1, 16, "ArgumentOutOfRangeException"},
      {(dir / "none.png").string(), 64, 32, 16, "FileNotFoundException"},
      {(dir / "junk.png").string(), 64, 32, 16, "ArgumentException"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorType([&] { ScreenShot::SplitImage(c.path, c.w, c.h, c.size); }), c.error) << c.w << " " << c.size;
    // Checked after each case, so a folder created by one refused call is reported against that
    // case.
    EXPECT_FALSE(fs::exists(Split())) << c.w << " " << c.size;
  }
  // A huge tile size gives one tile of the whole image.
  ScreenShot::SplitImage(src, 64, 32, INT32_MAX);
  // Adding the image width to INT32_MAX does not fit in 32 bits, so this case exercises the tile
  // arithmetic at its upper limit.
  auto whole = Decode(Split() / "map__0_0.png");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width(), 64);
}

// Follows sprites from an atlas registered as a resource to canvas images, including the change
// from frames measured from the top to rectangles measured from the bottom.
TEST_F(DeveloperToolsTest, AtlasSpritesOnCanvasImages) {
  // A 64 × 32 atlas texture; frames are measured from its top edge.
  auto atlas = std::make_shared<engine::UIAtlas>("ItemIcon");
  atlas->texture = std::make_shared<engine::Texture2D>(64, 32);
  atlas->AddSprite({"item_boost_gatherspeed_24h", 0, 0, 16, 8});
  atlas->AddSprite({"icon_iap_gold3", 20, 10, 30, 20});
  auto resources = std::make_shared<coretest::FakeResources>();
  // Stored as the engine's base Object type, under a key that repeats the atlas name as package
  // and id.
  resources->objects["ItemIcon/ItemIcon"] = Value(std::static_pointer_cast<engine::Object>(atlas));
  Services::SetResources(resources);

  auto go = engine::GameObject::Create("ui");
  // Kept inactive while it is being built, so that Start does not run before the four image fields
  // are assigned.
  go->SetActive(false);
  auto comp = go->AddComponent<testUgui>();
  std::shared_ptr<engine::Image> images[4];
  for (auto& img : images) {
    auto child = engine::GameObject::Create("img");
    child->transform()->SetParent(go->transform(), false);
    img = child->AddComponent<engine::Image>();
  }
  comp->TextImage = images[0];
  comp->TextImage2 = images[1];
  comp->TextImage3 = images[2];
  comp->TextImage4 = images[3];
  go->SetActive(true);
  Frame();  // Start runs before the first update

  ASSERT_TRUE(images[0]->sprite());
  EXPECT_EQ(images[0]->sprite()->rect(), engine::Rect(0, 24, 16, 8));  // 32 - 0 - 8
  // These three share one frame: its bottom edge is 32 - 10 - 20 = 2, and the pivot is half of 30
  // × 20 in pixels, not a 0 to 1 fraction.
  for (int i = 1; i < 4; ++i) {
    ASSERT_TRUE(images[i]->sprite());
    EXPECT_EQ(images[i]->sprite()->rect(), engine::Rect(20, 2, 30, 20));  // 32 - 10 - 20
    EXPECT_EQ(images[i]->sprite()->pivot(), engine::Vector2(15, 10));
    EXPECT_EQ(images[i]->rectTransform()->sizeDelta(), engine::Vector2(30, 20));  // native size
  }
  // A null texture gives a null sprite and no error, unlike the failed lookups below.
  EXPECT_EQ(testUgui::Texture2DToSprite(nullptr, engine::Rect(0, 0, 1, 1)), nullptr);
  // An unknown sprite, an unknown atlas and a null image each end in the same error type.
  EXPECT_EQ(ErrorType([&] { comp->SetImageSprite(images[0], "ItemIcon", "nope"); }), "NullReferenceException");
  EXPECT_EQ(ErrorType([&] { comp->SetImageSprite(images[0], "Other", "icon_iap_gold3"); }), "NullReferenceException");
  EXPECT_EQ(ErrorType([&] { comp->SetImageSprite(nullptr, "ItemIcon", "icon_iap_gold3"); }), "NullReferenceException");
}

TEST_F(DeveloperToolsTest, TextureScrollsByTheFixedStepEachFrame) {
  auto go = engine::GameObject::Create("uv");
  auto renderer = go->AddComponent<engine::MeshRenderer>();
  // The renderer needs a material before the first frame, since Update writes the texture offset
  // into it.
  renderer->setSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Register("S")));
  auto uv = go->AddComponent<test_uv>();
  uv->x1speed = 1;
  uv->y1speed = -2;
  // A non-zero start value, so the result below also proves that Start cleared it.
  uv->v1 = {5, 5};
  // Frame lengths do not matter: each frame moves by one fixed step.
  Frame(0.5);
  Frame(0.001);
  Frame(0.1);
  const float step = engine::Time::fixedDeltaTime();
  // Three frames at speed 1 give 3 steps, and at speed -2 give -6. Using the real frame lengths
  // would give 0.601 seconds of movement instead.
  EXPECT_NEAR(uv->v1.x, 3 * step, 1e-6f);  // Start reset it to zero
  EXPECT_NEAR(uv->v1.y, -6 * step, 1e-6f);
  // The component's own value must also reach the material, not just be counted up in the field.
  EXPECT_EQ(renderer->material()->mainTextureOffset(), uv->v1);

  auto bare = engine::GameObject::Create("bare");
  auto lone = bare->AddComponent<test_uv>();
  // The two failures differ: with no renderer there is nothing to ask, while a renderer without
  // materials fails on taking the first one.
  EXPECT_EQ(ErrorType([&] { lone->Update(); }), "NullReferenceException");
  bare->AddComponent<engine::MeshRenderer>();
  EXPECT_EQ(ErrorType([&] { lone->Update(); }), "IndexOutOfRangeException");
  // Switched off so that a later frame does not run Update on it and raise the error again.
  bare->SetActive(false);
}

}  // namespace

// Built-in resources of the package and the unused-asset sweep; the path guard.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/PathGuard.h"
#include "engine/assets/tests/AssetTestUtil.h"

using namespace assettest;
using namespace engine;
namespace fs = std::filesystem;

namespace {

// Each test gets its own directory holding one valid bundle file. The file is written but not
// mounted, so a test that needs resources calls Mount itself, and a test of bad files can
// overwrite it first.
class ResourcesTest : public AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    // Process id plus test name keep directories apart when test processes run at the same time.
    dir = fs::temp_directory_path() / ("gc_resources_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    auto bytes = bundle::WriteBundle({
        E("GameConfig", AssetKind::Text, B(R"({"OnLineUrlLogin":false})")),
        E("Text/downloadUrl", AssetKind::Text, B("http://127.0.0.1/")),
        E("Text/loading_tips", AssetKind::Text, B("tip")),
        E("Textures/logo", AssetKind::Texture, Texture2x2()),
        E("Textures/logo_sprite", AssetKind::Sprite, B(R"({"texture":"Textures/logo","rect":[0,0,2,2]})")),
        E("Scenes/Login.scene", AssetKind::Scene, B(R"({"name":"Login","objects":[]})")),
    });
    file = (dir / Resources::kBuiltinFileName).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before a test mounts it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void TearDown() override {
    AssetFixture::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string file;
};

TEST_F(ResourcesTest, LoadsByPathWithoutExtensionAndByType) {
  EXPECT_FALSE(Resources::Load("GameConfig"));  // nothing mounted yet
  ASSERT_TRUE(Resources::Mount(file));
  auto cfg = Resources::Load<TextAsset>("GameConfig");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->text(), R"({"OnLineUrlLogin":false})");
  // The path differs from the stored "Text/downloadUrl" in case only, so lookup has to ignore
  // case.
  EXPECT_TRUE(Resources::Load("text/DOWNLOADURL", "TextAsset"));
  // An existing path asked for with the wrong type gives null, not an object of another type.
  EXPECT_FALSE(Resources::Load("Text/downloadUrl", "Texture2D"));
  EXPECT_FALSE(Resources::Load("Text/none"));
  EXPECT_FALSE(Resources::Load("Scenes/Login.scene"));  // scenes are not resources
  // Two entries lie under "Text". GameConfig is a TextAsset too, but sits outside that folder and
  // must not count.
  EXPECT_EQ(Resources::LoadAll("Text", "TextAsset").size(), 2u);
  // An empty path covers the whole package, and "Texture" matches the Texture2D as its base type.
  // The sprite is not a texture, so the result is 1.
  EXPECT_EQ(Resources::LoadAll("", "Texture").size(), 1u);
  auto sprite = Resources::Load<Sprite>("Textures/logo_sprite");
  ASSERT_TRUE(sprite);
  // Pointer equality shows that the sprite and a direct load share one live object instead of
  // reading the texture twice.
  EXPECT_EQ(sprite->texture(), Resources::Load<Texture2D>("Textures/logo"));

  auto req = Resources::LoadAsync("Text/loading_tips", "TextAsset");
  auto bad = Resources::LoadAsync("Text/none");
  // Requests finish in Tick, not in the call that starts them.
  EXPECT_FALSE(req->isDone());
  AssetAsyncQueue::Instance().Tick();
  ASSERT_TRUE(req->isDone());
  ASSERT_TRUE(req->asset());
  // A missing resource still completes, with a null asset, so code waiting on the request does not
  // wait forever.
  EXPECT_TRUE(bad->isDone());
  EXPECT_FALSE(bad->asset());
}

TEST_F(ResourcesTest, AThrowingCompletionFailsItsLoadAndTheOthersComplete) {
  ASSERT_TRUE(Resources::Mount(file));
  auto first = Resources::LoadAsync("Text/loading_tips", "TextAsset");
  auto second = Resources::LoadAsync("GameConfig", "TextAsset");
  int delivered = 0, later = 0;
  bool laterSawFailure = false;
  first->OnCompleted([&](AsyncOperation&) {
    ++delivered;
    throw std::runtime_error("handler failed");
  });
  // Registered after the throwing handler, this one must still run, and by then the operation
  // already counts as failed and has dropped its asset.
  first->OnCompleted([&](AsyncOperation& op) {
    ++later;
    laterSawFailure = op.failed() && !first->asset();
  });
  // Tick has to contain the handler's exception. If it escaped, the second load would not complete
  // in this tick.
  EXPECT_NO_THROW(AssetAsyncQueue::Instance().Tick());
  EXPECT_TRUE(first->isDone());
  EXPECT_TRUE(first->failed());
  EXPECT_FALSE(first->asset());
  EXPECT_TRUE(laterSawFailure);
  EXPECT_TRUE(log.Has("Asynchronous load of resource 'Text/loading_tips' failed: a completion callback threw: handler failed"));
  ASSERT_TRUE(second->isDone());  // in the same tick
  EXPECT_FALSE(second->failed());
  EXPECT_TRUE(second->asset());
  EXPECT_EQ(AssetAsyncQueue::Instance().pending(), 0u);
  // Another tick must not deliver the completed loads again, so both counters stay at 1.
  AssetAsyncQueue::Instance().Tick();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(later, 1);
}

TEST_F(ResourcesTest, MountRefusesABadFile) {
  EXPECT_FALSE(Resources::Mount((dir / "missing.bundle").string()));
  EXPECT_TRUE(log.Has("missing.bundle"));
  // Truncating leaves four bytes in place of the valid bundle, too few for a header.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "GCAB";
  EXPECT_FALSE(Resources::Mount(file));
  EXPECT_TRUE(log.Has("truncated header"));
  EXPECT_FALSE(Resources::mounted());
  EXPECT_FALSE(Resources::Load("GameConfig"));
}

TEST_F(ResourcesTest, UnloadUnusedDestroysOnlyWhatNobodyHolds) {
  ASSERT_TRUE(Resources::Mount(file));
  auto held = Resources::Load<TextAsset>("GameConfig");
  // A Handle does not keep its asset alive, unlike the shared pointers in held and sprite.
  Handle<TextAsset> weak = Resources::Load<TextAsset>("Text/downloadUrl");
  Handle<Texture2D> tex = Resources::Load<Texture2D>("Textures/logo");
  auto sprite = Resources::Load<Sprite>("Textures/logo_sprite");  // holds the texture
  // The sweep is only queued here, which is why weak is still valid until the Tick below.
  auto op = Resources::UnloadUnusedAssets();
  EXPECT_TRUE(weak);
  AssetAsyncQueue::Instance().Tick();
  EXPECT_TRUE(op->isDone());
  // The dereferenced object is tested, not the pointer: a destroyed asset leaves a non-null
  // pointer to an object that reads as false.
  EXPECT_TRUE(*held);
  EXPECT_FALSE(weak);  // only a weak handle: unloaded
  EXPECT_TRUE(tex);    // still used by the sprite
  sprite.reset();
  // The texture becomes unused only once the sprite is gone, so one call has to follow that chain.
  // GameConfig is still held and downloadUrl went in the first sweep, so the count is 2.
  EXPECT_EQ(Resources::UnloadUnusedAssetsNow(), 2);  // the sprite, then its texture
  EXPECT_FALSE(tex);
  // An unloaded asset is read again on the next load, as a new object.
  auto again = Resources::Load<TextAsset>("Text/downloadUrl");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), "http://127.0.0.1/");

  // An atlas stays while one of its sprites is held.
  auto atlasBundle = AssetBundle::LoadFromMemory(bundle::WriteBundle(
      {E("t.png", AssetKind::Texture, Texture2x2()),
       E("a.atlas", AssetKind::Atlas, B(R"({"texture":"t.png","sprites":[{"name":"s","rect":[0,0,1,1]}]})"))}));
  // The atlas pointer is a temporary that ends with this statement, leaving the sprite as the only
  // thing that can keep the atlas alive.
  auto s = atlasBundle->LoadAsset<Atlas>("a.atlas")->GetSprite("s");
  Resources::UnloadUnusedAssetsNow();
  EXPECT_TRUE(*s);
  s.reset();
  EXPECT_EQ(Resources::UnloadUnusedAssetsNow(), 2);  // the atlas, then its texture

  // Unlike the sweep, an explicit unload destroys the asset even though held still owns a pointer
  // to it.
  Resources::UnloadAsset(held);
  EXPECT_FALSE(*held);
  auto fresh = Resources::Load<TextAsset>("GameConfig");
  ASSERT_TRUE(fresh);
  // Both pointers are alive here, so different addresses prove that a new object was made.
  EXPECT_NE(fresh, held);
}

TEST(PathGuard, RefusesEscapesAndOddNames) {
  struct Case {
    const char* rel;
    bool ok;
  };
  // Dots inside a name are fine, as in "v1.0.0"; a whole segment of "." or ".." is not. Empty
  // segments ("a//b", "a/b/"), backslashes, drive prefixes and control characters are refused as
  // well.
  const Case cases[] = {
      {"a/b/c.ab", true},       {"assets/resource/ui.ab", true}, {"v1.0.0/android", true},
      {"", false},              {"/etc/passwd", false},          {"../x", false},
      {"a/../../x", false},     {"a/./b", false},                {"a//b", false},
      {"a\\b", false},          {"C:/x", false},                 {"a/b/", false},
      {"..", false},            {"a/\x01", false},
  };
  auto root = fs::temp_directory_path() / ("gc_guard_" + std::to_string(::getpid()));
  fs::create_directories(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(IsSafeRelativePath(c.rel), c.ok);
    // SafeJoin must agree with the plain string check in each case.
    EXPECT_EQ(SafeJoin(root, c.rel).has_value(), c.ok);
  }
  // The explicit length 3 keeps the embedded NUL; built from the literal alone, the string would
  // end after "a".
  std::string nul("a\0b", 3);
  EXPECT_FALSE(IsSafeRelativePath(nul));
  // A symbolic link inside the root that points outside it is refused too.
  fs::create_directory_symlink(fs::temp_directory_path(), root / "out");
  std::string why;
  // The text of this path looks like the accepted ones, so only resolving the link on disk reveals
  // that it leaves the root.
  EXPECT_FALSE(SafeJoin(root, "out/x.ab", &why));
  EXPECT_EQ(why, "path leaves its root");
  auto ok = SafeJoin(root, "in/x.ab");
  // Neither "in" nor "x.ab" exists, so a path can be joined before its file is created.
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->filename(), "x.ab");
  // Removes the link itself without following it into the temporary directory.
  fs::remove_all(root);
}

}  // namespace

// The bundle container, asset decoding and bundle loads (memory, file, caller's stream).
#include <unistd.h>
#include <xxhash.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/assets/tests/AssetTestUtil.h"
#include "engine/render/Mesh.h"

using namespace assettest;
using namespace engine;

namespace {

// Builds bundles in memory with bundle::WriteBundle, reads them back through AssetBundle or the
// lower-level BundleReader and Stream classes, and checks both the decoded objects and the
// refusals. Many tests start from the shared entry list of EveryKind() and vary the source, the
// entry order or single bytes before loading. Error lines collect in log, so the tests that count
// them clear it just before the step they measure. Loaded bundles and the async queue are
// process-wide state: several tests unload a bundle before opening the next, and queued work
// finishes when AssetAsyncQueue is ticked.
class BundleTest : public AssetFixture {};

// A stream that hides a repeating 4-byte key, restarting the key at every read: the
// bundle reader's aligned reads must make it equivalent to a key by file position.
class RestartingXorStream : public Stream {
 public:
  RestartingXorStream(std::vector<uint8_t> data, uint32_t key) : inner_(std::move(data)), key_(key) {}
  bool CanSeek() const override { return true; }
  // The key index j counts from the start of this read, not from the file position, so the result
  // is right only when the read begins at a multiple of 4. With key 0xA1B2C3D4, a read at position
  // 8 starts with 0xD4, as XorByPosition did there; a read at position 6 would also start with
  // 0xD4, where the scrambler used 0xB2.
  int32_t Read(uint8_t* buf, size_t size, int32_t off, int32_t count) override {
    int32_t n = inner_.Read(buf, size, off, count);
    // The loop covers the n bytes really delivered, not count, so a short read leaves the rest of
    // the caller's buffer untouched.
    for (int32_t j = 0; j < n; ++j) buf[off + j] ^= static_cast<uint8_t>(key_ >> (8 * (j % 4)));
    ++reads;
    return n;
  }
  // Seeking needs no key bookkeeping, because the next Read restarts the key wherever it lands.
  int64_t Seek(int64_t o, SeekOrigin origin) override { return inner_.Seek(o, origin); }
  int64_t Position() const override { return inner_.Position(); }
  int64_t Length() const override { return inner_.Length(); }
  // Counts Read calls and is public so that a test can tell reading on demand from one read of the
  // whole stream.
  int reads = 0;

 private:
  MemoryStream inner_;
  uint32_t key_;
};

// Scrambles in place with the key's low byte first: 0xA1B2C3D4 is applied as D4, C3, B2, A1 and
// repeats from position 4. Applying it twice restores the input.
void XorByPosition(std::vector<uint8_t>& b, uint32_t key) {
  for (size_t i = 0; i < b.size(); ++i) b[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
}

// Loads the assets of an EveryKind() bundle by name and compares them with the values written
// there; the scene entry is left to another test. A failed ASSERT returns from this helper only,
// so the calling test still goes on to its own unload and cleanup.
void ExpectEveryKindLoads(AssetBundle& b) {
  auto hello = b.LoadAsset<TextAsset>("assets/text/hello.txt");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->text(), "h\xC3\xA9llo");
  auto wide = b.LoadAsset<TextAsset>("ASSETS/Text/Wide.TXT");  // names compare ASCII case-insensitively
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->text(), "hi\xF0\x9F\x98\x80");
  auto blob = b.LoadAsset<TextAsset>("assets/data/blob.bytes");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->bytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
  auto view = b.LoadAsset<Template>("assets/ui/view.prefab");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->tree()["name"], "View");
  auto mat = b.LoadAsset<Material>("assets/mat/ui.mat");
  ASSERT_TRUE(mat);
  ASSERT_TRUE(mat->shader());
  EXPECT_EQ(mat->shader()->name(), "UI/Default");
  EXPECT_EQ(mat->renderQueue(), 3000);
  EXPECT_FLOAT_EQ(mat->GetFloat("_Alpha"), 0.5f);
  EXPECT_EQ(mat->GetColor("_Color"), Color(1, 0, 0, 1));
  auto tex = b.LoadAsset<Texture2D>("assets/atlas/common.png");
  ASSERT_TRUE(tex);
  // Handles are compared, not pixels: the material, loaded before the texture was asked for by
  // name, must already have pulled in the object that this later load returns.
  EXPECT_EQ(mat->mainTexture(), tex);  // resolved to the texture object of this bundle
  EXPECT_EQ(tex->width(), 2);
  EXPECT_EQ(tex->GetPixel32(1, 1), (Color32{9, 9, 9, 9}));
  auto icon = b.LoadAsset<Sprite>("assets/atlas/icon.sprite");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture(), tex);  // the same texture object of this bundle
  EXPECT_EQ(icon->rect(), Rect(0, 0, 1, 2));
  EXPECT_EQ(icon->pivotNormalized(), Vector2(0.5f, 0));
  EXPECT_FLOAT_EQ(icon->pixelsPerUnit(), 50);
  auto atlas = b.LoadAsset<Atlas>("assets/atlas/common.atlas");
  ASSERT_TRUE(atlas);
  ASSERT_EQ(atlas->sprites().size(), 2u);
  ASSERT_TRUE(atlas->GetSprite("b"));
  EXPECT_EQ(atlas->GetSprite("b")->border(), Vector4(1, 0, 0, 0));
  EXPECT_FALSE(atlas->GetSprite("c"));
  auto clip = b.LoadAsset<AudioClip>("assets/sound/click.wav");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frequency(), 8000);
  // Four samples at 8000 per second last 0.0005 seconds.
  EXPECT_FLOAT_EQ(clip->length(), 4.0f / 8000);
  EXPECT_EQ(clip->pcm(), (std::vector<int16_t>{1, -1, 2, -2}));
  auto quad = b.LoadAsset<Mesh>("assets/meshes/quad.mesh");
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->vertexCount(), 4);
  EXPECT_EQ(quad->vertices()[3], Vector3(1, 0, 1));
  EXPECT_EQ(quad->triangles(), (std::vector<int>{0, 2, 1, 2, 3, 1}));
  EXPECT_EQ(quad->uv()[1], Vector2(1, 0));
  EXPECT_EQ(quad->colors()[1], Color(0, 1, 0, 0.5f));  // alpha 1 unless given
  EXPECT_EQ(quad->colors()[0], Color(1, 0, 0, 1));
  EXPECT_TRUE(quad->normals().empty());
  EXPECT_EQ(quad->bounds().size(), Vector3(2, 0, 2));
  auto data = b.LoadAsset<DataAsset>("assets/configs/manifest.asset");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->recordType(), "AssetAB");
  EXPECT_EQ(data->data()["datas"][0]["name"], "x");
  auto manifest = b.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetDirectDependencies("a.ab"), std::vector<std::string>{"b.ab"});
}

TEST_F(BundleTest, EveryKindRoundTripsThroughMemoryFileAndStream) {
  auto bytes = bundle::WriteBundle(EveryKind());
  {
    auto b = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(b);
    ExpectEveryKindLoads(*b);
    // Destroys the loaded objects too, so the file and stream passes below must decode their own
    // instead of meeting leftovers from this one.
    b->Unload(true);
  }
  // The process id keeps test processes running side by side from sharing the file.
  auto path = std::filesystem::temp_directory_path() / ("gcab_" + std::to_string(::getpid()) + ".ab");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the bundle is opened from the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  {
    auto b = AssetBundle::LoadFromFile(path.string());
    ASSERT_TRUE(b);
    ExpectEveryKindLoads(*b);
    b->Unload(true);
  }
  std::filesystem::remove(path);
  // Scrambled by file position, read through a stream whose key restarts at every read.
  auto scrambled = bytes;
  // The same key goes to the scrambler and to the stream. The load then works only if the reader's
  // own offsets and read sizes keep to the 4-byte key period.
  XorByPosition(scrambled, 0xA1B2C3D4u);
  auto stream = std::make_shared<RestartingXorStream>(scrambled, 0xA1B2C3D4u);
  auto b = AssetBundle::LoadFromStream(stream, "code.ab");
  ASSERT_TRUE(b) << (log.errors.empty() ? "" : log.errors.front());
  ExpectEveryKindLoads(*b);
  EXPECT_GT(stream->reads, 2);  // read on demand, not in a single read
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(BundleTest, NamesTypesAndScenes) {
  auto b = AssetBundle::LoadFromMemory(bundle::WriteBundle(EveryKind()));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->Contains("assets/ui/view.prefab"));
  EXPECT_FALSE(b->Contains("assets/ui/none.prefab"));
  EXPECT_FALSE(b->Contains("Scenes/Home.scene"));  // scenes are not assets
  // One less than the entry count, because the single scene entry is listed by GetAllScenePaths
  // instead.
  EXPECT_EQ(b->GetAllAssetNames().size(), EveryKind().size() - 1);
  EXPECT_EQ(b->GetAllScenePaths(), std::vector<std::string>{"Scenes/Home.scene"});
  // Holding a scene next to ordinary assets is not enough to make this a streamed scene bundle.
  EXPECT_FALSE(b->isStreamedSceneAssetBundle());
  // A scene is found by its bare name, without folder or extension and in either case, though its
  // listed path is Scenes/Home.scene.
  EXPECT_TRUE(b->FindScene("home"));
  EXPECT_TRUE(b->FindScene("Home"));
  nlohmann::ordered_json tree;
  EXPECT_TRUE(b->ReadScene("Home", &tree));
  EXPECT_TRUE(tree.contains("objects"));
  EXPECT_FALSE(b->ReadScene("Map", &tree));
  // A bundle loaded from memory has no path, so messages call it 'memory'; other tests here rely
  // on that name as well.
  EXPECT_TRUE(log.Has("Scene 'Map' is not in bundle 'memory'"));

  // Type filters: the wrong type gives null, "Object" anything, aliases their class.
  EXPECT_FALSE(b->LoadAsset("assets/ui/view.prefab", "Material"));
  EXPECT_TRUE(b->LoadAsset("assets/ui/view.prefab", "GameObject"));
  EXPECT_TRUE(b->LoadAsset("assets/atlas/common.png", "Texture"));
  EXPECT_TRUE(b->LoadAsset("assets/meshes/quad.mesh", "Mesh"));
  EXPECT_FALSE(b->LoadAsset("assets/meshes/quad.mesh", "Texture"));
  // A data asset also answers to its record type. The entry holds an AssetAB record, so that
  // filter matches and AssetPack does not.
  EXPECT_TRUE(b->LoadAsset("assets/configs/manifest.asset", "AssetAB"));
  EXPECT_FALSE(b->LoadAsset("assets/configs/manifest.asset", "AssetPack"));
  // The three are hello.txt, Wide.txt and blob.bytes: raw bytes load as a TextAsset too.
  EXPECT_EQ(b->LoadAllAssets("TextAsset").size(), 3u);
  EXPECT_EQ(b->LoadAllAssets().size(), EveryKind().size() - 1);
  // Repeated loads give the same object.
  EXPECT_EQ(b->LoadAsset("assets/ui/view.prefab"), b->LoadAsset("assets/ui/view.prefab"));
}

// Two meanings of null are in play. The handles stay non-null after an unload, while the
// dereferenced object converts to false once it is destroyed, which is why the checks read *kept
// and *gone rather than the handle alone.
TEST_F(BundleTest, UnloadWithAndWithoutObjects) {
  auto bytes = bundle::WriteBundle(EveryKind());
  auto b1 = AssetBundle::LoadFromMemory(bytes);
  auto kept = b1->LoadAsset<TextAsset>("assets/text/hello.txt");
  auto atlas = b1->LoadAsset<Atlas>("assets/atlas/common.atlas");
  b1->Unload(false);
  EXPECT_FALSE(*b1);
  EXPECT_TRUE(*kept);
  EXPECT_EQ(kept->text(), "h\xC3\xA9llo");
  // The atlas's sprites follow the atlas: they survive Unload(false) here and are destroyed by
  // Unload(true) below, although they were not loaded by name.
  EXPECT_TRUE(*atlas->sprites()[0]);
  EXPECT_FALSE(b1->LoadAsset("assets/text/hello.txt"));
  EXPECT_TRUE(log.Has("has been unloaded"));
  // An unloaded bundle leaves the global list even though b1 still points to it. The count of 1
  // after the next load depends on this.
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());

  auto b2 = AssetBundle::LoadFromMemory(bytes);
  auto gone = b2->LoadAsset<TextAsset>("assets/text/hello.txt");
  auto atlas2 = b2->LoadAsset<Atlas>("assets/atlas/common.atlas");
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
  b2->Unload(true);
  EXPECT_FALSE(*gone);
  EXPECT_FALSE(*atlas2);
  EXPECT_FALSE(*atlas2->sprites()[0]);
}

// Requests only queue work, and Tick carries it out. A failed request still becomes done, so
// callers must test the result and not just isDone().
TEST_F(BundleTest, AsyncOpenAndLoadsFinishOnTheNextTick) {
  auto bytes = bundle::WriteBundle(EveryKind());
  auto path = std::filesystem::temp_directory_path() / ("gcab_async_" + std::to_string(::getpid()) + ".ab");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto& q = AssetAsyncQueue::Instance();
  auto open = AssetBundle::LoadFromFileAsync(path.string());
  // Opening a missing file is queued like any other open; its error is logged when the tick
  // handles it, and the bundle stays null.
  auto missing = AssetBundle::LoadFromFileAsync(path.string() + ".none");
  int completed = 0;
  open->OnCompleted([&](AsyncOperation&) { ++completed; });
  EXPECT_FALSE(open->isDone());
  q.Tick();
  ASSERT_TRUE(open->isDone());
  EXPECT_EQ(completed, 1);
  ASSERT_TRUE(open->assetBundle());
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->assetBundle());
  EXPECT_TRUE(log.Has(".none"));

  auto one = open->assetBundle()->LoadAssetAsync("assets/mat/ui.mat", "Material");
  // The filter takes whole entries: icon.sprite is the one result expected below, and the sprites
  // inside common.atlas are not counted.
  auto all = open->assetBundle()->LoadAllAssetsAsync("Sprite");
  auto wrong = open->assetBundle()->LoadAssetAsync("assets/mat/ui.mat", "Texture2D");
  EXPECT_FALSE(one->isDone());
  q.Tick();
  ASSERT_TRUE(one->isDone());
  EXPECT_TRUE(std::dynamic_pointer_cast<Material>(one->asset()));
  EXPECT_EQ(all->allAssets().size(), 1u);
  EXPECT_FALSE(wrong->asset());
  EXPECT_EQ(q.pending(), 0u);

  // A load still queued when its bundle is unloaded finishes with nothing.
  auto late = open->assetBundle()->LoadAssetAsync("assets/mat/ui.mat");
  // The request holds no claim on the bundle. Unloading does not drop it from the queue either:
  // the tick must still finish it, or a caller waiting for isDone() would wait forever.
  open->assetBundle()->Unload(true);
  q.Tick();
  EXPECT_TRUE(late->isDone());
  EXPECT_FALSE(late->asset());
  std::filesystem::remove(path);
}

TEST_F(BundleTest, PriorityOrdersAsyncWork) {
  auto b = AssetBundle::LoadFromMemory(bundle::WriteBundle(EveryKind()));
  std::vector<std::string> order;
  auto low = b->LoadAssetAsync("assets/mat/ui.mat");
  auto high = b->LoadAssetAsync("assets/ui/view.prefab");
  // Set after the request was queued, so the order must be decided when the tick runs, not when
  // the request is made. The high request was also made second, which rules out plain queue order
  // as the reason it finishes first.
  high->priority = 2;
  low->OnCompleted([&](AsyncOperation&) { order.push_back("low"); });
  high->OnCompleted([&](AsyncOperation&) { order.push_back("high"); });
  AssetAsyncQueue::Instance().Tick();
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low"}));
}

TEST_F(BundleTest, WriterIsOrderIndependentAndRefusesBadEntries) {
  auto a = EveryKind();
  auto r = a;
  std::reverse(r.begin(), r.end());
  // The writer puts entries into an order of its own, so the same content gives identical bytes
  // however the caller lists it.
  EXPECT_EQ(bundle::WriteBundle(a), bundle::WriteBundle(r));
  // Names that differ only in case clash, since lookups ignore ASCII case and could not tell the
  // two apart. The next lines refuse an empty name and a text encoding given to an entry that is
  // not text.
  EXPECT_THROW(bundle::WriteBundle({E("x", AssetKind::Text, B("1")), E("X", AssetKind::Text, B("2"))}), ScriptError);
  EXPECT_THROW(bundle::WriteBundle({E("", AssetKind::Text, B("1"))}), ScriptError);
  EXPECT_THROW(bundle::WriteBundle({E("x", AssetKind::Texture, {}, TextEncoding::Utf8)}), ScriptError);
  // An empty bundle is valid.
  auto empty = AssetBundle::LoadFromMemory(bundle::WriteBundle({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->GetAllAssetNames().empty());
}

// Bad content inside a well-formed container: the load is refused, the error names the
// bundle and the entry, and nothing is cached.
TEST_F(BundleTest, MalformedEntriesAreRefusedWithTheirName) {
  struct Case {
    EntryInput entry;
    std::string error;
  };
  // Sprite and atlas cases that name t.png get a real 2x2 texture, so they reach the later checks:
  // in out.sprite the rect starts at 1 and is 5 wide, ending at 6, past the width of 2. In
  // out.mesh three vertices allow indices 0 to 2, so 3 is refused. The material textex.mat names
  // itself as its texture, and an entry of the wrong kind is reported like an absent one.
  std::vector<Case> cases = {
      {E("bad.prefab", AssetKind::Template, B("[1,2]")), "is not a JSON object"},
      {E("bad2.prefab", AssetKind::Template, B("{\"a\":")), "is not a JSON object"},
      {E("bad.mat", AssetKind::Material, B(R"({"floats":{}})")), "names no shader"},
      {E("bad2.mat", AssetKind::Material, B(R"({"shader":"s","floats":{"a":"x"}})")), "is not a number"},
      {E("noname.mat", AssetKind::Material, B(R"({"shader":""})")), "names no shader"},
      {E("notex.mat", AssetKind::Material, B(R"({"shader":"s","textures":{"_MainTex":"nowhere.png"}})")),
       "neither in the bundle nor in a loaded bundle"},
      {E("textex.mat", AssetKind::Material, B(R"({"shader":"s","textures":{"_MainTex":"textex.mat"}})")),
       "is neither in the bundle"},
      {E("bad.png", AssetKind::Texture, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2}), "size mismatch"},
      {E("huge.png", AssetKind::Texture, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}),
       "unsupported header"},
      {E("bad.sprite", AssetKind::Sprite, B(R"({"texture":"nowhere.png","rect":[0,0,1,1]})")), "not in the bundle"},
      {E("out.sprite", AssetKind::Sprite, B(R"({"texture":"t.png","rect":[1,1,5,5]})")), "outside the texture"},
      {E("dup.atlas", AssetKind::Atlas,
         B(R"({"texture":"t.png","sprites":[{"name":"a","rect":[0,0,1,1]},{"name":"a","rect":[0,0,1,1]}]})")),
       "twice"},
      {E("bad.wav", AssetKind::AudioClip, {0, 0, 0, 0}), "truncated"},
      {E("bad.manifest", AssetKind::Manifest, B(R"({"bundles":[{"name":"a","hash":"xyz"}]})")), "bad hash"},
      {E("novert.mesh", AssetKind::Mesh, B(R"({"triangles":[]})")), "has no vertices"},
      {E("short.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0]]})")), "not 3 finite numbers"},
      {E("nan.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0,"x"]]})")), "not 3 finite numbers"},
      {E("out.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0,0],[1,0,0],[0,0,1]],"triangles":[0,1,3]})")),
       "an index outside the vertices"},
      {E("neg.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0,0]],"triangles":[0,0,-1]})")),
       "an index outside the vertices"},
      {E("two.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0,0],[1,0,0]],"triangles":[0,1]})")), "index triples"},
      {E("uv.mesh", AssetKind::Mesh, B(R"({"vertices":[[0,0,0],[1,0,0]],"uv":[[0,0]]})")), "one entry per vertex"},
      {E("key.mesh", AssetKind::Mesh, B(R"({"vertices":[],"tangents":[]})")), "unknown key 'tangents'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.entry.name);
    // Copied first, because the entry is moved into the bundle below and its name can't be relied
    // on afterwards.
    std::string name = c.entry.name;
    auto b = AssetBundle::LoadFromMemory(bundle::WriteBundle({std::move(c.entry), E("t.png", AssetKind::Texture, Texture2x2())}));
    // The container is well formed, so opening succeeds; an entry's content is decoded when that
    // asset is loaded.
    ASSERT_TRUE(b);
    // Leaves exactly the lines of the load below, so a second, follow-on error would fail the
    // count of 1.
    log.errors.clear();
    EXPECT_FALSE(b->LoadAsset(name));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("'" + name + "' from bundle 'memory'"), std::string::npos) << log.errors[0];
    EXPECT_NE(log.errors[0].find(c.error), std::string::npos) << log.errors[0];
    b->Unload(true);
  }
  EXPECT_FALSE(Shader::Find("s"));  // a refused material leaves no shader behind
}

// A material's textures come from its own bundle or from a loaded bundle it depends on; the
// material holds them through the unused-asset sweep.
TEST_F(BundleTest, MaterialTexturesComeFromItsBundleOrALoadedDependency) {
  auto mats = AssetBundle::LoadFromMemory(bundle::WriteBundle(
      {E("m.mat", AssetKind::Material, B(R"({"shader":"Custom/Dep","textures":{"_MainTex":"t.png"}})"))}));
  ASSERT_TRUE(mats);
  EXPECT_FALSE(mats->LoadAsset<Material>("m.mat"));  // the texture's bundle is not loaded yet
  EXPECT_TRUE(log.Has("texture 't.png' is neither in the bundle nor in a loaded bundle"));
  auto texBundle = AssetBundle::LoadFromMemory(bundle::WriteBundle({E("t.png", AssetKind::Texture, Texture2x2())}));
  ASSERT_TRUE(texBundle);
  auto mat = mats->LoadAsset<Material>("m.mat");  // a refused load is not cached
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->renderQueue(), 2000);  // an unknown shader is made known at the default queue
  EXPECT_EQ(Shader::Find("Custom/Dep"), mat->shader());
  // This handle watches the texture without keeping it alive. A handle that owned it would stop
  // the sweep below from freeing the texture.
  Handle<Texture2D> tex = texBundle->LoadAsset<Texture2D>("t.png");
  ASSERT_TRUE(tex);
  EXPECT_EQ(mat->mainTexture().get(), tex.get());

  // The local mat is the only reference from the test, and through it the texture counts as used;
  // nothing may be freed yet.
  EXPECT_EQ(Resources::UnloadUnusedAssetsNow(), 0);
  EXPECT_TRUE(tex);  // held by the material
  mat.reset();
  EXPECT_EQ(Resources::UnloadUnusedAssetsNow(), 2);  // the material, then its texture
  EXPECT_FALSE(tex);

  // Unloading the texture's bundle with its objects leaves the material without it.
  mat = mats->LoadAsset<Material>("m.mat");
  ASSERT_TRUE(mat);
  ASSERT_TRUE(mat->mainTexture());
  texBundle->Unload(true);
  EXPECT_EQ(mat->mainTexture(), nullptr);
  EXPECT_TRUE(*mat);
}

TEST_F(BundleTest, HeaderProblemsAreRefusedNamingTheFile) {
  auto good = bundle::WriteBundle(EveryKind());
  struct Case {
    std::string label;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  auto newer = good;
  // Byte 4 is the low byte of the version. The header checksum is not redone, yet the version
  // message is expected: a file of another format must be reported as such and not as corrupt.
  newer[4] = 3;
  // A complete empty bundle as the previous format (version 1, CRC-32 checksums) wrote it.
  const std::vector<uint8_t> previous = {
      0x47, 0x43, 0x41, 0x42, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF9, 0xA7, 0x6C, 0xD0};
  auto trailing = good;
  trailing.push_back(0);
  // The sizes sit right at the limits: 63 bytes is one short of the 64-byte header, "cut" lacks
  // just the last byte, and "trailing" has one too many.
  std::vector<Case> cases = {
      {"empty", {}, "truncated header"},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 63), "truncated header"},
      {"cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated file"},
      {"newer", newer, "unsupported format version 3 (this client reads version 2)"},
      {"previous", previous,
       "unsupported format version 1 (this client reads version 2; rebuild the bundle with contentpack)"},
      {"trailing", trailing, "trailing bytes"},
      {"text", B(std::string(100, 'x')), "bad magic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    log.errors.clear();
    EXPECT_FALSE(AssetBundle::LoadFromStream(std::make_shared<MemoryStream>(c.bytes), c.label + ".ab"));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("'" + c.label + ".ab'"), std::string::npos) << log.errors[0];
    EXPECT_NE(log.errors[0].find(c.error), std::string::npos) << log.errors[0];
  }
}

// The checksum picks a vector unit at run time; every choice must give the values of the
// baseline XXH3 build, or bundles written on one machine would not read on another.
TEST(BundleChecksum, MatchesBaselineXxh3AtEveryLengthAndAlignment) {
  // The extra 64 bytes leave room for the largest start offset: 33 + 70000 stays inside the
  // buffer.
  std::vector<uint8_t> data(70000 + 64);
  std::mt19937 rng(99);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths;
  // XXH3 takes different paths for up to 16, 128 and 240 bytes and for longer input, so running
  // through 260 crosses each switch. The lengths around 1024 straddle the block size of its
  // long-input loop.
  for (size_t n = 0; n <= 260; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 1025u, 4096u, 65536u, 70000u}) lengths.push_back(n);
  for (size_t n : lengths)
    for (size_t at : {0u, 1u, 7u, 8u, 33u}) {
      SCOPED_TRACE(testing::Message() << "length " << n << " at " << at);
      ASSERT_EQ(bundle::Checksum(data.data() + at, n), XXH3_64bits(data.data() + at, n));
    }
}

// The written layout: version 2, XXH3-64 checksums of the header, the table and each entry
// at the places FORMATS.md gives.
TEST_F(BundleTest, WriterLaysOutTheDocumentedChecksums) {
  EXPECT_EQ(bundle::Checksum(nullptr, 0), 0x2D06800538D394C2ull);  // XXH3-64 of no bytes
  const std::vector<uint8_t> data = B("xyz");
  auto b = bundle::WriteBundle({E("a", AssetKind::Bytes, data)});
  // Reads a little-endian 64-bit field by going from its highest byte, at + 7, down to at.
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  ASSERT_EQ(b.size(), 64u + 32u + 8u);  // header, one 31-byte record padded to 32, data padded to 8
  EXPECT_EQ(b[4] | (b[5] << 8), 2);
  // The table size is stored without its padding, and the table checksum below covers just those
  // 31 bytes from offset 64.
  EXPECT_EQ(u64(16), 31u);
  EXPECT_EQ(u64(48), bundle::Checksum(b.data() + 64, 31));
  // The header checksum fills the last 8 of the 64 header bytes and covers the 56 before it, so it
  // has to be computed after the other fields are set, the table checksum at 48 included.
  EXPECT_EQ(u64(56), bundle::Checksum(b.data(), 56));
  EXPECT_EQ(u64(64 + 31 - 8), bundle::Checksum(data.data(), data.size()));  // the record's last field
  auto r = bundle::BundleReader::Open(std::make_shared<MemoryStream>(b), nullptr);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->entries().size(), 1u);
  EXPECT_EQ(r->blockChecksums(), std::vector<uint64_t>{bundle::Checksum(data.data(), data.size())});
  // The data starts at 64 + 32 = 96. Opening checks the header and table but not entry data, so
  // the reader still opens and the damage shows only in ReadEntry, which must leave the output
  // empty.
  b[96] ^= 1;  // first data byte
  r = bundle::BundleReader::Open(std::make_shared<MemoryStream>(b), nullptr);
  ASSERT_TRUE(r);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(r->ReadEntry(r->entries()[0], &out, &error));
  EXPECT_EQ(error, "checksum mismatch in 'a'");
  EXPECT_TRUE(out.empty());
}

// Every single corrupted byte is detected: the open or the read of an entry fails. (Were one
// harmless, every asset would still have to load with its original content.)
TEST_F(BundleTest, ACorruptByteAnywhereIsDetectedOrHarmless) {
  auto good = bundle::WriteBundle(EveryKind());
  auto reference = AssetBundle::LoadFromMemory(good);
  ASSERT_TRUE(reference);
  std::vector<std::string> names = reference->GetAllAssetNames();
  // Keeps the entries as the reader returns them, scene included, to compare with what later
  // survives a damaged byte.
  std::map<std::string, std::vector<uint8_t>> original;
  {
    auto r = bundle::BundleReader::Open(std::make_shared<MemoryStream>(good), nullptr);
    for (const auto& e : r->entries()) r->ReadEntry(e, &original[e.name], nullptr);
  }
  int detected = 0, harmless = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    auto bad = good;
    // Flips one bit, moving to the next bit position with each byte, so the value is sure to
    // change.
    bad[i] ^= static_cast<uint8_t>(1u << (i % 8));
    std::string error;
    auto r = bundle::BundleReader::Open(std::make_shared<MemoryStream>(bad), &error);
    if (!r) {
      ++detected;
      continue;
    }
    bool allSame = true;
    for (const auto& e : r->entries()) {
      std::vector<uint8_t> data;
      if (!r->ReadEntry(e, &data, &error)) {
        // Reading goes on after a failed entry, so the other entries are still compared with their
        // originals.
        allSame = false;
        continue;
      }
      // Whatever is read back intact must be exactly what was written.
      ASSERT_EQ(data, original[e.name]) << "byte " << i;
    }
    ASSERT_EQ(r->entries().size(), original.size()) << "byte " << i;
    // A flip counts as harmless if the open and all reads succeed. Expecting none means that
    // padding bytes, which belong to no field or entry, must be checked by the reader as well.
    allSame ? ++harmless : ++detected;
  }
  EXPECT_EQ(harmless, 0) << "bytes that no check covers";
  EXPECT_EQ(detected, static_cast<int>(good.size()));
}

// Read takes the buffer size, an offset into the buffer and a count. It returns fewer bytes near
// the end and 0 at the end, but throws if offset plus count passes the buffer: 6 + 3 is more than
// 8.
TEST(BundleStreams, ReadContractAndBounds) {
  MemoryStream s({1, 2, 3, 4, 5});
  uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, sizeof buf, 2, 3), 3);
  EXPECT_EQ(buf[2], 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(s.Read(buf, sizeof buf, 0, 8), 2);
  EXPECT_EQ(s.Read(buf, sizeof buf, 0, 8), 0);
  EXPECT_THROW(s.Read(buf, sizeof buf, 6, 3), ScriptError);
  EXPECT_THROW(s.Read(buf, sizeof buf, -1, 1), ScriptError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), ScriptError);
  // Length 5 minus 2 gives position 3; Seek returns the new absolute position.
  EXPECT_EQ(s.Seek(-2, SeekOrigin::End), 3);
  EXPECT_THROW(FileStream("/nonexistent/file.ab"), ScriptError);
}

TEST(BundleStreams, FileStreamReadsAtItsPositionAndRefusesFolders) {
  auto dir = std::filesystem::temp_directory_path() / ("gc_filestream_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "f.bin";
  std::ofstream(file, std::ios::binary) << "0123456789";
  FileStream s(file.string());
  EXPECT_EQ(s.Length(), 10);
  uint8_t buf[8] = {};
  EXPECT_EQ(s.Seek(6, SeekOrigin::Begin), 6);
  EXPECT_EQ(s.Read(buf, sizeof buf, 1, 7), 4);  // short read at the end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 1, 4), "6789");
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Read(buf, sizeof buf, 0, 8), 0);
  // From position 10 back by 8 is 2, so the next three bytes are "234". This also shows that a
  // read at the end left the position at 10.
  s.Seek(-8, SeekOrigin::Current);
  EXPECT_EQ(s.Read(buf, sizeof buf, 0, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "234");
  EXPECT_THROW(s.Read(buf, sizeof buf, 4, 5), ScriptError);
  // POSIX systems let a folder be opened for reading and fail only at the read, so the constructor
  // has to refuse it itself.
  EXPECT_THROW(FileStream{dir.string()}, ScriptError);
  std::filesystem::remove_all(dir);
}

TEST(BundleManifest, DependenciesAndHashes) {
  std::string err;
  auto m = AssetBundleManifest::FromJson("m", nlohmann::ordered_json::parse(R"({"bundles":[
      {"name":"a.ab","hash":"00112233445566778899AABBCCDDEEFF","dependencies":["b.ab","c.ab"]},
      {"name":"b.ab","hash":"11111111111111111111111111111111","dependencies":["d.ab"]},
      {"name":"c.ab","hash":"22222222222222222222222222222222","dependencies":["d.ab","a.ab"]},
      {"name":"d.ab","hash":"33333333333333333333333333333333"}]})"), &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->GetDirectDependencies("a.ab"), (std::vector<std::string>{"b.ab", "c.ab"}));
  // The walk goes depth first: b.ab, then its d.ab, then c.ab. From c.ab, d.ab is already listed
  // and a.ab is the start, so neither is added again.
  EXPECT_EQ(m->GetAllDependencies("a.ab"), (std::vector<std::string>{"b.ab", "d.ab", "c.ab"}));  // cycle-safe
  EXPECT_TRUE(m->GetDirectDependencies("x.ab").empty());
  // Hash text is accepted in upper case and printed in lower case, so compare parsed hashes or
  // normalized text, not the raw manifest strings.
  EXPECT_EQ(m->GetAssetBundleHash("a.ab").ToString(), "00112233445566778899aabbccddeeff");
  EXPECT_FALSE(m->GetAssetBundleHash("x.ab").isValid());
  EXPECT_EQ(m->GetAllAssetBundles().size(), 4u);
  std::string err2;
  auto again = AssetBundleManifest::FromJson("m", m->ToJson(), &err2);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ToJson(), m->ToJson());
  // A repeated bundle name is refused even when both entries carry the same hash.
  EXPECT_FALSE(AssetBundleManifest::FromJson(
      "m", nlohmann::ordered_json::parse(R"({"bundles":[{"name":"a","hash":"00112233445566778899aabbccddeeff"},{"name":"a","hash":"00112233445566778899aabbccddeeff"}]})"),
      &err2));
  EXPECT_NE(err2.find("twice"), std::string::npos);
}

}  // namespace

// Texture and image loaders: widgets filled from the registry when their texture arrives (with
// bus 1205), the image cache against a loopback server, and the schemes the image loader
// refuses to fetch.
#include <filesystem>

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/runtime/Application.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "resources/tests/BundleTestSupport.h"
#include "resources/tests/PoolTestSupport.h"

namespace restest {
namespace {

using Widget = std::shared_ptr<engine::UITexture>;

// Keeps the payloads in order of arrival and drops the command number, since the fixture adds it
// for one command only.
class BusRecorder : public IMessage {
 public:
  std::vector<Args> got;
  void RecvMsg(int32_t, const Args& data) override { got.push_back(data); }
};

Args Pair(const std::string& a, const std::string& b) { return Args{Value(a), Value(b)}; }

class TextureLoadManagerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    setDone = std::make_shared<BusRecorder>();
    Message::Instance().Add(MsgCMD::TextureSetDone, setDone);
  }
  static Widget NewWidget(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<engine::UITexture>();
  }
  // Puts the texture in the registry as loaded but tells nobody. A waiting loader acts only once
  // Arrived is called for the same id.
  std::shared_ptr<engine::Texture2D> RegisterTexture(const std::string& resourceId) {
    auto tex = std::make_shared<engine::Texture2D>(2, 2);
    Register(resourceId, tex, AssetType::TexturePack);
    return tex;
  }
  // Announces a finished load on the bus. Listeners run inside Send, which is why the tests check
  // the widgets on the next line without running a frame.
  static void Arrived(const std::string& resourceId) {
    Message::Instance().Send(MsgCMD::LoadComplete, Args{Value(resourceId)});
  }
  TextureLoadManager& m() { return TextureLoadManager::Instance(); }
  std::shared_ptr<BusRecorder> setDone;
};

// Package "Banner" and id "b1" make the resource id "Banner/b1", which keys the loader, the
// waiting list and the queued load. The second request joins the first, so there is one loader,
// one load and one bus slot, but two waiting widgets.
TEST_F(TextureLoadManagerTest, TwoRequestsBeforeTheLoadShareOneLoaderAndEachWidgetIsFilled) {
  auto w1 = NewWidget("w1");
  auto w2 = NewWidget("w2");
  m().GetTexture("Banner", "b1", w1, false);
  m().GetTexture("Banner", "b1", w2, false);
  EXPECT_EQ(m().LoaderDict().size(), 1u);
  EXPECT_EQ(m().WaitingCount("Banner/b1"), 2u);
  EXPECT_EQ(queue->loads, (std::vector<std::vector<std::string>>{{"Banner/b1"}}));
  ASSERT_TRUE(reg().Find("Banner/b1"));
  EXPECT_EQ(reg().Find("Banner/b1")->assetType, AssetType::TexturePack);
  EXPECT_EQ(Message::Instance().SlotCount(MsgCMD::LoadComplete), 1);

  auto tex = RegisterTexture("Banner/b1");
  // The loader hears every finished load on the bus and must pass over ids that are not its own.
  Arrived("Other");
  EXPECT_TRUE(setDone->got.empty());
  Arrived("Banner/b1");
  EXPECT_EQ(w1->mainTexture(), tex);
  EXPECT_EQ(w2->mainTexture(), tex);
  // One announcement per widget. After a wait the first value is the whole resource id,
  // "Banner/b1"; a texture that was already loaded is announced with the bare package instead.
  EXPECT_EQ(setDone->got, (std::vector<Args>{Pair("Banner/b1", "b1"), Pair("Banner/b1", "b1")}));
  EXPECT_EQ(Refs("Banner/b1"), 2) << "one reference per widget";
  EXPECT_TRUE(m().LoaderDict().empty());
  EXPECT_EQ(m().WaitingCount("Banner/b1"), 0u);

  Arrived("Banner/b1");
  EXPECT_EQ(setDone->got.size(), 2u) << "the loader stopped listening";
}

// The texture is registered before the request, so the widget is filled inside the call, with no
// loader made and nothing queued.
TEST_F(TextureLoadManagerTest, ALoadedTextureIsSetAtOnceAndAnnouncedWithPackageAndId) {
  auto tex = RegisterTexture("Banner/b2");
  auto w = NewWidget("w");
  m().GetTexture("Banner", "b2", w, true);
  EXPECT_EQ(w->mainTexture(), tex);
  EXPECT_EQ(setDone->got, (std::vector<Args>{Pair("Banner", "b2")}));
  EXPECT_EQ(Refs("Banner/b2"), 1);
  EXPECT_TRUE(m().LoaderDict().empty());
  EXPECT_TRUE(queue->loads.empty());
  // A widget destroyed before the call is a defined error, not a write into a dead object.
  engine::Object::DestroyImmediate(w->gameObject());
  EXPECT_EQ(coretest::ErrorType([&] { m().GetTexture("Banner", "b2", w, false); }), "MissingReferenceException");
  // Still the one announcement from the first call: the failed call stopped before sending.
  EXPECT_EQ(setDone->got.size(), 1u);
}

TEST_F(TextureLoadManagerTest, AWidgetDestroyedWhileWaitingIsSkipped) {
  auto gone = NewWidget("gone");
  auto kept = NewWidget("kept");
  m().GetTexture("Banner", "b3", gone, false);
  m().GetTexture("Banner", "b3", kept, false);
  engine::Object::DestroyImmediate(gone->gameObject());
  gone.reset();  // nothing but the waiting list remembers it
  auto tex = RegisterTexture("Banner/b3");
  Arrived("Banner/b3");
  EXPECT_EQ(kept->mainTexture(), tex);
  EXPECT_EQ(setDone->got.size(), 1u);
  // Two widgets asked but only the living one took the texture, so one reference is counted. A
  // reference taken for the destroyed widget would have no owner to give it back.
  EXPECT_EQ(Refs("Banner/b3"), 1);
}

// The last argument of GetTexture asks for the default banner during the wait. Three widgets cover
// the choice: empty with true shows the banner, one with its own picture and true keeps that
// picture, and empty with false stays empty.
TEST_F(TextureLoadManagerTest, TheDefaultBannerWaitsInAnEmptyWidgetAndTheAlphaTweenReplays) {
  const auto file = root / "builtin.bundle";
  Write(file, engine::bundle::WriteBundle({TextureEntry("Texture/banner_common")}));
  // The default banner is read through Resources, so the bundle that holds it has to be mounted
  // before the first request.
  ASSERT_TRUE(engine::Resources::Mount(file.string()));
  auto banner = engine::Resources::Load<engine::Texture>("Texture/banner_common");
  ASSERT_TRUE(banner);

  auto empty = NewWidget("empty");
  auto tween = empty->gameObject()->AddComponent<engine::TweenAlpha>();
  // Parks the tween at its end and switches it off. Otherwise a tween that was never replayed
  // could pass for one that started again from 0.
  tween->setTweenFactor(1);
  tween->setEnabled(false);
  auto showing = NewWidget("showing");
  auto own = std::make_shared<engine::Texture2D>(4, 4);
  showing->setMainTexture(own);
  auto plain = NewWidget("plain");
  m().GetTexture("Banner", "b4", empty, true);
  m().GetTexture("Banner", "b4", showing, true);
  m().GetTexture("Banner", "b4", plain, false);
  EXPECT_EQ(empty->mainTexture(), banner);
  EXPECT_EQ(showing->mainTexture(), own);
  EXPECT_EQ(plain->mainTexture(), nullptr);

  auto tex = RegisterTexture("Banner/b4");
  Arrived("Banner/b4");
  EXPECT_EQ(empty->mainTexture(), tex);
  EXPECT_TRUE(tween->enabled()) << "replayed";
  EXPECT_FLOAT_EQ(tween->tweenFactor(), 0.0f) << "from its start";
}

// Drives a TextureLoader directly, without the manager. An error thrown by the callback is caught
// and logged with the id given to SetInfo, so it does not reach the sender of the bus message.
TEST_F(TextureLoadManagerTest, LoaderCallbackErrorsAreLoggedAndEmptyBusDataIsADefinedError) {
  auto loader = std::make_shared<TextureLoader>();
  loader->SetInfo("Pack/t", "t", [](const std::string&, const std::string&) {
    throw ScriptError("InvalidOperationException", "broken callback");
  });
  EXPECT_EQ(coretest::ErrorType([] { Arrived("Pack/t"); }), "none");
  EXPECT_EQ(Logged("broken callback   : t"), 1u);
  // The loader reads the resource id from the first value of the payload, so an empty payload
  // fails in the sender's call for as long as the loader listens.
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::LoadComplete, Args::Empty()); }),
            "IndexOutOfRangeException");
  // Dispose takes the loader off the bus. The same empty message then has no reader and raises
  // nothing.
  loader->Dispose();
  EXPECT_EQ(coretest::ErrorType([] { Message::Instance().Send(MsgCMD::LoadComplete, Args::Empty()); }), "none");
}

// ---- ImageManager and ImageLoader ------------------------------------------------------------

class ImageLoaderTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    engine::AttachWebToEngine();
    // The server code and the platform are global to the process. They are saved here and put back
    // in TearDown, so a test may change them freely without affecting later ones.
    savedCode = ImageLoader::serverCode;
    savedPlatform = engine::Application::platform();
    holder = engine::GameObject::Create("Game");
    ImageManager::Instance().Init(holder);
    // The manager holds its loader weakly, so the handle has to be locked to get a usable pointer.
    loader = ImageManager::Instance().loader.lock();
    png = Picture().EncodeToPNG();
  }
  void TearDown() override {
    // Connections closed first, so that the server does not wait for kept-alive ones.
    engine::WebDriver::ResetForTests();
    server_.reset();
    ImageLoader::serverCode = savedCode;
    engine::Application::setPlatform(savedPlatform);
    RegistryFixture::TearDown();
  }
  // Red runs 0, 40, 80, 120, 160, 200 over the six pixels, so no two are alike and a wrong pixel
  // order shows. Width 3 and height 2 differ so that swapped sides show as well.
  static engine::Texture2D Picture() {
    std::vector<engine::Color32> px;
    for (int i = 0; i < 6; ++i) px.push_back(engine::Color32{static_cast<uint8_t>(40 * i), 20, 200, 255});
    return engine::Texture2D("pic", 3, 2, px);
  }
  std::shared_ptr<ImageEntity> Entity(const std::string& url) {
    auto e = std::make_shared<ImageEntity>();
    e->url = url;
    return e;
  }
  // The cache name comes from the plain address, before any serverId is added to it.
  fs::path CacheFile(const std::string& url) const { return persistent / "Image" / ImageLoader::CacheName(url); }
  // Runs frames until the load leaves Progress, and gives false if that does not happen within the
  // bound of FramesUntil. Call it after Load: the state is Fail beforehand, so an earlier call
  // would return at once.
  bool Settle() {
    return engine::testing::FramesUntil([&] { return loader->state != LoadState::Progress; });
  }

  // Started on first use, so tests that need no server do not open a port.
  engine::testing::TestHttpServer& Server() {
    if (!server_) server_ = std::make_unique<engine::testing::TestHttpServer>();
    return *server_;
  }

  std::unique_ptr<engine::testing::TestHttpServer> server_;
  std::function<std::string()> savedCode;
  engine::RuntimePlatform savedPlatform{};
  std::shared_ptr<engine::GameObject> holder;
  std::shared_ptr<ImageLoader> loader;
  std::vector<uint8_t> png;
};

TEST_F(ImageLoaderTest, InitCreatesTheLoaderObjectUnderTheParent) {
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->gameObject()->name(), "ImageLoader");
  EXPECT_EQ(loader->gameObject()->transform()->parent()->gameObject(), holder);
  EXPECT_EQ(loader->imgLocalPath, engine::Application::persistentDataPath() + "/Image/");
  // A loader that has loaded nothing yet already reports Fail, so that state alone does not prove
  // that a load was tried.
  EXPECT_EQ(loader->state, LoadState::Fail);
}

// The 32-bit hash is printed as a signed decimal. The empty address gives the FNV offset basis
// 2166136261, which becomes 2166136261 - 4294967296 = -2128831035. The values are pinned because a
// changed name would make files already in the cache impossible to find.
TEST_F(ImageLoaderTest, CacheNamesAreTheSignedFnv1aOfTheUrl) {
  EXPECT_EQ(ImageLoader::CacheName(""), "-2128831035");
  EXPECT_EQ(ImageLoader::CacheName("a"), "-468965076");
  EXPECT_EQ(ImageLoader::CacheName("http://example.com/p.png"), "380686962");
}

TEST_F(ImageLoaderTest, AMissIsFetchedWithTheServerIdAndCachedAsPngThenReadFromTheCache) {
  auto& server = Server();
  server.ServeBody("/p.png", std::string(png.begin(), png.end()), "image/png");
  ImageLoader::serverCode = [] { return std::string("42"); };
  const std::string url = server.Url("/p.png");

  loader->Load(Entity(url));
  EXPECT_EQ(loader->state, LoadState::Progress);
  // The query is added to the fetched address only. The cache file is still looked up under the
  // plain one below.
  EXPECT_EQ(loader->wwwUrl, url + "?serverId=42");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(loader->state, LoadState::Success);
  ASSERT_TRUE(loader->texture);
  EXPECT_EQ(loader->texture->width(), 3);
  EXPECT_EQ(loader->texture->GetPixels32(), Picture().GetPixels32());
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/p.png?serverId=42");
  ASSERT_TRUE(fs::exists(CacheFile(url)));
  auto cached = loader->LoadAsset(CacheFile(url).string());
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->GetPixels32(), Picture().GetPixels32());

  // A hit reads the cache file and writes it again as PNG; the server is not asked.
  Write(CacheFile(url), Read(CacheFile(url)) + "trailing bytes after the image");
  loader->Load(Entity(url));
  // A hit goes through the same asynchronous path with a file address, so the state still has to
  // settle.
  EXPECT_EQ(loader->wwwUrl, "file://" + CacheFile(url).string());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(loader->state, LoadState::Success);
  EXPECT_EQ(loader->texture->GetPixels32(), Picture().GetPixels32());
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(loader->iconName, url);
  // The bytes appended above do not change the decoded picture. They vanish only if the loader
  // encodes the picture again and overwrites the file, which this comparison proves.
  const auto again = loader->texture->EncodeToPNG();
  EXPECT_EQ(Read(CacheFile(url)), std::string(again.begin(), again.end())) << "rewritten";
}

// On this platform a cached file is decoded inside Load, so the state is final without running a
// frame.
TEST_F(ImageLoaderTest, OnIosAHitDecodesTheFileAtOnce) {
  const std::string url = "http://127.0.0.1:9/unused.png";
  Write(CacheFile(url), png);
  engine::Application::setPlatform(engine::RuntimePlatform::IPhonePlayer);
  loader->Load(Entity(url));
  EXPECT_EQ(loader->state, LoadState::Success);
  ASSERT_TRUE(loader->texture);
  EXPECT_EQ(loader->texture->GetPixels32(), Picture().GetPixels32());

  // A damaged cache file fails at once, and the texture from the earlier success is cleared, not
  // left on show.
  Write(CacheFile(url), std::string("not a picture"));
  loader->Load(Entity(url));
  EXPECT_EQ(loader->state, LoadState::Fail);
  EXPECT_EQ(loader->texture, nullptr);
}

// Covers an address the server has no body for and one whose body claims to be image/png but does
// not decode. The content type is not enough: a file is cached only for bytes that decode, since a
// bad one would be found as a hit next time.
TEST_F(ImageLoaderTest, FailedFetchesLeaveTheCacheUntouched) {
  auto& server = Server();
  server.ServeBody("/junk", "not a picture", "image/png");
  for (const char* path : {"/missing.png", "/junk"}) {
    SCOPED_TRACE(path);
    const std::string url = server.Url(path);
    loader->Load(Entity(url));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(loader->state, LoadState::Fail);
    EXPECT_FALSE(fs::exists(CacheFile(url)));
  }
}

// Mixes other schemes, a scheme in capitals, a bare path and an empty address. The ftp address
// points at the running test server, so a request made by mistake would be counted.
TEST_F(ImageLoaderTest, OnlyHttpAndHttpsAreFetched) {
  auto& server = Server();
  server.ServeBody("/p.png", std::string(png.begin(), png.end()), "image/png");
  const std::string hostPath = std::to_string(server.port()) + "/p.png";
  for (const std::string& url : {std::string("file:///etc/passwd"), "ftp://127.0.0.1:" + hostPath,
                                std::string("FILE:///etc/hosts"), std::string("/etc/passwd"),
                                std::string("javascript:alert(1)"), std::string("")}) {
    SCOPED_TRACE(url);
    loader->Load(Entity(url));
    EXPECT_EQ(loader->state, LoadState::Fail);
    // A fetch started by mistake would need some frames to change the state, so the check is
    // repeated after a few.
    Frames(3);
    EXPECT_EQ(loader->state, LoadState::Fail);
    EXPECT_FALSE(fs::exists(CacheFile(url)));
  }
  EXPECT_TRUE(server.requests().empty());

  // The scheme compares without case.
  const std::string upper = "HTTP://127.0.0.1:" + hostPath;
  loader->Load(Entity(upper));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(loader->state, LoadState::Success);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The stalled answer keeps the fetch open, so Clear is called while the routine is still running.
TEST_F(ImageLoaderTest, CloseStopsARunningFetch) {
  auto& server = Server();
  server.ServeStalled("/slow.png", std::string(png.begin(), png.end()), 8);
  loader->Load(Entity(server.Url("/slow.png")));
  EXPECT_EQ(loader->state, LoadState::Progress);
  Frames(2);
  ImageManager::Instance().Clear();
  EXPECT_EQ(loader->image, nullptr);
  EXPECT_EQ(loader->texture, nullptr);
  Frames(3);
  // The state is written by the routine that was stopped, so it stays at Progress. After Clear,
  // Progress no longer means that a fetch is under way.
  EXPECT_EQ(loader->state, LoadState::Progress) << "the stopped routine changes nothing";
  server.Stop();
}

// SetTexture has three outcomes: a known address fills the widget at once, an unknown one is
// queued, and while queued an empty widget shows the default. A widget that already shows a
// texture keeps it but is queued all the same.
TEST_F(ImageLoaderTest, SetTextureKeepsAShownTextureQueuesTheRequestAndGivesEmptyWidgetsTheDefault) {
  auto def = std::make_shared<engine::Texture2D>(2, 2);
  Register("TexRole", def, AssetType::TexturePack, "icon_player2");
  auto& im = ImageManager::Instance();
  auto showing = engine::GameObject::Create("a")->AddComponent<engine::UITexture>();
  auto own = std::make_shared<engine::Texture2D>(4, 4);
  showing->setMainTexture(own);
  auto empty = engine::GameObject::Create("b")->AddComponent<engine::UITexture>();

  im.SetTexture(7, "http://x/a.png", showing);
  EXPECT_EQ(showing->mainTexture(), own);
  im.SetTexture(8, "http://x/b.png", empty);
  EXPECT_EQ(empty->mainTexture(), def);
  auto empty2 = engine::GameObject::Create("c")->AddComponent<engine::UITexture>();
  im.SetTexture(9, "http://x/c.png", empty2);
  // Two empty widgets got the default, yet only one reference is counted, because the manager
  // keeps it after the first use.
  EXPECT_EQ(Refs("TexRole"), 1) << "the default is taken once";
  ASSERT_EQ(im.imgList.size(), 3u);
  EXPECT_EQ(im.imgList[0]->pid, 7);
  EXPECT_EQ(im.imgList[1]->url, "http://x/b.png");
  EXPECT_EQ(im.imgList[2]->uiTex.lock(), empty2);

  auto known = std::make_shared<engine::Texture2D>(8, 8);
  // An address already in texDic is served from there, so the queue stays at three entries.
  im.texDic["http://x/k.png"] = known;
  im.SetTexture(10, "http://x/k.png", empty2);
  EXPECT_EQ(empty2->mainTexture(), known);
  EXPECT_EQ(im.imgList.size(), 3u);
  engine::Object::DestroyImmediate(empty2->gameObject());
  empty2.reset();
  EXPECT_FALSE(im.imgList[2]->uiTex) << "queued widgets are held as handles";
  im.Clear();
  EXPECT_TRUE(im.texDic.empty());
}

}  // namespace
}  // namespace restest

/*
 * Runs HeadIconManager through two flows: a photo path that becomes photoTexture, and that texture
 * posted as a PNG to the avatar server. The fixture adds the manager to the looper, uses a fresh
 * temp folder as the persistent folder and gives the web layer the test CA, so that a local TLS
 * server can answer. Photo loads finish while frames run; uploads are awaited through UpdateUntil,
 * which also updates HttpManager. Outcomes are read from the manager's public fields, the requests
 * recorded by the server, the log and the tips recorded as script calls.
 */
#include "platform/HeadIconManager.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/web/WebConfig.h"
#include "engine/web/WebDriver.h"
#include "engine/web/testing/TestHttpServer.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "platform/tests/PlatformTestSupport.h"
#include "resources/WebFileRead.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::FramesUntil;
using engine::testing::TestCerts;
using engine::testing::TestHttpServer;
using platformtest::PlatformTest;

// One colour fills the whole image, so a test can sample any pixel to check the decoding without
// caring about row order.
std::vector<uint8_t> PngOf(int w, int h, engine::Color32 c) {
  engine::Texture2D t(w, h, engine::TextureFormat::RGBA32, false);
  std::vector<engine::Color32> px(static_cast<size_t>(w * h), c);
  t.SetPixels32(px);
  t.Apply();
  return t.EncodeToPNG();
}

class HeadIconManagerTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    UseScript();
    // The random number and the test name keep runs in separate folders, which matters because
    // TearDown deletes the whole folder.
    dir = fs::temp_directory_path() / ("headicon_" + std::to_string(std::random_device{}()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = dir.string();
    engine::Application::Configure(cfg);
    engine::WebDriver::ResetForTests();
    engine::AttachWebToEngine();
    engine::WebConfig::SetExtraCaFile(TestCerts::CaFile());
    // These singletons outlive a test, so they are reset here as well as in TearDown; a test then
    // does not depend on what ran before it.
    HttpManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    MakeLooper(false);
    icons = looper->AddComponent<HeadIconManager>();
  }
  void TearDown() override {
    icons.reset();
    HttpManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    engine::WebDriver::ResetForTests();
    engine::WebConfig::ResetForTests();
    WebFileRead::ResetForTests();
    engine::Application::ResetForTests();
    fs::remove_all(dir);
    PlatformTest::TearDown();
  }
  // The stream closes when the function returns, so the bytes are flushed before the caller can
  // use the path. Writing the same name again replaces the old content.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto p = dir / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // HttpManager is updated before pred is evaluated, so a reply handled in that update is visible
  // to the check in the same frame.
  bool UpdateUntil(const std::function<bool()>& pred) {
    return FramesUntil([&] {
      HttpManager::Instance().Update();
      return pred();
    });
  }
  // Walks the recorded calls from first to last and overwrites the result, so the newest tip wins.
  // An empty string means no tip was shown, which WithoutAPhotoNothingIsSent relies on.
  std::string LastTip() {
    std::string tip;
    for (const auto& c : script->calls)
      if (c.name + "." + c.func == "LuaHelper.ShowNewTip") tip = c.data.at(0).toString();
    return tip;
  }
  // Expected tips come from the language table, so the tests keep working when the wording of a
  // tip changes.
  static std::string Lang(const std::string& key) { return LanguageManager::Instance().GetLanguage(key, false); }

  fs::path dir;
  std::shared_ptr<HeadIconManager> icons;
};

TEST_F(HeadIconManagerTest, ThePhotoFromTheJavaSideIsLoadedOnALaterFrame) {
  const std::string path = WriteFile("photo.png", PngOf(3, 2, {10, 20, 30, 255}));
  engine::LogCapture log;
  fake->SendPhoto(path);
  // One frame is enough to deliver the message, record the path and log it. The texture may need
  // more frames, hence the wait below.
  Frame();
  EXPECT_EQ(log.CountContaining("photo=" + path), 1u);
  EXPECT_EQ(log.CountContaining(dir.string()), 2u);  // the photo line and the persistent folder line
  EXPECT_EQ(icons->photoTextruePath, path);
  ASSERT_TRUE(FramesUntil([&] { return icons->photoTexture != nullptr; }));
  // Width and height differ (3 by 2), so swapped dimensions would be noticed.
  EXPECT_EQ(icons->photoTexture->width(), 3);
  EXPECT_EQ(icons->photoTexture->height(), 2);
  EXPECT_EQ(icons->photoTexture->GetPixel32(1, 1), (engine::Color32{10, 20, 30, 255}));
}

TEST_F(HeadIconManagerTest, AnUnreadablePhotoLeavesTheTextureUnchanged) {
  icons->GainPhotoTexture(WriteFile("first.png", PngOf(2, 2, {1, 2, 3, 255})));
  ASSERT_TRUE(FramesUntil([&] { return icons->photoTexture != nullptr; }));
  // Kept to compare pointers later: the same pointer shows that the texture object was not
  // replaced.
  auto first = icons->photoTexture;
  // A JPEG header (no decoder), a truncated PNG, and a missing file.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  auto png = PngOf(4, 4, {9, 9, 9, 255});
  // Half the file keeps the PNG signature but loses the end of the image, so the failure comes
  // from the decoding and not from an unknown format.
  png.resize(png.size() / 2);
  for (const std::string& path :
       {WriteFile("photo.jpg", jpeg), WriteFile("cut.png", png), (dir / "missing.png").string()}) {
    icons->GainPhotoTexture(path);
    // A failed load gives no event to wait for, so a fixed number of frames is run before checking
    // that nothing changed.
    Frames(3);
    EXPECT_EQ(icons->photoTexture, first) << path;
    // The path is replaced even when the image is not, so photoTextruePath can name a file that
    // photoTexture does not show.
    EXPECT_EQ(icons->photoTextruePath, path);
  }
}

TEST_F(HeadIconManagerTest, OnIOSThePhotoIsReadAtOnce) {
  engine::Application::setPlatform(engine::RuntimePlatform::IPhonePlayer);
  // No frame runs between this call and the assertions, which is what proves that the read is
  // synchronous on this platform.
  icons->GainPhotoTexture(WriteFile("photo.png", PngOf(5, 5, {0, 255, 0, 255})));
  ASSERT_NE(icons->photoTexture, nullptr);
  EXPECT_EQ(icons->photoTexture->width(), 5);
  auto first = icons->photoTexture;
  icons->GainPhotoTexture((dir / "missing.png").string());
  EXPECT_EQ(icons->photoTexture, first);
}

TEST_F(HeadIconManagerTest, WithoutAPhotoNothingIsSent) {
  // photoTexture is still null here, so the response must end before anything is queued, the
  // uploading flag is set or a tip is shown.
  icons->PlayerIconUploadResponse("icon_1", "https://ignored", "tok");
  EXPECT_TRUE(HttpManager::Instance().waitList.empty());
  EXPECT_FALSE(icons->isUploading);
  EXPECT_TRUE(LastTip().empty());
}

TEST_F(HeadIconManagerTest, UploadSendsTheMultipartPngWithTokenAndServerInTheQuery) {
  TestHttpServer server(TestHttpServer::Tls::Good);
  server.Script("POST", "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
  ConnectServerManager::Instance().avatarUrl = "localhost:" + std::to_string(server.port());
  ConnectServerManager::Instance().serverCode = "s7";
  icons->photoTexture = std::make_shared<engine::Texture2D>(2, 3);
  engine::LogCapture log;
  // The token contains + and /, which have a meaning of their own in a URL. It must arrive as
  // t0k%2Ben%2F1, since a bare + is often decoded as a space.
  icons->PlayerIconUploadResponse("icon_42", "https://grant.test/up", "t0k+en/1");
  EXPECT_TRUE(icons->isUploading);
  // The second argument is kept in uploadAddress, yet the request goes to the server named by
  // avatarUrl.
  EXPECT_EQ(icons->uploadAddress, "https://grant.test/up");
  ASSERT_TRUE(UpdateUntil([&] { return !icons->isUploading; }));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/?token=t0k%2Ben%2F1&serverId=s7");
  ASSERT_EQ(reqs[0].files.size(), 1u);
  EXPECT_EQ(reqs[0].files[0].name, "file");
  EXPECT_EQ(reqs[0].files[0].fileName, "icon_42.png");
  EXPECT_EQ(reqs[0].files[0].contentType, "image/png");
  engine::Texture2D back(1, 1);
  const std::string& content = reqs[0].files[0].content;
  // Decoding the received part shows that the PNG bytes survived the multipart body; the 2 by 3
  // size ties them to the texture set above.
  ASSERT_TRUE(back.LoadImage(std::vector<uint8_t>(content.begin(), content.end())));
  EXPECT_EQ(back.width(), 2);
  EXPECT_EQ(back.height(), 3);
  EXPECT_EQ(LastTip(), Lang("UpLoading_Photo_Suc"));
  EXPECT_EQ(log.CountContaining("Send url https://localhost:" + std::to_string(server.port())), 1u);
  // The URL is logged without its query, because the query carries the token.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("token="), std::string::npos) << line;
}

TEST_F(HeadIconManagerTest, AFailedUploadTipsUploadPhotoFailAndLogsNoToken) {
  TestHttpServer server(TestHttpServer::Tls::Good);
  server.Script("POST", "/", [](const httplib::Request&, httplib::Response& res) {
    // The reply has a body, so the failure must be recognised by the status and not by missing
    // content.
    res.status = 500;
    res.set_content("broken", "text/plain");
  });
  ConnectServerManager::Instance().avatarUrl = "localhost:" + std::to_string(server.port());
  icons->photoTexture = std::make_shared<engine::Texture2D>(2, 2);
  engine::LogCapture log;
  icons->PlayerIconUploadResponse("icon_1", "", "secret-token");
  ASSERT_TRUE(UpdateUntil([&] { return !icons->isUploading; }));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(LastTip(), Lang("UploadPhotoFail"));
  EXPECT_EQ(log.CountContaining("http上传图片失败"), 1u);
  // A refused connection (nothing listens any more) fails the same way.
  server.Stop();
  // Called without arguments, so it works from what the earlier response left in the manager. The
  // failure count below rises from 1 to 2, one line for each failed upload.
  icons->UpLoadPNG();
  ASSERT_TRUE(UpdateUntil([&] { return !icons->isUploading; }));
  EXPECT_EQ(log.CountContaining("http上传图片失败"), 2u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("token="), std::string::npos) << line;
    EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  }
}

TEST_F(HeadIconManagerTest, ANullReplyClearsUploadingAndTipsTheFailure) {
  // The flag is set by hand so that its clearing can be seen without a real request.
  icons->isUploading = true;
  icons->UpLoadComplete(std::nullopt);
  EXPECT_FALSE(icons->isUploading);
  EXPECT_EQ(LastTip(), Lang("UploadPhotoFail"));
  icons->isUploading = true;
  icons->UpLoadComplete(std::string());  // any reply, even an empty one, counts as success
  EXPECT_FALSE(icons->isUploading);
  EXPECT_EQ(LastTip(), Lang("UpLoading_Photo_Suc"));
}

}  // namespace

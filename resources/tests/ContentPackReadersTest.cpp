// What contentpack writes for the on-demand bundles and the version record is what the client
// reads: the package's "MULVersionData.txt" through GameUpdateManager, and "filelist_add.xml"
// through RemoteResourcesManager.
#include <gtest/gtest.h>

#include "resources/update/GameUpdateManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/update/RemoteResourcesManager.h"
#include "resources/tests/ResTestSupport.h"
#include "tools/contentpack/ContentPack.h"

namespace restest {
namespace {

// Builds a small package from sources on disk before each test, then lets the client classes read
// it back from the streaming folder. The readers keep static state, so they are reset on both
// sides of a test.
class ContentPackReadersTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    RemoteResourcesManager::ResetForTests();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    src = root / "src";
    // Each file gets different text, so the bundles differ in content and a digest attached to the
    // wrong bundle would show up.
    for (const char* f : {"a.txt", "hd.txt", "add1.txt", "add2.txt", "add3.txt"}) Write(src / f, std::string("content of ") + f);
    // The description is shaped to catch mistakes: the "add" groups are listed with order 2 before
    // order 1, one entry depends on two bundles, and assets/a.ab is not remote, so it must stay
    // out of the remote file list.
    Write(src / "d.json", R"({
      "clientVersion": "100", "assetVersion": 12, "excelDataVersion": 5, "fileListVersion": 3,
      "bundles": [
        {"name": "assets/a.ab", "assets": ["a.txt"]},
        {"name": "assets/remote/hd.ab", "remote": true, "assets": ["hd.txt"]},
        {"name": "assets/remote/add1.ab", "remote": true, "assets": ["add1.txt"]},
        {"name": "assets/remote/add2.ab", "remote": true, "assets": ["add2.txt"]},
        {"name": "assets/remote/add3.ab", "remote": true, "assets": ["add3.txt"]}
      ],
      "remote": {
        "hd": [{"relativeFile": "assets/hd.txt", "remoteFile": "assets/remote/hd.txt", "bundles": ["assets/remote/hd.ab"]}],
        "add": [
          {"order": 2, "entries": [{"relativeFile": "assets/add2.txt", "remoteFile": "assets/remote/add2.txt",
                                    "bundles": ["assets/remote/add2.ab", "assets/remote/add3.ab"]}]},
          {"order": 1, "entries": [{"relativeFile": "assets/add1.txt", "remoteFile": "assets/remote/add1.txt",
                                    "bundles": ["assets/remote/add1.ab"]}]}
        ]
      }
    })");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    o.streaming = streaming().string();
    // Build and Run get the same options, so the digests kept in built can be compared with those
    // the client reads from the written package.
    built = contentpack::Build(o);
    contentpack::Run(o);
  }
  void TearDown() override {
    RemoteResourcesManager::ResetForTests();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    ResTest::TearDown();
  }

  fs::path src;
  contentpack::BuildResult built;
};

TEST_F(ContentPackReadersTest, PackageVersionRecordIsReadAndCopiedToThePersistentFolder) {
  GameUpdateManager::ReadGameVersionConfig();
  EXPECT_EQ(GlobalConstants::ClientVersion, "100");
  EXPECT_EQ(GlobalConstants::AssetVersion, 12);
  EXPECT_EQ(GlobalConstants::ExcelDataVersion, 5);
  EXPECT_EQ(GlobalConstants::FileListVersion, 3);
  // Reading the version also has a side effect: the persistent folder ends up with a copy
  // identical to the packaged record.
  EXPECT_EQ(Read(persistent / "MULVersionData.txt"), Read(streaming() / "MULVersionData.txt"));
}

TEST_F(ContentPackReadersTest, InPackageFileListIsReadWithEveryEntryAndMd5) {
  int events = 0;
  // The callback captures a local by reference, so it must not be called once this test has
  // returned.
  RemoteResourcesManager::OnClientStartDownLoad.push_back([&] { ++events; });
  auto& m = RemoteResourcesManager::Instance();
  m.ReadLocalFileList("https://cdn.example/100/android/assetbundles/");  // no saved copy: the package's
  EXPECT_EQ(events, 1);
  EXPECT_EQ(Logged("filelist_add.xml: "), 0u) << "no format error";
  EXPECT_EQ(m.AssetNameToRemoteFile("assets/hd.txt"), "assets/remote/hd.txt");
  EXPECT_TRUE(m.IsHDResource("assets/hd.txt"));
  EXPECT_TRUE(m.IsAddResource("assets/add2.txt"));
  EXPECT_EQ(m._remoteFileToDepABs["assets/remote/add2.txt"],
            (std::vector<std::string>{"assets/remote/add2.ab", "assets/remote/add3.ab"}));
  // The queue follows the group order, not the order in the description: group 1 gives add1, then
  // group 2 gives add2 and add3 in their listed order. The HD bundle is not queued here, although
  // its digest is known.
  EXPECT_EQ(std::vector<std::string>(m._filesNeedDownLoad.begin(), m._filesNeedDownLoad.end()),
            (std::vector<std::string>{"assets/remote/add1.ab", "assets/remote/add2.ab", "assets/remote/add3.ab"}))
      << "group order 1 before 2";
  // Four remote bundles are expected: hd, add1, add2 and add3. The count is asserted before the
  // loop because an empty map would let the loop pass without comparing anything.
  ASSERT_EQ(m._remoteABFileToMd5.size(), 4u);
  // at() throws for a bundle name the build did not produce, so an unexpected key fails the test
  // as well.
  for (const auto& [ab, md5] : m._remoteABFileToMd5) EXPECT_EQ(md5, built.bundleMd5.at(ab)) << ab;
  EXPECT_EQ(m.AssetFileToRemoteFileAB("assets/hd.txt"), "assets/remote/hd.ab");
}

}  // namespace
}  // namespace restest

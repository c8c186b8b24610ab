/*
 * Checks how files are read, written, copied and inflated against a temporary persistent folder, a
 * streaming folder and a loopback HTTP server. A read with backup goes to the persistent copy
 * under android first and turns to the backup root when that copy is missing or cannot be
 * inflated; the logged error1 and error2 lines tell which stage failed. The tests share the path
 * manager, the log and the web driver, so they clear or rebuild that state before counting. The
 * last test drives the configuration loader over the same two locations.
 */
#include "resources/CFileSytem.h"

#include <atomic>

#include "core/Inflate.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using engine::testing::TestHttpServer;

std::vector<uint8_t> Deflated(const std::string& text) { return Inflate::DeflateRaw(B(text)); }

// Half of a deflate stream lacks its final block, so inflating it must fail even though the bytes
// present are valid.
std::vector<uint8_t> Truncated(const std::string& text) {
  auto d = Deflated(text);
  d.resize(d.size() / 2);
  return d;
}

// Null and an empty result get different texts, so one string comparison in the tables can tell a
// missing file from a file with no content.
std::string Text(const std::optional<std::vector<uint8_t>>& b) { return b ? std::string(b->begin(), b->end()) : "<null>"; }

class CFileSytemTest : public ResTest {};

TEST_F(CFileSytemTest, InitPathFillsTheTableAndASecondCallChangesNothing) {
  CPathManager& m = paths();
  const std::string pd = persistent.string(), sa = streaming().string();
  // The lambda reads the fields anew at each call, which lets the same expected list be compared
  // before and after the second InitPath. Its order has to match that of the expected list below.
  auto values = [&] {
    return std::vector<std::string>{m.innerResourcesPath, m.outerResourcesPath,  m.persistentDataPath,
                                    m.outerRootDir,       m.innerRootDir,        m.assetRootDir,
                                    m.addFileList,        m.localFileList,       m.assetbundlesManifest,
                                    m.innerFileList,      m.configFileList,      m.updateInnerFileList,
                                    m.updateConfigFileList, m.remoteConfigRootDir, m.configSaveDir,
                                    m.AbExtension};
  };
  const std::vector<std::string> once = {sa + "/resource/android/assetbundles",
                                         pd + "/android/assetbundles",
                                         pd,
                                         pd + "/android",
                                         sa,
                                         "android/assetbundles",
                                         "filelist_add.xml",
                                         pd + "/android/local_filelist.xml",
                                         "assetbundles",
                                         "filelist_inner.xml",
                                         "filelist_config.xml",
                                         pd + "/android/filelist_update_inner.xml",
                                         pd + "/android/filelist_update_config.xml",
                                         "exceldata",
                                         "exceldata",
                                         ".ab"};
  EXPECT_EQ(values(), once);
  EXPECT_EQ(Logged("OuterPath " + pd + "/android/assetbundles, innerPath " + sa + "/resource/android/assetbundles"),
            1u);
  // The manager already holds full paths here, so a second prefixing would show: localFileList
  // would become the persistent folder joined to a path that already contains it.
  m.InitPath("");  // the repair restart
  EXPECT_EQ(values(), once);
  // An object on which InitPath has not run still holds the bare list name and an empty root,
  // which shows that the prefixes checked above come from InitPath.
  CPathManager fresh;
  EXPECT_EQ(fresh.localFileList, "local_filelist.xml");
  EXPECT_EQ(fresh.outerRootDir, "");
}

// The configuration-table read: the persistent copy inflated, else the in-package backup.
TEST_F(CFileSytemTest, ReadBinaryFileWithBackupFallsBackOnCorruptOrTruncatedData) {
  const std::string rel = "exceldata/Item.bytes";
  // One row gives both copies and the expected outcome. A missing persistent file is an ordinary
  // case and logs nothing, while a present but unreadable one logs error1. The second counter,
  // error2, belongs to a backup that could not be fetched, not to one that fails to inflate.
  struct Row {
    const char* what;
    std::optional<std::vector<uint8_t>> outer;  // nullopt: no persistent file
    std::optional<std::vector<uint8_t>> backup;
    std::string want;  // "<null>" or "<throws>"
    size_t error1, error2;
  } rows[] = {
      {"valid persistent", Deflated("outer"), Deflated("backup"), "outer", 0, 0},
      {"corrupt persistent", B("\xff\xfe not deflate"), Deflated("backup"), "backup", 1, 0},
      {"truncated persistent", Truncated(std::string(4000, 'q') + "tail"), Deflated("backup"), "backup", 1, 0},
      {"empty persistent", B(""), Deflated("backup"), "backup", 1, 0},
      {"missing persistent", std::nullopt, Deflated("backup"), "backup", 0, 0},
      {"no copy at all", std::nullopt, std::nullopt, "<null>", 0, 1},
      {"corrupt backup", std::nullopt, B("garbage!"), "<throws>", 0, 0},
      {"truncated backup", B("bad"), Truncated(std::string(3000, 'z')), "<throws>", 1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Both locations are emptied for each row, since a file left by the row before would otherwise
    // stand in for a nullopt.
    fs::remove_all(persistent / "android");
    fs::remove_all(streaming() / "exceldata");
    if (r.outer) Write(persistent / "android" / rel, *r.outer);
    if (r.backup) Write(streaming() / rel, *r.backup);
    // The error counts below are per row, so messages from earlier rows must be gone.
    log->Clear();
    std::string got;
    try {
      got = Text(CFileSytem::ReadBinaryFileWithBackup(rel, paths().innerRootDir));
    } catch (const InflateError&) {
      // Damage in the persistent copy is handled inside the read, but damage in the backup reaches
      // the caller as an exception because no further copy is left to try.
      got = "<throws>";
    }
    EXPECT_EQ(got, r.want);
    EXPECT_EQ(Logged("read binary file error1 " + rel + " "), r.error1);
    EXPECT_EQ(Logged("read binary file error2 " + rel + " "), r.error2);
  }
}

TEST_F(CFileSytemTest, AnEmptyBackupFolderAndNoFileGiveNullWithoutARequest) {
  TestHttpServer server;
  // With an empty backup root there is no second place to look, so null comes back without an
  // error line. The "no copy at all" row above differs: it names a backup folder, and the failed
  // fetch logs error2.
  EXPECT_FALSE(CFileSytem::ReadBinaryFileWithBackup("exceldata/none.bytes", "").has_value());
  EXPECT_EQ(CFileSytem::ReadAStringFileWithBackup("none.xml", ""), "");
  EXPECT_EQ(log->Count(engine::LogType::Error), 0u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CFileSytemTest, TextReadWithBackupTakesThePersistentFileOrTheFetchedBackup) {
  Write(streaming() / "lists/filelist_add.xml", "<inner/>");
  EXPECT_EQ(CFileSytem::ReadAStringFileWithBackup("lists/filelist_add.xml", paths().innerRootDir), "<inner/>");
  // The log names the full backup path, which proves that the text came from there. After the
  // persistent file is written below, the same call returns the outer text although the inner file
  // still exists.
  EXPECT_EQ(Logged("ReadAStringFileWithBackup=========" + paths().innerRootDir + "/lists/filelist_add.xml"), 1u);
  Write(persistent / "android/lists/filelist_add.xml", "<outer/>");
  EXPECT_EQ(CFileSytem::ReadAStringFileWithBackup("lists/filelist_add.xml", paths().innerRootDir), "<outer/>");
  EXPECT_EQ(CFileSytem::ReadAStringFileWithBackup("lists/none.xml", paths().innerRootDir), "");
  EXPECT_EQ(Logged("read string file error2 lists/none.xml "), 1u);
}

TEST_F(CFileSytemTest, BackupOverHttpAndPathsWithASchemeUseTheWebRequest) {
  TestHttpServer server;
  // The first temporary vector lives until the end of the full expression, so its data pointer
  // stays valid while the string copies from it. The second call packs the same text and supplies
  // the length.
  server.ServeBody("/inner/exceldata/Item.bytes", std::string(reinterpret_cast<const char*>(Deflated("web").data()),
                                                              Deflated("web").size()));
  server.ServeBody("/list.xml", "<list/>");
  EXPECT_EQ(Text(CFileSytem::ReadBinaryFileWithBackup("exceldata/Item.bytes", server.Url("/inner"))), "web");
  EXPECT_EQ(CFileSytem::ReadAStringFile(server.Url("/list.xml")), "<list/>");
  // ReadBinaryFile hands back the bytes as served, without inflating them as the read with backup
  // does. The count of two requests below shows that the second read is not answered from an
  // earlier one.
  EXPECT_EQ(Text(CFileSytem::ReadBinaryFile(server.Url("/list.xml"))), "<list/>");
  EXPECT_EQ(server.requestCount("/list.xml"), 2u);
  // A failed text read gives an empty string, so the caller cannot tell it from an empty file; the
  // binary reads give null instead.
  EXPECT_EQ(CFileSytem::ReadAStringFile(server.Url("/missing.xml")), "");
  EXPECT_FALSE(CFileSytem::ReadBinaryFileWithBackup("exceldata/none.bytes", server.Url("/inner")).has_value());
  EXPECT_EQ(Logged("read binary file error2 exceldata/none.bytes "), 1u);
  // Plain paths are plain files.
  EXPECT_EQ(CFileSytem::ReadAStringFile((persistent / "nothing.txt").string()), "");
  Write(persistent / "t.txt", "plain");
  EXPECT_EQ(CFileSytem::ReadAStringFile((persistent / "t.txt").string()), "plain");
  EXPECT_FALSE(CFileSytem::ReadBinaryFile((persistent / "nothing.txt").string()).has_value());
}

TEST_F(CFileSytemTest, AWaitThatReachesItsBoundIsARequestError) {
  TestHttpServer server;
  auto stall = server.ServeStalled("/slow.bytes", std::string(100, 'x'), 10);
  // Each look at the driver's clock moves it half a second: the bound comes without sleeping.
  auto t = std::make_shared<std::atomic<int>>(0);
  // The lambda shares ownership of the counter because the driver is a singleton and may keep the
  // clock after this function returns. Readings run 0, 0.5, 1.0 and so on, so six further looks at
  // the clock cover the bound of 3.0.
  engine::WebDriver::Instance().SetClockSource([t] { return 0.5 * (*t)++; });
  WebFileRead::SetWaitBound(3.0);
  EXPECT_FALSE(CFileSytem::ReadBinaryFileWithBackup("slow.bytes", server.Url("")).has_value());
  EXPECT_EQ(Logged("read binary file error2 slow.bytes Request timeout"), 1u);
  EXPECT_EQ(CFileSytem::ReadAStringFileWithBackup("slow.bytes", server.Url("")), "");
  EXPECT_EQ(Logged("read string file error2 slow.bytes Request timeout"), 1u);
  EXPECT_EQ(CFileSytem::ReadAStringFile(server.Url("/slow.bytes")), "");
  // Three reads have timed out by now. A count above zero would mean that a timed-out request was
  // left running in the driver.
  EXPECT_EQ(engine::WebDriver::Instance().ActiveCount(), 0u) << "the request is aborted at the bound";
  server.Stop();
}

TEST_F(CFileSytemTest, WritesCopiesAndDeletes) {
  // A relative name lands under the persistent android folder, while WriteStringToFile takes the
  // full path it is given. Both create the parent folder when it does not exist.
  ASSERT_TRUE(CFileSytem::WriteAStringFile("lists/local.xml", "<a/>"));
  EXPECT_EQ(Read(persistent / "android/lists/local.xml"), "<a/>");
  ASSERT_TRUE(CFileSytem::WriteStringToFile((persistent / "x/y.txt").string(), "\xE4\xB8\xAD"));
  EXPECT_EQ(Read(persistent / "x/y.txt"), "\xE4\xB8\xAD") << "UTF-8 without a byte-order mark";
  // A directory that already has the target's name makes the file impossible to open for writing,
  // which forces the failure branch: false and one error1 line.
  fs::create_directories(persistent / "android/dir.xml");
  EXPECT_FALSE(CFileSytem::WriteAStringFile("dir.xml", "x"));
  EXPECT_EQ(Logged("write string file error1 dir.xml "), 1u);

  Write(persistent / "src.bin", "new");
  // The old content is longer than the new three bytes, so a copy that overwrote in place without
  // truncating would leave a visible tail.
  Write(persistent / "dst/out.bin", "old content");
  EXPECT_TRUE(CFileSytem::CopyFile((persistent / "src.bin").string(), (persistent / "dst/out.bin").string()));
  EXPECT_EQ(Read(persistent / "dst/out.bin"), "new");
  // A missing source has to be noticed before the destination folder is created, or dst2 would be
  // left behind empty.
  EXPECT_FALSE(CFileSytem::CopyFile((persistent / "none.bin").string(), (persistent / "dst2/out.bin").string()));
  EXPECT_FALSE(fs::exists(persistent / "dst2"));

  CFileSytem::DeleteFile((persistent / "src.bin").string());
  EXPECT_FALSE(fs::exists(persistent / "src.bin"));
  CFileSytem::DeleteDirectory((persistent / "dst").string());
  EXPECT_FALSE(fs::exists(persistent / "dst"));
  // Deleting a file that does not exist must be harmless; an exception here would fail the test,
  // so no assertion is needed.
  CFileSytem::DeleteFile((persistent / "gone.bin").string());
  // The last component is taken as a file name: made and deeper are created, file.txt is not
  // turned into a folder.
  CFileSytem::CheckDirectory((persistent / "made/deeper/file.txt").string());
  EXPECT_TRUE(fs::is_directory(persistent / "made/deeper"));
  EXPECT_EQ(CFileSytem::RelativePathToOutterPath("a/b"), persistent.string() + "/android/a/b");
  EXPECT_EQ(CFileSytem::RelativePathToBackupPath("in", "a/b"), "in/a/b");
}

TEST_F(CFileSytemTest, DecompressRaisesOnCorruptAndTruncatedStreams) {
  std::string big;
  // The text starts 0,919,838, and its varied digits keep the packed stream long enough for cuts
  // in the middle. The largest product, 4999 * 7919 = 39587081, fits in an int.
  for (int i = 0; i < 5000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
  auto packed = Deflated(big);
  auto whole = CFileSytem::DecompressBytes(packed);
  EXPECT_EQ(std::string(whole.begin(), whole.end()), big);
  Write(persistent / "p.bin", packed);
  EXPECT_EQ(CFileSytem::DecompressFile((persistent / "p.bin").string()).size(), big.size());
  // Every proper prefix is a stream without its final block.
  for (size_t cut : {size_t{0}, size_t{1}, packed.size() / 3, packed.size() - 1}) {
    // A cut of 0 gives empty input, which counts as truncated data. That differs from a packed
    // empty text, which has a final block and inflates to nothing, as the last check shows.
    std::vector<uint8_t> part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(coretest::ErrorType([&] { CFileSytem::DecompressBytes(part); }), "InvalidDataException") << cut;
  }
  std::vector<uint8_t> flipped = packed;
  flipped[0] = 0xFF;  // reserved block type 3
  EXPECT_EQ(coretest::ErrorType([&] { CFileSytem::DecompressBytes(flipped); }), "InvalidDataException");
  // A file that cannot be opened is reported as an I/O error, so callers can tell it from a file
  // whose content is damaged.
  EXPECT_EQ(coretest::ErrorType([&] { CFileSytem::DecompressFile((persistent / "none.bin").string()); }),
            "IOException");
  // Bytes after the end of the stream are ignored.
  std::vector<uint8_t> trailing = Deflated("abc");
  trailing.push_back('!');
  auto t = CFileSytem::DecompressBytes(trailing);
  EXPECT_EQ(std::string(t.begin(), t.end()), "abc");
  EXPECT_TRUE(CFileSytem::DecompressBytes(Deflated("")).empty());
}

}  // namespace
}  // namespace restest

#include "resources/ConfigLoadRes.h"

namespace restest {
namespace {

TEST_F(CFileSytemTest, LoadResReadsTheSavedTableOrTheInPackageOne) {
  std::vector<std::pair<std::string, std::string>> got;
  // The callback fills a local vector that is compared right after the calls, so LoadRes must call
  // back before it returns. A missing table is still reported, with null.
  auto record = [&](const std::string& name, const std::optional<std::vector<uint8_t>>& b) {
    got.emplace_back(name, Text(b));
  };
  Write(streaming() / "exceldata/Item.bytes", Deflated("inner rows"));
  ConfigLoadRes::LoadRes("Item.bytes", record);
  // The in-package table stays in place, so the changed result of the next call comes from the
  // order of lookup alone.
  Write(persistent / "android/exceldata/Item.bytes", Deflated("saved rows"));
  ConfigLoadRes::LoadRes("Item.bytes", record);
  ConfigLoadRes::LoadRes("None.bytes", record);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Item.bytes", "inner rows"}, {"Item.bytes", "saved rows"}, {"None.bytes", "<null>"}}));
}

}  // namespace
}  // namespace restest

/*
 * Runs the FileUtils helpers on real files in the fixture's folders: persistent takes what is
 * written, package and streaming hold the shipped content, and root serves as a place outside
 * them. The tests cover path building, reading and writing, folder search, the refusal of names
 * that would leave a root, and reads by file URL. The helpers differ in how they fail: some give
 * an empty value or false, some log, some throw. Callers depend on which, so the tests fix it for
 * the cases shown.
 */
#include "resources/FileUtils.h"

#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

class FileUtilsTest : public ResTest {};

TEST_F(FileUtilsTest, PathTable) {
  // WebPath is static, so it is emptied again at the end of the test.
  FileUtils::WebPath = "http://cdn.example/and/";
  const std::string sa = engine::Application::streamingAssetsPath();
  const std::string pd = engine::Application::persistentDataPath();
  struct Row {
    std::string got, want;
  } rows[] = {
      {FileUtils::GetWebPath("Version.txt"), "http://cdn.example/and/Version.txt"},
      {FileUtils::StreamingAssetsPath("a/b.txt", true), sa + "/a/b.txt"},
      {FileUtils::StreamingAssetsPath("a/b.txt", false), sa + "/a/b.txt"},
      {FileUtils::PersistentDataPath("x.txt", true), "file://" + pd + "/x.txt"},
      {FileUtils::PersistentDataPath("x.txt", false), pd + "/x.txt"},
      {FileUtils::GetPersistentDataPath(""), ""},
      {FileUtils::GetPersistentDataPath("GameRes/a.ab"), pd + "/GameRes/a.ab"},
      {FileUtils::GetOSFilePath("c/d"), "c/d"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
  std::string timed = FileUtils::GetWebPathWithTime("R.txt");
  // Searching at position 0 alone makes this a starts-with test; the time itself varies, so only
  // its length is checked.
  ASSERT_EQ(timed.rfind("http://cdn.example/and/R.txt?t=", 0), 0u) << timed;
  EXPECT_EQ(timed.size(), std::string("http://cdn.example/and/R.txt?t=").size() + 18);  // yyyyMMddHHmmssffff
  FileUtils::WebPath.clear();
}

TEST_F(FileUtilsTest, ByteOrderMarkReadersDropTheMarkOnlyFromFilesLongerThanTwoBytes) {
  // A file holding only the three-byte mark reads as empty, while the first two mark bytes alone
  // are kept as content.
  struct Row {
    std::string content, withoutBom;
  } rows[] = {
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBFhi", "hi"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"ab", "ab"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& r : rows) {
    fs::path p = persistent / "bom.txt";
    Write(p, r.content);
    auto bytes = FileUtils::ReadStringFileBytesRemoveBOM(p.string());
    // An empty file still gives a value, unlike a missing one.
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), r.withoutBom);
    EXPECT_EQ(FileUtils::ReadStringFileRemoveBOM(p.string()), r.withoutBom);
    EXPECT_EQ(FileUtils::ReadFile(p.string()), r.content) << "ReadFile keeps the mark";
  }
}

TEST_F(FileUtilsTest, MissingFilesGiveTheirEmptyValues) {
  std::string missing = (persistent / "none.txt").string();
  EXPECT_EQ(FileUtils::ReadFile(missing), "");
  EXPECT_FALSE(FileUtils::ReadFileBytes(missing).has_value());
  EXPECT_FALSE(FileUtils::ReadStringFileRemoveBOM(missing).has_value());
  EXPECT_FALSE(FileUtils::ReadStringFileBytesRemoveBOM(missing).has_value());
  EXPECT_EQ(FileUtils::GetFileSize(missing), 0);
  EXPECT_FALSE(FileUtils::Exists(missing));
  // Filled beforehand to show that a missing file leaves the caller's list as it was.
  std::vector<std::string> lines{"kept"};
  FileUtils::ReadFile(missing, lines);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  FileUtils::DeleteFile(missing);
  FileUtils::DeleteDirectory((persistent / "nofolder").string());
  EXPECT_EQ(log->Count(engine::LogType::Error), 0u);
  // Unlike the readers above, ReadAllText throws.
  EXPECT_EQ(coretest::ErrorType([&] { FileUtils::ReadAllText(missing, FileMode::Open); }), "FileNotFoundException");
}

TEST_F(FileUtilsTest, WritesCreateTheFolderAndReplaceOrAppend) {
  fs::path p = persistent / "deep/er/f.txt";
  ASSERT_TRUE(FileUtils::WriteFile(p.string(), std::string("first long text")));
  // Shorter than the first text, so any bytes left over from it would show.
  ASSERT_TRUE(FileUtils::WriteFile(p.string(), std::string("second")));
  EXPECT_EQ(Read(p), "second");
  ASSERT_TRUE(FileUtils::WriteFile(p.string(), FileUtils::Bytes{0, 1, 2}));
  EXPECT_EQ(FileUtils::GetFileSize(p.string()), 3);
  fs::path logFile = persistent / "log/ex.txt";
  ASSERT_TRUE(FileUtils::WriteStringFile(logFile.string(), "a"));
  // WriteStringFile appends where WriteFile replaces.
  ASSERT_TRUE(FileUtils::WriteStringFile(logFile.string(), "b"));
  EXPECT_EQ(Read(logFile), "ab");
  std::vector<std::string> lines;
  // Both line endings are dropped, and the last line counts without one.
  Write(persistent / "lines.txt", "one\r\ntwo\nthree");
  FileUtils::ReadFile((persistent / "lines.txt").string(), lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // A folder standing where the file should go is an error, logged and reported as false.
  fs::create_directories(persistent / "taken");
  EXPECT_FALSE(FileUtils::WriteFile((persistent / "taken").string(), std::string("x")));
  EXPECT_EQ(log->Count(engine::LogType::Error), 1u);
}

TEST_F(FileUtilsTest, WriteAllTextIntoAMissingFolderWritesNothingAndRaisesNothing) {
  fs::path p = persistent / "missing/VersionData.txt";
  // WriteFile creates folders, but here the missing folder is passed over silently, and the caller
  // isn't told that nothing was stored.
  EXPECT_NO_THROW(FileUtils::WriteAllText(p.string(), "v", FileMode::Create));
  EXPECT_FALSE(fs::exists(p.parent_path()));
  fs::path q = persistent / "v.txt";
  Write(q, "old old old");
  FileUtils::WriteAllText(q.string(), "new", FileMode::Create);
  EXPECT_EQ(FileUtils::ReadAllText(q.string(), FileMode::Open), "new");
  // CreateNew on an existing file does throw, so not every failure is silent.
  EXPECT_EQ(coretest::ErrorType([&] { FileUtils::WriteAllText(q.string(), "x", FileMode::CreateNew); }), "IOException");
}

TEST_F(FileUtilsTest, CopyFileWithAMissingSourceReturnsTrueAndCreatesNothing) {
  fs::path dst = persistent / "copies/out.txt";
  EXPECT_TRUE(FileUtils::CopyFile((persistent / "nothing.txt").string(), dst.string()));
  // The source is looked at before the target folder is made, so no empty "copies" folder is left.
  EXPECT_FALSE(fs::exists(dst.parent_path()));
  Write(persistent / "src.txt", "data");
  Write(dst, "older and longer");
  EXPECT_TRUE(FileUtils::CopyFile((persistent / "src.txt").string(), dst.string()));
  EXPECT_EQ(Read(dst), "data");
}

TEST_F(FileUtilsTest, GetFilesMatchesExtensionsBySubstringDepthFirst) {
  // The extension is looked for inside the wanted text, ignoring case: ".lu" occurs in ".lua", so
  // b.lu is found by a request for ".lua", and so is e.LUA. The extension of a.lua.meta is
  // ".meta".
  for (const char* f : {"a.lua", "a.lua.meta", "b.lu", "c.txt", "sub1/d.lua", "sub2/e.LUA", "sub2/deep/f.lua"})
    Write(persistent / "tree" / f, "x");
  // Returns paths relative to the tree, with forward slashes, in the order found. The first
  // argument holds the wanted extensions, the second the unwanted ones.
  auto names = [&](const std::string& files, const std::string& filters) {
    std::vector<std::string> out;
    for (const auto& p : FileUtils::GetFiles(persistent / "tree", files, filters))
      out.push_back(p.lexically_relative(persistent / "tree").generic_string());
    return out;
  };
  // The root's files first, then the last sub-folder (pushed last) and its own sub-folders.
  EXPECT_EQ(names(".lua", ".meta"),
            (std::vector<std::string>{"a.lua", "b.lu", "sub2/e.LUA", "sub2/deep/f.lua", "sub1/d.lua"}));
  // An empty wanted text accepts every extension that isn't refused.
  EXPECT_EQ(names("", ".meta"), (std::vector<std::string>{"a.lua", "b.lu", "c.txt", "sub2/e.LUA", "sub2/deep/f.lua",
                                                          "sub1/d.lua"}));
  EXPECT_EQ(names(".txt", ""), (std::vector<std::string>{"c.txt"}));
}

TEST_F(FileUtilsTest, AddPathAndLuaSearchFolders) {
  fs::create_directories(package / "Scripts/Lua/Game/View");
  fs::create_directories(package / "Scripts/Lua/Net");
  fs::create_directories(package / "ToLua/Lua/system/inner");
  fs::create_directories(package / "ToLua/Lua/cjson");
  std::vector<std::string> added;
  // Scripts/Lua is walked to every depth but ToLua/Lua one level only, so system/inner is absent.
  // Scripts/LuaPB is added though the test never creates it.
  FileUtils::AddLuaSearchFile([&](const std::string& p) { added.push_back(p); });
  const std::string d = package.string();
  EXPECT_EQ(added, (std::vector<std::string>{d + "/Scripts/Lua/", d + "/Scripts/LuaPB", d + "/Scripts/Lua/Game",
                                             d + "/Scripts/Lua/Game/View", d + "/Scripts/Lua/Net", d + "/ToLua/Lua/",
                                             d + "/ToLua/Lua/cjson", d + "/ToLua/Lua/system"}));
}

// Names that downloaded content could carry; every one must be refused before a write.
TEST_F(FileUtilsTest, ContainedPathRefusesHostileNames) {
  const std::string r = (persistent / "GameRes").string();
  // The length is given for "a\0b" since a plain literal would end at the zero byte. "a/.." is
  // refused although it doesn't climb above the root.
  const std::string hostile[] = {
      "",          "/etc/passwd", "../x",     "a/../../x", "a/..",   "..",       "..\\x",    "a\\..\\..\\x",
      "C:/x",      "c:x",         "\\\\srv\\x", "a/./b",   "./a",    "a//b",     "a/",       std::string("a\0b", 3),
      "a\nb",      "~/../x",      "a/b/../../../c",
  };
  for (const auto& name : hostile) {
    EXPECT_FALSE(FileUtils::ContainedPath(r, name).has_value()) << name;
  }
  // One log entry per refused name, counted before the link check below can add its own.
  EXPECT_EQ(Logged("refused file name"), std::size(hostile));
  // A symbolic link inside the root that leads out of it is refused as well.
  fs::create_directories(persistent / "GameRes");
  fs::create_directories(root / "outside");
  // Nothing in the text of link/x.txt gives it away; only resolving the link shows that it leads
  // out of the root.
  fs::create_directory_symlink(root / "outside", persistent / "GameRes/link");
  EXPECT_FALSE(FileUtils::ContainedPath(r, "link/x.txt").has_value());
  for (const char* ok : {"a.txt", "ui/atlas/common_0123.ab", "a b/c.txt"}) {
    auto p = FileUtils::ContainedPath(r, ok);
    ASSERT_TRUE(p.has_value()) << ok;
    EXPECT_EQ(*p, (fs::path(r) / ok).string());
  }
}

TEST_F(FileUtilsTest, ResourceFileNamesReadTheTableRootSpellingsAsTheEmptyPath) {
  struct Row {
    std::string path, want;
  } rows[] = {
      {"./", "Config_abc.txt"},
      {"/", "Config_abc.txt"},
      {"", "Config_abc.txt"},
      {"GameRes/UI/", "GameRes/UI/Config_abc.txt"},
  };
  for (const auto& row : rows) {
    std::string name = FileUtils::ResourceFileName(row.path, "Config", "abc", ".txt");
    EXPECT_EQ(name, row.want);
    // ContainedPath refuses "./a" and absolute names, so a root spelling kept as a prefix would
    // make the file unusable.
    EXPECT_TRUE(FileUtils::ContainedPath(persistent.string(), name).has_value()) << row.path;
  }
}

TEST_F(FileUtilsTest, BlockingInPackageReadsGoThroughTheFileStandIn) {
  Write(streaming() / "GameConfig.txt", "cfg");
  EXPECT_EQ(FileUtils::ReadAllTextFromSA("file://" + (streaming() / "GameConfig.txt").string()), "cfg");
  EXPECT_EQ(Logged("ReadAllTextFromSA========="), 1u);
  auto fails = [](const std::string& url) {
    try {
      FileUtils::ReadAllTextFromSA(url);
    } catch (const ScriptError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(fails("file://" + (streaming() / "missing.txt").string()), "文件读取异常");
  // The stand-in reads only under the package and persistent folders.
  Write(root / "secret.txt", "s");
  // A refused place gives the same message as a missing file, so the caller can't tell which it
  // was.
  EXPECT_EQ(fails("file://" + (root / "secret.txt").string()), "文件读取异常");
  // The text begins with an allowed folder and climbs out by "..", so comparing the start of the
  // path isn't enough.
  EXPECT_EQ(fails("file://" + (streaming() / "../../secret.txt").string()), "文件读取异常");

  fs::path dst = persistent / "copied/GameConfig.txt";
  FileUtils::CopyResWww("file://" + (streaming() / "GameConfig.txt").string(), dst.string());
  EXPECT_EQ(Read(dst), "cfg");
  fs::path none = persistent / "none/x.txt";
  // A failed read raises nothing here and leaves no target folder behind.
  FileUtils::CopyResWww("file://" + (streaming() / "missing.txt").string(), none.string());
  EXPECT_FALSE(fs::exists(none.parent_path()));
}

}  // namespace
}  // namespace restest

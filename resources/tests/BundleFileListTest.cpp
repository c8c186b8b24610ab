// The bundle list reader and writer: what contentpack writes is read back exactly, the root is
// the first element whatever stands before it, unusable texts are refused, sizes default to 1,
// the local list is written as pugixml would write it and replaced whole.
#include "resources/update/BundleFileList.h"

#include <random>
#include <sstream>

#include <pugixml.hpp>

#include "core/HashUtils.h"

#include "resources/fuzz/BundleFileListFuzz.h"
#include "resources/tests/ResTestSupport.h"
#include "tools/contentpack/ContentPack.h"

namespace restest {
namespace {

class BundleFileListTest : public ResTest {};

TEST_F(BundleFileListTest, ReadsTheServerListContentpackWrites) {
  Write(root / "src/a.txt", "alpha");
  Write(root / "src/b.txt", "bravo bravo");
  Write(root / "src/r.txt", "remote");
  Write(root / "src/d.json", R"({"bundles":[
    {"name":"assets/a.ab","assets":["a.txt"]},
    {"name":"assets/resource/lua/gamelua.ab","scrambled":true,"assets":["b.txt"]},
    {"name":"assets/resource_add/r.ab","remote":true,"assets":["r.txt"]}]})");
  contentpack::Options o;
  o.source = (root / "src").string();
  o.description = "d.json";
  o.server = (root / "srv").string();
  auto built = contentpack::Build(o);
  contentpack::Run(o);
  std::string why;
  auto list = BundleFileList::ParseServerFileList(Read(root / "srv/1/android/assetbundles/assets/filelist_inner.xml"), &why);
  ASSERT_TRUE(list) << why;
  std::vector<BundleFileEntry> expected;
  for (const auto& name : {"assets/a.ab", "assets/resource/lua/gamelua.ab"})
    expected.push_back({name, built.bundleMd5.at(name), static_cast<int64_t>(built.bundleSize.at(name)),
                        static_cast<int64_t>(built.bundleSize.at(name))});
  EXPECT_EQ(*list, expected);
  // The listed hash is the MD5 of the served file.
  EXPECT_EQ(HashUtils::MD5((root / "srv/1/android/assetbundles/assets/a.ab").string()), expected[0].md5);
}

TEST_F(BundleFileListTest, ServerListRootContainerAndSizes) {
  const std::string entries =
      R"(<file file="a.ab" md5="0123456789abcdef0123456789abcdef" size="42"/>)"
      R"(<x file="b.ab" md5="m2"/>)"
      R"(<file file="c.ab" md5="m3" size="zero"/>)"
      R"(<file file="d.ab" md5="m4" size="0"/>)"
      R"(<file file="e.ab" md5="m5" size="-7"/>)"
      R"(<file file="f.ab" md5="m6" size=" 9000000000 "/>)"
      R"(<file file="g.ab" md5="m7" size="12x"/>)";
  // Counted sizes, and the sizes as listed (0: none usable).
  const std::vector<BundleFileEntry> parsed = {{"a.ab", "0123456789abcdef0123456789abcdef", 42, 42},
                                               {"b.ab", "m2", 1, 0},
                                               {"c.ab", "m3", 1, 0},
                                               {"d.ab", "m4", 1, 0},
                                               {"e.ab", "m5", 1, 0},
                                               {"f.ab", "m6", 9000000000, 9000000000},
                                               {"g.ab", "m7", 1, 0}};
  struct Case {
    std::string text;
    bool usable;
    std::vector<BundleFileEntry> entries;
  } cases[] = {
      {"<FileList><files>" + entries + "</files></FileList>", true, parsed},
      // Whatever stands before the root is skipped; element names are not examined.
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<L><c>" + entries + "</c></L>", true, parsed},
      {"<!-- built --><?pi x?>\r\n<L>\n  <!-- c --><c>" + entries + "</c><ignored/></L>", true, parsed},
      {"\xEF\xBB\xBF<L><c>" + entries + "</c></L>", true, parsed},
      // A container without entries is a real, empty list.
      {"<FileList><files/></FileList>", true, {}},
      {"<FileList><files>  </files></FileList>", true, {}},
      // Unusable: empty, blank, no root, no container, not well-formed.
      {"", false, {}},
      {" \r\n\t", false, {}},
      {"<?xml version=\"1.0\"?><!-- nothing -->", false, {}},
      {"<FileList/>", false, {}},
      {"<FileList>text only</FileList>", false, {}},
      {"<FileList><files><file file=\"a.ab\"</files></FileList>", false, {}},
      {"<FileList><files>", false, {}},
      {"<a/><b/>", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto list = BundleFileList::ParseServerFileList(c.text, &why);
    ASSERT_EQ(list.has_value(), c.usable) << why;
    if (list) EXPECT_EQ(*list, c.entries);
    else EXPECT_FALSE(why.empty());
  }
}

TEST_F(BundleFileListTest, LocalListWritesWhatPugixmlWritesAndReadsItBack) {
  OrderedNameMap<std::string> md5s;
  md5s.Set("assets/b.ab", "old");
  md5s.Set("assets/a&<\"'>.ab", "m2");
  md5s.Set("assets/tab\tnl\ncr\r.ab", "m3");
  md5s.Set("assets/b.ab", "new");  // keeps its place, the value is replaced
  md5s.Set("assets/unsized.ab", "m4");
  const std::unordered_map<std::string, int64_t> sizes = {
      {"assets/b.ab", 7}, {"assets/a&<\"'>.ab", 9000000000}, {"assets/tab\tnl\ncr\r.ab", 1}};
  const std::string text = BundleFileList::WriteUpdateInnerFileList(md5s, sizes);

  pugi::xml_document doc;
  auto top = doc.append_child("FileList");
  for (const auto& [name, md5] : md5s) {
    auto f = top.append_child("file");
    f.append_attribute("filename") = name.c_str();
    f.append_attribute("md5") = md5.c_str();
    auto it = sizes.find(name);
    f.append_attribute("size") = std::to_string(it == sizes.end() ? 0 : it->second).c_str();
  }
  std::ostringstream pugiText;
  doc.save(pugiText, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  EXPECT_EQ(text, pugiText.str());

  auto back = BundleFileList::ParseUpdateInnerFileList(text);
  ASSERT_TRUE(back);
  std::vector<std::pair<std::string, std::string>> expected(md5s.begin(), md5s.end());
  EXPECT_EQ(*back, expected);

  // An empty list is still a document with its root.
  const std::string empty = BundleFileList::WriteUpdateInnerFileList({}, {});
  EXPECT_EQ(empty, "<FileList />\n");
  auto none = BundleFileList::ParseUpdateInnerFileList(empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Duplicates come back in order (the caller's map lets the later one win); no usable list.
  auto dup = BundleFileList::ParseUpdateInnerFileList(
      "<?xml version=\"1.0\"?><FileList><file filename=\"x\" md5=\"1\"/><file filename=\"x\" md5=\"2\"/></FileList>");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->size(), 2u);
  EXPECT_EQ(dup->back().second, "2");
  EXPECT_FALSE(BundleFileList::ParseUpdateInnerFileList(""));
  EXPECT_FALSE(BundleFileList::ParseUpdateInnerFileList("<FileList><file"));
}

TEST_F(BundleFileListTest, OrderedNameMapKeepsFirstPlacesAndClosesGaps) {
  OrderedNameMap<std::string> m;
  for (const char* n : {"c", "a", "b", "d"}) m.Set(n, n);
  m.Erase({"a", "zz", "d"});
  m.Set("e", "e");
  m.Set("c", "C");
  std::vector<std::pair<std::string, std::string>> items(m.begin(), m.end());
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"c", "C"}, {"b", "b"}, {"e", "e"}}));
  EXPECT_TRUE(m.Contains("b"));
  EXPECT_FALSE(m.Contains("a"));
  EXPECT_EQ(*m.Find("c"), "C");
}

TEST_F(BundleFileListTest, WriteFileReplacingReplacesWholeOrLeavesTheOldFile) {
  const fs::path list = root / "p/android/filelist_update_inner.xml";
  ASSERT_TRUE(BundleFileList::WriteFileReplacing(list.string(), "first"));
  ASSERT_TRUE(BundleFileList::WriteFileReplacing(list.string(), "second"));
  EXPECT_EQ(Read(list), "second");
  EXPECT_FALSE(fs::exists(list.string() + ".tmp"));
  // A folder standing at the temporary name makes the write fail: the old list stays.
  fs::create_directories(list.string() + ".tmp");
  std::string why;
  EXPECT_FALSE(BundleFileList::WriteFileReplacing(list.string(), "third", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Read(list), "second");
}

// Bounded random input for the list readers (the libFuzzer target runs the same body).
TEST_F(BundleFileListTest, RandomListsNeverBreakTheReaders) {
  const std::vector<std::string> seeds = {
      R"(<FileList><files><file file="a.ab" md5="m" size="3"/></files></FileList>)",
      "<?xml version=\"1.0\"?>\n<FileList>\n\t<file filename=\"a&amp;b\" md5=\"x&#10;\" size=\"0\" />\n</FileList>\n",
      "<!--c--><L><c><e file='q' md5='r'/><e/></c></L>",
  };
  const std::string alphabet = "<>/=\"' \t\r\n&#;!?-[]xmlfiename5sz0123456789";
  std::mt19937 rng(77);
  std::vector<std::string> inputs = seeds;
  for (int i = 0; i < 1500; ++i) {
    std::string s;
    const size_t len = rng() % 80;
    for (size_t k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
    inputs.push_back(s);
    std::string cut = seeds[rng() % seeds.size()];
    cut = cut.substr(0, rng() % (cut.size() + 1));
    cut.insert(rng() % (cut.size() + 1), 1, alphabet[rng() % alphabet.size()]);
    inputs.push_back(cut);
  }
  for (const auto& in : inputs) {
    SCOPED_TRACE(in);
    EXPECT_NO_THROW(resfuzz::BundleFileLists(reinterpret_cast<const uint8_t*>(in.data()), in.size()));
  }
}

}  // namespace
}  // namespace restest

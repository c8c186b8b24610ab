// contentpack against the client's readers: every asset kind of the demo content loads from
// the package and from bundles (scrambled ones through a stream), the manifest and the file
// lists agree with the files written, the output is reproducible, and names that would leave
// the output folders are refused before anything is written.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/Hash128.h"
#include "engine/assets/Resources.h"
#include "engine/render/Mesh.h"
#include "tools/contentpack/ContentPack.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A file that is absent or cannot be opened gives an empty vector, not an error. Two absent files
// therefore compare equal, so a comparison is worth something only if one side is known to exist.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders first and replaces an existing file. The stream is a temporary, so it
// is flushed and closed before the function returns, and the tool can read the text at once.
void WriteText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// The client-side unscrambling contract: key restarts at every read.
class XorFileStream : public FileStream {
 public:
  XorFileStream(const std::string& path, uint32_t key) : FileStream(path), key_(key) {}
  // The key byte is chosen by the index within this read, not by the position in the file, with
  // the lowest byte of the key first. With key 0x01020304 the bytes of one read meet 04, 03, 02,
  // 01, then 04 again. Where a read starts therefore matters: starting one byte later pairs each
  // byte with a different part of that key.
  int32_t Read(uint8_t* buf, size_t size, int32_t off, int32_t count) override {
    int32_t n = FileStream::Read(buf, size, off, count);
    // Only the n bytes really delivered are changed, and they start at buf + off. At end of file
    // or on a negative result the loop does not run and n is passed on as it came.
    for (int32_t j = 0; j < n; ++j) buf[off + j] ^= static_cast<uint8_t>(key_ >> (8 * (j % 4)));
    return n;
  }

 private:
  uint32_t key_;
};

// Gives each test an empty folder of its own under the system's temporary folder, and collects the
// errors the asset readers log. Inputs and outputs both live under root, so removing it clears up
// everything a test made.
class ContentPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running at the same time out of each
    // other's folders. The name of root itself contains "contentpack", which matters to code that
    // searches for that word in file names.
    root = fs::temp_directory_path() /
           ("gc_contentpack_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended early may have left a folder with this very
    // name.
    fs::remove_all(root);
    fs::create_directories(root);
    // Only messages of level Error are kept. Tests clear the vector before an expected failure if
    // they want to count what that one call logged.
    SetAssetLogSink([this](AssetLogLevel l, const std::string& m) {
      if (l == AssetLogLevel::Error) errors.push_back(m);
    });
    // Bundles and resources are reached through static calls, so without these resets a test could
    // find what an earlier one had loaded.
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
  }
  void TearDown() override {
    AssetBundle::ResetForTests();
    Resources::ResetForTests();
    // The sink holds a pointer to this fixture, so it has to be gone before the fixture is
    // destroyed. It stays in place during the two resets above, while the errors vector is still
    // alive.
    SetAssetLogSink(nullptr);
    fs::remove_all(root);
  }
  // Options for the demo description with all three output folders set. Different values of out
  // give separate trees under root, so one test can build twice and compare. The key fields keep
  // their defaults.
  contentpack::Options Demo(const std::string& out) {
    contentpack::Options o;
    o.source = DEMO_CONTENT_DIR;
    o.description = "content.json";
    o.packageData = (root / out / "pkg").string();
    o.streaming = (root / out / "sa").string();
    o.server = (root / out / "srv").string();
    return o;
  }
  // The streaming folder has no version level in its path, while the server path below has one.
  fs::path Inner(const std::string& out) { return root / out / "sa/resource/android/assetbundles"; }
  // The folder under srv is named by the client version of the description, 100 for the demo.
  // Tests whose description gives none look under srv/1 instead.
  fs::path Server(const std::string& out) { return root / out / "srv/100/android/assetbundles"; }
  fs::path root;
  std::vector<std::string> errors;
};

TEST_F(ContentPackTest, DemoContentLoadsEveryKindFromThePackageAndFromBundles) {
  // Kept in a variable because the scrambled bundles further down are read with this object's
  // scrambleKey.
  auto opt = Demo("a");
  ASSERT_GT(contentpack::Run(opt), 0u);

  // Built-in resources and build scenes.
  ASSERT_TRUE(Resources::Mount((root / "a/pkg" / Resources::kBuiltinFileName).string()));
  auto hello = Resources::Load<TextAsset>("Text/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->text(), "Hello from the package.\n");
  auto wide = Resources::Load<TextAsset>("Text/utf16");
  ASSERT_TRUE(wide);
  // The expected text is written as UTF-8 bytes, so text() has to return UTF-8 however the source
  // file was encoded.
  EXPECT_EQ(wide->text(), "wide text \xE2\x9C\x93");
  auto logo = Resources::Load<Texture2D>("Textures/logo");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->GetPixel32(1, 1), (Color32{10, 0, 30, 255}));  // rows stored bottom-up
  auto icon = Resources::Load<Sprite>("Textures/logo_icon");
  ASSERT_TRUE(icon);
  // The sprite must refer to the texture object that was loaded directly, not to a second copy of
  // the picture.
  EXPECT_EQ(icon->texture(), logo);
  EXPECT_TRUE(Resources::packageBundle()->FindScene("Login"));
  EXPECT_TRUE(Resources::packageBundle()->FindScene("Home"));
  // The fog of war's plane: 10 x 10 on the ground, as the fog scales it to its area.
  auto plane = Resources::Load<Mesh>("WarFog/WarFogMesh");
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->vertexCount(), 4);
  // Two triangles of three indices each cover the square, sharing its four vertices.
  EXPECT_EQ(plane->triangles().size(), 6u);
  EXPECT_EQ(plane->bounds().size(), Vector3(10, 0, 10));
  EXPECT_EQ(plane->normals()[0], Vector3(0, 1, 0));

  // Gives the result of LoadFromFile unchecked, so a bundle that fails to load shows up as a false
  // value. This is what the scrambled case below relies on.
  auto open = [&](const std::string& name) { return AssetBundle::LoadFromFile((Inner("a") / name).string()); };
  auto login = open("assets/resource/ui/prefabs/loginview.ab");
  ASSERT_TRUE(login);
  auto view = login->LoadAsset<Template>("assets/resource/ui/prefabs/loginview.prefab");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->tree()["name"], "LoginView");

  // This handle stays in scope to the end of the test. The material loaded further down takes its
  // texture from this bundle, so the bundle has to be loaded before the material is.
  auto atlasBundle = open("assets/resource/atlas/common.ab");
  ASSERT_TRUE(atlasBundle);
  auto atlas = atlasBundle->LoadAsset<Atlas>("assets/resource/ui/atlas/common.atlas");
  ASSERT_TRUE(atlas);
  ASSERT_TRUE(atlas->GetSprite("red"));
  EXPECT_EQ(atlas->texture()->GetPixel32(0, 3), (Color32{255, 0, 0, 255}));  // top left of the PNG
  // Row 3 above was the top row of the picture, so row 0 here is the bottom one.
  EXPECT_EQ(atlas->texture()->GetPixel32(3, 0), (Color32{255, 255, 255, 255}));
  auto sprite = atlasBundle->LoadAsset<Sprite>("assets/resource/ui/atlas/icon.sprite");
  ASSERT_TRUE(sprite);
  // Atlas and sprite name the same picture in the same bundle, and both must end up with one
  // shared texture object.
  EXPECT_EQ(sprite->texture(), atlas->texture());

  // The bundle handle is a temporary that goes away at the end of this statement, while the
  // material is used afterwards. The asset therefore has to stay usable without it.
  auto mat = open("assets/resource/materials/uidefault.ab")->LoadAsset<Material>("assets/resource/materials/uidefault.mat");
  ASSERT_TRUE(mat);
  ASSERT_TRUE(mat->shader());
  EXPECT_EQ(mat->shader()->name(), "Unlit/Transparent Colored");
  EXPECT_EQ(mat->mainTexture(), atlas->texture());  // from the atlas bundle it depends on

  auto clip = open("assets/resource/sound/sound/click.ab")->LoadAsset<AudioClip>("assets/resource/sound/sound/click.wav");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 800);
  // 800 samples lasting 0.1 seconds means a rate of 8000 per second, so this also checks the
  // frequency read from the file.
  EXPECT_FLOAT_EQ(clip->length(), 0.1f);

  auto config = open("assets/resource/configs/config.ab");
  auto toc = config->LoadAsset<DataAsset>("assets/resource/configs/config/manifest.asset");
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->recordType(), "AssetAB");
  // The name in the first record is used exactly as it stands. The table must therefore hold names
  // under which the same bundle's assets can be loaded, not source paths.
  EXPECT_TRUE(config->LoadAsset<TextAsset>(toc->data()["datas"][0]["name"].get<std::string>()));

  auto scenes = open("assets/scenes/map.ab");
  ASSERT_TRUE(scenes);
  EXPECT_TRUE(scenes->isStreamedSceneAssetBundle());
  // The scene path keeps its upper-case letters, although the name of the bundle holding it is all
  // lower case.
  EXPECT_EQ(scenes->GetAllScenePaths(), std::vector<std::string>{"Scenes/Map.scene"});

  // Scrambled code bundles: refused as plain files, read through the unscrambling stream.
  errors.clear();
  // A file that is not a bundle gives a false value and one logged error, not an exception. The
  // vector was emptied just before, so the count of one belongs to this call alone.
  EXPECT_FALSE(open("assets/resource/lua/gamelua.ab"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("gamelua.ab': not an asset bundle"), std::string::npos);
  auto lua = AssetBundle::LoadFromStream(
      std::make_shared<XorFileStream>((Inner("a") / "assets/resource/lua/gamelua.ab").string(), opt.scrambleKey));
  ASSERT_TRUE(lua);
  auto files = lua->LoadAsset<DataAsset>("assets/resource/lua/gamelua.asset");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->recordType(), "AssetLuaFiles");
  // Comparing the arrays checks the order too. The names are in ascending order, which the build
  // has to establish itself because a directory listing comes in no fixed order.
  EXPECT_EQ(files->data()["names"], (nlohmann::ordered_json{"Demo.lua", "LGameUtils.lua", "LuaMain.lua", "LuaReceiver.lua",
                                                          "LuaSender.lua", "LuaUIHelper.lua", "MainView.lua", "SceneManager.lua",
                                                          "UIDemoView.lua"}));
  // "datas" runs parallel to "names", so index 2 is the source of LuaMain.lua.
  EXPECT_NE(files->data()["datas"][2].get<std::string>().find("LuaMain.GameLuas"), std::string::npos);
  auto dll = AssetBundle::LoadFromStream(std::make_shared<XorFileStream>(
      (Inner("a") / "assets/resource/configs/battle_project.ab").string(), opt.scrambleKey));
  ASSERT_TRUE(dll);
  auto bytes = dll->LoadAsset<TextAsset>("assets/resource/configs/battle_project.bytes");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes().size(), 1024u);
  // The byte value 255 does not occur in valid UTF-8, so this shows that binary data passes
  // through a TextAsset unchanged when it is read with bytes() and not as text.
  EXPECT_EQ(bytes->bytes()[255], 255);

  // The remote bundle is on the server only.
  EXPECT_FALSE(fs::exists(Inner("a") / "assets/resource_add/hd/heroinfo.ab"));
  EXPECT_TRUE(AssetBundle::LoadFromFile((Server("a") / "assets/resource_add/hd/heroinfo.ab").string()));
}

TEST_F(ContentPackTest, ManifestAndFileListsAgreeWithTheFilesWritten) {
  // The expected counts and sizes come from a build separate from the one inside Run. The
  // comparisons below therefore hold only if building the same description twice gives the same
  // bytes.
  auto result = contentpack::Build(Demo("a"));
  contentpack::Run(Demo("a"));
  // The manifest bundle has no extension and bears the same name as the folder it stands in.
  auto mb = AssetBundle::LoadFromFile((Server("a") / "assetbundles").string());
  ASSERT_TRUE(mb);
  auto manifest = mb->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetDirectDependencies("assets/resource/ui/prefabs/loginview.ab"),
            (std::vector<std::string>{"assets/resource/atlas/common.ab", "assets/resource/materials/uidefault.ab"}));
  EXPECT_EQ(manifest->GetDirectDependencies("assets/resource/materials/uidefault.ab"),
            std::vector<std::string>{"assets/resource/atlas/common.ab"});
  EXPECT_TRUE(manifest->GetDirectDependencies("assets/resource/atlas/common.ab").empty());
  // The remote bundle counts on both sides here, whereas the server list checked below is one
  // entry shorter.
  EXPECT_EQ(manifest->GetAllAssetBundles().size(), result.bundleMd5.size());
  EXPECT_EQ(ReadAll(Server("a") / "assetbundles"), ReadAll(Inner("a") / "assetbundles"));

  // Server list: no XML declaration, first child is the container, every non-remote bundle
  // with the MD5 and size of its file; the manifest hash is the same MD5.
  auto listBytes = ReadAll(Server("a") / "assets/filelist_inner.xml");
  ASSERT_FALSE(listBytes.empty());
  EXPECT_EQ(listBytes[0], '<');
  EXPECT_NE(listBytes[1], '?');
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(listBytes.data(), listBytes.size()));
  std::map<std::string, std::pair<std::string, long long>> listed;
  // Entries are keyed by file name, so a name listed twice would leave one entry in the map and
  // make the count below too small.
  for (auto f : doc.first_child().first_child().children())
    listed[f.attribute("file").value()] = {f.attribute("md5").value(), f.attribute("size").as_llong()};
  EXPECT_EQ(listed.size(), result.bundleMd5.size() - 1);  // the remote bundle is listed in filelist_add.xml
  for (const auto& [name, entry] : listed) {
    SCOPED_TRACE(name);
    auto file = ReadAll(Server("a") / name);
    // The file is read as stored, so for a scrambled bundle the MD5 and the size are those of the
    // scrambled bytes. A client can check a download before it unscrambles it.
    EXPECT_EQ(entry.first, Hash128::Md5(file).ToString());
    EXPECT_EQ(entry.second, static_cast<long long>(file.size()));
    EXPECT_EQ(manifest->GetAssetBundleHash(name).ToString(), entry.first);
  }
  pugi::xml_document add;
  ASSERT_TRUE(add.load_file((Server("a") / "assets/filelist_add.xml").c_str()));
  auto md5s = add.first_child().child("fileToMd5");
  ASSERT_TRUE(md5s);
  std::string remote = "assets/resource_add/hd/heroinfo.ab";
  EXPECT_EQ(std::string(md5s.first_child().attribute("md5").value()),
            Hash128::Md5(ReadAll(Server("a") / remote)).ToString());
  // In pugixml a node that is not there gives an empty node, and its attributes read as empty
  // text. A wrong layout thus fails the comparison and does not crash the test.
  EXPECT_EQ(std::string(add.first_child().child("HD").first_child().first_child().attribute("ab").value()), remote);
  EXPECT_EQ(ReadAll(Server("a") / "assets/filelist_add.xml"), ReadAll(Inner("a") / "assets/filelist_add.xml"));

  // Older pipeline: the table named by ResourceMd5.txt lists each file with its size and
  // hash, and the file stands under its versioned name.
  auto srv = root / "a/srv/and";
  // The whole content becomes part of the next file name, so the file must hold the hash and
  // nothing else. Even a trailing newline would lead to a name that does not exist.
  auto hashText = ReadAll(srv / "ResourceMd5.txt");
  std::string hash(hashText.begin(), hashText.end());
  auto table = ReadAll(srv / ("ResourceFull_" + hash + ".txt"));
  // The table is named by the MD5 of its own content, so changed content gets a new name. The same
  // bytes also stand under the fixed name checked next.
  EXPECT_EQ(Hash128::Md5(table).ToString(), hash);
  EXPECT_EQ(table, ReadAll(srv / "1/Resource.txt"));
  std::string text(table.begin(), table.end());
  std::string md5 = Hash128::Md5(ReadAll(Server("a") / "assets/resource/atlas/common.ab")).ToString();
  // The row is matched through its newline, with the size and hash of the real bundle filled in,
  // so an extra column at the end would fail too.
  EXPECT_NE(text.find("common GameRes/UI/ .ab 2 " + std::to_string(result.bundleSize["assets/resource/atlas/common.ab"]) +
                      " " + md5 + " 2 101\n"),
            std::string::npos)
      << text;
  // The stored name puts an underscore and the MD5 between the name and the extension: common and
  // .ab from the row become common_, the hash, then .ab.
  EXPECT_TRUE(fs::exists(srv / ("GameRes/UI/common_" + md5 + ".ab")));
  auto version = nlohmann::json::parse(ReadAll(srv / "Version.txt"));
  EXPECT_EQ(version["version"], "1.0.0");  // the demo's appVersion
  EXPECT_EQ(version["resVersion"], "1");
  EXPECT_EQ(version["versionRollbackMarker"], 0);
}

TEST_F(ContentPackTest, OutputIsReproducible) {
  // The two runs differ only in their output folders, so a folder name or a time that got into a
  // file would show up as a difference.
  contentpack::Run(Demo("one"));
  contentpack::Run(Demo("two"));
  std::map<std::string, std::vector<uint8_t>> a, b;
  // Keys are relative to each output's own top folder. With full paths the two maps could not be
  // equal.
  for (auto& e : fs::recursive_directory_iterator(root / "one"))
    if (e.is_regular_file()) a[fs::relative(e.path(), root / "one").string()] = ReadAll(e.path());
  for (auto& e : fs::recursive_directory_iterator(root / "two"))
    if (e.is_regular_file()) b[fs::relative(e.path(), root / "two").string()] = ReadAll(e.path());
  // Two empty maps would be equal as well, so this makes sure there was something to compare.
  EXPECT_GT(a.size(), 20u);
  // EXPECT_EQ would print the bytes of both trees on a failure.
  EXPECT_TRUE(a == b);
}

// A small content folder per case; each bad description must fail before anything is written.
TEST_F(ContentPackTest, RefusesEscapingNamesAndBadInputWritingNothing) {
  // outside.txt is placed beside src, so "../outside.txt" names a file that really exists. The
  // refusal is then about leaving the folder, not about a file that cannot be found.
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  WriteText(src / "t.png", "not a png");
  WriteText(root / "outside.txt", "secret");
  WriteText(src / "s.sprite", R"({"texture":"other.png","rect":[0,0,1,1]})");
  // Two vertices allow the indices 0 and 1, so the 2 in the triangle is the first value out of
  // range.
  WriteText(src / "m.mesh", R"({"vertices":[[0,0,0],[1,0,0]],"triangles":[0,1,2]})");
  struct Case {
    std::string description;
    // A part of the expected message. The cases check that the right rule refused the input, not
    // merely that something did.
    std::string error;
  };
  const Case cases[] = {
      {R"({"bundles":[{"name":"../evil.ab","assets":["a.txt"]}]})", "refused"},
      {R"({"bundles":[{"name":"assets/../../evil.ab","assets":["a.txt"]}]})", "refused"},
      {R"({"bundles":[{"name":"x.ab","assets":["../outside.txt"]}]})", "refused"},
      {R"({"bundles":[{"name":"x.ab","assets":["/etc/hostname"]}]})", "refused"},
      {R"({"bundles":[{"name":"x.ab","assets":[{"luaFolder":"..","name":"l"}]}]})", "not found"},
      {R"({"clientVersion":"../..","bundles":[{"name":"x.ab","assets":["a.txt"]}]})", "not a decimal integer"},
      {R"({"resVersion":"../..","bundles":[{"name":"x.ab","assets":["a.txt"]}]})", "refused"},
      {R"({"table":[{"id":"x","path":"../","extension":".txt","file":"a.txt"}]})", "refused"},
      {R"({"table":[{"id":"x","path":"a b/","extension":".txt","file":"a.txt"}]})", "bad path"},
      {R"({"bundles":[{"name":"X.ab","assets":["a.txt"]}]})", "lower case"},
      {R"({"bundles":[{"name":"x.ab","assets":["a.txt"],"dependencies":["y.ab"]},{"name":"y.ab","assets":["a.txt"],"dependencies":["x.ab"]}]})",
       "cycle"},
      {R"({"bundles":[{"name":"x.ab","assets":["a.txt"],"dependencies":["z.ab"]}]})", "unknown bundle"},
      {R"({"bundles":[{"name":"x.ab","assets":["t.png"]}]})", "not a readable PNG"},
      {R"({"bundles":[{"name":"x.ab","assets":["s.sprite"]}]})", "not in the same bundle"},
      {R"({"bundles":[{"name":"x.ab","assets":["m.mesh"]}]})", "an index outside the vertices"},
      {R"({"bundles":[{"name":"x.ab","assets":["a.txt","a.txt"]}]})", "duplicate"},
      {R"({"format":2})", "unsupported description format"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    WriteText(src / "d.json", c.description);
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    // A fresh folder for each case, so that a folder made by one case cannot be blamed on the
    // next.
    fs::path out = root / ("out" + std::to_string(i++));
    o.server = (out / "srv").string();
    o.streaming = (out / "sa").string();
    try {
      // Only std::runtime_error is caught below, so a failure reported by another type of
      // exception fails the test as well.
      contentpack::Run(o);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // Both output folders lie under out, so its absence shows that not even an empty folder was
    // made before the input was refused.
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_FALSE(fs::exists(root / "evil.ab"));
}

// Writing goes through a temporary folder beside the output folder: a link standing at a
// target is not followed out of the output folder, and no temporary folder is left, after a
// success or a failure.
TEST_F(ContentPackTest, WritesStayInTheOutputFolderAndLeaveNoTemporaryFiles) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  WriteText(src / "d.json", R"({"bundles":[{"name":"x.ab","assets":["a.txt"]}]})");
  contentpack::Options o;
  o.source = src.string();
  o.description = "d.json";
  o.server = (root / "srv").string();
  fs::path target = root / "srv/1/android/assetbundles/x.ab";
  // Counts entries below root that look like temporary ones. Only the last part of each path is
  // examined, because the name of root itself contains "contentpack" and the full paths would
  // match every time.
  auto temporaries = [&] {
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename().string().find("contentpack") != std::string::npos || e.path().extension() == ".tmp") ++n;
    return n;
  };

  WriteText(root / "victim.txt", "keep");
  fs::create_directories(target.parent_path());
  // The link stands exactly where the bundle should go and points out of srv. Run has to refuse
  // it, leaving both the link and the file behind it unchanged.
  fs::create_symlink(root / "victim.txt", target);
  EXPECT_THROW(contentpack::Run(o), std::runtime_error);
  EXPECT_EQ(ReadAll(root / "victim.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(temporaries(), 0);
  // A link that stays inside is replaced by the file, not written through.
  fs::remove(target);
  WriteText(target.parent_path() / "kept.txt", "kept");
  // A relative link is resolved from the folder it stands in, so this one leads to kept.txt inside
  // the output folder.
  fs::create_symlink("kept.txt", target);
  contentpack::Run(o);
  EXPECT_EQ(ReadAll(target.parent_path() / "kept.txt"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  // symlink_status looks at the entry itself. Plain is_regular_file(target) would follow a link to
  // kept.txt and pass even if the link had not been replaced.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  EXPECT_TRUE(AssetBundle::LoadFromFile(target.string()));
  EXPECT_EQ(temporaries(), 0);

  // The target is a folder now: refused, the error names the file, nothing is left.
  fs::remove(target);
  // Writing a file below target turns target into a folder, and one that is not empty, so it
  // cannot simply be removed or renamed over.
  WriteText(target / "inside", "x");
  try {
    contentpack::Run(o);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write '" + target.string() + "'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(ContentPackTest, AudioSourcesAndScrambleKey) {
  fs::path src = root / "src";
  // A minimal Ogg Vorbis layout: identification page (2 channels, 22050 Hz), last page granule 44100.
  auto page = [](uint64_t granule, const std::vector<uint8_t>& body) {
    // The start of an Ogg page: the four-letter mark, a version byte and a flags byte. Then come
    // the granule position, twelve more header bytes, the number of segments, the length of each
    // segment and the body.
    std::vector<uint8_t> p = {'O', 'g', 'g', 'S', 0, 0};
    // The granule is stored lowest byte first. 44100 is 0xAC44, so its bytes are 44, AC and six
    // zeros.
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(granule >> (8 * i)));
    // These twelve bytes are the stream's serial number, the page number and the checksum. All are
    // left zero, so the build must accept a page without a matching checksum.
    p.insert(p.end(), 12, 0);
    p.push_back(1);
    // One length byte describes the single segment, so this helper is good only for bodies shorter
    // than 255 bytes.
    p.push_back(static_cast<uint8_t>(body.size()));
    p.insert(p.end(), body.begin(), body.end());
    return p;
  };
  // Type 1 and the word "vorbis", four bytes of version, one byte for the channels, then the rate
  // lowest byte first: 0x22, 0x56 is 0x5622, or 22050. The fields after that are cut short.
  std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2, 0x22, 0x56, 0, 0, 0, 0, 0, 0};
  auto ogg = page(0, id);
  auto last = page(44100, {5, 5, 5});
  ogg.insert(ogg.end(), last.begin(), last.end());
  // The stream below does not create folders, unlike WriteText, so the source folder has to exist
  // first.
  fs::create_directories(src);
  std::ofstream(src / "music.ogg", std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), ogg.size());
  WriteText(src / "d.json", R"({"scrambleKey":"0x01020304","bundles":[{"name":"m.ab","scrambled":true,"assets":["music.ogg"]}]})");
  contentpack::Options o;
  o.source = src.string();
  o.description = "d.json";
  o.server = (root / "srv").string();
  contentpack::Run(o);
  auto path = root / "srv/1/android/assetbundles/m.ab";
  auto b = AssetBundle::LoadFromStream(std::make_shared<XorFileStream>(path.string(), 0x01020304u));
  ASSERT_TRUE(b);
  // Without a name of its own, an asset is stored under "assets/" followed by its path in the
  // content folder.
  auto clip = b->LoadAsset<AudioClip>("assets/music.ogg");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  // The length is the granule of the last page divided by the rate: 44100 / 22050 = 2 seconds.
  EXPECT_FLOAT_EQ(clip->length(), 2.0f);
  // The stored bytes are the bundle combined with the key: not readable as they are, readable
  // once unscrambled.
  auto stored = ReadAll(path);
  EXPECT_FALSE(AssetBundle::LoadFromMemory(stored));
  // Scrambling is an exclusive or done in place, so applying it a second time with the same key
  // restores the bundle.
  contentpack::Scramble(stored, 0x01020304u);
  EXPECT_TRUE(AssetBundle::LoadFromMemory(stored));
  std::vector<uint8_t> x = {1, 2, 3, 4, 5};
  contentpack::Scramble(x, 0x01020304u);
  // The key 0x01020304 is used from its lowest byte up, so the first four bytes meet 4, 3, 2 and
  // 1, and the fifth meets 4 again.
  EXPECT_EQ(x, (std::vector<uint8_t>{1 ^ 4, 2 ^ 3, 3 ^ 2, 4 ^ 1, 5 ^ 4}));
}

}  // namespace

namespace {

// Every file and folder under dir, with the files' bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> r;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).generic_string();
    // Links are tested first because is_directory follows them and would take a link to a folder
    // for a folder. The key also records the kind of entry, so a file replaced by a folder or a
    // link changes the map even if no bytes do.
    if (e.is_symlink()) r[rel + " -> " + fs::read_symlink(e.path()).string()] = {};
    else if (e.is_directory()) r[rel + "/"] = {};
    else r[rel] = ReadAll(e.path());
  }
  return r;
}

// Returns the message of a refused build, or "accepted". It calls Build and not Run, so a test can
// use it without naming an output folder. Exceptions of other types pass through and fail the
// test.
std::string BuildError(const contentpack::Options& o) {
  try {
    contentpack::Build(o);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "accepted";
}

}  // namespace

// Long dependency chains are walked without recursion: a chain of 60,000 bundles builds (a
// material at its head finds its texture at its tail) and a cycle closing it is found.
TEST_F(ContentPackTest, LongDependencyChains) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  fs::copy_file(fs::path(DEMO_CONTENT_DIR) / "Resource/UI/Atlas/common.png", src / "t.png");
  WriteText(src / "m.mat", R"({"shader":"s","textures":{"_MainTex":"assets/t.png"}})");
  // Deep enough that walking the chain with one nested call per bundle would risk running out of
  // stack.
  const int n = 60000;
  // Writes a description in which each bundle depends on the next. With closed set, the last one
  // also depends on the first, which turns the chain into a ring.
  auto chain = [&](bool closed) {
    std::string d = R"({"bundles":[)";
    for (int i = 0; i < n; ++i) {
      // The last bundle's successor wraps round to b0.ab. That name is used only when the chain is
      // closed.
      std::string next = "b" + std::to_string(i + 1 == n ? 0 : i + 1) + ".ab";
      // The material sits in the first bundle and its texture in the last. The build must
      // therefore follow all 59,999 links to accept it.
      std::string asset = i == 0 ? "m.mat" : i + 1 == n ? "t.png" : "a.txt";
      // For i = 0 this gives the name b0.ab, the asset m.mat and the dependency b1.ab. An open
      // chain leaves "dependencies" out of the last bundle.
      d += std::string(i ? "," : "") + R"({"name":"b)" + std::to_string(i) + R"(.ab","assets":[")" + asset + "\"]" +
           (i + 1 < n || closed ? R"(,"dependencies":[")" + next + "\"]" : "") + "}";
    }
    WriteText(src / "d.json", d + "]}");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    return o;
  };
  EXPECT_NE(BuildError(chain(true)).find("dependency cycle"), std::string::npos);
  auto result = contentpack::Build(chain(false));
  EXPECT_EQ(result.bundleMd5.size(), static_cast<size_t>(n));
}

// A material's textures must be in its bundle or in a bundle of its dependency closure: the
// client looks for them in the loaded bundles, and nothing else makes a bundle loaded first.
TEST_F(ContentPackTest, MaterialTexturesMustBeInTheBundleOrItsDependencies) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  fs::copy_file(fs::path(DEMO_CONTENT_DIR) / "Resource/UI/Atlas/common.png", src / "t.png");
  // The same picture under a second name, so the cases differ only in where the texture is, not in
  // what it holds.
  fs::copy_file(fs::path(DEMO_CONTENT_DIR) / "Resource/UI/Atlas/common.png", src / "u.png");
  // tex.ab <- mid.ab <- mat.ab; other.ab holds a texture nobody depends on.
  auto description = [&](const std::string& texture, const std::string& matAssets = "\"m.mat\"") {
    WriteText(src / "m.mat", R"({"shader":"Custom/Closure","textures":{"_MainTex":")" + texture + "\"}}");
    WriteText(src / "d.json", R"({"bundles":[
      {"name":"tex.ab","assets":["t.png"]},
      {"name":"mid.ab","assets":["a.txt"],"dependencies":["tex.ab"]},
      {"name":"mat.ab","assets":[)" + matAssets + R"(],"dependencies":["mid.ab"]},
      {"name":"other.ab","assets":["u.png"]}]})");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    o.server = (root / "srv").string();
    return o;
  };
  struct Case {
    std::string texture, matAssets, error;  // error empty: accepted
  };
  const Case cases[] = {
      {"assets/t.png", "\"m.mat\"", ""},                   // through the dependency's dependency
      {"ASSETS/T.png", "\"m.mat\"", ""},                   // names compare as the client does
      {"assets/u.png", "\"m.mat\",\"u.png\"", ""},         // in its own bundle
      {"assets/u.png", "\"m.mat\"", "neither in the bundle nor in a bundle it depends on"},
      {"assets/a.txt", "\"m.mat\"", "neither in the bundle"},  // in the closure, but no texture
      {"t.png", "\"m.mat\"", "neither in the bundle"},         // a content path is not an entry name
      {"assets/none.png", "\"m.mat\"", "'assets/none.png' is neither in the bundle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture + " with " + c.matAssets);
    auto o = description(c.texture, c.matAssets);
    if (!c.error.empty()) {
      // The text after << is evaluated only when the check fails, so the second build does not run
      // for a passing case.
      EXPECT_NE(BuildError(o).find(c.error), std::string::npos) << BuildError(o);
      continue;
    }
    ASSERT_GT(contentpack::Run(o), 0u);
    // What the tool accepts, the client loads, once the dependencies are loaded.
    AssetBundle::ResetForTests();
    fs::path ab = root / "srv/1/android/assetbundles";
    // Loaded from the end of the chain upwards and held in variables, so that the texture's bundle
    // is there when the material is loaded.
    auto tex = AssetBundle::LoadFromFile((ab / "tex.ab").string());
    auto mid = AssetBundle::LoadFromFile((ab / "mid.ab").string());
    auto mat = AssetBundle::LoadFromFile((ab / "mat.ab").string());
    ASSERT_TRUE(tex && mid && mat);
    auto m = mat->LoadAsset<Material>("assets/m.mat");
    // The vector may be empty, and back() on an empty vector is undefined, hence the check first.
    ASSERT_TRUE(m) << (errors.empty() ? "" : errors.back());
    // Checked apart from the material, because a material object alone does not prove that its
    // texture was found.
    EXPECT_TRUE(m->mainTexture());
  }
  // A bad textures section is refused as the client would refuse it.
  WriteText(src / "m.mat", R"({"shader":"s","textures":{"_MainTex":7}})");
  WriteText(src / "d.json", R"({"bundles":[{"name":"mat.ab","assets":["m.mat"]}]})");
  contentpack::Options o;
  o.source = src.string();
  o.description = "d.json";
  EXPECT_NE(BuildError(o).find("texture '_MainTex' is not a name"), std::string::npos);
}

// A build that fails part-way leaves the previous output as it was: collisions between
// outputs, or with what stands in the output folder, are found before anything is written.
TEST_F(ContentPackTest, FailedBuildLeavesThePreviousOutput) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  WriteText(src / "b.txt", "b");
  // Writes the description as well as returning the options, so calling it changes src/d.json.
  auto options = [&](const std::string& description) {
    WriteText(src / "d.json", description);
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    o.server = (root / "out/srv").string();
    o.streaming = (root / "out/sa").string();
    return o;
  };
  const std::string good = R"({"bundles":[{"name":"a.ab","assets":["a.txt"]},{"name":"z.ab","assets":["b.txt"]}]})";
  struct Case {
    std::string description;
    // Paths are relative to out/. The ending decides what is made: with a slash a folder takes the
    // place of the bundle, without one a plain file stands where the build needs a folder.
    std::string prepare;  // a folder (ending in "/") or a file made under out/ before the build
    std::string error;
  };
  // Each failing build would change a.ab, written before the failing file.
  const std::string changed = R"({"bundles":[{"name":"a.ab","assets":["b.txt"]},{"name":"z.ab","assets":["b.txt"]}]})";
  // The first case needs nothing prepared: the bundles x.ab and x.ab/y.ab would require x.ab to be
  // a file and a folder at once. The others clash with what is already on disk.
  const Case cases[] = {
      {R"({"bundles":[{"name":"a.ab","assets":["b.txt"]},{"name":"x.ab","assets":["a.txt"]},{"name":"x.ab/y.ab","assets":["a.txt"]}]})",
       "", "collide"},
      {changed, "srv/1/android/assetbundles/z.ab/", "a folder stands there"},
      {changed, "sa/resource/android/assetbundles/z.ab/", "a folder stands there"},
      {R"({"bundles":[{"name":"a.ab","assets":["b.txt"]},{"name":"n/z.ab","assets":["a.txt"]}]})",
       "srv/1/android/assetbundles/n", "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description + " " + c.prepare);
    fs::remove_all(root / "out");
    // A good build first, so that there is a previous output the failing one could damage.
    ASSERT_GT(contentpack::Run(options(good)), 0u);
    if (!c.prepare.empty()) {
      if (c.prepare.back() == '/') {
        // The bundle written by the good build has to go before a folder can be made under its
        // name. The slash at the end is cut off so that the path names the file.
        fs::remove(root / "out" / c.prepare.substr(0, c.prepare.size() - 1));
        WriteText(root / "out" / c.prepare / "inside", "x");
      } else {
        WriteText(root / "out" / c.prepare, "x");
      }
    }
    // Covers the whole of root and not just out, so stray files beside the output folders are
    // noticed too.
    auto before = Snapshot(root);
    try {
      contentpack::Run(options(c.description));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    auto after = Snapshot(root);
    // The description was rewritten between the two snapshots by the test itself, so it is left
    // out of both.
    after.erase("src/d.json");
    before.erase("src/d.json");
    EXPECT_TRUE(before == after);
  }
}

// Every asset refuses links, the files of a Lua folder too.
TEST_F(ContentPackTest, LuaFolderRefusesLinks) {
  fs::path src = root / "src";
  WriteText(src / "Lua/Main.lua", "return 1");
  WriteText(root / "outside.lua", "secret = 1");
  WriteText(src / "d.json", R"({"bundles":[{"name":"l.ab","assets":[{"luaFolder":"Lua","name":"l.asset"}]}]})");
  contentpack::Options o;
  o.source = src.string();
  o.description = "d.json";
  // The same folder is accepted while it has no links, which ties the refusals below to the links
  // alone.
  EXPECT_EQ(BuildError(o), "accepted");
  fs::create_symlink(root / "outside.lua", src / "Lua/Leak.lua");
  EXPECT_NE(BuildError(o).find("'Leak.lua' is a symbolic link"), std::string::npos) << BuildError(o);
  // The first link is removed so that the next refusal can only come from the link to a folder.
  fs::remove(src / "Lua/Leak.lua");
  fs::create_directories(root / "more");
  // The linked folder is empty. The link itself is refused, whether or not there is a Lua file
  // behind it.
  fs::create_directory_symlink(root / "more", src / "Lua/more");
  EXPECT_NE(BuildError(o).find("'more' is a symbolic link"), std::string::npos) << BuildError(o);
}

// The description must be a regular file, and the numbers in it exactly numbers.
TEST_F(ContentPackTest, RefusesOddDescriptionsAndNumbers) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  contentpack::Options o;
  o.source = src.string();
  o.description = "fifo.json";
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // kind of file therefore has to be checked before it is opened, or the test would hang.
  ASSERT_EQ(::mkfifo((src / "fifo.json").c_str(), 0600), 0);
  EXPECT_NE(BuildError(o).find("not a regular file"), std::string::npos) << BuildError(o);

  o.description = "d.json";
  struct Case {
    // Members of the JSON object, placed in front of "bundles" as they stand.
    std::string fields;
    std::string error;  // empty: accepted
  };
  // The three accepted keys are one value, as 0x01020304 is 16909060. Several refused texts are
  // ones a lenient conversion would take: "-4294967295" would wrap round to 1 in 32 bits, and
  // "0x100000000" is one above the largest 32-bit value. 2147483647 and -2147483648 are the
  // outermost 32-bit integers, and the values just beyond them are refused.
  const Case cases[] = {
      {R"("scrambleKey":"0x01020304")", ""},
      {R"("scrambleKey":"16909060")", ""},
      {R"("scrambleKey":16909060)", ""},
      {R"("scrambleKey":" 12")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"+12")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"-4294967295")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"12 ")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"0x")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"0x100000000")", "bad \"scrambleKey\""},
      {R"("scrambleKey":"")", "bad \"scrambleKey\""},
      {R"("clientVersion":"7")", ""},
      {R"("clientVersion":"2147483647")", ""},
      {R"("clientVersion":"1.0.0")", "\"clientVersion\" '1.0.0' is not a decimal integer"},
      {R"("clientVersion":" 7")", "not a decimal integer"},
      {R"("clientVersion":"+7")", "not a decimal integer"},
      {R"("clientVersion":"-7")", "not a decimal integer"},
      {R"("clientVersion":"2147483648")", "not a decimal integer"},
      {R"("clientVersion":"")", "not a decimal integer"},
      {R"("appVersion":"1.0")", ""},
      {R"("appVersion":"2.3.1")", ""},
      {R"("appVersion":"100")", "\"appVersion\" '100' is not two or three decimal parts"},
      {R"("appVersion":"1.2.3.4")", "is not two or three decimal parts"},
      {R"("appVersion":"1..2")", "is not two or three decimal parts"},
      {R"("appVersion":"1.x")", "is not two or three decimal parts"},
      {R"("assetVersion":-2147483648,"excelDataVersion":2147483647)", ""},
      {R"("assetVersion":2147483648)", "\"assetVersion\" must be a 32-bit integer"},
      {R"("fileListVersion":-2147483649)", "\"fileListVersion\" must be a 32-bit integer"},
      {R"("excelDataVersion":"3")", "\"excelDataVersion\" must be an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    // The bundle is scrambled so that the key is really needed in these builds.
    WriteText(src / "d.json", "{" + c.fields + R"(,"bundles":[{"name":"x.ab","scrambled":true,"assets":["a.txt"]}]})");
    std::string error = BuildError(o);
    if (c.error.empty()) {
      // Compared as text, so a case that is refused by mistake shows its message.
      EXPECT_EQ(error, "accepted");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // The key given decides the stored bytes; the version names the server folder.
  WriteText(src / "d.json", R"({"scrambleKey":"0x01020304","clientVersion":"7","bundles":[{"name":"x.ab","scrambled":true,"assets":["a.txt"]}]})");
  o.server = (root / "srv").string();
  contentpack::Run(o);
  auto stored = ReadAll(root / "srv/7/android/assetbundles/x.ab");
  // Gives a loadable bundle only if the build used the key from the description.
  contentpack::Scramble(stored, 0x01020304u);
  EXPECT_TRUE(AssetBundle::LoadFromMemory(stored));
  // Without one, the version is "1".
  WriteText(src / "d.json", R"({"bundles":[{"name":"x.ab","assets":["a.txt"]}]})");
  contentpack::Run(o);
  EXPECT_TRUE(fs::exists(root / "srv/1/android/assetbundles/x.ab"));
}

// The package's version record: compact JSON at the top of the streaming folder, the client
// version text first, then the three integer versions (1 unless the description names them).
TEST_F(ContentPackTest, WritesTheVersionRecordIntoTheStreamingFolder) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  contentpack::Options o;
  o.source = src.string();
  o.description = "d.json";
  o.streaming = (root / "sa").string();
  WriteText(src / "d.json", R"({"clientVersion":"100","assetVersion":12,"fileListVersion":3,"bundles":[{"name":"x.ab","assets":["a.txt"]}]})");
  contentpack::Run(o);
  auto text = ReadAll(root / "sa/MULVersionData.txt");
  // The text is compared exactly, so the order of the members and the absence of spaces are part
  // of what is checked. "ExcelDataVersion" was not given and falls back to 1.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            R"({"GameVersion":"100","AssetVersion":12,"ExcelDataVersion":1,"FileListVersion":3})");
  // Built into the same folder, so the earlier record must be replaced and not kept. A description
  // with no bundles at all is accepted.
  WriteText(src / "d.json", R"({"bundles":[]})");
  contentpack::Run(o);
  text = ReadAll(root / "sa/MULVersionData.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()),
            R"({"GameVersion":"1","AssetVersion":1,"ExcelDataVersion":1,"FileListVersion":1})");
}

// The executable: --help on standard output with status 0, a usage error on standard error
// with status 2, a failed build as one line with status 1.
TEST_F(ContentPackTest, CommandLine) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  WriteText(src / "d.json", R"({"bundles":[{"name":"x.ab","assets":["a.txt"]}]})");
  WriteText(src / "bad.json", R"({"bundles":[{"name":"x.ab","assets":["missing.txt"]}]})");
  struct Case {
    std::string args;
    int status;
    bool usageOnStdout, usageOnStderr;
    std::string stderrLine;  // when not empty: standard error is exactly this line
  };
  // The quotes keep a temporary path with spaces in one piece when the shell splits the command.
  const std::string s = "--source '" + src.string() + "' ";
  // Help wins even after other options, because the program looks for it in a pass of its own
  // before it reads any values. An option at the end without its value is a usage error, and so is
  // an empty command line, as source and description are required. The quotes around the key keep
  // its leading space.
  const Case cases[] = {
      {"--help", 0, true, false, ""},
      {"-h", 0, true, false, ""},
      {s + "--description d.json --help", 0, true, false, ""},
      {"", 2, false, true, ""},
      {s + "--description", 2, false, true, ""},
      {s + "--description d.json --bogus x", 2, false, true, ""},
      {s + "--description d.json --key ' 12'", 2, false, true, ""},
      {s + "--description bad.json",
       1, false, false, "contentpack: asset 'missing.txt' not found in the content folder\n"},
      {s + "--description d.json --server '" + (root / "srv").string() + "'", 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string cmd = std::string("'") + CONTENTPACK_EXE + "' " + c.args + " >'" + (root / "out").string() + "' 2>'" +
                      (root / "err").string() + "'";
    int rc = std::system(cmd.c_str());
    // WEXITSTATUS has a meaning only if the process ended by itself, so a crash stops the test
    // here.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), c.status);
    auto out = ReadAll(root / "out"), err = ReadAll(root / "err");
    std::string o(out.begin(), out.end()), e(err.begin(), err.end());
    // rfind with position 0 can only match at the very start, so the result is 0 exactly when the
    // text begins with the usage line.
    EXPECT_EQ(o.rfind("usage: contentpack", 0) == 0, c.usageOnStdout) << o;
    EXPECT_EQ(e.rfind("usage: contentpack", 0) == 0, c.usageOnStderr) << e;
    if (!c.stderrLine.empty()) {
      EXPECT_EQ(e, c.stderrLine);
    }
    if (c.status == 0 && !c.usageOnStdout) {
      // No streaming folder is given in this case, so there are no copies and no version record to
      // count.
      EXPECT_EQ(o, "contentpack: 3 files written\n");  // the bundle, the manifest, the list
      EXPECT_TRUE(fs::exists(root / "srv/1/android/assetbundles/x.ab"));
    }
  }
}

// A sprite sheet ("SpriteAtlas" data asset) names a texture of its own bundle and frames of
// its own; a bad reference is refused with the file and the field, and what is accepted loads.
TEST_F(ContentPackTest, SpriteSheetReferencesAreCheckedAndTheSheetLoads) {
  fs::path src = root / "src";
  WriteText(src / "a.txt", "a");
  fs::copy_file(fs::path(DEMO_CONTENT_DIR) / "Resource/UI/Atlas/common.png", src / "s.png");
  // f1 leaves "x" out and both frames leave "y" out. The accepted cases use them as they are, so a
  // position that is not given is no error.
  const std::string frames = R"("datas":[{"name":"f1","w":4,"h":4},{"name":"f2","x":4,"w":4,"h":4}])";
  struct Case {
    std::string data, error;  // error empty: accepted
  };
  const Case cases[] = {
      {R"({"texture":"s.png",)" + frames + R"(,"animations":[{"name":"2_0","frames":["f1","f2"]}]})", ""},
      {R"({"texture":"assets/s.png",)" + frames + "}", ""},  // the entry name
      {R"({"texture":"none.png",)" + frames + "}", "'sheet.asset': texture 'none.png' is not a texture of the same bundle"},
      {R"({"texture":"a.txt",)" + frames + "}", "texture 'a.txt' is not a texture"},
      {R"({)" + frames + "}", "'sheet.asset': texture is missing"},
      {R"({"texture":"s.png",)" + frames + R"(,"animations":[{"name":"2_0","frames":["f1","f9"]}]})",
       "'sheet.asset': animations[0].frames[1] 'f9' is not a frame of the sheet"},
      {R"({"texture":"s.png","datas":[{"name":"f1"},{"name":"f1"}]})", "'sheet.asset': datas[1].name 'f1' is used twice"},
      {R"({"texture":"s.png","datas":[{"name":"f1","w":4.5}]})", "'sheet.asset': datas[0].w is not a 32-bit integer"},
      {R"({"texture":"s.png","datas":[{"w":4}]})", "'sheet.asset': datas[0].name is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // The case supplies only the value of "data", and the type around it is what brings in the
    // checks for sheets.
    WriteText(src / "sheet.asset", R"({"type":"SpriteAtlas","data":)" + c.data + "}");
    // The text file is in the bundle as well, so the case that names a.txt is refused because it
    // is no texture, not because it cannot be found.
    WriteText(src / "d.json", R"({"bundles":[{"name":"army.ab","assets":["sheet.asset","s.png","a.txt"]}]})");
    contentpack::Options o;
    o.source = src.string();
    o.description = "d.json";
    o.server = (root / "srv").string();
    if (!c.error.empty()) {
      EXPECT_NE(BuildError(o).find(c.error), std::string::npos) << BuildError(o);
      continue;
    }
    ASSERT_GT(contentpack::Run(o), 0u);
    // Each accepted case writes the bundle to the same path, so the one loaded before has to be
    // forgotten first.
    AssetBundle::ResetForTests();
    auto ab = AssetBundle::LoadFromFile((root / "srv/1/android/assetbundles/army.ab").string());
    ASSERT_TRUE(ab);
    auto data = ab->LoadAsset<DataAsset>("assets/sheet.asset");  // the tool has no sheet decoder
    ASSERT_TRUE(data);
    EXPECT_EQ(data->recordType(), "SpriteAtlas");
    // Holds for both accepted spellings: "s.png" is rewritten to this name, and "assets/s.png"
    // already has it.
    EXPECT_EQ(data->data()["texture"], "assets/s.png");  // written as the entry name
  }
}

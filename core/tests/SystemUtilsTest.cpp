/*
 * Checks a broad set of utilities: guarded callbacks, unit conversions, text and emoji helpers,
 * splitters, message files, geometry, debug drawing and files below the persistent folder. Pure
 * helpers are tested directly with boundary values. Those that touch the disk work in temporary
 * folders with random names that are removed afterwards, and those that need engine state go
 * through fixtures or replaceable services. Application settings, scene services and the debug
 * flag are shared by the process, so each case that changes them puts them back.
 */
#include "core/SystemUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/AppPersistentDataPathFileHelper.h"
#include "core/GameUtilsScene.h"
#include "core/ShareUtils.h"
#include "engine/value/ScriptError.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/TestSupport.h"

using Utils::SysUtil;

TEST(EventHelper, NullIsNoOpAndThrowIsLoggedOnce) {
  engine::Debug::ResetForTests();
  engine::LogCapture cap;
  // An empty std::function would throw when called, so the helper has to test for it. Nothing is
  // logged either.
  EventHelper::Instance().Do(std::function<void()>());
  EXPECT_EQ(cap.entries().size(), 0u);
  int after = 0;
  EventHelper::Instance().Do(std::function<void(int, std::string)>([](int, std::string) {
                               errors::InvalidOperation("boom");
                             }),
                             1, std::string("x"));
  // Reached only if Do kept the exception to itself, so the counter shows that the caller goes on.
  ++after;
  EXPECT_EQ(after, 1);
  EXPECT_EQ(cap.Count(engine::LogType::Error), 1u);
  EXPECT_EQ(cap.CountContaining("InvalidOperationException: boom"), 1u);
  int got = 0;
  EventHelper::Instance().Do(std::function<void(int, int, int, int)>([&](int a, int b, int c, int d) {
                               // Each argument gets its own decimal place, so 1234 proves that all
                               // four arrive and in the right order.
                               got = a * 1000 + b * 100 + c * 10 + d;
                             }),
                             1, 2, 3, 4);
  EXPECT_EQ(got, 1234);
}

TEST(SysUtil, ConversionsAndComparisons) {
  // The two values lie just above and just below the tolerance of 0.00001.
  EXPECT_FALSE(SysUtil::IsEqual(1.0f, 1.00001f));
  EXPECT_TRUE(SysUtil::IsEqual(1.0f, 1.000009f));
  // Zero is answered with 0 in both directions, which avoids a division by zero.
  EXPECT_EQ(SysUtil::FpsToMilliSec(0), 0);
  EXPECT_EQ(SysUtil::MilliSecToFps(0), 0);
  // 1000 / 30 = 33.3, and the fraction is dropped.
  EXPECT_EQ(SysUtil::FpsToMilliSec(30), 33);
  EXPECT_EQ(SysUtil::MilliSecToFps(int64_t{1} << 32), 0);  // low 32 bits are 0
  // There are 10000 ticks to a millisecond, so this is -1.5, cut towards zero and not rounded down
  // to -2.
  EXPECT_EQ(SysUtil::TickToMilliSec(-15000), -1);
  EXPECT_EQ(SysUtil::MilliSecToTick(3), 30000);
  // Multiplying by 10000 does not fit into 64 bits, which is reported instead of wrapping around.
  EXPECT_THROW(SysUtil::MilliSecToTick(INT64_MAX), ScriptError);
  EXPECT_EQ(SysUtil::SecToMilliSec(1.5f), 1500);
  EXPECT_THROW(SysUtil::SecToMilliSec(std::numeric_limits<float>::infinity()), ScriptError);
  EXPECT_EQ(SysUtil::GetAddr("1.2.3.4", 80), "1.2.3.4:80");
  // The y values differ, but only x and z are compared. The full comparison below sees the
  // difference.
  EXPECT_TRUE(SysUtil::IsEqualXZ({1, 5, 2}, {1, -5, 2}));
  EXPECT_FALSE(SysUtil::IsEqual(engine::Vector3{1, 5, 2}, engine::Vector3{1, -5, 2}));
  // Height is ignored: (3, 4) has length 5, so x becomes 3 / 5 = 0.6 and y is 0.
  engine::Vector3 o = SysUtil::MakeOrientation({3, 9, 4}, {0, 0, 0});
  EXPECT_NEAR(o.x, 0.6f, 1e-6);
  EXPECT_EQ(o.y, 0.0f);
}

TEST(SysUtil, TextHelpers) {
  EXPECT_EQ(SysUtil::RmEnterKeyInStr("ab\r\n\r"), "ab");
  EXPECT_EQ(SysUtil::RmEnterKeyInStr(""), "");
  EXPECT_TRUE(SysUtil::DetectEnterKeyInStr("a\n"));
  // Detection looks for a line feed, so a lone carriage return does not count, although the
  // removal above strips both.
  EXPECT_FALSE(SysUtil::DetectEnterKeyInStr("a\r"));
  // Outer blanks are trimmed, letters are lowered, and the inner dash and tab both become
  // underscores.
  EXPECT_EQ(SysUtil::GetPureStr(" Big-Name\tX "), "big_name_x");
  EXPECT_TRUE(SysUtil::StrPureEqual("A b", "a_B "));
  EXPECT_EQ(SysUtil::GetMD5Str(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(SysUtil::GetMD5Str("\xC3\xA4"), SysUtil::GetMD5Str("?"));  // non-ASCII becomes '?'
  auto guid = SysUtil::CreateGUID();
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(guid, SysUtil::CreateGUID());
}

TEST(EmojiUtils, Ranges) {
  struct Case {
    const char* text;
    bool emoji;
  } cases[] = {{"plain Latin", false},           {"\xD0\x9F\xD1\x80\xD0\xB8", false},  // Cyrillic
               {"\xE4\xB8\xAD\xE6\x96\x87", false},  // Chinese
               {"\xE2\x80\x93", false},              // U+2013: listed range 2000-200F does not hold it
               {"\xE2\x9C\x94", true},               // U+2714
               {"a\xF0\x9F\x98\x80", true}};         // U+1F600
  for (const auto& c : cases) EXPECT_EQ(EmojiUtils::HasEmoji(c.text), c.emoji) << c.text;
  // Works on a single code value, so a surrogate on its own already counts as emoji.
  EXPECT_TRUE(EmojiUtils::IsEmoji(0xD800));
  EXPECT_FALSE(EmojiUtils::IsEmoji(0x2010));
}

TEST(ShareUtils, SplittersAndGrids) {
  std::vector<std::string> strs{"keep"};
  // Empty input returns without touching the output, so the old element stays.
  ShareUtils::String2Array("", {';'}, strs);
  EXPECT_EQ(strs, std::vector<std::string>{"keep"});
  std::vector<int32_t> ints;
  ShareUtils::String2Ints("5;;6", {';'}, ints);
  // The empty piece between the two separators is skipped and does not become 0.
  EXPECT_EQ(ints, (std::vector<int32_t>{5, 6}));
  ShareUtils::String2Ints(" -3 ,+4", {','}, ints);
  // The earlier 5 and 6 are gone: a successful split replaces the contents. Blanks around a number
  // and a single sign are accepted.
  EXPECT_EQ(ints, (std::vector<int32_t>{-3, 4}));
  EXPECT_THROW(ShareUtils::String2Ints("1;x", {';'}, ints), ScriptError);
  EXPECT_THROW(ShareUtils::String2Ints("1;+-5", {';'}, ints), ScriptError);  // one sign at most
  // The number is too large for 32 bits and is refused instead of being cut.
  EXPECT_THROW(ShareUtils::String2Ints("99999999999", {';'}, ints), ScriptError);

  Grid<int32_t> g;
  // The first separator divides the cells of a row and the second divides the rows.
  ShareUtils::String2Ints("1,2,3;4,5,6", {',', ';'}, g);
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.cols, 3);
  EXPECT_EQ(g.at(1, 2), 6);
  std::vector<std::vector<int32_t>> jag;
  ShareUtils::String2Ints("1,2;3,4", {',', ';'}, jag);
  EXPECT_EQ(jag, (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}}));
  Grid<std::string> sg;
  ShareUtils::String2Array("a,b;c,d;e", {',', ';'}, sg);  // five cells: two whole rows
  EXPECT_EQ(sg.rows, 2);
  EXPECT_EQ(sg.at(1, 1), "d");
  // "a" is not a number, and one bad cell makes the whole call throw.
  EXPECT_THROW(ShareUtils::String2Ints("1,a;2,3", {',', ';'}, g), ScriptError);
  EXPECT_THROW(ShareUtils::String2Ints("1,2", {','}, g), ScriptError);  // no row separator given
}

namespace {
// A message with the protobuf interface the helpers use.
struct FakeMsg {
  std::string payload;
  bool failSerialize = false;
  bool SerializeToString(std::string* out) const {
    // Lets a case force a failed write without needing a real message that cannot be serialized.
    if (failSerialize) return false;
    *out = payload;
    return true;
  }
  bool ParseFromArray(const void* data, int size) {
    payload.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    // One fixed payload counts as malformed, so the error path of Deserialize can be reached.
    return payload != "bad";
  }
};

// Owns a folder on disk for the length of a test and removes it on every way out, including a
// failed ASSERT.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The random part keeps parallel or repeated runs from sharing a folder.
    path = std::filesystem::temp_directory_path() / ("sysutils_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // The overloads with an error code do not throw on file errors, which matters because an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
};
// Binary mode keeps line endings from being translated, so the bytes compare exactly.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(ShareUtils, SerializeToFileReplacesAtomically) {
  TempDir dir;
  // The folder and file name are simply joined, hence the trailing slash. Neither level exists
  // yet, so the call has to create both.
  const std::string folder = (dir.path / "sub" / "deeper").string() + "/";
  FakeMsg msg{"hello"};
  ASSERT_TRUE(ShareUtils::SerializeToFile(msg, folder, "rec.bin"));
  EXPECT_EQ(ReadAll(folder + "rec.bin"), "hello");
  // The second member makes serialization fail, and the existing file must survive that with no
  // temporary file left beside it.
  FakeMsg failing{"x", true};
  EXPECT_FALSE(ShareUtils::SerializeToFile(failing, folder, "rec.bin"));
  EXPECT_EQ(ReadAll(folder + "rec.bin"), "hello");  // previous file intact
  EXPECT_FALSE(std::filesystem::exists(folder + "rec.bin.tmp"));
  // A folder that cannot be created: a regular file stands where it would go.
  std::ofstream(dir.path / "blocker") << "x";
  EXPECT_FALSE(ShareUtils::SerializeToFile(msg, (dir.path / "blocker" / "in").string() + "/", "f"));
  EXPECT_EQ(ShareUtils::Deserialize<FakeMsg>(ShareUtils::Serialize(msg)).payload, "hello");
  std::vector<uint8_t> bad{'b', 'a', 'd'};
  // A message that cannot be parsed raises an error, whereas a failed write returns false.
  EXPECT_THROW(ShareUtils::Deserialize<FakeMsg>(bad), ScriptError);
}

// The persistent folder is a fresh temporary folder per test.
class PersistentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("persist_" + std::to_string(std::random_device{}()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = dir.string();
    // The helper's base path comes from this setting, so it must be in place before a case uses
    // the helper.
    engine::Application::Configure(cfg);
    AppPersistentDataPathFileHelper::ResetForTests();
  }
  void TearDown() override {
    engine::AssetBundle::ResetForTests();
    engine::Application::ResetForTests();
    AppPersistentDataPathFileHelper::ResetForTests();
    // Removed last, after the bundles, application and helper that refer to it have been reset.
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(PersistentFolderTest, RelativeFiles) {
  const std::string base = AppPersistentDataPathFileHelper::BasePath();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
  const std::string rel = "apphelper_test_" + std::to_string(std::random_device{}());
  std::vector<uint8_t> bytes{1, 2, 3};
  // The folders in the relative path do not exist yet, so creating the file has to create them
  // too.
  AppPersistentDataPathFileHelper::CreateLocalFile(rel + "/a/f.bin", &bytes);
  EXPECT_TRUE(AppPersistentDataPathFileHelper::ExistsFile(rel + "/a/f.bin"));
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalFileSize(rel + "/a/f.bin"), 3);
  EXPECT_EQ(*AppPersistentDataPathFileHelper::GetLocalFile(rel + "/a/f.bin"), bytes);
  // A missing file is reported in three ways: an empty optional for the bytes, a null stream, and
  // an error for the size.
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalFile(rel + "/none"), std::nullopt);
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalFileStream(rel + "/none"), nullptr);
  EXPECT_THROW(AppPersistentDataPathFileHelper::GetLocalFileSize(rel + "/none"), ScriptError);
  // Null contents are allowed and create an empty file.
  AppPersistentDataPathFileHelper::CreateLocalFile(rel + "/empty", nullptr);
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalFileSize(rel + "/empty"), 0);
  AppPersistentDataPathFileHelper::DeleteFile(rel + "/empty");
  EXPECT_FALSE(AppPersistentDataPathFileHelper::ExistsFile(rel + "/empty"));
  // The folder still contains a file, so this has to delete recursively.
  AppPersistentDataPathFileHelper::DeleteDir(rel, true);
  EXPECT_FALSE(AppPersistentDataPathFileHelper::ExistsDir(rel));
}

TEST(SysUtil, RaycastPlaneAndKeyCodes) {
  const engine::Plane ground(engine::Vector3::up(), engine::Vector3::zero());
  // The nines are a marker: a miss must overwrite them with zero instead of leaving the old
  // position.
  engine::Vector3 pos{9, 9, 9};
  // The direction becomes (0.6, -0.8, 0). Falling 10 units takes a distance of 12.5, and 12.5 *
  // 0.6 gives x = 7.5.
  EXPECT_TRUE(SysUtil::RaycastPlane({0, 10, 0}, {3, -4, 0}, ground, pos));  // the direction is normalised
  EXPECT_NEAR(pos.x, 7.5f, 1e-5f);
  EXPECT_NEAR(pos.y, 0.0f, 1e-5f);
  pos = {9, 9, 9};
  EXPECT_FALSE(SysUtil::RaycastPlane(engine::Ray({0, 10, 0}, {0, 1, 0}), ground, pos));  // plane behind
  EXPECT_EQ(pos, engine::Vector3::zero());
  pos = {9, 9, 9};
  EXPECT_FALSE(SysUtil::RaycastPlane({0, 10, 0}, {1, 0, 0}, ground, pos));  // parallel
  EXPECT_EQ(pos, engine::Vector3::zero());

  EXPECT_EQ(SysUtil::TransKeyToKeyCode(27), engine::KeyCode::Escape);
  EXPECT_EQ(SysUtil::TransKeyCodeToKey(engine::KeyCode::A), 97);
  // A number survives the trip to KeyCode and back unchanged.
  EXPECT_EQ(SysUtil::TransKeyCodeToKey(SysUtil::TransKeyToKeyCode(4242)), 4242);
}

TEST(SysUtil, DrawDebugBoundsDrawsTheTwelveTransformedEdges) {
  struct Line {
    engine::Vector3 a, b;
  };
  std::vector<Line> lines;
  GameUtils::SceneServices services;
  // Records the edges instead of drawing them. The lambda refers to local variables, so the
  // services must be reset before this case ends.
  services.drawLine = [&](const engine::Vector3& a, const engine::Vector3& b, const engine::Color& c, float) {
    EXPECT_EQ(c, engine::Color::red());
    lines.push_back({a, b});
  };
  GameUtils::SetSceneServices(std::move(services));
  // A unit box at the origin, moved by (10, 0, 0) and scaled by 2.
  const engine::Bounds box({0, 0, 0}, {1, 1, 1});
  const auto mtx = engine::Matrix4x4::TRS({10, 0, 0}, engine::Quaternion::identity(), {2, 2, 2});
  SysUtil::DrawDebugBounds(box, mtx, engine::Color::red());
  ASSERT_EQ(lines.size(), 12u);
  float total = 0;
  for (const auto& l : lines) {
    const engine::Vector3 d = l.b - l.a;
    total += d.magnitude();
    // Each edge runs along one axis only, between corners at x 9 or 11 and y, z -1 or 1.
    EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1);
    for (const auto& p : {l.a, l.b}) {
      EXPECT_NEAR(std::fabs(p.x - 10), 1.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f);
    }
  }
  // The scaled box has edges of length 2, and 12 * 2 = 24.
  EXPECT_NEAR(total, 24.0f, 1e-4f);
  lines.clear();
  // With the flag off nothing may be drawn. It is static, so it is switched back on right after
  // the call.
  SysUtil::isDebug = false;
  SysUtil::DrawDebugBounds(box, mtx, engine::Color::red());
  SysUtil::isDebug = true;
  EXPECT_TRUE(lines.empty());
  GameUtils::ResetSceneServicesForTests();
}

class SysUtilSceneTest : public engine::EngineTest {};

TEST_F(SysUtilSceneTest, EmptyObjectIsKeptAcrossSceneLoads) {
  auto kept = SysUtil::CreateEmptyGameObj("Keeper");
  auto other = engine::GameObject::Create("Other");
  EXPECT_EQ(kept->name(), "Keeper");
  // Even an empty object carries its transform, which counts as a component.
  EXPECT_EQ(kept->GetComponents<engine::Component>().size(), 1u);  // the transform only
  // Loading an empty scene destroys the objects of the old one. Other shows that this really
  // happened, so the survival of Keeper means something.
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(R"({"objects":[]})", "Next"));
  EXPECT_FALSE(kept->destroyed());
  EXPECT_TRUE(other->destroyed());
}

TEST_F(PersistentFolderTest, LocalAssetBundles) {
  EXPECT_EQ(AppPersistentDataPathFileHelper::BasePath(), dir.string() + "/");
  const std::string text = "hi";
  // The bundle is built in memory with a single text asset, so the case needs no prepared file.
  std::vector<uint8_t> bytes = engine::bundle::WriteBundle(
      {{"assets/text/a.txt", engine::bundle::AssetKind::Text, engine::bundle::TextEncoding::Utf8, "",
        std::vector<uint8_t>(text.begin(), text.end())}});
  AppPersistentDataPathFileHelper::CreateLocalFile("ab/a.ab", &bytes);

  auto rel = AppPersistentDataPathFileHelper::GetLocalAssetBundle("ab/a.ab");
  ASSERT_NE(rel, nullptr);
  EXPECT_TRUE(rel->Contains("assets/text/a.txt"));
  // Released before the same file is opened again, this time through its full path.
  rel->Unload(true);
  auto full = AppPersistentDataPathFileHelper::GetLocalAssetBundleByFullPath((dir / "ab" / "a.ab").string());
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->Contains("assets/text/a.txt"));

  // A missing file is null without touching the loader; a file that is not a bundle is null.
  engine::LogCapture cap;
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalAssetBundle("ab/none.ab"), nullptr);
  // An empty log shows that the absence was noticed beforehand and not reported as a failed load.
  EXPECT_EQ(cap.entries().size(), 0u);
  std::vector<uint8_t> junk{'n', 'o', 'p', 'e'};
  AppPersistentDataPathFileHelper::CreateLocalFile("ab/junk.ab", &junk);
  EXPECT_EQ(AppPersistentDataPathFileHelper::GetLocalAssetBundle("ab/junk.ab"), nullptr);
}

/*
 * Tests the reference counts of open bundles: how a change on one record travels to its
 * dependencies, and which records close once counts reach zero. Records find each other by name
 * through a shared table, and each takes its dependency names from the manifest when it is opened.
 * A test therefore sets the manifest first, opens the records, moves counts with Raise and Lower,
 * and then runs the close walk from one record.
 */
#include "resources/AssetBundleLoadInfo.h"

#include "engine/assets/BundleFormat.h"
#include "resources/tests/ResTestSupport.h"

namespace restest {
namespace {

using AssetBundleSystem::AssetBundleLoadInfo;
using AssetBundleSystem::RelativeFileToInfo;
using engine::bundle::AssetKind;
using engine::bundle::TextEncoding;

// One well-formed hash serves all bundles, since no test here compares hashes.
constexpr const char* kHash = "00112233445566778899aabbccddeeff";

// A manifest built in memory: {bundle, [dependencies]} (contentpack refuses cycles).
std::shared_ptr<engine::AssetBundleManifest> Manifest(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& graph) {
  nlohmann::ordered_json j;
  j["bundles"] = nlohmann::ordered_json::array();
  for (const auto& [name, deps] : graph) j["bundles"].push_back({{"name", name}, {"hash", kHash}, {"dependencies", deps}});
  std::string error;
  auto m = engine::AssetBundleManifest::FromJson("AssetBundleManifest", j, &error);
  EXPECT_TRUE(m) << error;
  return m;
}

// Holds the table and the manifest that the records of one test share. The manifest starts as
// null, which stands for running without one.
class BundleRecordsTest : public ResTest {
 protected:
  // Opens a bundle holding one text asset and records it, its dependencies from the manifest
  // (none without one), the way the bundle loader does.
  std::shared_ptr<AssetBundleLoadInfo> Open(const std::string& name) {
    auto bytes = engine::bundle::WriteBundle(
        {{"assets/" + name + ".txt", AssetKind::Text, TextEncoding::Utf8, "", B("text of " + name)}});
    auto ab = engine::AssetBundle::LoadFromMemory(bytes);
    EXPECT_TRUE(ab);
    auto rec = std::make_shared<AssetBundleLoadInfo>(name, ab, table);
    // The names are taken once, at opening, so a manifest assigned later does not reach records
    // that already exist.
    if (manifest) rec->m_depsBundles = manifest->GetDirectDependencies(name);
    (*table)[name] = rec;
    return rec;
  }
  // Goes through SetRefCount because that call also passes the step on to the dependencies.
  static void Raise(AssetBundleLoadInfo& r) { r.SetRefCount(r.RefCount() + 1); }
  static void Lower(AssetBundleLoadInfo& r) { r.SetRefCount(r.RefCount() - 1); }
  int32_t Count(const std::string& name) const {
    auto it = table->find(name);
    // -100 marks a name that is not in the table, so a closed record cannot be mistaken for an
    // open one with count 0.
    return it == table->end() ? -100 : it->second->RefCount();
  }
  // Runs the close walk from the given record and returns the names in the order they were closed.
  std::vector<std::string> Closing(const std::shared_ptr<AssetBundleLoadInfo>& rec) {
    std::vector<std::string> closed;
    AssetBundleSystem::unloadAssetAndBundle(*table, rec, [&](AssetBundleLoadInfo& r) { closed.push_back(r.m_relativeFile); });
    return closed;
  }

  std::shared_ptr<RelativeFileToInfo> table = std::make_shared<RelativeFileToInfo>();
  std::shared_ptr<engine::AssetBundleManifest> manifest;
};

TEST_F(BundleRecordsTest, CountsFollowOpenDependenciesAndSkipTheOnesNotOpen) {
  manifest = Manifest({{"a", {"b", "missing", "c"}}, {"b", {"d"}}, {"c", {}}, {"d", {}}});
  auto d = Open("d");
  auto c = Open("c");
  auto b = Open("b");
  auto a = Open("a");
  // The step goes from a to b and c, and from b on to d. The name "missing" has no record and is
  // passed over without an error.
  Raise(*a);
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("b"), 1);
  EXPECT_EQ(Count("c"), 1);
  EXPECT_EQ(Count("d"), 1);
  Raise(*a);
  EXPECT_EQ(Count("d"), 2);
  // Each record keeps a tally of what it gave to each dependency; two raises gave b two references
  // and "missing" none.
  EXPECT_EQ(a->PassedTo("b"), 2);
  EXPECT_EQ(a->PassedTo("missing"), 0);
  Lower(*a);
  Lower(*a);
  for (const char* n : {"a", "b", "c", "d"}) EXPECT_EQ(Count(n), 0) << n;
  // The step is one whatever the jump of the stored value.
  a->SetRefCount(5);
  EXPECT_EQ(Count("a"), 5);
  EXPECT_EQ(Count("b"), 1);
  EXPECT_EQ(log->Count(engine::LogType::Error), 0u);
}

TEST_F(BundleRecordsTest, WithoutAManifestARecordHasNoDependenciesAndMovesAlone) {
  auto b = Open("b");
  auto a = Open("a");
  EXPECT_TRUE(a->m_depsBundles.empty());
  Raise(*a);
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("b"), 0);
  EXPECT_GT(a->m_deadTime, 119.0f);
}

// A dependency opened after its dependant was raised keeps the references of its own holder.
TEST_F(BundleRecordsTest, ADependencyOpenedLaterLosesNoReferencesItWasNotGiven) {
  manifest = Manifest({{"a", {"b"}}, {"b", {}}});
  auto a = Open("a");
  Raise(*a);  // b is not open: nothing passed
  auto b = Open("b");
  Raise(*b);  // b's own load
  // The tally for b is 0, so nothing is taken back from it. Lowering b regardless would drop it to
  // 0 while its own holder still uses it.
  Lower(*a);
  EXPECT_EQ(Count("a"), 0);
  EXPECT_EQ(Count("b"), 1);
  EXPECT_EQ(Closing(a), std::vector<std::string>{"a"});
  EXPECT_EQ(Count("b"), 1) << "b stays open until its own holder lets go";
  EXPECT_FALSE(b->destroyed());
  Lower(*b);
  EXPECT_EQ(Closing(b), std::vector<std::string>{"b"});
  EXPECT_TRUE(table->empty());
}

TEST_F(BundleRecordsTest, ACyclicManifestTerminatesAndBothRecordsCloseAtZero) {
  manifest = Manifest({{"a", {"b"}}, {"b", {"a"}}});
  auto a = Open("a");
  auto b = Open("b");
  // The step moves a to 1 and b to 1, meets a again and stops there with a log message.
  Raise(*a);
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("b"), 1);
  EXPECT_EQ(Logged("bundle dependency cycle"), 1u);
  Lower(*a);
  EXPECT_EQ(Count("a"), 0);
  EXPECT_EQ(Count("b"), 0);
  EXPECT_EQ(Logged("bundle dependency cycle"), 2u) << "once per operation";
  auto closed = Closing(a);
  // A dependency closes before the record that needs it, even when the two depend on each other.
  EXPECT_EQ(closed, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(table->empty());
  EXPECT_TRUE(a->destroyed());
  EXPECT_TRUE(b->destroyed());
}

TEST_F(BundleRecordsTest, ALongerCycleMovesEachCountByOne) {
  manifest = Manifest({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "b"}}});
  auto a = Open("a");
  auto b = Open("b");
  auto c = Open("c");
  // From b the step reaches c, then a. Both a and c lead back to b, which has already moved, so
  // each count changes by exactly one.
  Raise(*b);
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("b"), 1);
  EXPECT_EQ(Count("c"), 1);
  Lower(*b);
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(Count(n), 0) << n;
  EXPECT_EQ(Closing(c).size(), 3u);
}

TEST_F(BundleRecordsTest, TheCloseWalkClosesASharedDependencyOnce) {
  manifest = Manifest({{"top", {"left", "right"}}, {"left", {"base"}}, {"right", {"base"}}, {"base", {}}});
  auto base = Open("base");
  auto left = Open("left");
  auto right = Open("right");
  auto top = Open("top");
  Raise(*top);
  Raise(*left);  // another holder of left
  // One operation moves a record once, however many paths lead to it. Raising top gives base 1,
  // not 2, although left and right both need it; raising left brings it to 2.
  EXPECT_EQ(Count("base"), 2);
  Lower(*top);
  // Left still has its other holder and keeps base at 1, so the walk closes only right and then
  // top.
  EXPECT_EQ(Closing(top), (std::vector<std::string>{"right", "top"}));
  EXPECT_EQ(Count("base"), 1);
  EXPECT_EQ(Count("left"), 1);
  Lower(*left);
  EXPECT_EQ(Closing(left), (std::vector<std::string>{"base", "left"}));
  EXPECT_TRUE(table->empty());
  EXPECT_EQ(log->Count(engine::LogType::Error), 0u) << "a shared dependency is no cycle";
}

TEST_F(BundleRecordsTest, DestroyUnloadsTheBundleWithItsObjectsAndKeepsTheName) {
  auto a = Open("a");
  auto text = a->m_ab->LoadAsset<engine::TextAsset>("assets/a.txt");
  ASSERT_TRUE(text);
  a->m_assets["assets/a.txt"] = text;
  a->assetsObjRefCount[text] = 1;
  a->Destroy();
  // The test still holds its pointer, so the object's memory is valid, but the object itself now
  // tests as false. Code that keeps such pointers has to check the object as well as the pointer.
  EXPECT_FALSE(*text) << "objects read from the bundle are unloaded with it";
  EXPECT_TRUE(a->m_assets.empty());
  EXPECT_TRUE(a->assetsObjRefCount.empty());
  EXPECT_FALSE(a->m_ab);
  // The fixture keeps the table alive, so a null here means that Destroy itself let go of it.
  EXPECT_FALSE(a->m_relativeFileToInfo.lock());
  EXPECT_EQ(a->m_relativeFile, "a");
}

}  // namespace
}  // namespace restest

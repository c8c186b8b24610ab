/*
 * Checks how CheckVersionManager::SetResource merges downloaded data into the ResourceManager
 * table, given either one ResourceConfig or an AssetPack of items. Each test passes data to the
 * manager and then looks the entry up by id with Find. Both managers are process-wide singletons,
 * so the fixture resets them after each test to keep entries from leaking into the next one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "resources/AssetRecords.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace {

class SetResourceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResourceManager::ResetForTests();
    CheckVersionManager::ResetForTests();
  }
  static std::shared_ptr<ResourceConfig> Entry(const std::string& id, const std::string& path, int32_t size,
                                               const std::string& hash) {
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = id;
    rc->path = path;
    rc->extension = ".ab";
    rc->size = size;
    rc->hash = hash;
    return rc;
  }
};

TEST_F(SetResourceTest, ExistingEntryTakesTheDownloadedFieldsAndBecomesPersistent) {
  auto old = Entry("hero", "ui/", 10, "aaa");
  old->errorNum = 2;
  old->pathType = LoadPathType::Web;
  ResourceManager::Instance().Add(old);
  auto fresh = Entry("hero", "ui2/", -20, "bbb");
  fresh->resType = ResourceType::SpriteAtlas;
  fresh->priority = 7;
  CheckVersionManager::Instance().SetResource(fresh);
  auto got = ResourceManager::Instance().Find("hero");
  // Compares pointers, not contents: the registered object is updated in place, so code that
  // already holds it sees the new fields.
  ASSERT_EQ(got, old);
  EXPECT_EQ(got->path, "ui2/");
  // The sign is dropped rather than the value clamped: -20 becomes 20, not 0.
  EXPECT_EQ(got->size, 20);
  EXPECT_EQ(got->hash, "bbb");
  EXPECT_EQ(got->resType, ResourceType::SpriteAtlas);
  EXPECT_EQ(got->priority, 7);
  EXPECT_EQ(got->errorNum, 0);
  EXPECT_EQ(got->pathType, LoadPathType::PersistentDataPath);
}

TEST_F(SetResourceTest, UnknownEntryIsRegisteredItselfWithANonNegativeSize) {
  // The minimum int32_t has no positive counterpart, since its magnitude is 2147483648 and the
  // maximum is 2147483647. Plain negation would overflow, so only a non-negative result is
  // required below.
  auto fresh = Entry("map", "scene/", std::numeric_limits<int32_t>::min(), "ccc");
  fresh->errorNum = 3;
  CheckVersionManager::Instance().SetResource(fresh);
  auto got = ResourceManager::Instance().Find("map");
  ASSERT_EQ(got, fresh);
  EXPECT_GE(got->size, 0);
  EXPECT_EQ(got->errorNum, 0);
  EXPECT_EQ(got->pathType, LoadPathType::PersistentDataPath);
}

TEST_F(SetResourceTest, PackItemsAreCreatedOrUpdated) {
  // Registering "a" first sends that pack item down the update path, while "b" has to be created.
  ResourceManager::Instance().Add(Entry("a", "old/", 1, "x"));
  AssetPack pack;
  pack.datas.push_back({"a", "new/", ".txt", 5, "h1"});
  pack.datas.push_back({"b", "cfg/", ".bytes", 6, "h2"});
  CheckVersionManager::Instance().SetResource(pack);
  auto a = ResourceManager::Instance().Find("a");
  auto b = ResourceManager::Instance().Find("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->path + a->id + a->extension, "new/a.txt");
  EXPECT_EQ(a->hash, "h1");
  EXPECT_EQ(b->path + b->id + b->extension, "cfg/b.bytes");
  EXPECT_EQ(b->size, 6);
}

}  // namespace

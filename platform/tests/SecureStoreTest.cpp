#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/testing/RandomInputs.h"
#include "platform/fuzz/SecureStoreFuzz.h"
#include "platform/SecureStore.h"

namespace {

namespace fs = std::filesystem;

// A persistent folder of its own per test; the store's cache is dropped around each test.
class SecureStoreTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    SecureStore::ResetForTests();
    dir = fs::temp_directory_path() / ("securestore_" + std::to_string(std::random_device{}()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    Configure();
  }
  void TearDown() override {
    SecureStore::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    engine::Application::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    fs::remove_all(dir);
    coretest::CoreTest::TearDown();
  }
  void Configure() {
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = dir.string();
    engine::Application::Configure(cfg);
  }
  // A new run of the client: nothing cached, the files read again.
  void Restart() {
    SecureStore::ResetForTests();
    engine::PlayerPrefs::ResetForTests();
    Configure();
  }
  void UseDevice(const std::string& id) {
    auto p = engine::DeviceProfile::Current();
    p.deviceUniqueIdentifier = id;
    engine::DeviceProfile::SetCurrent(p);
  }
  std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir;
};

TEST_F(SecureStoreTest, ValuesSurviveARestartAndNeverReachTheFileInPlainText) {
  const std::string secret = "sign-0123456789-secret";
  EXPECT_TRUE(SecureStore::SetString("SignEnCode", secret));
  EXPECT_TRUE(SecureStore::SetString("other", ""));
  Restart();
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), secret);
  EXPECT_TRUE(SecureStore::HasKey("other"));
  EXPECT_EQ(SecureStore::GetString("missing", "dflt"), "dflt");
  const std::string bytes = FileBytes(dir / SecureStore::kFileName);
  EXPECT_EQ(bytes.rfind("GCSS1", 0), 0u);
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  EXPECT_EQ(bytes.find("SignEnCode"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / (std::string(SecureStore::kFileName) + ".tmp")));
  // Each write seals with a fresh salt and nonce.
  EXPECT_TRUE(SecureStore::SetString("SignEnCode", secret));
  EXPECT_NE(FileBytes(dir / SecureStore::kFileName), bytes);
}

TEST_F(SecureStoreTest, AFileFromAnotherDeviceOrAChangedByteOpensEmpty) {
  UseDevice("device-a");
  ASSERT_TRUE(SecureStore::SetString("SignEnCode", "abc"));
  UseDevice("device-b");
  EXPECT_FALSE(SecureStore::HasKey("SignEnCode"));
  UseDevice("device-a");
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "abc");

  const fs::path file = dir / SecureStore::kFileName;
  const std::string good = FileBytes(file);
  // Every region of the file is covered: header, salt, nonce, body and tag.
  for (size_t at : {size_t{2}, size_t{8}, size_t{25}, size_t{40}, good.size() - 1}) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    Restart();
    EXPECT_FALSE(SecureStore::HasKey("SignEnCode")) << "byte " << at;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
  Restart();
  EXPECT_FALSE(SecureStore::HasKey("SignEnCode"));
  // The next write replaces the unreadable file.
  EXPECT_TRUE(SecureStore::SetString("SignEnCode", "new"));
  Restart();
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "new");
}

TEST_F(SecureStoreTest, APlainPreferenceMovesOnceAndIsDeleted) {
  engine::PlayerPrefs::SetString("SignEnCode", "old-plain");
  ASSERT_TRUE(engine::PlayerPrefs::Save());
  SecureStore::MovePlainPreference("SignEnCode");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("SignEnCode"));
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "old-plain");
  Restart();
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("SignEnCode"));  // the deletion was saved
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "old-plain");
  EXPECT_EQ(FileBytes(dir / engine::PlayerPrefs::kFileName).find("old-plain"), std::string::npos);

  // A value already in the store wins over a stale plain one, which is still removed.
  engine::PlayerPrefs::SetString("SignEnCode", "stale");
  SecureStore::MovePlainPreference("SignEnCode");
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "old-plain");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("SignEnCode"));
  // Nothing to move: nothing changes.
  SecureStore::MovePlainPreference("SignEnCode");
  EXPECT_EQ(SecureStore::GetString("SignEnCode"), "old-plain");
}

TEST_F(SecureStoreTest, APlainValueStaysWhenTheStoreCannotBeWritten) {
  // A folder where the store's temporary file must go makes every write fail.
  fs::create_directories(dir / (std::string(SecureStore::kFileName) + ".tmp") / "x");
  engine::PlayerPrefs::SetString("SignEnCode", "keep-me");
  SecureStore::MovePlainPreference("SignEnCode");
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("SignEnCode"));
  EXPECT_EQ(engine::PlayerPrefs::GetString("SignEnCode"), "keep-me");
}

TEST_F(SecureStoreTest, DeleteKeyAndDeleteAllRemoveValuesForGood) {
  ASSERT_TRUE(SecureStore::SetString("a", "1"));
  ASSERT_TRUE(SecureStore::SetString("b", "2"));
  SecureStore::DeleteKey("a");
  Restart();
  EXPECT_FALSE(SecureStore::HasKey("a"));
  EXPECT_EQ(SecureStore::GetString("b"), "2");
  SecureStore::DeleteAll();
  EXPECT_FALSE(fs::exists(dir / SecureStore::kFileName));
  Restart();
  EXPECT_FALSE(SecureStore::HasKey("b"));
}

}  // namespace

namespace {
// Bounded random-input run of the sealed file (the libFuzzer program's entry): a file this
// device did not seal holds no value, and a sealed file reads back exactly when unchanged.
TEST_F(SecureStoreTest, RandomAndEditedFilesNeverGiveAValueTheyDoNotHold) {
  engine::LogCapture quiet;
  std::string foreign = std::string("\0GCSS1", 6) + std::string(44, '\x11') + R"({"SignEnCode":"abc"})";
  const std::vector<std::string> seeds = {"\x01", std::string("\x01\x02\x00\x01\x3c\x00\x80", 7),
                                          std::string("\x01\xff\xff\x00", 4), foreign};
  for (const auto& in : enginetest::RandomInputs(seeds, 300, 51)) {
    SCOPED_TRACE(in);
    securefuzz::SealedFile(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
}
}  // namespace

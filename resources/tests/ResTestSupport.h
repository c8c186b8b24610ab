/*
 * Gives each test a private directory tree and fresh singletons, so that neither files nor state
 * carry over. SetUp clears the singletons first, then points the application at the new folders,
 * opens the log capture and fills the path table; each step relies on the ones before it. TearDown
 * undoes this and deletes the tree last. UnloadRecorder can take the place of the real loader when
 * a test needs to see what was released.
 */
#pragma once
// Fixture of the resources tests: a clean engine and core, a temporary package folder and
// persistent folder configured as the application's, the path table filled, and helpers to
// write files and read the log.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/web/WebConfig.h"
#include "engine/web/WebDriver.h"
#include "resources/AssetPathManager.h"
#include "resources/CPathManager.h"
#include "resources/GameSceneManager.h"
#include "resources/ResourcesManager.h"
#include "resources/WebFileRead.h"

namespace restest {

namespace fs = std::filesystem;

// Compares a file with the expected bytes without printing them.
inline ::testing::AssertionResult Same(const fs::path& p, const std::string& expected) {
  // A file that can't be opened reads as empty, so it matches only an empty expectation. Equal
  // sizes with different bytes get their own note in the message, as the two numbers alone would
  // look like a match.
  std::ifstream in(p, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << p << " holds " << got.size() << " bytes, expected " << expected.size()
                                       << (got.size() == expected.size() ? " (contents differ)" : "");
}

// A facade loader that records what the registry unloads (and, with destroyAssets, destroys
// the unloaded objects as the bundle loader would); everything else is unused.
class UnloadRecorder : public ResourcesLoaderBase {
 public:
  std::vector<std::string> bundles;
  // Holding shared pointers keeps released objects alive, so a test can still inspect them after
  // the registry has dropped its own.
  std::vector<std::shared_ptr<engine::AssetObject>> objects;
  bool destroyAssets = false;
  void Init(const std::string&, const std::string&, int32_t) override {}
  std::shared_ptr<engine::AssetObject> LoadResources(const std::string&, const std::string&, const std::string&,
                                                     AssetLoadedEvents) override {
    return nullptr;
  }
  // Returns a new empty result, not null, so a caller can dereference it. As in the other load
  // methods, the passed events are never raised.
  Result AsyncLoadResources(const std::string&, const std::string&, const std::string&, LoadPriority,
                            AssetLoadedEvents) override {
    return std::make_shared<AsyncResourcesLoadResult>();
  }
  std::shared_ptr<engine::AssetObject> LoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&,
                                                           AssetLoadedEvents) override {
    return nullptr;
  }
  Result AsyncLoadSpriteFromAtlas(const std::string&, const std::string&, const std::string&, LoadPriority,
                                  AssetLoadedEvents) override {
    return std::make_shared<AsyncResourcesLoadResult>();
  }
  // The object is recorded before it is destroyed, and a null is recorded too but not destroyed.
  void UnloadResources(const std::shared_ptr<engine::AssetObject>& o) override {
    objects.push_back(o);
    if (destroyAssets && o) o->DestroyAsset();
  }
  void UnloadBundleByName(const std::string& n) override { bundles.push_back(n); }
  void OnUpdate() override {}
  void RecycleLoader(const Result&) override {}
  void Release() override {}
};

// Copies the characters without a terminator: B("x") is one byte.
inline std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs both before and after each test, so a test starts clean even if something outside this
// fixture touched the singletons.
inline void ResetResources() {
  Singleton<CPathManager>::ResetForTests();
  WebFileRead::ResetForTests();
  AssetPathManager::ResetForTests();
  GameSceneManager::ResetForTests();
  ResourcesManager::ResetForTests();
  engine::AssetBundle::ResetForTests();
  engine::WebDriver::ResetForTests();
  engine::WebConfig::ResetForTests();
}

// Derived fixtures must call this SetUp before their own steps, because it resets the managers and
// would wipe out anything installed earlier.
class ResTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    ResetResources();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep parallel runs and neighbouring tests apart, as
    // in restest_4711_SpriteTest_DegenerateRectanglesGiveNull.
    root = fs::temp_directory_path() /
           ("restest_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // A run that died earlier may have left a tree under the same process id.
    fs::remove_all(root);
    package = root / "package";
    persistent = root / "persistent";
    fs::create_directories(package / "StreamingAssets");
    fs::create_directories(persistent);
    engine::ApplicationConfig cfg;
    cfg.packageFolder = package.string();
    cfg.persistentFolder = persistent.string();
    engine::Application::Configure(cfg);
    log = std::make_unique<engine::LogCapture>();
    // Needs the folders configured above, and comes after the capture so that its messages can be
    // counted as well.
    Singleton<CPathManager>::Instance().InitPath("");
  }
  void TearDown() override {
    // The capture ends before the resets, so it does not cover what they log.
    log.reset();
    ResetResources();
    engine::Application::ResetForTests();
    coretest::CoreTest::TearDown();
    std::error_code ec;
    // The error code overload doesn't throw, so a file that can't be deleted does not fail a
    // finished test.
    fs::remove_all(root, ec);
  }

  // Creates missing parent folders and replaces an existing file. The temporary stream closes at
  // the end of its statement, so the bytes are written out before the caller goes on.
  static void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    Write(p, std::string(bytes.begin(), bytes.end()));
  }
  // Gives an empty string for a missing file, so check existence separately where the difference
  // matters.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t Logged(const std::string& text) const { return log->CountContaining(text); }

  CPathManager& paths() { return Singleton<CPathManager>::Instance(); }
  fs::path streaming() const { return package / "StreamingAssets"; }

  fs::path root, package, persistent;
  // Set only between SetUp and TearDown; Logged dereferences it and can't be used outside that
  // span.
  std::unique_ptr<engine::LogCapture> log;
};

}  // namespace restest

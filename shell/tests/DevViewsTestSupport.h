#pragma once
// Fixture of the developer-login, launcher and cinematic tests: the UI test fixture with a
// persistent folder of its own, a built-in resource file made of the demo package's real
// templates (read from the source tree, asset references dropped) plus texts the test adds,
// and the registry, pool, secure store and connection state reset around each test.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/runtime/Application.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "platform/SecureStore.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "ui/ViewRegistry.h"
#include "ui/tests/UITestSupport.h"

namespace devviews {

namespace fs = std::filesystem;

// The demo package's UI templates that ship in bundles (the pooled list items).
inline fs::path BundleTemplateDir() {
  return fs::path(GAMECORE_DEMO_CONTENT_DIR) / "Resource" / "UI" / "Prefabs";
}

// The template file `name` of the demo package (built-in by default) as JSON text, asset
// references dropped.
inline std::string TemplateJson(const std::string& name, const fs::path& folder = uitest::TemplateDir()) {
  std::ifstream in(folder / (name + ".prefab"));
  EXPECT_TRUE(in) << name;
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::ordered_json::parse(ss.str());
  uitest::StripAssets(j);
  return j.dump();
}

inline engine::bundle::EntryInput Entry(const std::string& name, engine::bundle::AssetKind kind, const std::string& text) {
  engine::bundle::EntryInput e;
  e.name = name;
  e.kind = kind;
  e.encoding = engine::bundle::TextEncoding::Utf8;
  e.data.assign(text.begin(), text.end());
  return e;
}

class DevViewsTest : public uitest::UITest {
 protected:
  void SetUp() override {
    uitest::UITest::SetUp();
    ResetShared();
    dir = fs::temp_directory_path() / ("devviews_" + std::to_string(std::random_device{}()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "persist");
    engine::ApplicationConfig cfg;
    cfg.persistentFolder = (dir / "persist").string();
    cfg.identifier = "com.example.game";
    engine::Application::Configure(cfg);
  }
  void TearDown() override {
    ResetShared();
    engine::Application::ResetForTests();
    std::error_code ec;
    fs::remove_all(dir, ec);
    uitest::UITest::TearDown();
  }
  static void ResetShared() {
    engine::Resources::ResetForTests();
    PoolManager::ResetForTests();
    ResourceManager::ResetForTests();
    SecureStore::ResetForTests();
    ViewRegistry::Instance().ResetForTests();
  }

  // Mounts a built-in resource file holding the named templates as "Prefabs/UI/<name>", the
  // given texts, and the named bundle templates as "Resource/UI/Prefabs/<name>".
  void MountBuiltins(const std::vector<std::string>& templates, const std::map<std::string, std::string>& texts = {},
                     const std::vector<std::string>& bundleTemplates = {}) {
    std::vector<engine::bundle::EntryInput> entries;
    for (const auto& t : templates)
      entries.push_back(Entry("Prefabs/UI/" + t, engine::bundle::AssetKind::Template, TemplateJson(t)));
    for (const auto& t : bundleTemplates)
      entries.push_back(
          Entry("Resource/UI/Prefabs/" + t, engine::bundle::AssetKind::Template, TemplateJson(t, BundleTemplateDir())));
    for (const auto& [name, text] : texts) entries.push_back(Entry(name, engine::bundle::AssetKind::Text, text));
    const auto bytes = engine::bundle::WriteBundle(std::move(entries));
    const fs::path file = dir / "builtin.bundle";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(engine::Resources::Mount(file.string()));
  }

  static void Click(const std::shared_ptr<engine::GameObject>& go) {
    ASSERT_TRUE(go);
    engine::UICamera::Notify(go, "OnClick");
  }
  static std::shared_ptr<engine::GameObject> Child(const std::shared_ptr<engine::GameObject>& root, const std::string& path) {
    auto tf = root->transform()->Find(path);
    EXPECT_TRUE(tf) << path;
    return tf ? tf->gameObject() : nullptr;
  }
  static std::string LabelText(const std::shared_ptr<engine::GameObject>& root, const std::string& path) {
    auto go = Child(root, path);
    auto l = go ? go->GetComponent<engine::UILabel>() : nullptr;
    EXPECT_TRUE(l) << path;
    return l ? l->text() : std::string("<no label>");
  }

  fs::path dir;
};

}  // namespace devviews

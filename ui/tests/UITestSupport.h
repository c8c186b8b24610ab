#pragma once
// Shared pieces of the UI view tests: a view service that records what the views ask of the
// view manager (and shows or hides the views registered with it, as the manager would), the
// demo package's built-in templates read from the source tree, and a fixture.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/LanguageManager.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/ObjectTree.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/WidgetTypes.h"
#include "engine/widgets/UITexture.h"
#include "fx/AniPlayManager.h"
#include "ui/PropertyLabelManager.h"
#include "ui/UITypes.h"
#include "ui/View.h"

namespace uitest {

class RecordingViewService : public IViewService {
 public:
  // "Show TipView", "Hide UI_Reatart", "ShowLuaNew CostTipView", "AddToTipsView X",
  // "CreateBlurBackground <object> <texture object>".
  std::vector<std::string> journal;
  std::map<std::string, Args> lastData;
  std::map<std::string, View*> views;  // shown and hidden through Showing / Hiding

  std::optional<float> UICameraOrthographicSize() const override { return 1.0f; }
  engine::Vector3 GetPerspectCameraPos(float x, float y, float z) override { return {x, y, z}; }
  void Show(const std::string& name, const Args& data) override {
    journal.push_back("Show " + name);
    lastData[name] = data;
    if (auto it = views.find(name); it != views.end()) it->second->Showing(data);
  }
  void Hide(const std::string& name) override {
    journal.push_back("Hide " + name);
    if (auto it = views.find(name); it != views.end() && it->second->IsShow()) it->second->Hiding();
  }
  void ShowLuaNew(const std::string& name, const Args& data) override {
    journal.push_back("ShowLuaNew " + name);
    lastData[name] = data;
  }
  void AddToTipsView(const std::string& name) override { journal.push_back("AddToTipsView " + name); }
  void CreateBlurBackground(const std::shared_ptr<engine::GameObject>& obj,
                            const std::shared_ptr<engine::UITexture>& texture) override {
    journal.push_back("CreateBlurBackground " + (obj ? obj->name() : std::string("null")) + " " +
                      (texture ? texture->gameObject()->name() : std::string("null")));
  }
  size_t Count(const std::string& entry) const {
    size_t n = 0;
    for (const auto& j : journal) n += j == entry;
    return n;
  }
};

// The demo package's template folder in the source tree, set when the build is configured.
inline std::filesystem::path TemplateDir() {
  return std::filesystem::path(GAMECORE_DEMO_CONTENT_DIR) / "Builtin/Prefabs/UI";
}

// Drops asset references (the atlas of the sprites): the tests read templates without the
// package's built-in resources.
inline void StripAssets(nlohmann::ordered_json& j) {
  if (j.is_object()) {
    if (j.contains("asset")) {
      j = nullptr;
      return;
    }
    for (auto& [k, v] : j.items()) {
      (void)k;
      StripAssets(v);
    }
  } else if (j.is_array()) {
    for (auto& v : j) StripAssets(v);
  }
}

// The built-in template `name`, instantiated into the scene.
inline std::shared_ptr<engine::GameObject> LoadTemplate(const std::string& name) {
  std::ifstream in(TemplateDir() / (name + ".prefab"));
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::ordered_json::parse(ss.str());
  StripAssets(j);
  std::string errors;
  const int id = engine::Debug::AddLogMessageReceived(
      [&errors](const std::string& message, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors += message + "\n";
      });
  auto doc = engine::ObjectTree::ReadDocument(j.dump(), name);
  engine::Debug::RemoveLogMessageReceived(id);
  EXPECT_EQ(errors, "") << name;
  if (!doc || doc->roots.size() != 1) return nullptr;
  auto go = engine::GameObject::Instantiate(doc->roots[0]);
  go->setName(name);
  return go;
}

// Stands for the root object's per-frame tick of the timed UI animations.
class AniPlayTicker : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "AniPlayTicker"; }
  void Update() override { AniPlayManager::Instance().Update(); }
};

class UITest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    AniPlayManager::ResetForTests();
    engine::GameObject::Create("AniPlayTicker")->AddComponent<AniPlayTicker>();
    PropertyLabelManager::ResetForTests();
    LanguageManager::ResetForTests();
    view = std::make_shared<RecordingViewService>();
    Services::SetView(view);
  }
  void TearDown() override {
    AniPlayManager::ResetForTests();
    PropertyLabelManager::ResetForTests();
    LanguageManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // Binds a view to its template and registers it with the recording view service.
  template <class V>
  std::unique_ptr<V> Bind(const std::string& templateName) {
    auto v = std::make_unique<V>();
    auto go = LoadTemplate(templateName);
    EXPECT_TRUE(go) << templateName;
    if (!go) return nullptr;
    go->SetActive(false);
    v->SetPrefab(go);
    view->views[v->viewName] = v.get();
    return v;
  }
  std::shared_ptr<RecordingViewService> view;
};

}  // namespace uitest

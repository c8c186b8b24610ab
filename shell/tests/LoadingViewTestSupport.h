#pragma once
// Fixture of the loading and notice view tests: the resources fixture (persistent folder, log
// capture, manual clock), a 1080 x 1920 screen with a UI root, its UI camera and one panel
// that the views' templates are put under (so that injected touches reach their buttons), a
// view service that shows and hides the views the test bound, recording root object and
// resources, the pre-login table filled by the test, and a bus recorder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ConfigManager.h"
#include "core/ConfigRows.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/TimerManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/WidgetTypes.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "platform/ExtendManager.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "resources/tests/ResTestSupport.h"
#include "resources/update/ResourcesUpdateManager.h"
#include "shell/views/loading/LoadingTextEffect.h"
#include "ui/UITypes.h"
#include "ui/ViewRegistry.h"
#include "ui/tests/UITestSupport.h"

namespace viewtest {

// Every bus message of the ids it listens to, in order.
class BusLog : public IMessage {
 public:
  struct Msg {
    int32_t cmd;
    Args data;
  };
  std::vector<Msg> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.push_back({cmd, data}); }
  size_t Count(int32_t cmd) const {
    size_t n = 0;
    for (const auto& m : got) n += m.cmd == cmd;
    return n;
  }
};

class ViewTest : public restest::ResTest {
 protected:
  static constexpr int kUI = 5;

  void SetUp() override {
    restest::ResTest::SetUp();
    ResetShared();
    engine::RegisterRenderTypes();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    engine::Screen::SetResolution(1080, 1920, true);
    rootGo = engine::GameObject::Create("UI Root");
    rootGo->setLayer(kUI);
    auto root = rootGo->AddComponent<engine::UIRoot>();
    root->scalingStyle = engine::UIRoot::Scaling::ConstrainedOnMobiles;
    root->manualWidth = 1080;
    root->fitWidth = true;
    root->fitHeight = false;
    root->UpdateScale();
    auto camGo = engine::GameObject::Create("Camera");
    camGo->setLayer(kUI);
    camGo->transform()->SetParent(rootGo->transform(), false);
    camera = camGo->AddComponent<engine::Camera>();
    camera->setOrthographic(true);
    camera->setOrthographicSize(1);
    camera->setNearClipPlane(-10);
    camera->setFarClipPlane(10);
    camera->setCullingMask(1 << kUI);
    camGo->AddComponent<engine::UICamera>();
    auto panelGo = engine::GameObject::Create("Panel");
    panelGo->setLayer(kUI);
    panelGo->transform()->SetParent(rootGo->transform(), false);
    panelGo->AddComponent<engine::UIPanel>()->setDepth(1);
    panel = panelGo->transform();

    views = std::make_shared<uitest::RecordingViewService>();
    Services::SetView(views);
    rootObject = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(rootObject);
    resources = std::make_shared<coretest::FakeResources>();
    Services::SetResources(resources);
    bus = std::make_shared<BusLog>();
    fsm = std::make_shared<coretest::FakeFSM>();
    Global::sceneFSM = fsm;
  }
  void TearDown() override {
    ResetShared();
    engine::Screen::ResetForTests();
    restest::ResTest::TearDown();
  }
  static void ResetShared() {
    LanguageManager::ResetForTests();
    ConfigManager::ResetForTests();
    LoadManager::ResetForTests();
    ResourcesUpdateManager::ResetForTests();
    HttpManager::ResetForTests();
    HttpRequestManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    ExtendManager::ResetForTests();
    ResTools::ResetForTests();
    LoadingTextEffect::ResetForTests();
    ViewRegistry::Instance().ResetForTests();
    engine::RenderTexture::ResetForTests();
    engine::Graphics::ResetForTests();
    engine::Shader::ResetForTests();
    engine::Input::ResetForTests();
    engine::ResetWidgetsForTests();
  }

  // A pre-login text (English column).
  static void PreText(const std::string& key, const std::string& english) {
    auto row = std::make_shared<PreLanguageConfig>();
    row->Keys = key;
    row->English = english;
    LanguageManager::Instance().preLangDic[key] = row;
  }
  // Listens on the bus for these ids.
  void Listen(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) Message::Instance().Add(id, bus);
  }

  // The view V bound to its built-in template under the test panel (Start and Adaptive run
  // here), known to the view service by its name. `prepare` may change the instance first.
  template <class V>
  std::shared_ptr<V> Bind(const std::string& name,
                          const std::function<void(const std::shared_ptr<engine::GameObject>&)>& prepare = nullptr) {
    auto go = uitest::LoadTemplate(name);
    EXPECT_TRUE(go) << name;
    if (!go) return nullptr;
    go->SetActive(false);
    go->transform()->SetParent(panel, false);
    if (prepare) prepare(go);
    auto v = std::make_shared<V>();
    v->SetPrefab(go);
    views->views[v->viewName] = v.get();
    return v;
  }
  std::shared_ptr<engine::GameObject> Child(const View& v, const std::string& path) const {
    return v.GetChildGO(path);
  }
  std::string Text(const View& v, const std::string& path) const {
    return v.GetChildGO(path)->GetComponent<engine::UILabel>()->text();
  }

  // A tap on the object's centre: down in one frame, up in the next.
  void Tap(const std::shared_ptr<engine::GameObject>& go) {
    const engine::Vector3 p = camera->WorldToScreenPoint(go->transform()->position());
    engine::Input::Inject(engine::InputEvent::TouchDown(p.x, p.y));
    Frame();
    engine::Input::Inject(engine::InputEvent::TouchUp());
    Frame();
  }
  // One frame of dt seconds, then the timers.
  void Step(double dt) {
    Frame(dt);
    TimerManager::Instance().Update();
  }
  // The bridge component the store hand-off goes through.
  void MakeExtendManager() {
    looper = engine::GameObject::Create("GameLooper");
    looper->AddComponent<ExtendManager>();
  }

  std::shared_ptr<engine::GameObject> rootGo, looper;
  std::shared_ptr<engine::Transform> panel;
  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<uitest::RecordingViewService> views;
  std::shared_ptr<coretest::FakeRoot> rootObject;
  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<BusLog> bus;
  std::shared_ptr<coretest::FakeFSM> fsm;
};

}  // namespace viewtest

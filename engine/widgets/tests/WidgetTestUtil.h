/*
 * Builds the small UI scene that widget tests run in and takes it down again. SetUp clears shared
 * engine state, registers the widget types, fixes the screen size, then creates the root, its
 * camera and two sprite atlases. The helpers hang panels and sprites under that root on the
 * camera's layer, and a tap feeds touch events through real frames. Because input, screen,
 * rendering and type registry are shared between tests, TearDown resets them too.
 */
#pragma once
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Physics.h"
#include "engine/render/RenderTypes.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/TestSupport.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/WidgetTypes.h"

namespace engine {

// A 1080 x 1920 screen with a UI root fitted by width (one UI pixel per screen pixel), its
// orthographic UI camera (size 1) on layer "UI", and helpers to add panels and sprites.
class WidgetTest : public EngineTest {
 protected:
  static constexpr int kUI = 5;
  void SetUp() override {
    EngineTest::SetUp();
    ResetRenderForTests();
    ResetWidgetsForTests();
    Input::ResetForTests();
    // TearDown empties the type registry, so the types have to be registered anew for each test
    // before one is created by name.
    RegisterWidgetTypes();
    // The resolution is set before UpdateScale below, so that the root is fitted to this screen:
    // width 1080 against manualWidth 1080.
    Screen::SetResolution(1080, 1920, true);
    rootGo = GameObject::Create("UI Root");
    rootGo->setLayer(kUI);
    root = rootGo->AddComponent<UIRoot>();
    root->scalingStyle = UIRoot::Scaling::ConstrainedOnMobiles;
    root->manualWidth = 1080;
    root->fitWidth = true;
    root->fitHeight = false;
    root->UpdateScale();
    auto camGo = GameObject::Create("Camera");
    camGo->setLayer(kUI);
    camGo->transform()->SetParent(rootGo->transform(), false);
    camera = camGo->AddComponent<Camera>();
    camera->setOrthographic(true);
    camera->setOrthographicSize(1);
    camera->setNearClipPlane(-10);
    camera->setFarClipPlane(10);
    // The mask holds one bit per layer: 1 << 5 is 32, so the camera draws layer 5 alone. An object
    // left on another layer would not show, which is why Child sets the layer too.
    camera->setCullingMask(1 << kUI);
    uiCamera = camGo->AddComponent<UICamera>();
    atlasA = std::make_shared<UIAtlas>("AtlasA");
    atlasA->AddSprite({"btn", 0, 0, 120, 60});
    atlasA->AddSprite({"bg", 0, 0, 300, 300});
    atlasB = std::make_shared<UIAtlas>("AtlasB");
    atlasB->AddSprite({"icon", 0, 0, 64, 64});
  }
  void TearDown() override {
    EngineTest::TearDown();
    ResetWidgetsForTests();
    ResetRenderForTests();
    Input::ResetForTests();
    Screen::ResetForTests();
    TypeRegistry::ResetForTests();
  }

  std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const std::string& name,
                                    Vector3 localPos = {}) {
    auto go = GameObject::Create(name);
    go->setLayer(kUI);
    // Passing false keeps the local values instead of the world ones, so the child takes on the
    // root's scale and localPos counts in the parent's units.
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->setLocalPosition(localPos);
    return go;
  }
  std::shared_ptr<UIPanel> Panel(const std::string& name, int depth, float z = 0) {
    auto p = Child(rootGo, name, {0, 0, z})->AddComponent<UIPanel>();
    p->setDepth(depth);
    return p;
  }
  std::shared_ptr<UISprite> Sprite(const std::shared_ptr<GameObject>& parent, const std::string& name,
                                   const std::shared_ptr<UIAtlas>& atlas, const std::string& sprite, int depth,
                                   Vector3 localPos = {}, bool collider = false) {
    auto go = Child(parent, name, localPos);
    if (collider) go->AddComponent<BoxCollider>();
    auto s = go->AddComponent<UISprite>();
    s->setAtlas(atlas);
    s->setSpriteName(sprite);
    s->setDepth(depth);
    s->autoResizeBoxCollider = true;
    // Comes last because it sizes the sprite from the atlas entry chosen above, for example "btn"
    // in atlasA with 120 x 60. The collider and the auto-resize flag are in place by then.
    s->MakePixelPerfect();
    return s;
  }
  // A tap at a screen point: down in one frame, up in the next.
  void Tap(float x, float y) {
    Input::Inject(InputEvent::TouchDown(x, y));
    Frame();
    Input::Inject(InputEvent::TouchUp());
    Frame();
  }

  std::shared_ptr<GameObject> rootGo;
  std::shared_ptr<UIRoot> root;
  std::shared_ptr<Camera> camera;
  std::shared_ptr<UICamera> uiCamera;
  std::shared_ptr<UIAtlas> atlasA, atlasB;
};

}  // namespace engine

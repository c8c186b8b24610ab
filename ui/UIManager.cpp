// UIManager, root half: construction, screen fit, layer panels, notch bars, match-3 scaling,
// cameras and the blurred background.
#include "ui/UIManager.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "resources/PoolManager.h"
#include "fx/BlurBackground.h"
#include "fx/CustomQualitySetting.h"
#include "ui/UITypes.h"

namespace {

// A function-local static is built on first use, so the slot is ready even when another static
// initialiser asks for the manager.
std::shared_ptr<UIManager>& InstanceSlot() {
  static std::shared_ptr<UIManager> p;
  return p;
}

// The panel order of construction: MapUI first, then layers 0 to 11.
constexpr UILayer kPanelLayers[] = {
    UILayer::MapUI,     UILayer::SceneSelectBuildingRect, UILayer::CastleLayoutDefault, UILayer::Scene,
    UILayer::Default,   UILayer::Secondary,               UILayer::Pupop,               UILayer::Guide,
    UILayer::Tip,       UILayer::Marquee,                 UILayer::NetMask,             UILayer::CastleCGUI,
    UILayer::OutMainUICamera};

// Logs and then raises, never returning, so the constructor can use each pointer after its check
// without another test.
[[noreturn]] void MissingObject(const std::string& what) {
  std::string msg = "UIManager: the scene has no " + what;
  engine::Debug::LogError(msg);
  errors::NullReference(msg);
}

// A quotient that must be finite before it is converted to int.
double Finite(double v) {
  // A screen of 800 by 0 gives infinity and 0 by 0 gives NaN; neither has an integer value, so the
  // fit stops here before a conversion is attempted.
  if (!std::isfinite(v)) errors::Overflow("UIManager: screen fit of a zero size");
  return v;
}

}  // namespace

// CreatePanels uses these strings as the names of the panel objects, so changing one renames an
// object in the scene. A value outside the enumeration gives an empty string.
const char* UILayerName(UILayer layer) {
  switch (layer) {
    case UILayer::SceneSelectBuildingRect: return "SceneSelectBuildingRect";
    case UILayer::CastleLayoutDefault: return "CastleLayoutDefault";
    case UILayer::Scene: return "Scene";
    case UILayer::Default: return "Default";
    case UILayer::Secondary: return "Secondary";
    case UILayer::Pupop: return "Pupop";
    case UILayer::Guide: return "Guide";
    case UILayer::Tip: return "Tip";
    case UILayer::Marquee: return "Marquee";
    case UILayer::NetMask: return "NetMask";
    case UILayer::CastleCGUI: return "CastleCGUI";
    case UILayer::OutMainUICamera: return "OutMainUICamera";
    case UILayer::None: return "None";
    case UILayer::MapUI: return "MapUI";
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// Instance and registration.

UIManager& UIManager::Instance() {
  // The slot is filled only after the constructor has returned. If construction raises, the slot
  // stays empty and the next call tries again. For the same reason nothing run by the constructor
  // may call Instance, as it would find the slot empty and start a second construction.
  auto& slot = InstanceSlot();
  if (!slot) {
    std::shared_ptr<UIManager> made(new UIManager());
    slot = made;
    Services::SetView(made);
    // Keeps the helpers other owners registered (the registry's sprites and built-ins).
    GameUtils::SceneServices services = GameUtils::GetSceneServices();
    // The lambda asks the static accessor at call time and captures no pointer, so after a reset
    // it returns null and not a dangling camera.
    services.uiCamera = [] { return UIManager::UICamera(); };
    services.clearPools = [] { PoolManager::Instance().Clear(); };
    GameUtils::SetSceneServices(std::move(services));
  }
  return *slot;
}

// Never creates the manager. The static camera getters rely on this to answer null before the UI
// exists, where Instance would begin construction and could raise.
UIManager* UIManager::InstanceIfExists() { return InstanceSlot().get(); }

std::shared_ptr<UIManager> UIManager::InstancePtr() {
  Instance();
  return InstanceSlot();
}

void UIManager::ResetForTests() {
  // The services are detached before the slot lets go of the manager. The static view lists are
  // not cleared: the next construction refills tipViews, while mainViews keeps changes made to it.
  if (InstanceSlot()) {
    Services::SetView(nullptr);
    GameUtils::ResetSceneServicesForTests();
  }
  InstanceSlot().reset();
}

UIManager::~UIManager() = default;

std::shared_ptr<engine::GameObject> UIManager::ScreenFixedObject() const { return screenFixed.lock(); }
std::shared_ptr<engine::GameObject> UIManager::ScreenMaskObject() const { return screenMask.lock(); }
std::shared_ptr<engine::UIRoot> UIManager::Root() const { return uiRoot.lock(); }

std::shared_ptr<engine::Camera> UIManager::UICamera() {
  auto* m = InstanceIfExists();
  return m ? m->uiCamera_.lock() : nullptr;
}
std::shared_ptr<engine::GameObject> UIManager::PerspectCameraObj() {
  auto* m = InstanceIfExists();
  return m ? m->perspectCameraObj_.lock() : nullptr;
}
std::shared_ptr<engine::Camera> UIManager::PerspectCamera() {
  auto* m = InstanceIfExists();
  return m ? m->perspectCamera_.lock() : nullptr;
}
std::shared_ptr<engine::Camera> UIManager::MiniMapCamera() { return nullptr; }

// Handed out by reference, so a caller that edits the list changes it for everyone, and the change
// outlives the manager.
std::vector<std::string>& UIManager::mainViews() {
  static std::vector<std::string> v{"MainView", "MainResBarView", "ActivityNoticeTipsView"};
  return v;
}
std::vector<std::string>& UIManager::tipViews() {
  static std::vector<std::string> v;
  return v;
}

UIManager::UIManager() {
  // Everything construction needs is checked before anything is changed.
  auto root = engine::GameObject::Find("UI Root");
  if (!root) MissingObject("\"UI Root\"");
  auto rootComp = root->GetComponent<engine::UIRoot>();
  if (!rootComp) MissingObject("UIRoot component on \"UI Root\"");
  auto camTf = root->transform()->Find("Camera");
  auto cam = camTf ? camTf->gameObject()->GetComponent<engine::Camera>() : nullptr;
  if (!cam) MissingObject("\"UI Root/Camera\" with a camera");
  auto perspTf = root->transform()->Find("PerspectCamera");
  auto persp = perspTf ? perspTf->gameObject()->GetComponent<engine::Camera>() : nullptr;
  if (!persp) MissingObject("\"UI Root/PerspectCamera\" with a camera");

  // Assigned and not appended, so names added under an earlier manager are dropped.
  tipViews() = {"TipView",         "WaitView",   "GetBagItemEffectView",        "MainResBarView",
                "ActivityNoticeTipsView", "CastleSceneCarOperationView", "BuildingOperationView", "NewTipView",
                "MarqueeView_PZ"};
  linkList.reserve(10);
  uiRoot = rootComp;
  uiRootTf = root->transform();
  uiCamera_ = cam;
  auto camGo = cam->gameObject();
  auto blur = camGo->GetComponent<::CreateBlurBackground>();
  // Only a newly added component is switched off; one the scene already carries keeps its state.
  if (!blur) {
    blur = camGo->AddComponent<::CreateBlurBackground>();
    blur->setEnabled(false);
  }
  createBlurBackground = blur;
  perspectCameraObj_ = perspTf->gameObject();
  // The object starts inactive, but the handle to its camera still works, so Init can set the
  // field of view.
  perspTf->gameObject()->SetActive(false);
  perspectCamera_ = persp;
  // The panels all hang below this root, so it has to survive a scene change together with them.
  engine::Object::DontDestroyOnLoad(root);
  // Init reads the root, its transform and both cameras through the members, so it must come after
  // they are set.
  Init();
  loadLuaViewResTimeOutTime = 15;
  loadLuaViewResTimeOutTime = static_cast<float>(engine::PlayerPrefs::GetInt("loadLuaViewResTimeOutTime_PreSet", 10));
}

// ---------------------------------------------------------------------------------------
// Fit and panels.

void UIManager::Init() {
  auto root = uiRoot.lock();
  auto cam = uiCamera_.lock();
  if (!root || !cam) errors::NullReference("UIManager.Init: the UI root or its camera is gone");
  const int32_t w0 = Global::designWidth;
  const int sw = engine::Screen::width();
  const int sh = engine::Screen::height();

  // Every quotient is computed and checked before anything is written.
  const double r = Finite(static_cast<double>(sw) / static_cast<double>(sh));
  // Wide screens keep a height of 1920 and derive the width; narrow ones keep the width and derive
  // the height. A screen of 1536 by 2048 has the ratio 0.75 and gets 1440 by 1920. One of 1080 by
  // 2160 has 0.5 and, with a design width of 1080, gets 1080 by 2160.
  const bool pad = r > 0.699999988079071;
  int32_t designWidth = Global::designWidth;
  int32_t designHeight;
  if (pad) {
    designWidth = checked::ToInt32(r * 1920.0);
    designHeight = 1920;
  } else {
    designHeight = checked::ToInt32(Finite(static_cast<double>(sh) / static_cast<double>(sw)) * w0);
  }
  // Real aspect divided by design aspect. It stays close to 1, because the design size was just
  // derived from the same screen ratio and only the rounding to whole units moves it.
  const float q = (static_cast<float>(sh) / static_cast<float>(sw)) /
                  (static_cast<float>(designHeight) / static_cast<float>(designWidth));
  if (!std::isfinite(q)) errors::Overflow("UIManager: screen fit of a zero size");

  root->scalingStyle = engine::UIRoot::Scaling::ConstrainedOnMobiles;
  root->fitWidth = false;
  root->fitHeight = false;
  // Exactly one side is constrained: the root scales by height on a wide screen and by width on a
  // narrow one. Both flags were cleared above so that a repeated Init cannot leave the two set.
  if (pad) {
    root->manualHeight = 1920;
    root->fitHeight = true;
    Global::isPadScreen = true;
  } else {
    root->manualWidth = w0;
    root->fitWidth = true;
    Global::isPadScreen = false;
    // An integer division: a deviceHeight of 2160 gives 120. The wide branch leaves the previous
    // value in place.
    Global::halfWidthOffset = (Global::deviceHeight - 1920) / 2;
  }
  Global::designWidth = designWidth;
  Global::designHeight = designHeight;
  cam->setOrthographicSize(1);

  // Dividing by the scale for 1 makes 68 degrees the field of view of an exact fit.
  if (auto persp = perspectCamera_.lock()) persp->setFieldOfView(CalcScale(q) * 68.0f / CalcScale(1.0f));

  // Init may run again for a new screen size; the test keeps it from building a second set of
  // panels.
  if (layerPanelDic.empty()) CreatePanels();

  float factor = 0;
  // Levels 1 and 2 render at a fraction of the design size, not of the current screen size, so
  // repeated calls do not shrink it further. With a design of 1080 by 2160, level 2 gives 864 by
  // 1728. Any other level leaves factor at 0 and the resolution alone.
  switch (CustomQualitySetting::GetResolutionLevel()) {
    case 2: factor = 0.8f; break;
    case 1: factor = 0.6f; break;
    default: break;
  }
  if (factor > 0) {
    engine::Screen::SetResolution(checked::ToInt32(static_cast<float>(Global::designWidth) * factor),
                                  checked::ToInt32(static_cast<float>(Global::designHeight) * factor), true);
  }
}

void UIManager::CreatePanels() {
  auto rootTf = uiRootTf.lock();
  // An unknown layer name gives -1, which is why the assignment further down is guarded; the
  // panels then stay on the default layer.
  const int uiLayer = engine::LayerMask::NameToLayer("UI");
  for (UILayer layer : kPanelLayers) {
    const int i = static_cast<int>(layer);
    auto go = engine::GameObject::Create(UILayerName(layer));
    auto tf = go->transform();
    tf->SetParent(rootTf, false);
    tf->setLocalPosition(engine::Vector3::zero());
    tf->setLocalRotation(engine::Quaternion::identity());
    tf->setLocalScale(engine::Vector3::one());
    auto panel = go->AddComponent<engine::UIPanel>();
    if (layer == UILayer::Scene) go->AddComponent<UISkipUI>();
    int depth;
    engine::Vector3 pos;
    int start;
    // MapUI stands outside the numbered scheme, with depth 5 and a starting queue of 2010.
    if (layer == UILayer::MapUI) {
      depth = 5;
      start = depth + 2005;
    } else {
      // Each step in i adds 50 to the depth and moves the panel 800 units along negative z. For i
      // = 3 that is depth 51 and z -2400.
      depth = 50 * i - 99;
      pos = {0, 0, layer == UILayer::OutMainUICamera ? -20000.0f : -800.0f * static_cast<float>(i)};
      // i = 3 starts at 2000 + 1500 + 51 = 3551 and i = 4 at 4101. The gap of 550 keeps a higher
      // layer drawing after a lower one as long as a panel's contents use fewer queue values than
      // that.
      start = 2000 + 500 * i + depth;
    }
    panel->setDepth(depth);
    tf->setLocalPosition(pos);
    panel->renderQueue = engine::UIPanel::RenderQueue::StartAt;
    panel->startingRenderQueue = start;
    if (uiLayer >= 0) go->setLayer(uiLayer);
    // The map holds the transforms strongly, unlike the handles used for the cameras and the root.
    layerPanelDic[layer] = tf;
  }
  layerPanelDic[UILayer::CastleLayoutDefault]->gameObject()->SetActive(true);
  // This layer starts hidden and has to be switched on explicitly.
  layerPanelDic[UILayer::OutMainUICamera]->gameObject()->SetActive(false);
}

// ---------------------------------------------------------------------------------------
// Layers.

std::shared_ptr<engine::Transform> UIManager::GetLayer(UILayer layer) const {
  // A layer without a panel, such as None, falls back to the UI root. AddChild raises for the same
  // input, and the layer setters ignore it.
  auto it = layerPanelDic.find(layer);
  if (it != layerPanelDic.end()) return it->second;
  return uiRootTf.lock();
}

void UIManager::SetLayerActive(UILayer layer, bool visible) {
  auto it = layerPanelDic.find(layer);
  if (it == layerPanelDic.end()) return;
  it->second->gameObject()->SetActive(visible);
}

void UIManager::SetLayerData(UILayer layer, int32_t engineLayer, const engine::Quaternion& rotation) {
  auto it = layerPanelDic.find(layer);
  if (it == layerPanelDic.end()) return;
  it->second->gameObject()->setLayer(engineLayer);
  it->second->setLocalRotation(rotation);
}

void UIManager::DisableLayers(bool disable) {
  for (const auto& [layer, tf] : layerPanelDic) {
    // Guide keeps its state either way. Passing false activates every other panel, including those
    // switched off one by one through SetLayerActive and the one CreatePanels left hidden.
    if (layer == UILayer::Guide) continue;
    tf->gameObject()->SetActive(!disable);
  }
}

void UIManager::AddChild(const std::shared_ptr<engine::Transform>& transform, UILayer layer) {
  if (!transform) errors::ArgumentNull("transform");
  auto it = layerPanelDic.find(layer);
  if (it == layerPanelDic.end())
    errors::Argument(std::string("UIManager.AddChild: layer ") + UILayerName(layer) + " has no panel");
  // A transform already registered is left where it is, even if another layer is asked for now. To
  // move it, call RemoveChild first.
  for (const auto& h : sceneDic)
    if (h == engine::Handle<engine::Transform>(transform)) return;
  transform->SetParent(it->second, false);
  transform->setLocalPosition(engine::Vector3::zero());
  transform->setLocalRotation(engine::Quaternion::identity());
  transform->setLocalScale(engine::Vector3::one());
  sceneDic.emplace_back(transform);
}

void UIManager::RemoveChild(const std::shared_ptr<engine::Transform>& transform) {
  engine::Handle<engine::Transform> h(transform);
  // Removal only forgets the transform, so that AddChild accepts it again; its parent and position
  // stay as they are.
  auto it = std::find(sceneDic.begin(), sceneDic.end(), h);
  if (it != sceneDic.end()) sceneDic.erase(it);
}

void UIManager::SetMatch3UIRect(bool scale) {
  auto cam = uiCamera_.lock();
  // An orthographic size of 5 shows five times the height, so the panels are rescaled in the same
  // call. Changing just one of the two would alter the apparent size of the whole UI.
  if (cam) cam->setOrthographicSize(scale ? 5.0f : 1.0f);
  for (const auto& [layer, tf] : layerPanelDic) tf->setLocalScale(scale ? vec5 : engine::Vector3::one());
}

// ---------------------------------------------------------------------------------------
// Notch bars.

void UIManager::ScreenFixed(UILayer layer, const std::string& viewName) {
  // The bars are instantiated once, and layer matters only on that call. Later calls just show or
  // hide them for the given view. If the prefab yields nothing, the handle stays empty and the
  // next call tries again.
  if (!screenFixed) {
    auto go = InstantiatePrefab("ScreenFixed", "ScreenFixed", layer);
    if (go) {
      screenFixed = go;
      auto cam = uiCamera_.lock();
      const float ortho = cam ? cam->orthographicSize() : 1.0f;
      if (auto top = go->transform()->Find("ScreenFixedTop")) {
        auto topGo = top->gameObject();
        if (auto anchor = topGo->GetComponent<engine::UIAnchor>()) anchor->pixelOffset.y = 0;
        if (auto sprite = topGo->GetComponent<engine::UISprite>()) {
          // The height follows the camera size at creation: 113 for size 1 and 565 for size 5. It
          // is not recomputed afterwards.
          sprite->setHeight(checked::ToInt32(std::ceil(ortho * 113.0f)));
          // Turned off before the box is written, otherwise the widget would overwrite the
          // collider with its own size.
          sprite->autoResizeBoxCollider = false;
          if (auto box = topGo->GetComponent<engine::BoxCollider>()) {
            const auto size = sprite->localSize();
            box->size = {size.x, size.y, 0};
            // At height 113 the centre lies at -56.5 + 20 = -36.5, so the box reaches from -93 to
            // 20 and its upper edge stands 20 units above the origin.
            box->center = engine::Vector3::up() * (-static_cast<float>(sprite->height()) * 0.5f + 20.0f);
          }
        }
      }
      if (auto bottom = go->transform()->Find("ScreenFixedBottom")) {
        auto bottomGo = bottom->gameObject();
        if (auto anchor = bottomGo->GetComponent<engine::UIAnchor>()) anchor->pixelOffset.y = 0;
        if (auto sprite = bottomGo->GetComponent<engine::UISprite>())
          sprite->setHeight(checked::ToInt32(std::ceil(ortho * 37.0f)));
      }
    }
  }
  // Locked afresh so that new and existing bars take the same path; the comparison avoids a
  // needless activation change.
  if (auto go = screenFixed.lock()) {
    const bool show = Global::IsShowFixedBarView(viewName);
    if (go->activeSelf() != show) go->SetActive(show);
  }
}

// ---------------------------------------------------------------------------------------
// Cameras and the blurred background.

std::optional<float> UIManager::UICameraOrthographicSize() const {
  // A missing camera gives an empty result, so the caller can tell it from a real size.
  auto cam = uiCamera_.lock();
  if (!cam) return std::nullopt;
  return cam->orthographicSize();
}

engine::Vector3 UIManager::GetPerspectCameraPos(float x, float y, float z) {
  auto cam = uiCamera_.lock();
  auto persp = perspectCamera_.lock();
  if (!cam || !persp) errors::NullReference();
  // The point is projected to the screen by the UI camera and taken back to the world by the
  // perspective one, so both show it at the same pixel. The depth seen from the first camera is
  // reused as the distance from the second.
  return persp->ScreenToWorldPoint(cam->WorldToScreenPoint({x, y, z}));
}

float UIManager::GetPerspectCameraAngle(float x, float y, float z) {
  auto persp = perspectCamera_.lock();
  if (!persp) errors::NullReference();
  // The angle in degrees between the line from the point to the camera and the backward axis (0,
  // 0, -1). With the camera at (0, 0, -10), the origin gives 0; the point (10, 0, 0) gives (-10,
  // 0, -10), a cosine of about 0.707 and so 45 degrees.
  const engine::Vector3 from = persp->transform()->position() - engine::Vector3{x, y, z};
  const engine::Vector3 to = engine::Vector3::back();
  const float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  // A point at the camera itself has no direction; returning 0 avoids a division by zero.
  if (denom < 1e-15f) return 0;
  // Rounding can push the quotient slightly past 1, for which acos would return NaN.
  const float dot = std::clamp(engine::Vector3::Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(dot) * 57.29578f;
}

void UIManager::CreateBlurBackground(const std::shared_ptr<engine::GameObject>& obj,
                                     const std::shared_ptr<engine::UITexture>& texture) {
  // The object is off while StartBackground runs and on again at the end, so a capture taken
  // inside that call cannot contain it. The object, the blur component and the texture may each be
  // missing.
  if (obj) obj->SetActive(false);
  if (auto blur = createBlurBackground.lock()) blur->StartBackground(texture);
  // A grey of 70/255, about 0.27, darkens the picture behind the view while leaving it opaque.
  if (texture) texture->setColor(engine::Color(70.0f / 255.0f, 70.0f / 255.0f, 70.0f / 255.0f, 1.0f));
  if (obj) obj->SetActive(true);
}

std::shared_ptr<::CreateBlurBackground> UIManager::BlurComponent() const { return createBlurBackground.lock(); }

std::shared_ptr<engine::Texture> UIManager::CachedBlurTexture() {
  // Null when the component is gone, and otherwise whatever the component currently has cached,
  // which may also be null.
  auto blur = createBlurBackground.lock();
  return blur ? blur->cacheTexture : nullptr;
}

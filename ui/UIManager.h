#pragma once
// UIManager: the UI root, its layer panels and the screen fit (UIManager.cpp), and the view
// manager that opens, stacks, hides and closes built-in and Lua views by name
// (UIManagerViews.cpp).
//
// The one instance is made on first use of Instance() from the scene's "UI Root" with its
// children "Camera" and "PerspectCamera"; without them construction fails with one
// NullReferenceException and builds nothing (a later call tries again). The instance
// registers itself as core's view service and as the source of the UI camera of
// GameUtils' scene helpers.
//
// Walks over the show list, the caches and the waiting set take a snapshot first and
// re-check membership before acting on each entry: views, Lua and the bus may change them
// while the manager calls out.
//
// Main thread only.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Services.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"
#include "engine/value/Value.h"
#include "ui/LuaViewHost.h"
#include "ui/UIAttribute.h"

namespace engine {
class Camera;
class GameObject;
class Transform;
class UIRoot;
class UITexture;
}  // namespace engine
class View;
class CreateBlurBackground;

// The name of a layer as its panel is named ("Scene", "MapUI", ...).
const char* UILayerName(UILayer layer);

class UIManager : public IViewService {
 public:
  // Constructs on first use (see above). Raises NullReferenceException when the scene lacks
  // the UI root or its cameras.
  static UIManager& Instance();
  // The instance, or null before construction.
  static UIManager* InstanceIfExists();
  // Instance(), shared (the Lua glue hands it out).
  static std::shared_ptr<UIManager> InstancePtr();
  // Drops the instance and its registrations (the scene objects are left alone).
  static void ResetForTests();

  // ---- cameras (static properties) --------------------------------------------------------
  static std::shared_ptr<engine::Camera> UICamera();
  static std::shared_ptr<engine::GameObject> PerspectCameraObj();
  static std::shared_ptr<engine::Camera> PerspectCamera();
  // A slot nothing in the system sets: always null.
  static std::shared_ptr<engine::Camera> MiniMapCamera();

  // "MainView", "MainResBarView", "ActivityNoticeTipsView".
  static std::vector<std::string>& mainViews();
  // The tip views that Back skips; AddToTipsView extends it.
  static std::vector<std::string>& tipViews();

  ~UIManager() override;

  // ---- UI root, layers, fit -----------------------------------------------------------------
  // Screen fit, perspective field of view, layer panels (created once) and resolution
  // level. A screen side of 0 raises OverflowException and changes nothing.
  void Init();
  const std::map<UILayer, std::shared_ptr<engine::Transform>>& LayerPanelDic() const { return layerPanelDic; }
  // The layer's panel, or the UI root for a layer without one.
  std::shared_ptr<engine::Transform> GetLayer(UILayer layer) const override;
  std::shared_ptr<engine::Transform> GetSceneLayer() const { return GetLayer(UILayer::Scene); }
  void SetLayerActive(UILayer layer, bool visible) override;
  void SetLayerData(UILayer layer, int32_t engineLayer, const engine::Quaternion& rotation);
  // Every panel but Guide's becomes inactive (true) or active (false).
  void DisableLayers(bool disable);
  // Reparents under the layer's panel (reset local values) and records it once; a layer
  // without panel raises ArgumentException.
  void AddChild(const std::shared_ptr<engine::Transform>& transform, UILayer layer);
  void RemoveChild(const std::shared_ptr<engine::Transform>& transform);
  const std::vector<engine::Handle<engine::Transform>>& SceneDic() const { return sceneDic; }
  void SetMatch3UIRect(bool scale);
  // The notch bars ("ScreenFixed"), shown exactly when Global::IsShowFixedBarView(viewName).
  void ScreenFixed(UILayer layer, const std::string& viewName);
  std::shared_ptr<engine::GameObject> ScreenFixedObject() const;
  engine::Vector3 GetPerspectCameraPos(float x, float y, float z) override;
  float GetPerspectCameraAngle(float x, float y, float z);
  static float CalcScale(float s) { return 1.5f * s + std::sqrt(s); }
  // Deactivates obj, arms the one-shot grab into texture, tints it (70, 70, 70, 255)/255 and
  // reactivates obj.
  void CreateBlurBackground(const std::shared_ptr<engine::GameObject>& obj,
                            const std::shared_ptr<engine::UITexture>& texture) override;
  // The capture component's cacheTexture (the last screenshot); null without one.
  std::shared_ptr<engine::Texture> CachedBlurTexture() override;
  // The restart dialog (UIHelper::ReatartCallBack1).
  void ReatartCallBack1(const std::string& title, const std::string& info, std::function<void()> callBack) override;
  std::optional<float> UICameraOrthographicSize() const override;

  // ---- templates and creation -------------------------------------------------------------
  // The registry's template, else the built-in "Prefabs/UI/" + template; from the pool when
  // one holds it; under the layer's panel (or the root). Null when there is no template.
  std::shared_ptr<engine::GameObject> InstantiatePrefab(const std::string& package, const std::string& templ,
                                                        UILayer layer);
  // Creates and caches the built-in view `name` of class `className`; null when its template
  // cannot be had even after a synchronous load.
  std::shared_ptr<View> CreateView(const std::string& className, const std::string& name);

  // ---- views --------------------------------------------------------------------------------
  // A built-in view. A name that the registry does not know, or whose class has no factory
  // yet, raises ArgumentException (after logging it).
  void Show(const std::string& name, const Args& data) override;
  void ShowLuaNew(const std::string& name, const Args& data) override;
  // The older Lua-view show, used by Back.
  void ShowLua(const std::string& name, UILayer layer, bool full, const Args& data);
  // The per-frame wait loop for Lua views waiting for their bundles.
  void Update();
  void Hide(const std::string& name) override;
  void HideOther(const std::string& name);
  void GuideHideOther(const std::string& name);
  void HideAll() override;
  void Back();
  void SetSpecBack(const std::string& name);
  void AddToTipsView(const std::string& name) override;
  bool IsShow(const std::string& name) override;
  bool IsShowMainView() { return IsShow("MainView"); }
  bool IsShowFocusView() { return IsShow("FocusView"); }
  bool CheckOnlyMainViewShow(bool send);
  bool OnlyMainViewShow() const;
  bool ChekHideResBar() const;
  // The cached Lua view; KeyNotFoundException for a name that is not cached.
  std::shared_ptr<ILuaView> GetLuaView(const std::string& name) const;
  const std::vector<std::string>& GetShowList() const { return showList; }
  std::optional<std::vector<std::string>> ShowList() override { return showList; }
  void LanguageChange();
  void Destroy(const std::string& name) override;
  void DestroyAll();
  void DestroyAllHideView(const Args& ignore);
  void ScreenMask(bool show);
  std::shared_ptr<engine::GameObject> ScreenMaskObject() const;
  void InitMask() { ShowLuaNew("NetMask", Args::Empty()); }
  void ShowMask(float delay = 0);
  void HideMask();
  void ShowUIMask(const std::string& name);
  void HideUIMask(const std::string& name);
  void ShowResBar() {}
  void HideResBar(UILayer, const std::string&) {}
  void LoadLuaViewResEnd() {}

  // ---- back stack -----------------------------------------------------------------------------
  void SetViewLink(const std::string& name);
  void AddToViewLink(const std::string& name);
  void RemoveFromLinkList(const std::string& name);
  void ChechLinkListLen();
  void CheckFullScreen(bool full, bool state);

  // ---- state (read by tests and tools) ---------------------------------------------------------
  const std::vector<std::string>& LinkList() const { return linkList; }
  const std::string& NowView() const { return nowView; }
  std::vector<std::string> WaitingNames() const;
  bool IsWaiting(const std::string& name) const;
  std::shared_ptr<View> GetView(const std::string& name) const;
  // The names of the built-in views that are now shown, in creation order.
  std::vector<std::string> ShownViewNames() const;
  float LoadLuaViewResTimeOutTime() const { return loadLuaViewResTimeOutTime; }
  std::shared_ptr<engine::UIRoot> Root() const;
  // createBlurBackground: the capture component on the UI camera (null without one).
  std::shared_ptr<::CreateBlurBackground> BlurComponent() const;

 private:
  UIManager();
  void CreatePanels();
  void DoShowLuaAfterLoad(const std::string& name, const std::shared_ptr<ILuaView>& view);
  std::shared_ptr<ILuaView> FindLuaView(const std::string& name) const;
  bool RemoveFromShowList(const std::string& name);
  void AddToShowList(const std::string& name);
  bool RemoveWaiting(const std::string& name);
  void EnterDefault(const std::string& name);

  template <class V>
  using NamedList = std::vector<std::pair<std::string, std::shared_ptr<V>>>;

  std::map<UILayer, std::shared_ptr<engine::Transform>> layerPanelDic;
  NamedList<View> viewDic;                      // in creation order
  NamedList<ILuaView> luaViewDic;               // in caching order
  NamedList<ILuaView> waitLoadResLuaViewDic;    // in waiting order
  std::vector<engine::Handle<engine::Transform>> sceneDic;
  std::vector<std::string> showList;
  std::vector<std::string> linkList;
  std::string nowView;
  engine::Handle<engine::UIRoot> uiRoot;
  engine::Handle<engine::Transform> uiRootTf;
  engine::Handle<engine::GameObject> screenFixed;
  engine::Handle<engine::GameObject> screenMask;
  float lastTime = 0;
  float loadLuaViewResTime = 0;
  float loadLuaViewResTimeOutTime = 15;
  engine::Handle<::CreateBlurBackground> createBlurBackground;
  engine::Vector3 vec5{5, 5, 1};

  engine::Handle<engine::Camera> uiCamera_;
  engine::Handle<engine::GameObject> perspectCameraObj_;
  engine::Handle<engine::Camera> perspectCamera_;
};

// The companion that shows the Lua views of the tutorial guide: never waits for bundles, no
// pools, masks, bus messages, notch bars or back stack.
class UIGuideManager {
 public:
  static UIGuideManager& Instance();
  static void ResetForTests();

  void ShowLuaNew(const std::string& name, const Args& data);
  bool IsShow(const std::string& name) const;
  void Hide(const std::string& name);
  // Hides every cached view and forgets them (they are not disposed).
  void ClearAll();
  const std::vector<std::string>& GetShowList() const { return showList; }

 private:
  std::vector<std::string> showList;
  std::vector<std::pair<std::string, std::shared_ptr<ILuaView>>> luaViewDic;
};

namespace engine::lua {
class BindingSets;
}
// The view manager's Lua glue (lua_UIManager.cpp); the script host adds it.
void AddUIManagerBindings(engine::lua::BindingSets& sets);

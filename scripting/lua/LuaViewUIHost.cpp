/*
 * Joins LuaView to the view manager, which works with ILuaView and ILuaViewHost. RegisterWithUI
 * installs a host whose CreateLuaView methods build a LuaView and wrap it in an adapter, and
 * Unwrap gets the LuaView back. It also supplies the capture function behind the blurred
 * background, which passes requests to the UI camera's grab component and returns the texture to
 * the view.
 */
#include "scripting/lua/LuaViewUIHost.h"

#include "core/GameUtils.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "scripting/lua/LuaView.h"
#include "fx/BlurBackground.h"
#include "ui/UIManager.h"

namespace luaviewui {
namespace {

// Holds the view strongly, so the view lives at least as long as its adapter. Accessors that
// return references point into the view's own fields and show later changes.
class LuaViewAdapter final : public ILuaView {
 public:
  explicit LuaViewAdapter(std::shared_ptr<LuaView> v) : v_(std::move(v)) {}
  const std::shared_ptr<LuaView>& view() const { return v_; }

  const std::string& LuaName() const override { return v_->luaName; }
  UILayer Layer() const override { return v_->layer; }
  bool IsFull() const override { return v_->isFull; }
  const std::map<std::string, std::string>& NeedRes() const override { return v_->needRes; }
  bool NeedResHasAllLoad() const override { return v_->needResHasAllLoad; }
  const std::string& PrefabPackage() const override { return v_->prefabPackage; }
  bool CanShowLoadLevelUpUI() const override { return v_->canShowLoadLevelUpUI; }
  std::shared_ptr<engine::GameObject> MGameObject() const override { return v_->mGameObject; }
  bool ViewHasInit() const override { return v_->viewHasInit; }
  const Args& ShowViewData() const override { return v_->showViewData; }
  void SetShowViewData(const Args& data) override { v_->showViewData = data; }
  // Passing true makes the next Show call the module's LanguageText again.
  void SetLanguageText(bool due) override { v_->isLanguageText = due; }

  void LoadNeedResAssetBundle(const Args& data) override { v_->LoadNeedResAssetBundle(data); }
  void InitLuaView(const std::shared_ptr<engine::GameObject>& instance) override { v_->InitLuaView(instance); }
  void Show(const Args& data) override { v_->Show(data); }
  void Hide() override { v_->Hide(); }
  void Back() override { v_->Back(); }
  void Dispose() override { v_->Dispose(); }
  void ScrollCallBack() override { v_->ScrollCallBack(); }

 private:
  std::shared_ptr<LuaView> v_;
};

class Host final : public ILuaViewHost {
 public:
  // Requires the module but binds no object; parameters and InitLuaView come later.
  std::shared_ptr<ILuaView> CreateLuaView(const std::string& name) override {
    return Wrap(std::make_shared<LuaView>(name));
  }
  // Takes a finished instance, so Init and Adaptive have already run when this returns.
  std::shared_ptr<ILuaView> CreateLuaView(const std::string& name, UILayer layer, bool full,
                                          const std::shared_ptr<engine::GameObject>& instance) override {
    return Wrap(LuaView::Create(name, layer, full, instance));
  }
};

// The grab component the view manager put on the UI camera's object; null without one.
std::shared_ptr<CreateBlurBackground> UICameraGrab() {
  auto camera = UIManager::UICamera();
  if (!camera || !camera->gameObject()) return nullptr;
  return camera->gameObject()->GetComponent<CreateBlurBackground>();
}

}  // namespace

// Each call makes a new adapter, so two wrappers of one view are different pointers; compare views
// through Unwrap.
std::shared_ptr<ILuaView> Wrap(std::shared_ptr<LuaView> view) {
  if (!view) return nullptr;
  return std::make_shared<LuaViewAdapter>(std::move(view));
}

std::shared_ptr<LuaView> Unwrap(const std::shared_ptr<ILuaView>& view) {
  // Null, or an ILuaView of another class, gives null.
  auto adapter = std::dynamic_pointer_cast<LuaViewAdapter>(view);
  return adapter ? adapter->view() : nullptr;
}

// Each call installs a new host, but a capture function that is already set is kept.
void RegisterWithUI() {
  SetLuaViewHost(std::make_shared<Host>());
  if (LuaView::StartCreateBackground) return;
  LuaView::StartCreateBackground = [](const std::shared_ptr<LuaView>& view, bool withBlur) {
    // Looked up at each request, so a camera or component created after registration is found.
    auto grab = UICameraGrab();
    if (!grab) {
      GameUtils::LogWarning("LuaView " + (view ? view->luaName : std::string()) +
                            ": no UI camera grab component; no blurred background");
      return;
    }
    // Held weakly, so a pending capture does not keep a closed view alive; if the view is gone by
    // then, the callback does nothing.
    std::weak_ptr<LuaView> weak = view;
    grab->StartCreateBackground(
        [weak](const std::shared_ptr<engine::Texture2D>& texture) {
          if (auto v = weak.lock()) v->CreateBlurbackgroundEnd(texture);
        },
        withBlur);
  };
}

}  // namespace luaviewui

#pragma once
// The Lua half of the view manager, seen from ui: a screen whose logic is a Lua module
// (ILuaView, implemented by the Lua view host as LuaView) and the host that creates them
// (ILuaViewHost). ui never links the script host; the host registers itself here at
// start-up with SetLuaViewHost. Without a registered host, Lua views cannot be shown (the
// view manager logs that as an error).
#include <map>
#include <memory>
#include <string>

#include "core/Services.h"
#include "engine/value/Value.h"

namespace engine {
class GameObject;
}

class ILuaView {
 public:
  virtual ~ILuaView() = default;

  // ---- the module's parameters (GetParameter / GetParameterReLoad) ----------------------
  virtual const std::string& LuaName() const = 0;
  virtual UILayer Layer() const = 0;
  virtual bool IsFull() const = 0;
  // The bundles needed before the next show: resource name -> resource type name.
  virtual const std::map<std::string, std::string>& NeedRes() const = 0;
  // The needed bundles are known to be loaded (set by binding, or when nothing is needed).
  virtual bool NeedResHasAllLoad() const = 0;
  // The name of the template, which is also the registry entry that holds it.
  virtual const std::string& PrefabPackage() const = 0;
  // Set by the module; consulted by the view manager's main-view rule.
  virtual bool CanShowLoadLevelUpUI() const = 0;
  // The instance of the template; null until bound and after disposal.
  virtual std::shared_ptr<engine::GameObject> MGameObject() const = 0;
  virtual bool ViewHasInit() const = 0;

  // The data of the last show request.
  virtual const Args& ShowViewData() const = 0;
  virtual void SetShowViewData(const Args& data) = 0;
  // The module's LanguageText is due at the next show.
  virtual void SetLanguageText(bool due) = 0;

  // ---- life cycle --------------------------------------------------------------------------
  // Reads the parameters (LoadNeedResAssetBundle). A parameter of the wrong kind or a
  // duplicated bundle raises ScriptError; the view manager logs it and goes on.
  virtual void LoadNeedResAssetBundle(const Args& data) = 0;
  // Binds the instantiated template (InitLuaView).
  virtual void InitLuaView(const std::shared_ptr<engine::GameObject>& instance) = 0;
  virtual void Show(const Args& data) = 0;
  virtual void Hide() = 0;
  virtual void Back() = 0;
  virtual void Dispose() = 0;
  // The module's MoveCallBack (a recycled list reached its bottom).
  virtual void ScrollCallBack() {}
};

class ILuaViewHost {
 public:
  virtual ~ILuaViewHost() = default;
  // LuaView(name): a new host whose module is required at once; nothing is bound yet.
  virtual std::shared_ptr<ILuaView> CreateLuaView(const std::string& name) = 0;
  // LuaView(name, layer, full, instance): a host for an already instantiated template (its
  // module's Init and Adaptive run now).
  virtual std::shared_ptr<ILuaView> CreateLuaView(const std::string& name, UILayer layer, bool full,
                                                  const std::shared_ptr<engine::GameObject>& instance) = 0;
};

// The registered host (null while none is registered). Setting null unregisters it.
void SetLuaViewHost(std::shared_ptr<ILuaViewHost> host);
ILuaViewHost* GetLuaViewHost();

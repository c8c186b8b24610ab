#pragma once
// The native host of a screen whose logic is a Lua module (named luaName). It requires the
// module, reads its parameters (GetParameter / GetParameterReLoad), binds the instantiated
// template and forwards every step of the view's life to the module's functions by name:
// ReInit, Init(transform, host), Adaptive, LanguageText, Show(data), Hide, Back, Dispose,
// RecvMsg(cmd, data) and MoveCallBack. At binding it collects the template's sprite widgets
// of the atlases named by GetParameterReLoad (the template sprite registry lists them); later
// shows give them their atlases again from the resource registry and record each use in the
// view's unload table, which Hide releases. Functions are looked up once and cached in funcDic;
// the cache belongs to the state the view was made in, so after a Lua restart its
// references do nothing (logged once) instead of reaching a closed state.
//
// Lua errors inside module functions reach the caller (the view manager) as LuaError; a
// parameter of the wrong kind or a duplicated bundle name fails the parameter step with a
// ScriptError.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/Services.h"
#include "engine/lua/LuaState.h"

namespace engine {
class GameObject;
class Texture;
class Transform;
class UITexture;
class UISprite;
}  // namespace engine

class LuaView : public IMessage, public std::enable_shared_from_this<LuaView> {
 public:
  // Takes the current state and requires the module.
  explicit LuaView(const std::string& name);
  // Without requiring the module (Create).
  struct Instantiated {};
  LuaView(const std::string& name, Instantiated);
  // For an already instantiated template: sets the fields, applies PixelOffest, takes the
  // current state, then calls the module's Init(transform, view) and Adaptive(); the module
  // is not required.
  static std::shared_ptr<LuaView> Create(const std::string& name, UILayer layer, bool full,
                                         std::shared_ptr<engine::GameObject> object);
  ~LuaView() override;

  const std::string& LuaName() const { return luaName; }
  UILayer Layer() const { return layer; }
  bool IsFull() const { return isFull; }
  const std::shared_ptr<engine::GameObject>& MGameObject() const { return mGameObject; }

  void LoadNeedResAssetBundle(const Args& data);
  void InitLuaView(std::shared_ptr<engine::GameObject> object);
  void Show(const Args& data);
  void Hide();
  void Back();
  void Dispose();
  void RecvMsg(int32_t cmd, const Args& data) override;
  void ScrollCallBack();
  // Calls luaName.name with the elements of data (cached; a missing function does nothing).
  void CallFunc(const std::string& name, const Args& data = Args::Empty());
  int32_t GetViewHeight() const;
  // Safe-area offsets of the template: the anchor of child "Top" gets
  // Global::GetPixelOffestByName(luaName, layer), the anchor of child "Bottom"
  // Global::pixelOffestBottom; a missing child or anchor is skipped.
  void PixelOffest(const std::shared_ptr<engine::Transform>& tf);
  bool CheckNeddRes(int32_t) const { return true; }
  // Preloads what the module's GetParameter names (prefabPackage and needResAssetBundle texts).
  static void LoadLuaViewResource(const std::string& module);

  // Blurred background.
  void CreateBlurBackground(std::shared_ptr<engine::UITexture> w);
  void CreateBlurBackgroundForFull(std::shared_ptr<engine::UITexture> w, std::shared_ptr<engine::GameObject> object);
  void CreateBlurbackgroundEnd(std::shared_ptr<engine::Texture> texture);
  void DestoryBlurBackground();
  // The grab component's one-shot capture (CreateBlurBackground.StartCreateBackground): it
  // delivers the captured texture to CreateBlurbackgroundEnd after the next rendered frame.
  // Set by the effects layer; without one no capture is made.
  static inline std::function<void(const std::shared_ptr<LuaView>&, bool)> StartCreateBackground;

  // Fields, in the host's order.
  std::string luaName;
  UILayer layer = static_cast<UILayer>(0);
  bool isFull = false;
  bool isLanguageText = true;
  bool needReInit = true;
  bool canShowLoadLevelUpUI = false;
  std::shared_ptr<engine::GameObject> mGameObject;
  // Held weakly: the module keeps its host (a Lua userdata holding this view), so a strong
  // reference would keep a replaced state alive for ever.
  std::weak_ptr<engine::lua::LuaState> lua;
  std::map<std::string, engine::lua::LuaFunction> funcDic;
  bool isShow = false;
  Args showViewData;
  bool needResHasAllLoad = false;
  std::string prefabPackage;
  bool viewHasInit = false;
  std::map<std::string, std::string> needRes;  // resource name -> type name
  std::shared_ptr<engine::UITexture> blurUITexture;
  std::shared_ptr<engine::Texture> blurTexture2d;
  std::shared_ptr<engine::GameObject> hideObj;
  std::string KeyName;
  std::map<std::string, std::string> needResSecond;
  bool IsFirstShow = true;
  std::map<std::string, std::vector<std::shared_ptr<engine::UISprite>>> spriteList;

 private:
  // The sprite widgets of the instance that draw from the atlases of needResSecond, as the
  // template sprite registry lists them (once, at binding).
  void CollectAtlasUsers();
  // Later shows: every collected widget gets its atlas again from the registry, and each use
  // is recorded in this view's unload table (released at Hide).
  void RebindAtlases();
  // The cached (or newly found) function, or an empty one; logs once when the cache belongs
  // to a closed state.
  const engine::lua::LuaFunction* Find(const std::string& name, bool logMiss = false);
  bool closedLogged_ = false;
};

// A record the binding layer's debugger fills for one member of a host object.
class LuaValueInfo {
 public:
  std::string name;
  std::string valueType;
  std::string valueStr;
  bool isValue = false;
};

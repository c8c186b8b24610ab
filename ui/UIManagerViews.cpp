// UIManager, view half: template look-up, built-in and Lua views, the wait loop for Lua
// views' bundles, the back stack, masks and destruction.
#include <algorithm>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "ui/UIHelper.h"
#include "ui/UIManager.h"
#include "ui/View.h"
#include "ui/ViewRegistry.h"

namespace {

// Linear search that returns null on a miss, so callers treat a stored null and an absent name
// alike. The returned shared_ptr is a copy, so a view stays alive in the caller even after its
// entry is erased.
template <class V>
std::shared_ptr<V> FindIn(const std::vector<std::pair<std::string, std::shared_ptr<V>>>& list, const std::string& name) {
  for (const auto& [n, v] : list)
    if (n == name) return v;
  return nullptr;
}

// Removes the first entry with this name and reports whether there was one. Callers run it just
// before emplace_back, so a name stays unique and a replaced view moves to the end of the order.
template <class V>
bool EraseIn(std::vector<std::pair<std::string, std::shared_ptr<V>>>& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == name; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

void Send(int32_t cmd, const Args& data) { Message::Instance().Send(cmd, data); }

// Built-in views kept by HideOther: Guide, Tip and CastleCGUI; Lua views also Scene.
bool KeptBuiltin(UILayer l) { return l == UILayer::Guide || l == UILayer::Tip || l == UILayer::CastleCGUI; }
bool KeptLua(UILayer l) { return l == UILayer::Scene || KeptBuiltin(l); }
// The guide variant keeps fewer layers than HideOther: Tip and CastleCGUI views are hidden as
// well.
bool KeptGuideBuiltin(UILayer l) { return l == UILayer::Guide; }
bool KeptGuideLua(UILayer l) { return l == UILayer::Scene || l == UILayer::Guide; }
// Overrides the keep rules above: a view whose layer number is greater than 10 is hidden even if
// its layer is on a keep list. Layer 10 itself is still kept.
bool Above10(UILayer l) { return static_cast<int>(l) > 10; }

// The template object behind a registry value: a template asset or a scene object.
std::shared_ptr<engine::GameObject> InstantiateFrom(const std::shared_ptr<engine::Object>& obj,
                                                    const std::shared_ptr<engine::Transform>& parent) {
  // A template is tried before a scene object; an object of another type gives null, which callers
  // treat as no template.
  if (auto t = std::dynamic_pointer_cast<engine::Template>(obj)) return t->Instantiate(parent);
  if (auto go = std::dynamic_pointer_cast<engine::GameObject>(obj)) return engine::GameObject::Instantiate(go, parent);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Templates and creation.

std::shared_ptr<engine::GameObject> UIManager::InstantiatePrefab(const std::string& package, const std::string& templ,
                                                                 UILayer layer) {
  std::shared_ptr<engine::Object> source;
  Value v = ResourceManager::Instance().GetResource(package, templ);
  // A registry value counts only if it is a template or a scene object; anything else falls
  // through to the built-in prefab below.
  if (v.is(Value::Kind::Object)) {
    auto obj = v.asObject();
    if (std::dynamic_pointer_cast<engine::Template>(obj) || std::dynamic_pointer_cast<engine::GameObject>(obj))
      source = obj;
  }
  if (!source) {
    if (auto builtin = engine::Resources::Load<engine::Template>("Prefabs/UI/" + templ)) source = builtin;
  }
  // This test comes before the pool look-up, so a name with no template yields null even when a
  // pool holds an instance.
  if (!source) return nullptr;
  auto parent = GetLayer(layer);
  std::shared_ptr<engine::GameObject> go;
  auto& pools = PoolManager::Instance();
  // The pool is keyed by the template name alone; the package plays no part here.
  if (pools.IsHasPool(templ)) {
    go = pools.GetAtPool(templ, templ, parent);
  } else {
    go = InstantiateFrom(source, parent);
    if (go) go->setName(templ);
  }
  if (!go) return nullptr;
  // Local values are reset after parenting, for pooled and new objects alike, so an instance
  // doesn't carry over the scale or position of its last use.
  go->transform()->setLocalScale(engine::Vector3::one());
  go->transform()->setLocalPosition(engine::Vector3::zero());
  return go;
}

std::shared_ptr<View> UIManager::CreateView(const std::string& className, const std::string& name) {
  engine::Debug::Log("create View:" + name);
  const auto* entry = ViewRegistry::Instance().Find(className);
  // errors::Argument has to throw here, since the code below dereferences entry without another
  // check.
  if (!entry || !entry->factory) {
    std::string msg = "UIManager: no built-in view class " + className;
    if (entry) msg = "UIManager: the built-in view class " + className + " has no factory registered";
    engine::Debug::LogError(msg);
    errors::Argument(msg);
  }
  // Attribute and factory are copied out of the registry entry, so the loading calls below cannot
  // leave this function with a stale pointer into the registry.
  const UIAttribute attr = entry->attribute;
  auto factory = entry->factory;
  auto go = InstantiatePrefab(name, name, attr.Layer);
  if (!go) {
    // The first miss may just mean that the bundle is not loaded yet, so it is loaded
    // synchronously and the look-up repeated once. A second miss returns null to Show, which then
    // does nothing more.
    LoadManager::Instance().LoadSync("GameUI", name);
    go = InstantiatePrefab(name, name, attr.Layer);
  }
  if (!go) return nullptr;
  auto view = factory();
  if (!view) {
    // The instance already sits under its layer panel, so it must be destroyed when there is no
    // view to own it.
    engine::Object::Destroy(go);
    return nullptr;
  }
  // Name, layer and full-screen flag are set before SetPrefab, so they are in place for whatever
  // it runs. The view enters viewDic only after that, so GetView does not find it during
  // SetPrefab.
  view->viewName = name;
  view->layer = attr.Layer;
  view->isFull = attr.IsFull;
  view->SetPrefab(go);
  EraseIn(viewDic, name);
  viewDic.emplace_back(name, view);
  return view;
}

std::shared_ptr<View> UIManager::GetView(const std::string& name) const { return FindIn(viewDic, name); }

// Asks the views themselves, whereas IsShow(name) looks only at showList.
std::vector<std::string> UIManager::ShownViewNames() const {
  std::vector<std::string> out;
  for (const auto& [name, view] : viewDic)
    if (view && view->IsShow()) out.push_back(name);
  return out;
}

std::shared_ptr<ILuaView> UIManager::FindLuaView(const std::string& name) const { return FindIn(luaViewDic, name); }

std::shared_ptr<ILuaView> UIManager::GetLuaView(const std::string& name) const {
  auto v = FindLuaView(name);
  if (!v) errors::KeyNotFound(name);
  return v;
}

// ---------------------------------------------------------------------------------------
// Lists.

bool UIManager::RemoveFromShowList(const std::string& name) {
  auto it = std::find(showList.begin(), showList.end(), name);
  if (it == showList.end()) return false;
  showList.erase(it);
  return true;
}

// A name already listed keeps its old position. With [A, B], showing A again leaves [A, B], and
// Back, which searches from the end, still considers B first.
void UIManager::AddToShowList(const std::string& name) {
  if (!Contains(showList, name)) showList.push_back(name);
}

bool UIManager::RemoveWaiting(const std::string& name) { return EraseIn(waitLoadResLuaViewDic, name); }

// The names are copied, so the result stays valid while the waiting set changes.
std::vector<std::string> UIManager::WaitingNames() const {
  std::vector<std::string> out;
  for (const auto& [n, v] : waitLoadResLuaViewDic) out.push_back(n);
  return out;
}

bool UIManager::IsWaiting(const std::string& name) const { return FindIn(waitLoadResLuaViewDic, name) != nullptr; }

// True only once a view has been put in showList; a Lua view still waiting for its bundles does
// not count as shown.
bool UIManager::IsShow(const std::string& name) { return Contains(showList, name); }

void UIManager::AddToTipsView(const std::string& name) {
  if (!Contains(tipViews(), name)) tipViews().push_back(name);
}

void UIManager::ReatartCallBack1(const std::string& title, const std::string& info, std::function<void()> callBack) {
  UIHelper::ReatartCallBack1(title, info, std::move(callBack));
}

// Sends FullScreenView with true on opening and false on closing; a view that is not full screen
// sends nothing.
void UIManager::CheckFullScreen(bool full, bool state) {
  if (full) Send(MsgCMD::FullScreenView, Args{Value(state)});
}

// A Default view that is not the current one becomes it.
void UIManager::EnterDefault(const std::string& name) {
  if (nowView == name) return;
  // HideOther rather than Hide is used for the outgoing views: it leaves linkList alone, so Back
  // can still return to them. SetViewLink must run before nowView changes, because it pushes the
  // old nowView. Going from A to B pushes A and then makes B current.
  HideOther(name);
  SetViewLink(name);
  nowView = name;
}

// ---------------------------------------------------------------------------------------
// Built-in views.

void UIManager::Show(const std::string& name, const Args& data) {
  engine::Debug::Log("Show View:" + name);
  auto view = GetView(name);
  if (!view) {
    // The view name doubles as the class name in the registry.
    view = CreateView(name, name);
    if (!view) return;
  }
  // Only Default views replace one another. The others are hidden and the back stack updated
  // before this view's Showing runs; views on other layers simply open on top.
  if (view->layer == UILayer::Default) {
    EnterDefault(name);
    if (Global::NeedScreenFixed()) ScreenFixed(UILayer::Pupop, name);
  }
  view->Showing(data);
  AddToShowList(name);
  CheckFullScreen(view->isFull, true);
}

// ---------------------------------------------------------------------------------------
// Lua views.

void UIManager::ShowLuaNew(const std::string& name, const Args& data) {
  // A second request for a view still waiting is dropped together with its data; the first
  // request's data is the one shown.
  if (IsWaiting(name)) return;
  auto* host = GetLuaViewHost();
  auto view = FindLuaView(name);
  // A host is needed only to create a view, so a cached view can be shown again without one.
  if (!view && !host) {
    engine::Debug::LogError("UIManager: no Lua view host to show " + name);
    return;
  }
  // From here on, an exit that does not show the view has to lower this mask. The one exception is
  // the waiting path, where the mask stays up until Update or Hide takes the view out of the set.
  ShowUIMask(name);
  if (!view) {
    try {
      view = host->CreateLuaView(name);
    } catch (...) {
      HideUIMask(name);
      throw;
    }
    if (!view) {
      engine::Debug::LogError("UIManager: the Lua view host made no view for " + name);
      HideUIMask(name);
      return;
    }
  }
  // A failure while working out the needed bundles is only logged; the show goes on with whatever
  // NeedRes() then returns.
  try {
    view->LoadNeedResAssetBundle(data);
  } catch (const std::exception& e) {
    engine::Debug::LogError(name + " : 解析lua NeedResAssetBundle失败：" + e.what());
  }
  // The data is stored in the view because showing may happen frames later: DoShowLuaAfterLoad
  // reads it back through ShowViewData().
  view->SetShowViewData(data);
  if (!view->NeedResHasAllLoad() && !LoadManager::Instance().IsResourceAllLoad(view->NeedRes())) {
    // One timer serves the whole waiting set and restarts when a view joins. If A has waited 10 s
    // when B joins, both are then measured from 0 against the 15 s limit.
    loadLuaViewResTime = 0;
    EraseIn(waitLoadResLuaViewDic, name);
    waitLoadResLuaViewDic.emplace_back(name, view);
    Send(MsgCMD::ShowLuaNewLoadResBegin, Args::Empty());
    // No completion callback is passed; Update polls LoadManager to find out when the bundles are
    // there. The view is already in the waiting set when loading starts.
    LoadManager::Instance().LoadNew(view->NeedRes(), nullptr, "", false);
    return;
  }
  DoShowLuaAfterLoad(name, view);
}

// Final step for a Lua view whose bundles are loaded, reached directly from ShowLuaNew or later
// from Update. A view that already has its game object skips creation and is just shown again with
// the stored data.
void UIManager::DoShowLuaAfterLoad(const std::string& name, const std::shared_ptr<ILuaView>& view) {
  if (!view->MGameObject()) {
    const std::string pkg = view->PrefabPackage();
    auto go = InstantiatePrefab(pkg, pkg, view->Layer());
    if (!go) {
      LoadManager::Instance().LoadSync("GameUI", pkg);
      go = InstantiatePrefab(pkg, pkg, view->Layer());
    }
    if (!go) {
      // The view cannot be shown: its mask must not stay up.
      HideUIMask(name);
      return;
    }
    // A new Lua view enters the cache only once it has an object. Until then FindLuaView does not
    // know it, even while it waits for bundles.
    EraseIn(luaViewDic, name);
    luaViewDic.emplace_back(name, view);
    view->InitLuaView(go);
  }
  const UILayer layer = view->Layer();
  // Other views are hidden before this one is listed and shown; the loading mask is lowered just
  // before Show runs.
  if (layer == UILayer::Default) EnterDefault(name);
  HideUIMask(name);
  AddToShowList(name);
  view->Show(view->ShowViewData());
  CheckFullScreen(view->IsFull(), true);
  Send(MsgCMD::ShowLuaView, Args{Value(name)});
  if (layer == UILayer::Default && Global::NeedScreenFixed()) ScreenFixed(UILayer::Pupop, name);
  CheckOnlyMainViewShow(true);
}

// Shows at once without bundle waiting or a UI mask. Unlike ShowLuaNew, it creates the prefab
// first and hands it to the host together with the layer and full-screen flag.
void UIManager::ShowLua(const std::string& name, UILayer layer, bool full, const Args& data) {
  auto view = FindLuaView(name);
  if (!view) {
    auto* host = GetLuaViewHost();
    if (!host) {
      engine::Debug::LogError("UIManager: no Lua view host to show " + name);
      return;
    }
    auto go = InstantiatePrefab("", name, layer);
    if (go) {
      view = host->CreateLuaView(name, layer, full, go);
      if (view) luaViewDic.emplace_back(name, view);
    }
  }
  if (view) {
    if (layer == UILayer::Default) EnterDefault(name);
    view->Show(data);
    AddToShowList(name);
    CheckFullScreen(view->IsFull(), true);
  }
  if (layer == UILayer::Default && Global::NeedScreenFixed()) ScreenFixed(UILayer::Pupop, name);
}

void UIManager::Update() {
  // Both timers stand still while nothing waits.
  if (waitLoadResLuaViewDic.empty()) return;
  const float dt = engine::Time::deltaTime();
  lastTime += dt;
  loadLuaViewResTime += dt;
  auto& loads = LoadManager::Instance();
  std::vector<std::pair<std::string, std::shared_ptr<ILuaView>>> ready;
  // Ready views are only collected in this pass and shown in the next one, since showing calls
  // into views and Lua, which may change the set. Comparing the pointer as well as the name also
  // catches an entry replaced by another view of the same name.
  const auto snapshot = waitLoadResLuaViewDic;
  for (const auto& [name, view] : snapshot) {
    if (FindIn(waitLoadResLuaViewDic, name) != view) continue;  // left the set meanwhile
    // Readiness is tested before errors and time-out, so a view whose bundles complete in the very
    // frame that reaches 15 s is still shown.
    if (loads.IsResourceAllLoad(view->NeedRes())) {
      ready.emplace_back(name, view);
      continue;
    }
    if (lastTime > 5) engine::Debug::Log("正在加载 " + name + " 的资源  Time:" + std::to_string(loadLuaViewResTime));
    if (loads.IsResourceAllHasDownloadError(view->NeedRes()) || loadLuaViewResTime >= loadLuaViewResTimeOutTime) {
      // The failed view leaves the set before anything is called, so a failure further on
      // cannot leave it waiting to fail again.
      RemoveWaiting(name);
      engine::Debug::LogError("UI " + name + "资源下载失败，跳过UI显示\n" + loads.GetUnCompleteResources(view->NeedRes()));
      HideUIMask(name);
      Show("TipViewCenter",
           Args{Value(LanguageManager::Instance().GetLanguage("connection_internet_unstable_title_try_again", true)),
                Value(false), Value(0)});
    }
  }
  for (const auto& [name, view] : ready) {
    if (FindIn(waitLoadResLuaViewDic, name) != view) continue;
    RemoveWaiting(name);
    DoShowLuaAfterLoad(name, view);
  }
  // Progress is logged about every 5 s. The reset waits until after the loop so that the views
  // still loading in this frame can be logged too.
  if (lastTime > 5) {
    engine::Debug::Log("加载资源delta = " + std::to_string(dt));
    lastTime = 0;
  }
  // Reached only if something was waiting at the start of this call, so an idle manager does not
  // send the message frame after frame.
  if (waitLoadResLuaViewDic.empty()) Send(MsgCMD::ShowLuaNewBeginLoadResEnd, Args::Empty());
}

// ---------------------------------------------------------------------------------------
// Hiding.

void UIManager::Hide(const std::string& name) {
  // Stays None when the name is in neither cache, which skips the back-stack clean-up below.
  // OnCloseView is sent even then.
  UILayer layer = UILayer::None;
  if (auto view = GetView(name)) {
    layer = view->layer;
    view->Hiding();
    // The full-screen message depends on the name having been listed, so hiding a view twice
    // reports the close once.
    if (RemoveFromShowList(name)) CheckFullScreen(view->isFull, false);
  } else if (auto lua = FindLuaView(name)) {
    layer = lua->Layer();
    lua->Hide();
    if (RemoveFromShowList(name)) CheckFullScreen(lua->IsFull(), false);
  }
  // For a new Lua view still loading, this is the step that cancels it: it is not cached yet, so
  // neither branch above found it. Its mask is lowered because Update will no longer do so.
  if (RemoveWaiting(name)) HideUIMask(name);
  if (layer == UILayer::Default) {
    // Clearing nowView lets EnterDefault run in full when this view is opened again; removing the
    // link keeps Back from reopening a view that was closed on purpose.
    if (nowView == name) nowView.clear();
    RemoveFromLinkList(name);
  }
  Send(MsgCMD::OnCloseView, Args{Value(name)});
  CheckOnlyMainViewShow(true);
}

namespace {
// Shared loop of HideOther and GuideHideOther. It walks a copy of the show list and checks the
// live list before acting, because hiding one view may close others. A view leaves the list before
// its hide method runs, so code called from there sees it as not shown. Names in neither cache are
// left in the list.
template <class KeepB, class KeepL, class GetV, class GetL, class RemoveF>
void HideOthers(const std::vector<std::string>& snapshot, const std::vector<std::string>& live, const std::string& name,
                KeepB keepBuiltin, KeepL keepLua, GetV getView, GetL getLua, RemoveF removeAndFull) {
  for (const auto& n : snapshot) {
    if (n == name || !Contains(live, n)) continue;
    if (auto view = getView(n)) {
      if (keepBuiltin(view->layer) && !Above10(view->layer)) continue;
      removeAndFull(n, view->isFull);
      view->Hiding();
    } else if (auto lua = getLua(n)) {
      if (keepLua(lua->Layer()) && !Above10(lua->Layer())) continue;
      removeAndFull(n, lua->IsFull());
      lua->Hide();
    }
  }
}
}  // namespace

void UIManager::HideOther(const std::string& name) {
  const auto snapshot = showList;
  HideOthers(
      snapshot, showList, name, KeptBuiltin, KeptLua, [this](const std::string& n) { return GetView(n); },
      [this](const std::string& n) { return FindLuaView(n); },
      [this](const std::string& n, bool full) {
        RemoveFromShowList(n);
        CheckFullScreen(full, false);
      });
}

void UIManager::GuideHideOther(const std::string& name) {
  const auto snapshot = showList;
  HideOthers(
      snapshot, showList, name, KeptGuideBuiltin, KeptGuideLua, [this](const std::string& n) { return GetView(n); },
      [this](const std::string& n) { return FindLuaView(n); },
      [this](const std::string& n, bool full) {
        RemoveFromShowList(n);
        CheckFullScreen(full, false);
      });
  // The guide's own view is opened without data if it is not listed yet; if it is, it is left as
  // it stands.
  if (!IsShow(name)) ShowLuaNew(name, Args::Empty());
}

// Hides the listed views whatever their layer, and the screen mask. Views waiting for bundles and
// the back stack are not touched here.
void UIManager::HideAll() {
  const auto snapshot = showList;
  for (const auto& n : snapshot) {
    if (!IsShow(n)) continue;
    if (auto view = GetView(n)) {
      RemoveFromShowList(n);
      view->Hiding();
      CheckFullScreen(view->isFull, false);
    } else if (auto lua = FindLuaView(n)) {
      RemoveFromShowList(n);
      lua->Hide();
      CheckFullScreen(lua->IsFull(), false);
    }
  }
  ScreenMask(false);
}

// ---------------------------------------------------------------------------------------
// Back stack.

void UIManager::SetViewLink(const std::string& name) {
  // Login and loading views leave the back stack unchanged when they open.
  if (name == "LoginView" || name == "LoadingView") return;
  ChechLinkListLen();
  // Opening MainView starts the history afresh. For another view its own older entry is removed,
  // so the stack does not lead back to the view being opened.
  if (name == "MainView") {
    linkList.clear();
  } else {
    auto it = std::find(linkList.begin(), linkList.end(), name);
    if (it != linkList.end()) linkList.erase(it);
  }
  // What is pushed is the view being left, not name; EnterDefault updates nowView only afterwards.
  linkList.push_back(nowView);
}

// Moves a name to the top of the stack rather than duplicating it: [A, B, C] with A added becomes
// [B, C, A].
void UIManager::AddToViewLink(const std::string& name) {
  if (name.empty()) return;
  auto it = std::find(linkList.begin(), linkList.end(), name);
  if (it != linkList.end()) linkList.erase(it);
  linkList.push_back(name);
}

void UIManager::RemoveFromLinkList(const std::string& name) {
  // MainView's link survives its own hiding, so Back can still lead to it.
  if (name == "MainView") return;
  auto it = std::find(linkList.begin(), linkList.end(), name);
  if (it != linkList.end()) linkList.erase(it);
}

// Callers trim before they push. With 10 entries one is dropped, leaving 9, and the push brings it
// back to 10. A MainView at the bottom is kept and the entry above it goes instead.
void UIManager::ChechLinkListLen() {
  if (linkList.size() <= 9) return;
  if (linkList.front() == "MainView")
    linkList.erase(linkList.begin() + 1);
  else
    linkList.erase(linkList.begin());
}

void UIManager::SetSpecBack(const std::string& name) {
  ChechLinkListLen();
  linkList.push_back(name);
}

// Closes the newest view that is not a tip, or returns to the previous Default view. With A opened
// from M, the stack ends in M: Back finds A on the Default layer, leaves it in place at first,
// pops M, hides A through HideOther and shows M again.
void UIManager::Back() {
  if (linkList.empty()) linkList.push_back("MainView");
  std::string target;
  for (auto it = showList.rbegin(); it != showList.rend(); ++it) {
    if (!Contains(tipViews(), *it)) {
      target = *it;
      break;
    }
  }
  // When the list holds nothing but tip views, the oldest one is taken.
  if (target.empty() && !showList.empty()) target = showList.front();
  if (target.empty()) return;

  UILayer layer;
  if (auto view = GetView(target))
    layer = view->layer;
  else if (auto lua = FindLuaView(target))
    layer = lua->Layer();
  else
    return;
  // Views on these layers are not closed directly: Scene and Default views go on to the stack step
  // below, and a CastleCGUI view just stays open.
  const bool stays = (layer == UILayer::Scene || layer == UILayer::Default || layer == UILayer::CastleCGUI) && !Above10(layer);
  if (!stays) Hide(target);
  Send(MsgCMD::OnCloseView, Args{Value(target)});
  // For a view on another layer, such as a popup, Back is finished here and the stack is not
  // consumed.
  if (layer != UILayer::Scene && layer != UILayer::Default) return;

  std::string considered = target;
  if (!linkList.empty()) {
    // Copied and popped before anything is shown, because Show can reach SetViewLink, which edits
    // linkList itself.
    const std::string p = linkList.back();
    linkList.pop_back();
    considered = p;
    HideOther(p);
    // With no current view, EnterDefault cannot return early when p is shown again.
    nowView.clear();
    if (ViewRegistry::Instance().Has(p)) {
      Show(p, Args::Empty());
      if (auto view = GetView(p)) view->Back();
    } else if (auto lua = FindLuaView(p)) {
      // A view that still holds data from its last show is reopened with that data; otherwise the
      // older path opens it without any.
      if (!lua->ShowViewData().isNull())
        ShowLuaNew(p, lua->ShowViewData());
      else
        ShowLua(p, lua->Layer(), lua->IsFull(), Args::Empty());
      lua->Back();
    }
  }
  if (showList.size() == 1 && showList.front() != considered) showList.clear();
  CheckOnlyMainViewShow(true);
}

// ---------------------------------------------------------------------------------------
// Queries.

bool UIManager::CheckOnlyMainViewShow(bool send) {
  bool hasMain = false;
  const auto snapshot = showList;
  for (const auto& n : snapshot) {
    if (Contains(tipViews(), n)) continue;
    auto lua = FindLuaView(n);
    if (!lua) continue;
    if (!lua->CanShowLoadLevelUpUI()) return false;
    if (n == "MainView") hasMain = true;
  }
  if (send && hasMain) Send(MsgCMD::OnlyMainViewShow, Args::Empty());
  return hasMain;
}

bool UIManager::OnlyMainViewShow() const {
  // The listed names are unique, so more than three cannot all be among the three main views. An
  // empty list gives true.
  if (showList.size() > 3) return false;
  for (const auto& n : showList)
    if (!Contains(mainViews(), n)) return false;
  return true;
}

// One view that needs the resource bar is enough for false; names in neither cache have no say,
// and an empty list gives true.
bool UIManager::ChekHideResBar() const {
  for (const auto& n : showList) {
    if (auto view = GetView(n)) {
      if (Global::IsShowResBar(n, view->layer)) return false;
    } else if (auto lua = FindLuaView(n)) {
      if (Global::IsShowResBar(n, lua->Layer())) return false;
    }
  }
  return true;
}

// Only marks the cached views, hidden ones included; no text is changed here.
void UIManager::LanguageChange() {
  for (const auto& [n, v] : viewDic) v->isLanguageText = true;
  for (const auto& [n, v] : luaViewDic) v->SetLanguageText(true);
}

// ---------------------------------------------------------------------------------------
// Destroying.

void UIManager::Destroy(const std::string& name) {
  if (auto view = GetView(name)) {
    if (RemoveFromShowList(name)) {
      view->Hiding();
      CheckFullScreen(view->isFull, false);
    }
    // The view leaves the cache before Dispose, so look-ups made during disposal do not find it;
    // the local pointer keeps it alive until the end.
    EraseIn(viewDic, name);
    view->Dispose();
  } else if (auto lua = FindLuaView(name)) {
    if (RemoveFromShowList(name)) {
      lua->Hide();
      CheckFullScreen(lua->IsFull(), false);
    }
    EraseIn(luaViewDic, name);
    lua->Dispose();
  }
  GameUtils::GC(false);
}

void UIManager::DestroyAll() {
  const auto views = viewDic;
  const auto luas = luaViewDic;
  const auto waiting = waitLoadResLuaViewDic;
  // The caches are emptied before any view is called, so code run from Hiding or Dispose finds no
  // half-destroyed views. The copies above keep the views alive during the loops.
  viewDic.clear();
  luaViewDic.clear();
  waitLoadResLuaViewDic.clear();
  for (const auto& [n, v] : views) {
    if (RemoveFromShowList(n)) v->Hiding();
    v->Dispose();
  }
  for (const auto& [n, v] : luas) {
    if (RemoveFromShowList(n)) v->Hide();
    v->Dispose();
  }
  // Update will not see these entries again, so their masks have to be lowered here.
  for (const auto& [n, v] : waiting) HideUIMask(n);
  GameUtils::GC(false);
}

// Lua views are destroyed whether shown or not, while built-in views are spared as long as they
// are shown. Only the string items of ignore count as names to spare.
void UIManager::DestroyAllHideView(const Args& ignore) {
  std::vector<std::string> spared;
  for (const auto& v : ignore.items())
    if (v.is(Value::Kind::String)) spared.push_back(v.asString());
  // Destroy takes the name by reference and erases the cache entry, so the names passed must come
  // from this copy and not from the live list.
  const auto luas = luaViewDic;
  for (const auto& [n, v] : luas) {
    if (Contains(spared, n) || FindLuaView(n) != v) continue;
    Destroy(n);
  }
  const auto views = viewDic;
  for (const auto& [n, v] : views) {
    if (Contains(spared, n) || GetView(n) != v || v->IsShow()) continue;
    Destroy(n);
  }
}

// ---------------------------------------------------------------------------------------
// Masks.

void UIManager::ScreenMask(bool show) {
  // Hiding a mask that was never made returns here instead of creating one just to switch it off.
  if (!show && !screenMask) return;
  if (!screenMask) {
    auto go = InstantiatePrefab("ScreenMask", "ScreenMask", UILayer::Tip);
    if (!go) return;
    screenMask = go;
  }
  auto go = screenMask.lock();
  if (go->activeSelf() != show) go->SetActive(show);
}

// The same message as ShowUIMask but without the third value, the view name.
void UIManager::ShowMask(float) { Send(MsgCMD::NetMaskTag, Args{Value("ui"), Value(true)}); }
void UIManager::HideMask() { Send(MsgCMD::NetMaskTag, Args{Value("ui"), Value(false)}); }
void UIManager::ShowUIMask(const std::string& name) {
  Send(MsgCMD::NetMaskTag, Args{Value("ui"), Value(true), Value(name)});
}
void UIManager::HideUIMask(const std::string& name) {
  Send(MsgCMD::NetMaskTag, Args{Value("ui"), Value(false), Value(name)});
}

// ---------------------------------------------------------------------------------------
// UIGuideManager.

namespace {
std::unique_ptr<UIGuideManager>& GuideSlot() {
  static std::unique_ptr<UIGuideManager> p;
  return p;
}
}  // namespace

UIGuideManager& UIGuideManager::Instance() {
  auto& slot = GuideSlot();
  if (!slot) slot = std::make_unique<UIGuideManager>();
  return *slot;
}

// Only drops the object without hiding its views; the next Instance() call starts with empty
// lists.
void UIGuideManager::ResetForTests() { GuideSlot().reset(); }

// Guide version of the show: bundles must be loaded beforehand, since missing ones end the call
// with a log entry. A new view is cached only after its object exists, so an earlier exit discards
// it and the next call creates it again.
void UIGuideManager::ShowLuaNew(const std::string& name, const Args& data) {
  auto view = FindIn(luaViewDic, name);
  if (!view) {
    auto* host = GetLuaViewHost();
    if (!host) {
      engine::Debug::LogError("UIGuideManager: no Lua view host to show " + name);
      return;
    }
    view = host->CreateLuaView(name);
    if (!view) return;
  }
  try {
    view->LoadNeedResAssetBundle(data);
  } catch (const std::exception& e) {
    engine::Debug::LogError(name + " : 解析lua NeedResAssetBundle失败：" + e.what());
  }
  view->SetShowViewData(data);
  if (!view->NeedResHasAllLoad() && !LoadManager::Instance().IsResourceAllLoad(view->NeedRes())) {
    engine::Debug::LogError("需要先预加载");
    return;
  }
  if (!view->MGameObject()) {
    auto& ui = UIManager::Instance();
    const std::string pkg = view->PrefabPackage();
    // A lambda because it may run twice, before and after the synchronous load. It follows the
    // same template order as InstantiatePrefab but does not consult the pools.
    auto make = [&]() -> std::shared_ptr<engine::GameObject> {
      Value v = ResourceManager::Instance().GetResource(pkg, pkg);
      std::shared_ptr<engine::Object> source = v.is(Value::Kind::Object) ? v.asObject() : nullptr;
      if (!std::dynamic_pointer_cast<engine::Template>(source) && !std::dynamic_pointer_cast<engine::GameObject>(source))
        source = engine::Resources::Load<engine::Template>("Prefabs/UI/" + pkg);
      if (!source) return nullptr;
      auto go = InstantiateFrom(source, ui.GetLayer(view->Layer()));
      if (go) {
        go->setName(pkg);
        go->transform()->setLocalScale(engine::Vector3::one());
        go->transform()->setLocalPosition(engine::Vector3::zero());
      }
      return go;
    };
    auto go = make();
    if (!go) {
      engine::Debug::LogError("UIGuideManager: no template for " + name + " (package " + pkg + ")");
      LoadManager::Instance().LoadSync("GameUI", pkg);
      go = make();
    }
    if (!go) return;
    EraseIn(luaViewDic, name);
    luaViewDic.emplace_back(name, view);
    view->InitLuaView(go);
  }
  // The name is listed before Show runs, so IsShow is already true for code called from there.
  if (!Contains(showList, name)) showList.push_back(name);
  view->Show(view->ShowViewData());
}

bool UIGuideManager::IsShow(const std::string& name) const { return Contains(showList, name); }

// The view stays cached and keeps its object, so a later ShowLuaNew reuses it.
void UIGuideManager::Hide(const std::string& name) {
  auto view = FindIn(luaViewDic, name);
  if (!view) return;
  view->Hide();
  auto it = std::find(showList.begin(), showList.end(), name);
  if (it != showList.end()) showList.erase(it);
}

void UIGuideManager::ClearAll() {
  // Iterates over a copy, so a Hide that changes the cache cannot break the loop.
  const auto views = luaViewDic;
  for (const auto& [n, v] : views) v->Hide();
  showList.clear();
  luaViewDic.clear();
}

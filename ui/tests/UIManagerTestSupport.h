/*
 * Replaces both view sources of the manager with recorders, so that a test can drive the manager
 * and then compare strings such as "Show X" in their order. Lua views come from the fake host and
 * write to the host's journal, while built-in views come from the view registry and write to the
 * fixture's journal through a static pointer; the order between the two kinds is therefore not
 * recorded. A test names its views first, then builds the scene and the manager, and moves time on
 * by ticks.
 */
#pragma once
// Fixture of the view-manager tests: the resource registry fixture, the UI types registered,
// a start scene with "UI Root", "Camera" and "PerspectCamera", a bus recorder for the view
// ids, a recording Lua view host and recording built-in views.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIRoot.h"
#include "resources/LoadManager.h"
#include "resources/tests/PoolTestSupport.h"
#include "ui/LuaViewHost.h"
#include "engine/widgets/WidgetTypes.h"
#include "ui/UITypes.h"
#include "ui/UIManager.h"
#include "ui/View.h"
#include "ui/ViewRegistry.h"

namespace uimgrtest {

// Records every view message of the bus; `hook` runs inside each delivery.
class BusLog : public IMessage {
 public:
  struct Msg {
    int32_t cmd;
    Args data;
  };
  std::vector<Msg> got;
  std::function<void(int32_t, const Args&)> hook;
  // The message is stored before the hook runs, so a hook that counts messages already sees the
  // current one. Messages sent from inside the hook are appended after it.
  void RecvMsg(int32_t cmd, const Args& data) override {
    got.push_back({cmd, data});
    if (hook) hook(cmd, data);
  }
  int Count(int32_t cmd) const {
    int n = 0;
    for (const auto& m : got) n += m.cmd == cmd;
    return n;
  }
  // The 1203 messages as "+name" / "-name" ("+" / "-" without a name).
  std::vector<std::string> Masks() const {
    // Argument 1 is the on/off switch and argument 2 the optional name: a message with true and
    // "A" gives "+A", and one that ends after false gives "-".
    std::vector<std::string> out;
    for (const auto& m : got) {
      if (m.cmd != MsgCMD::NetMaskTag) continue;
      std::string s = m.data.at(1).asBool() ? "+" : "-";
      if (m.data.size() > 2) s += m.data.at(2).asString();
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Closed() const {
    std::vector<std::string> out;
    for (const auto& m : got)
      if (m.cmd == MsgCMD::OnCloseView) out.push_back(m.data.at(0).asString());
    return out;
  }
};

// A Lua view whose parameters the test sets; its steps are journalled as "Show X" etc.
class FakeLuaView : public ILuaView {
 public:
  std::string name;
  UILayer layer = UILayer::Default;
  bool full = false;
  std::map<std::string, std::string> needRes;
  bool allLoad = false;
  std::string prefab;
  bool canShow = true;
  // A weak handle: the view does not keep its object alive, and the methods that use it do nothing
  // to the object once it is gone.
  engine::Handle<engine::GameObject> go;
  bool hasInit = false;
  Args data;
  bool lang = true;
  bool throwParams = false;
  std::vector<std::string>* journal = nullptr;
  std::function<void()> onShow;

  const std::string& LuaName() const override { return name; }
  UILayer Layer() const override { return layer; }
  bool IsFull() const override { return full; }
  const std::map<std::string, std::string>& NeedRes() const override { return needRes; }
  bool NeedResHasAllLoad() const override { return allLoad; }
  const std::string& PrefabPackage() const override { return prefab; }
  bool CanShowLoadLevelUpUI() const override { return canShow; }
  std::shared_ptr<engine::GameObject> MGameObject() const override { return go.lock(); }
  bool ViewHasInit() const override { return hasInit; }
  const Args& ShowViewData() const override { return data; }
  void SetShowViewData(const Args& d) override { data = d; }
  void SetLanguageText(bool due) override { lang = due; }
  // The step is noted before the throw, so a failed attempt still shows in the journal. With no
  // needed resources the view counts as loaded at once; otherwise allLoad stays false until the
  // test or InitLuaView sets it.
  void LoadNeedResAssetBundle(const Args&) override {
    Note("Params");
    if (throwParams) throw ScriptError("InvalidCastException", "layer is not a UILayer");
    if (needRes.empty()) allLoad = true;
  }
  void InitLuaView(const std::shared_ptr<engine::GameObject>& instance) override {
    go = instance;
    allLoad = true;
    hasInit = true;
    Note("Init");
  }
  // The arguments are ignored here, as the show data arrives through SetShowViewData. onShow runs
  // after the note, so whatever it triggers is journalled behind "Show X".
  void Show(const Args&) override {
    if (auto g = go.lock()) g->SetActive(true);
    Note("Show");
    if (onShow) onShow();
  }
  void Hide() override {
    if (auto g = go.lock()) g->SetActive(false);
    Note("Hide");
  }
  void Back() override { Note("Back"); }
  // Noted even when the object is already gone, so the journal proves the call and not the
  // destruction.
  void Dispose() override {
    Note("Dispose");
    if (auto g = go.lock()) engine::Object::DestroyImmediate(g);
  }

 private:
  void Note(const std::string& step) {
    if (journal) journal->push_back(step + " " + name);
  }
};

class FakeLuaHost : public ILuaViewHost {
 public:
  std::map<std::string, std::function<void(FakeLuaView&)>> setup;  // per name
  // Shares ownership of each view made, so a test can still inspect one that the manager has
  // dropped.
  std::vector<std::shared_ptr<FakeLuaView>> made;
  // The views hold a raw pointer to this vector, so the host must outlive any view that may still
  // take a step.
  std::vector<std::string> journal;
  std::shared_ptr<ILuaView> CreateLuaView(const std::string& name) override {
    auto v = Make(name);
    return v;
  }
  std::shared_ptr<ILuaView> CreateLuaView(const std::string& name, UILayer layer, bool full,
                                          const std::shared_ptr<engine::GameObject>& instance) override {
    // Make runs the test's setup first, and the arguments then overwrite layer, full and the
    // object. The view starts out initialised, so "Create2 X" appears in the journal without
    // "Params" or "Init".
    auto v = Make(name);
    v->layer = layer;
    v->full = full;
    v->go = instance;
    v->hasInit = true;
    v->allLoad = true;
    journal.push_back("Create2 " + name);
    return v;
  }
  std::shared_ptr<FakeLuaView> Last(const std::string& name) const {
    // Searches from the newest, so after a view was closed and created again this finds the second
    // one.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if ((*it)->name == name) return *it;
    return nullptr;
  }

 private:
  std::shared_ptr<FakeLuaView> Make(const std::string& name) {
    auto v = std::make_shared<FakeLuaView>();
    v->name = name;
    v->prefab = name;
    v->journal = &journal;
    // Runs after the defaults, so a setup can replace the prefab name or even the journal.
    if (auto it = setup.find(name); it != setup.end()) it->second(*v);
    made.push_back(v);
    return v;
  }
};

// A built-in view that journals its steps and keeps its show data.
class RecordingView : public View {
 public:
  // Static because the registered factory builds views without access to the fixture. While it is
  // null, the views take their steps silently.
  static inline std::vector<std::string>* journal = nullptr;
  std::vector<Args> shows;
  int starts = 0, languageTexts = 0;
  void Start() override { ++starts; }
  void LanguageText() override { ++languageTexts; }
  void Show(const Args& data) override {
    shows.push_back(data);
    Note("Show");
  }
  void Hide() override { Note("Hide"); }
  void Back() override { Note("Back"); }

 private:
  void Note(const std::string& step) {
    if (journal) journal->push_back(step + " " + viewName);
  }
};

class UITest : public restest::RegistryFixture {
 protected:
  void SetUp() override {
    restest::RegistryFixture::SetUp();
    // Must come before the host is installed below, since the reset also sets the Lua view host to
    // null.
    ResetUI();
    engine::RegisterWidgetTypes();
    RegisterUITypes();
    RecordingView::journal = &viewJournal;
    bus = std::make_shared<BusLog>();
    for (int32_t id : {MsgCMD::FullScreenView, MsgCMD::ShowLuaNewLoadResBegin, MsgCMD::ShowLuaNewBeginLoadResEnd,
                       MsgCMD::ShowLuaView, MsgCMD::NetMaskTag, MsgCMD::OnlyMainViewShow, MsgCMD::OnCloseView})
      Message::Instance().Add(id, bus);
    host = std::make_shared<FakeLuaHost>();
    SetLuaViewHost(host);
  }
  void TearDown() override {
    // The pointer leads into this fixture, which dies after the test. It is cleared before the
    // reset, so steps taken while the manager is torn down are not written.
    RecordingView::journal = nullptr;
    ResetUI();
    restest::RegistryFixture::TearDown();
  }

 public:
  static void ResetUI() {
    UIManager::ResetForTests();
    UIGuideManager::ResetForTests();
    ViewRegistry::Instance().ResetForTests();
    SetLuaViewHost(nullptr);
    LoadManager::ResetForTests();
    LanguageManager::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    engine::Screen::ResetForTests();
  }

  // The start scene's UI root with the objects construction needs.
  void BuildScene(bool withCamera = true, bool withPerspect = true, bool withRoot = true) {
    // Without a root the other two flags have no effect, and rootGo, camera and perspect stay
    // null.
    if (!withRoot) return;
    rootGo = engine::GameObject::Create("UI Root");
    // Layer 5 matches the camera's culling mask below: 1 << 5 is 32. Changing one without the
    // other would hide the UI from the camera.
    rootGo->setLayer(5);
    auto root = rootGo->AddComponent<engine::UIRoot>();
    root->manualWidth = 1080;
    root->manualHeight = 1920;
    if (withCamera) {
      auto cam = engine::GameObject::Create("Camera");
      cam->transform()->SetParent(rootGo->transform(), false);
      camera = cam->AddComponent<engine::Camera>();
      camera->setOrthographic(true);
      camera->setOrthographicSize(1);
      camera->setNearClipPlane(-10);
      camera->setFarClipPlane(10);
      camera->setCullingMask(32);
      cam->AddComponent<engine::UICamera>();
    }
    if (withPerspect) {
      auto p = engine::GameObject::Create("PerspectCamera");
      p->transform()->SetParent(rootGo->transform(), false);
      perspect = p->AddComponent<engine::Camera>();
      perspect->setOrthographic(false);
    }
  }
  // A device profile with this screen and processor frequency.
  static void Device(int w, int h, int mhz = 2600) {
    // Works on a copy of the current profile and changes three fields, so it can be combined with
    // NotchDevice in either order.
    auto p = engine::DeviceProfile::Current();
    p.screenWidth = w;
    p.screenHeight = h;
    p.processorFrequency = mhz;
    engine::DeviceProfile::SetCurrent(p);
  }
  // A device whose model needs the notch bars.
  static void NotchDevice() {
    auto p = engine::DeviceProfile::Current();
    p.deviceModel = "iPhone10,3";
    engine::DeviceProfile::SetCurrent(p);
  }
  bool HasTemplate(const std::string& name) {
    auto rc = reg().Find(name);
    return rc && rc->dataMap() && rc->dataMap()->count(name);
  }
  UIManager& Make() {
    // The scene has to exist before the first Instance call, because construction looks up its
    // objects. A test that wants a part left out calls BuildScene with its flags instead of this.
    BuildScene();
    return UIManager::Instance();
  }
  // Registers a built-in view class recording its steps, with a template of the same name.
  void BuiltIn(const std::string& name, UILayer layer, bool full = false) {
    ViewRegistry::Instance().Register(name, UIAttribute{layer, full},
                                      [] { return std::static_pointer_cast<View>(std::make_shared<RecordingView>()); });
    // The check lets a test declare the same name twice, or as both a built-in and a Lua view,
    // without registering the template again.
    if (!HasTemplate(name)) RegisterTemplate(name);
  }
  // A Lua view of this layer with a template (registered unless told otherwise).
  void Lua(const std::string& name, UILayer layer, bool withTemplate = true,
           std::function<void(FakeLuaView&)> more = nullptr) {
    // Stored now and run at each creation of the view, with layer and more captured by value. The
    // layer is set first, so more can override it; a second call for the same name replaces the
    // setup.
    host->setup[name] = [layer, more](FakeLuaView& v) {
      v.layer = layer;
      if (more) more(v);
    };
    if (withTemplate && !HasTemplate(name)) RegisterTemplate(name);
  }
  std::shared_ptr<RecordingView> Rec(const std::string& name) {
    // Null when the manager has no such view or when the view is a Lua one.
    return std::dynamic_pointer_cast<RecordingView>(UIManager::Instance().GetView(name));
  }
  // One frame of dt seconds and one wait-loop tick.
  void Tick(double dt = 0.25) {
    // Time advances first, so the wait loop sees the new frame. Four default ticks make one
    // second.
    Frame(dt);
    UIManager::Instance().Update();
  }

  std::shared_ptr<engine::GameObject> rootGo;
  std::shared_ptr<engine::Camera> camera, perspect;
  std::shared_ptr<BusLog> bus;
  std::shared_ptr<FakeLuaHost> host;
  std::vector<std::string> viewJournal;
};

}  // namespace uimgrtest

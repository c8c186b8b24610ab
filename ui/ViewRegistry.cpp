/*
 * Maps view class names to their layer, full-screen flag and factory, so that views can be found
 * and created by name. The constructor fills in the built-in names and attaches factories to some
 * of them; the others wait for RegisterFactory. Register adds or replaces a whole entry, and
 * ResetForTests returns to the starting table.
 */
#include "ui/ViewRegistry.h"

#include "engine/value/ScriptError.h"
#include "ui/OTAView.h"
#include "ui/RepairView.h"
#include "ui/SystemTipsView.h"
#include "ui/TipView.h"
#include "ui/UI_Reatart.h"
#include "ui/UI_WeakNetworkTips.h"
#include "ui/WebView.h"

namespace {

// The built-in view classes and their declared layers; none is full-screen.
void FillBuiltins(std::map<std::string, ViewRegistry::Entry>& entries) {
  // Starting from empty makes the fill repeatable: a reset also drops the entries and factories
  // registered since.
  entries.clear();
  auto declare = [&](std::initializer_list<const char*> names, UILayer layer) {
    // A null factory means the name is declared but cannot be created yet, so users of Find must
    // check the factory as well as the returned pointer.
    for (const char* n : names) entries[n] = ViewRegistry::Entry{UIAttribute{layer, false}, nullptr};
  };
  declare({"ConnectWaitView", "TipView", "TipViewCenter", "UI_Reatart", "UI_WeakNetworkTips", "WaitView",
           "ChangeSceneView", "SystemTipsView", "UpdateAnnouncementView"},
          UILayer::Tip);
  declare({"LoadingOneButtonConfirmView"}, UILayer::NetMask);
  declare({"LoadingTextEffect"}, UILayer::OutMainUICamera);
  declare({"LoadingView", "LoginView", "PlayerIdLoginView", "SSOLoginView", "SelectLoginView", "StartView"},
          UILayer::Default);
  declare({"LoginNoticeView", "OTAView", "RepairView", "ServerToShopView", "WebView"}, UILayer::Pupop);
  // The UI framework's own views; the other subsystems register theirs at start-up.
  auto factory = [&](const char* name, ViewRegistry::Factory f) { entries[name].factory = std::move(f); };
  // These assignments index the map, so a name absent from the lists above would quietly gain an
  // entry with a default attribute. Declare a new view there before giving it a factory here.
  factory("TipView", [] { return std::static_pointer_cast<View>(std::make_shared<TipView>()); });
  factory("TipViewCenter", [] { return std::static_pointer_cast<View>(std::make_shared<TipViewCenter>()); });
  factory("UI_Reatart", [] { return std::static_pointer_cast<View>(std::make_shared<UI_Reatart>()); });
  factory("UI_WeakNetworkTips", [] { return std::static_pointer_cast<View>(std::make_shared<UI_WeakNetworkTips>()); });
  factory("OTAView", [] { return std::static_pointer_cast<View>(std::make_shared<OTAView>()); });
  factory("RepairView", [] { return std::static_pointer_cast<View>(std::make_shared<RepairView>()); });
  factory("SystemTipsView", [] { return std::static_pointer_cast<View>(std::make_shared<SystemTipsView>()); });
  factory("WebView", [] { return std::static_pointer_cast<View>(std::make_shared<WebView>()); });
}

}  // namespace

ViewRegistry::ViewRegistry() { FillBuiltins(entries_); }

ViewRegistry& ViewRegistry::Instance() {
  // Built on first use, so a registration made during static initialisation already finds the
  // built-in table filled.
  static ViewRegistry registry;
  return registry;
}

void ViewRegistry::Register(const std::string& className, UIAttribute attribute, Factory factory) {
  entries_[className] = Entry{attribute, std::move(factory)};
}

void ViewRegistry::RegisterFactory(const std::string& className, Factory factory) {
  auto it = entries_.find(className);
  // Raising on an unknown name exposes a misspelling at registration. For a known one the declared
  // layer stays and just the factory is replaced.
  if (it == entries_.end()) errors::Argument("ViewRegistry: " + className + " is not a declared built-in view");
  it->second.factory = std::move(factory);
}

const ViewRegistry::Entry* ViewRegistry::Find(const std::string& className) const {
  auto it = entries_.find(className);
  // The pointer survives later registrations, because std::map does not move its elements, but not
  // ResetForTests, which clears the map.
  return it == entries_.end() ? nullptr : &it->second;
}

void ViewRegistry::ResetForTests() { FillBuiltins(entries_); }

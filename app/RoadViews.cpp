/*
 * Gives the listed view names a view that only writes its show and hide to the log, through one
 * factory per name put into the view registry.
 */
#include "app/RoadViews.h"

#include <memory>
#include <string>

#include "engine/runtime/Log.h"
#include "engine/value/Value.h"
#include "ui/View.h"
#include "ui/ViewRegistry.h"

namespace {

class RoadView : public View {
 public:
  void Show(const Args& data) override {
    std::string text = "view " + viewName + " shown";
    if (!data.isNull() && data.size() > 0) {
      text += " [";
      for (size_t i = 0; i < data.size(); ++i) {
        if (i) text += ", ";
        const Value& v = data[i];
        // Null and callbacks become fixed words, so the values 5 and null read "[5, null]".
        text += v.isNull() ? std::string("null") : v.is(Value::Kind::Callback) ? std::string("<callback>") : v.toString();
      }
      text += "]";
    }
    engine::Debug::Log(text);
  }
  void Hide() override { engine::Debug::Log("view " + viewName + " hidden"); }
};

}  // namespace

void RegisterRoadViews() {
  auto& registry = ViewRegistry::Instance();
  for (const char* name : {"StartView", "LoadingView", "LoginView", "LoginNoticeView", "LoadingOneButtonConfirmView",
                           "ServerToShopView"}) {
    const auto* entry = registry.Find(name);
    // An entry can exist without a factory, so finding the name is not enough to skip it.
    if (entry && entry->factory) continue;
    registry.RegisterFactory(name, [] { return std::static_pointer_cast<View>(std::make_shared<RoadView>()); });
  }
}

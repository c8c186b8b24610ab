// Lua glue of the recycled list: ScrollController with every public member (Length,
// FirstIndex, LastIndex and IsOnBottom as properties, MoveCallBack write-only), ScrollData
// (Create and its fields) and ScrollItem (ClearAll, mGameObject, luaName, data). NowView takes
// a Lua view, which only the script host knows: it adds that member to this class itself.
#include "engine/lua/Binding.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/luaglue/LuaDelegate.h"
#include "engine/value/ScriptError.h"
#include "ui/list/ScrollController.h"
#include "ui/list/ScrollItem.h"
#include "ui/list/UI2Types.h"

namespace {

using engine::lua::ClassBuilder;
using DataPtr = std::shared_ptr<ScrollData>;
using DataList = std::optional<std::vector<DataPtr>>;

// Stands in for a getter body. Because it is marked noreturn, the MoveCallBack getter can declare
// a bool result without returning one; this holds only as long as errors::InvalidOperation leaves
// by raising its error.
[[noreturn]] void WriteOnly(const char* member) {
  errors::InvalidOperation(std::string("ScrollController.") + member + " is write-only");
}

// Puts all three classes into the Lua state it is handed and keeps nothing for itself.
// AddUI2Bindings passes it on as a function, so its signature has to stay the one BindingSets::Add
// accepts.
void RegisterScrollController(engine::lua::LuaState& s) {
  // The fields are bound by member pointer, so scripts work on the ScrollData object itself and no
  // controller code runs on a write: a script that sets height or index does not cause a layout by
  // that alone.
  ClassBuilder<ScrollData>(s, "ScrollData")
      .constructor<>()
      .function("Create", &ScrollData::Create)
      .field("prefab", &ScrollData::prefab)
      .field("data", &ScrollData::data)
      .field("width", &ScrollData::width)
      .field("height", &ScrollData::height)
      .field("position", &ScrollData::position)
      .field("axisPos", &ScrollData::axisPos)
      .field("index", &ScrollData::index);

  // The lambdas fix the exact argument list that Lua sees. Both data setters turn a missing list
  // into an empty vector, so a script can empty the list that way. MoveTo is registered twice
  // under one name: the form by index takes two arguments, the form by ScrollData takes four, and
  // a new overload should stay as easy to tell apart.
  ClassBuilder<ScrollController>(s, "ScrollController")
      .base<engine::Component>()
      .method("SetParent", [](ScrollController& c, std::shared_ptr<engine::GameObject> go) { c.SetParent(go); })
      .method("AddPrefab", [](ScrollController& c, std::string prefab,
                              std::shared_ptr<engine::GameObject> obj) { c.AddPrefab(prefab, obj); })
      .method("SetData", [](ScrollController& c, DataList list, bool resetRect) { c.SetData(list.value_or(std::vector<DataPtr>{}), resetRect); })
      // The elements are read as ScrollData before anything changes: another element is a
      // Lua error naming the argument and the list keeps its state.
      .method("SetDataLua", [](ScrollController& c, DataList list, bool resetRect) { c.SetData(list.value_or(std::vector<DataPtr>{}), resetRect); })
      .method("SetDataIndexLua",
              [](ScrollController&, DataList list) {
                // Without a list there is nothing to number, and the controller is not used here
                // at all: this method writes into the elements only.
                if (!list) return;
                // Indexes count from 0, unlike Lua table positions: a table of three gets 0, 1 and
                // 2. An element that occurs twice keeps its later position, so a, b, a leaves a
                // with 2.
                for (size_t k = 0; k < list->size(); ++k) (*list)[k]->index = static_cast<int32_t>(k);
              })
      .method("Add", [](ScrollController& c, DataPtr d) { c.Add(d); })
      .method("Insert", [](ScrollController& c, DataPtr d, int32_t index) { c.Insert(d, index); })
      .method("Remove", [](ScrollController& c, int32_t index) { c.Remove(index); })
      .method("SetSize", [](ScrollController& c, DataPtr d, float size) { c.SetSize(d, size); })
      .method("GetData", [](const ScrollController& c, int32_t index) { return c.GetData(index); })
      .method("GetIndex", [](const ScrollController& c, DataPtr d) { return c.GetIndex(d); })
      .property("Length", [](const ScrollController& c) { return c.Length(); })
      .property("FirstIndex", [](const ScrollController& c) { return c.FirstIndex(); })
      .property("LastIndex", [](const ScrollController& c) { return c.LastIndex(); })
      .property("IsOnBottom", [](const ScrollController& c) { return c.IsOnBottom(); })
      .method("GetDataPos", [](const ScrollController& c, DataPtr d) { return c.GetDataPos(d); })
      .method("IsDataInRect", [](const ScrollController& c, DataPtr d) { return c.IsDataInRect(d); })
      .method("IsRectFull", [](const ScrollController& c) { return c.IsRectFull(); })
      .method("Refresh", [](ScrollController& c) { c.Refresh(); })
      .method("MoveToPosition", [](ScrollController& c, float p, bool isRefresh) { c.MoveToPosition(p, isRefresh); })
      .method("MoveTo", [](ScrollController& c, int32_t index, bool isRefresh) { c.MoveTo(index, isRefresh); })
      .method("MoveTo", [](ScrollController& c, DataPtr d, bool isTop, bool isTween,
                           bool isRefresh) { c.MoveTo(d, isTop, isTween, isRefresh); })
      .method("MoveToCenter",
              [](ScrollController& c, DataPtr d, bool isTween, bool isRefresh) { c.MoveToCenter(d, isTween, isRefresh); })
      .method("MoveToBottom",
              [](ScrollController& c, DataPtr d, bool isTween, bool isRefresh) { c.MoveToBottom(d, isTween, isRefresh); })
      .method("Clear", [](ScrollController& c, bool resetRect) { c.Clear(resetRect); })
      .method("Dispose", [](ScrollController& c) { c.Dispose(); })
      .method("CallLuaFunction", [](ScrollController& c) { c.CallLuaFunction(); })
      // The callback runs after every layout; once its Lua state has closed it does nothing.
      .property(
          "MoveCallBack", [](const ScrollController&) -> bool { WriteOnly("MoveCallBack"); },
          [](ScrollController& c, engine::lua::LuaFunction fn) {
            // A function value that is not valid takes the current callback away; wrapping it in a
            // delegate would instead leave the controller with something to call.
            if (!fn.valid()) {
              c.MoveCallBack(nullptr);
              return;
            }
            // The delegate takes the function over by move, so fn must not be used after this
            // line. Its empty parameter list means that the script function is called without
            // arguments.
            c.MoveCallBack(engine::lua::LuaDelegate<>(std::move(fn), "ScrollController.MoveCallBack"));
          });

  // The item's object is held weakly and locked anew on each read, so a script gets null once that
  // object is gone. mGameObject and data have a getter and no setter here, while luaName is bound
  // as a field.
  ClassBuilder<ScrollItem>(s, "ScrollItem")
      .base<engine::Component>()
      .function("ClearAll", [] { ScrollItem::ClearAll(); })
      .property("mGameObject", [](const ScrollItem& i) { return i.mGameObject.lock(); })
      .field("luaName", &ScrollItem::luaName)
      .property("data", [](const ScrollItem& i) { return i.data; });
}

}  // namespace

// Registers the list's glue by name and then the progress bar's, so one call covers both sets.
// RegisterScrollController is handed over here, not called.
void AddUI2Bindings(engine::lua::BindingSets& sets) {
  sets.Add("ScrollController", RegisterScrollController);
  AddTweenProgressBarBindings(sets);
}

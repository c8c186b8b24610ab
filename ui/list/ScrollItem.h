#pragma once
// ScrollItem: the component on each recycled-list item template. When luaName names a Lua
// module, the item calls its Init(instanceId, transform, controller), SetData(instanceId,
// data) and Clear(instanceId), instanceId being the item object's instance id.
//
// Lua functions are looked up once per module and name, without raising on a miss; a miss is
// not cached (the next call looks again). ClearAll disposes every cached function (the Lua
// state they belong to is going away). Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "ui/list/ScrollData.h"

class ScrollController;

class ScrollItem : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ScrollItem"; }

  engine::Handle<engine::GameObject> mGameObject;
  engine::Handle<engine::Transform> mTransform;
  engine::Handle<ScrollController> scrollCtrl;
  std::shared_ptr<ScrollData> data;
  std::string luaName;

  virtual void Init(const std::shared_ptr<ScrollController>& list);
  virtual void SetData(const std::shared_ptr<ScrollData>& d);
  virtual void SetPosition(float x, float y);
  virtual void Clear();
  virtual void Dispose();

  // Calls "module.function" with args when the Lua state has it.
  static void CallFunc(const std::string& module, const std::string& function, const Args& args);
  static void ClearAll();
  // Number of cached functions (all modules).
  static size_t CachedCount();

 private:
  int32_t InstanceId() const;
};

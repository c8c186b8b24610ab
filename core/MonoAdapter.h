#pragma once
// Lets a plain object receive the engine's lifecycle calls: the plain object derives from
// MonoEmbody and overrides the hooks it needs; MonoAdapter::CreateMonoAdapter makes a scene
// object whose MonoAdapter component forwards Start, Update, LateUpdate and OnDestroy to it
// (never enabling or disabling).
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

class MonoEmbody {
 public:
  virtual ~MonoEmbody() = default;

  std::shared_ptr<engine::GameObject> gameObject() const { return _obj.lock(); }
  void setGameObject(const std::shared_ptr<engine::GameObject>& go) { _obj = go; }
  // The transform of the object, or null while it is missing or destroyed.
  std::shared_ptr<engine::Transform> transform() const;
  // True once an object was set and has since been destroyed.
  bool gameObjectDestroyed() const { return !_obj.empty() && !_obj; }

  virtual void Start() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}
  void Create() {}

 private:
  engine::Handle<engine::GameObject> _obj;
};

class MonoAdapter : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "MonoAdapter"; }

  const std::shared_ptr<MonoEmbody>& target() const { return _target; }
  void setTarget(std::shared_ptr<MonoEmbody> t) { _target = std::move(t); }

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  static std::shared_ptr<MonoAdapter> CreateMonoAdapter(const std::shared_ptr<MonoEmbody>& me,
                                                        const std::string& name, bool donotDestroy);

 private:
  std::shared_ptr<MonoEmbody> _target;
};

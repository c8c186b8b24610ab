#pragma once
// The key -> object table of a UI template. The dictionary is rebuilt from `data` when the
// component wakes, by SetData and whenever `data` is set through the type registry (reading a
// template, cloning it); when a key repeats, its first entry counts.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

struct ReferenceCollectorData {
  std::string key;
  engine::Handle<engine::Object> gameObject;
};

class ReferenceCollector : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ReferenceCollector"; }

  std::vector<ReferenceCollectorData> data;

  // The object under the key, or null (also once it was destroyed).
  std::shared_ptr<engine::Object> GetObject(const std::string& key) const;
  // The object under the key when it is a T; null when the key is missing or the object is of
  // another type.
  template <class T>
  std::shared_ptr<T> Get(const std::string& key) const {
    return std::dynamic_pointer_cast<T>(GetObject(key));
  }
  // Replaces the data and rebuilds the dictionary.
  void SetData(std::vector<ReferenceCollectorData> d);
  void Rebuild();

  void Awake() override { Rebuild(); }

 private:
  std::unordered_map<std::string, engine::Handle<engine::Object>> dict_;
};

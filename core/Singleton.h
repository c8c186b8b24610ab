#pragma once
// The two single-instance patterns of the managers.
#include <memory>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

// One instance per T, created with T's default constructor on first access.
template <class T>
class Singleton {
 public:
  static T& Instance() {
    auto& p = Slot();
    if (!p) p = std::make_unique<T>();
    return *p;
  }
  static bool HasInstance() { return Slot() != nullptr; }
  // Drops the instance; the next access creates a fresh one.
  static void ResetForTests() { Slot().reset(); }

 private:
  static std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> p;
    return p;
  }
};

// A component base whose static instance is set when a component wakes: the component of
// type T on the same object (the component itself for a subclass T). The last one to wake
// wins. The instance is held weakly: Inst() is null once that component is destroyed.
template <class T>
class MonoSingleton : public engine::MonoBehaviour {
 public:
  static std::shared_ptr<T> Inst() { return _inst().lock(); }
  static void ResetForTests() { _inst().reset(); }

  void Awake() override { _inst() = gameObject()->template GetComponent<T>(); }

 private:
  static engine::Handle<T>& _inst() {
    static engine::Handle<T> h;
    return h;
  }
};

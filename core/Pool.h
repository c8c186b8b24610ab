#pragma once
// Object pools: small containers that let managers reuse objects. All run on the main
// thread and none locks. Pooled objects are shared-owned.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Singleton.h"
#include "engine/value/ScriptError.h"
#include "engine/object/GameObject.h"

// Interfaces of pooled objects.
class IClear {
 public:
  virtual ~IClear() = default;
  virtual void Clear() = 0;  // reset the content before pooling
};
class IDispose {
 public:
  virtual ~IDispose() = default;
  virtual void Dispose() = 0;  // release resources when the pool is disposed
};
class INoKeyPoolObj {
 public:
  virtual ~INoKeyPoolObj() = default;
  virtual void reset() = 0;
};
template <class KEY>
class IPoolObj {
 public:
  virtual ~IPoolObj() = default;
  virtual KEY key() = 0;
  virtual void reset() = 0;
};
class IPoolGCInterface {
 public:
  virtual ~IPoolGCInterface() = default;
  virtual void gc() = 0;  // drop every pooled object
};

namespace poolutil {
[[noreturn]] inline void DuplicateKey() {
  errors::Argument("An item with the same key has already been added.");
}
}  // namespace poolutil

// ---------------------------------------------------------------------------------------
// Unbounded stack of T; Clear() on return, new T when empty.
template <class T>
class Pool {
 public:
  void Add(std::shared_ptr<T> t) {
    if (!t) errors::ArgumentNull("t");
    t->Clear();
    pool.push_back(std::move(t));
  }
  std::shared_ptr<T> Get() {
    if (pool.empty()) return std::make_shared<T>();
    auto t = std::move(pool.back());
    pool.pop_back();
    return t;
  }
  // Disposes every pooled object and empties the stack; the pool stays usable.
  void Dispose() {
    while (!pool.empty()) {
      auto t = std::move(pool.back());
      pool.pop_back();
      t->Dispose();
    }
  }
  size_t Count() const { return pool.size(); }

 private:
  std::vector<std::shared_ptr<T>> pool;
};

// ---------------------------------------------------------------------------------------
// Stacks per key; a key may have a registered type (a factory) used when its stack is
// empty. Unusable after Dispose (NullReferenceException).
template <class TKey, class TValue>
class PoolKV {
 public:
  using Factory = std::function<std::shared_ptr<TValue>()>;

  void RegType(const TKey& key, Factory type) {
    Check();
    if (!typeDic->emplace(key, std::move(type)).second) poolutil::DuplicateKey();
  }
  void Add(const TKey& key, std::shared_ptr<TValue> value) {
    Check();
    if (!value) errors::ArgumentNull("value");
    value->Clear();
    (*pool)[key].push_back(std::move(value));
  }
  std::shared_ptr<TValue> Get(const TKey& key) {
    Check();
    auto it = pool->find(key);
    if (it != pool->end() && !it->second.empty()) {
      auto v = std::move(it->second.back());
      it->second.pop_back();
      return v;
    }
    auto t = typeDic->find(key);
    if (t != typeDic->end() && t->second) {
      auto v = t->second();
      if (!v) errors::InvalidCast();
      return v;
    }
    return std::make_shared<TValue>();
  }
  void Dispose() {
    Check();
    for (auto& [k, stack] : *pool)
      for (auto& v : stack) v->Dispose();
    pool.reset();
    typeDic.reset();
  }
  size_t Count(const TKey& key) const {
    Check();
    auto it = pool->find(key);
    return it == pool->end() ? 0 : it->second.size();
  }

 private:
  void Check() const {
    if (!pool || !typeDic) errors::NullReference();
  }
  std::unique_ptr<std::map<TKey, std::vector<std::shared_ptr<TValue>>>> pool =
      std::make_unique<std::map<TKey, std::vector<std::shared_ptr<TValue>>>>();
  std::unique_ptr<std::map<TKey, Factory>> typeDic = std::make_unique<std::map<TKey, Factory>>();
};

// ---------------------------------------------------------------------------------------
// Stacks of components per key; an empty stack instantiates the key's template and adds a
// component of the key's registered type name. Unusable after Dispose.
template <class TKey, class TValue>
class PoolGO {
 public:
  void RegType(const TKey& key, const std::string& typeName, std::shared_ptr<engine::GameObject> prefab) {
    Check();
    if (typeDic->count(key) || prefabDic->count(key)) poolutil::DuplicateKey();
    typeDic->emplace(key, typeName);
    prefabDic->emplace(key, std::move(prefab));
  }
  void Add(const TKey& key, std::shared_ptr<TValue> value) {
    Check();
    if (!value) errors::ArgumentNull("value");
    value->Clear();
    (*pool)[key].push_back(std::move(value));
  }
  // Null when the key has no template or no type.
  std::shared_ptr<TValue> Get(const TKey& key) {
    Check();
    auto it = pool->find(key);
    if (it != pool->end() && !it->second.empty()) {
      auto v = std::move(it->second.back());
      it->second.pop_back();
      return v;
    }
    auto p = prefabDic->find(key);
    auto t = typeDic->find(key);
    if (p == prefabDic->end() || !p->second || t == typeDic->end()) return nullptr;
    auto go = engine::GameObject::Instantiate(p->second);
    if (!go) errors::InvalidCast("The template could not be instantiated as a scene object.");
    auto c = go->AddComponent(t->second);
    auto v = std::dynamic_pointer_cast<TValue>(c);
    if (!v) errors::InvalidCast();
    return v;
  }
  void Dispose() {
    Check();
    for (auto& [k, stack] : *pool)
      for (auto& v : stack) v->Dispose();
    pool.reset();
    typeDic.reset();
    prefabDic.reset();
  }
  size_t Count(const TKey& key) const {
    Check();
    auto it = pool->find(key);
    return it == pool->end() ? 0 : it->second.size();
  }

 private:
  void Check() const {
    if (!pool || !typeDic || !prefabDic) errors::NullReference();
  }
  std::unique_ptr<std::map<TKey, std::vector<std::shared_ptr<TValue>>>> pool =
      std::make_unique<std::map<TKey, std::vector<std::shared_ptr<TValue>>>>();
  std::unique_ptr<std::map<TKey, std::shared_ptr<engine::GameObject>>> prefabDic =
      std::make_unique<std::map<TKey, std::shared_ptr<engine::GameObject>>>();
  std::unique_ptr<std::map<TKey, std::string>> typeDic = std::make_unique<std::map<TKey, std::string>>();
};

// ---------------------------------------------------------------------------------------
// Bounded (100) pools of cleared collections; not registered with ObjPoolGCHolder.
template <class C>
class CollectionPool {
 public:
  static constexpr size_t maxCount = 100;
  std::shared_ptr<C> alloc() {
    if (m_data.empty()) return std::make_shared<C>();
    auto c = std::move(m_data.back());
    m_data.pop_back();
    return c;
  }
  void recycle(std::shared_ptr<C> c) {
    if (!c) return;
    c->clear();
    if (m_data.size() < maxCount) m_data.push_back(std::move(c));
  }
  void gc() { m_data.clear(); }
  size_t Count() const { return m_data.size(); }

 private:
  std::vector<std::shared_ptr<C>> m_data;
};
template <class T>
class ListPool : public CollectionPool<std::vector<T>> {};
template <class T>
class HashSetPool : public CollectionPool<std::unordered_set<T>> {};

// ---------------------------------------------------------------------------------------
// The registry of bounded pools. Pools register in their constructors and, so that the
// registry never holds a dangling pool, leave it in their destructors.
class ObjPoolGCHolder : public Singleton<ObjPoolGCHolder> {
 public:
  ObjPoolGCHolder() { live_ = this; }
  ~ObjPoolGCHolder() {
    if (live_ == this) live_ = nullptr;
  }
  ObjPoolGCHolder(const ObjPoolGCHolder&) = delete;
  ObjPoolGCHolder& operator=(const ObjPoolGCHolder&) = delete;
  // The holder while it exists; null once it is gone, also while statics are destroyed at
  // exit, when a pool held by another static may outlive it.
  static ObjPoolGCHolder* Live() { return live_; }

  void RegPool(IPoolGCInterface* pool) {
    if (!pool) errors::ArgumentNull("pool");
    if (std::find(m_pools.begin(), m_pools.end(), pool) == m_pools.end()) m_pools.push_back(pool);
  }
  void UnregPool(IPoolGCInterface* pool) { m_pools.erase(std::remove(m_pools.begin(), m_pools.end(), pool), m_pools.end()); }
  void GC() {
    for (size_t i = 0; i < m_pools.size(); ++i) m_pools[i]->gc();
  }
  bool IsRegistered(const IPoolGCInterface* pool) const {
    return std::find(m_pools.begin(), m_pools.end(), pool) != m_pools.end();
  }

 private:
  std::vector<IPoolGCInterface*> m_pools;  // a set, kept in registration order
  static inline ObjPoolGCHolder* live_ = nullptr;
};

class RegisteredPool : public IPoolGCInterface {
 public:
  RegisteredPool() { ObjPoolGCHolder::Instance().RegPool(this); }
  ~RegisteredPool() override {
    if (ObjPoolGCHolder* holder = ObjPoolGCHolder::Live()) holder->UnregPool(this);
  }
  RegisteredPool(const RegisteredPool&) = delete;
  RegisteredPool& operator=(const RegisteredPool&) = delete;
};

// LIFO, at most `size` objects; alloc returns null when empty (the caller creates).
class StackObjPool : public RegisteredPool {
 public:
  explicit StackObjPool(int32_t size) : maxCount(size) {}
  std::shared_ptr<INoKeyPoolObj> alloc() {
    if (m_data.empty()) return nullptr;
    auto o = std::move(m_data.back());
    m_data.pop_back();
    return o;
  }
  void recycle(std::shared_ptr<INoKeyPoolObj> obj) {
    if (!obj) errors::ArgumentNull("obj");
    obj->reset();
    if (static_cast<int64_t>(m_data.size()) < maxCount) m_data.push_back(std::move(obj));
  }
  void gc() override { m_data.clear(); }
  size_t Count() const { return m_data.size(); }
  const int32_t maxCount;

 private:
  std::vector<std::shared_ptr<INoKeyPoolObj>> m_data;
};

// FIFO per key, at most _maxCnt per key (50 by default).
template <class KEY>
class DicObjPool : public RegisteredPool {
 public:
  explicit DicObjPool(int32_t maxCnt = 50) : _maxCnt(maxCnt) {}
  std::shared_ptr<IPoolObj<KEY>> alloc(const KEY& key) {
    auto it = m_data.find(key);
    if (it == m_data.end() || it->second.empty()) return nullptr;
    auto o = std::move(it->second.front());
    it->second.pop_front();
    return o;
  }
  void recycle(std::shared_ptr<IPoolObj<KEY>> obj) {
    if (!obj) errors::ArgumentNull("obj");
    obj->reset();
    auto& l = m_data[obj->key()];
    if (static_cast<int64_t>(l.size()) < _maxCnt) l.push_back(std::move(obj));
  }
  void gc() override {
    for (auto& [k, l] : m_data) l.clear();
  }
  size_t Count(const KEY& key) const {
    auto it = m_data.find(key);
    return it == m_data.end() ? 0 : it->second.size();
  }

 private:
  const int32_t _maxCnt;
  std::map<KEY, std::list<std::shared_ptr<IPoolObj<KEY>>>> m_data;
};

// FIFO per int key in 0 … keySize-1, at most _maxCnt per key; other keys are dropped.
class ObjArrayPool : public RegisteredPool {
 public:
  ObjArrayPool(int32_t keySize, int32_t maxCnt)
      : _maxCnt(maxCnt), m_data(keySize > 0 ? static_cast<size_t>(keySize) : 0) {}
  std::shared_ptr<IPoolObj<int32_t>> alloc(int32_t key) {
    if (key < 0 || static_cast<size_t>(key) >= m_data.size()) return nullptr;
    auto& l = m_data[static_cast<size_t>(key)];
    if (l.empty()) return nullptr;
    auto o = std::move(l.front());
    l.pop_front();
    return o;
  }
  void recycle(std::shared_ptr<IPoolObj<int32_t>> obj) {
    if (!obj) errors::ArgumentNull("obj");
    obj->reset();
    int32_t key = obj->key();
    if (key < 0 || static_cast<size_t>(key) >= m_data.size()) return;
    auto& l = m_data[static_cast<size_t>(key)];
    if (static_cast<int64_t>(l.size()) < _maxCnt) l.push_back(std::move(obj));
  }
  void gc() override {
    for (auto& l : m_data) l.clear();
  }
  size_t Count(int32_t key) const {
    if (key < 0 || static_cast<size_t>(key) >= m_data.size()) return 0;
    return m_data[static_cast<size_t>(key)].size();
  }

 private:
  const int32_t _maxCnt;
  std::vector<std::list<std::shared_ptr<IPoolObj<int32_t>>>> m_data;
};

// ---------------------------------------------------------------------------------------
// Inactive scene objects filed by tag and taken by name (its templates carry a tag equal to
// their name). `instance` is the last ObjectPool component that woke.
class ObjectPool : public engine::MonoBehaviour {
 public:
  static std::shared_ptr<ObjectPool> instance() { return instance_().lock(); }
  std::string typeName() const override { return "ObjectPool"; }
  void Awake() override;

  static void SetGameObject(const std::shared_ptr<engine::GameObject>& current);
  // The first pooled object filed under objName, else a new instance of the registry's
  // template objName; activated, parented under `parent`, local scale (1, 1, 1).
  static std::shared_ptr<engine::GameObject> GetGameObject(const std::string& objName,
                                                           const std::shared_ptr<engine::Transform>& parent);
  static size_t Count(const std::string& tag);
  static void ResetForTests();

 private:
  static engine::Handle<ObjectPool>& instance_();
  static std::map<std::string, std::list<std::shared_ptr<engine::GameObject>>>& pool();
};

/*
 * Implements the object graph's operations: layer names, component access and calls by name,
 * GameObject state and lookups, cloning, and the static destroy functions. State lives in the
 * objects, while World holds the roots and is told of each change that can alter who is active or
 * enabled. Mutators therefore write their own flag first and call World second, so that it works
 * from the new state. TypeRegistry supplies type names, factories, fields and methods wherever a
 * type is known only by its string. Cloning runs in strict stages: check the tree, build it
 * detached, copy the fields, then place it and refresh its activity.
 */
#include "engine/object/GameObject.h"

#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/World.h"
#include "engine/runtime/Invoke.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

// ---- LayerMask ----------------------------------------------------------------------------------

namespace {
std::array<std::string, LayerMask::kLayerCount>& LayerNames() {
  static std::array<std::string, LayerMask::kLayerCount> names;
  static bool filled = false;
  // The flag is set before the fill because ResetForTests itself calls LayerNames(). In the other
  // order that inner call would find filled still false and recurse without end.
  if (!filled) {
    filled = true;
    LayerMask::ResetForTests();
  }
  return names;
}
}  // namespace

// Also performs the first fill of the table, not just resets. Every slot is cleared first, so
// names given through SetLayerName are lost; slots 3, 6, 7 and 12 to 30 end up empty, meaning
// unnamed.
void LayerMask::ResetForTests() {
  auto& n = LayerNames();
  n.fill("");
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
  n[8] = "Timeline";
  n[9] = "Army";
  n[10] = "Touch";
  n[11] = "Shadow";
  n[31] = "WarFog";
}

int LayerMask::NameToLayer(const std::string& name) {
  // Unnamed layers hold an empty string, so without this test an empty name would match the first
  // of them (3 in the default table) instead of giving -1.
  if (name.empty()) return -1;
  const auto& n = LayerNames();
  // The scan goes upwards, so if SetLayerName gave two layers the same name, the lower index is
  // returned.
  for (int i = 0; i < kLayerCount; ++i) {
    if (n[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return "";
  return LayerNames()[static_cast<size_t>(layer)];
}

// Unknown and empty names add no bit, so a list without a known name gives 0. With the default
// names, {"Water", "UI"} gives (1 << 4) | (1 << 5) = 48.
int32_t LayerMask::GetMask(const std::vector<std::string>& names) {
  uint32_t mask = 0;
  for (const auto& name : names) {
    int l = NameToLayer(name);
    // The shift is unsigned because layer 31 uses the top bit; a mask containing it comes back as
    // a negative int32_t, with the same bit pattern.
    if (l >= 0) mask |= (1u << l);
  }
  return static_cast<int32_t>(mask);
}

void LayerMask::SetLayerName(int layer, const std::string& name) {
  if (layer < 0 || layer >= kLayerCount) errors::ArgumentOutOfRange("layer");
  LayerNames()[static_cast<size_t>(layer)] = name;
}

// ---- Component / Behaviour / MonoBehaviour ---------------------------------------------------

std::string Component::typeName() const {
  const TypeInfo* t = TypeRegistry::Instance().TypeOf(*this);
  return t ? t->name : "Component";
}

std::shared_ptr<GameObject> Component::gameObject() const {
  CheckAlive();
  // CheckAlive covers a destroyed component; the lock covers one that is alive but was never
  // attached or whose owner is gone. Both cases raise instead of returning null.
  auto go = owner_.lock();
  if (!go) errors::MissingReference(typeName());
  return go;
}

std::shared_ptr<Transform> Component::transform() const { return gameObject()->transform(); }
Transform& Component::transformRef() const {
  CheckAlive();
  // Reads the raw owner pointer rather than locking the weak one, which saves the reference
  // counting. This relies on ~GameObject clearing ownerRaw_ before the object's memory goes away.
  if (!ownerRaw_ || !ownerRaw_->transform_) errors::MissingReference(typeName());
  return *ownerRaw_->transform_;
}
std::string Component::tag() const { return gameObject()->tag(); }
bool Component::CompareTag(const std::string& t) const { return gameObject()->CompareTag(t); }
std::shared_ptr<Component> Component::GetComponent(const std::string& typeName) const {
  return gameObject()->GetComponent(typeName);
}

bool Behaviour::enabled() const {
  CheckAlive();
  return enabled_;
}

void Behaviour::setEnabled(bool value) {
  CheckAlive();
  if (enabled_ == value) return;
  enabled_ = value;
  // Only a MonoBehaviour has hooks to bring in line with the flag; for a plain Behaviour the
  // stored value is the whole effect. enabled_ is already updated here, so a hook that reads
  // enabled() sees the new value.
  if (auto* b = AsMonoBehaviour(this)) World::Instance().Sync(*b);
}

bool Behaviour::isActiveAndEnabled() const {
  // Unlike enabled(), a destroyed behaviour answers false here instead of raising, so this can be
  // asked of a reference that may be dead.
  if (destroyed()) return false;
  const GameObject* go = ownerRaw_;
  // inScene_ is tested as well because activeInHierarchy_ says nothing about the scene: Make sets
  // it from activeSelf_ for template roots too.
  return enabled_ && go && !go->destroyed() && go->activeInHierarchy_ && go->inScene_;
}

void MonoBehaviour::LeavePass(uint8_t bit) {
  // Clears just the given bit: with both hooks still assumed, 3 & ~1 leaves 2, so the behaviour
  // stays eligible for LateUpdate after dropping out of Update.
  passHooks_ &= static_cast<uint8_t>(~bit);
  World::Instance().Unlist(*this, bit);
}

std::shared_ptr<MonoBehaviour> MonoBehaviour::selfShared() {
  // Works only while a shared_ptr owns the behaviour; on one created on the stack, or from within
  // its constructor, shared_from_this throws.
  return std::static_pointer_cast<MonoBehaviour>(shared_from_this());
}

Coroutine MonoBehaviour::StartCoroutine(Routine routine) {
  CheckAlive();
  return Routines::Start(selfShared(), std::move(routine));
}

void MonoBehaviour::StopCoroutine(const Coroutine& c) {
  CheckAlive();
  Routines::Stop(this, c);
}

void MonoBehaviour::StopAllCoroutines() {
  CheckAlive();
  Routines::StopAll(this);
}

void MonoBehaviour::RegisterMethod(const std::string& name, std::function<void()> fn) {
  if (!fn) errors::ArgumentNull("fn");
  // The wrapper drops the argument so that both overloads share one map. Registering a name again,
  // through either overload, replaces the earlier entry.
  methods_[name] = [fn = std::move(fn)](const Value&) { fn(); };
}

void MonoBehaviour::RegisterMethod(const std::string& name, Method fn) {
  if (!fn) errors::ArgumentNull("fn");
  methods_[name] = std::move(fn);
}

bool MonoBehaviour::HasMethod(const std::string& name) const {
  if (methods_.count(name)) return true;
  const TypeInfo* t = TypeRegistry::Instance().TypeOf(*this);
  return t && TypeRegistry::Instance().FindMethod(t->name, name) != nullptr;
}

// The instance's own methods are tried first, then those of the type. A true result means that a
// method was found and called; it carries nothing about what the method returned.
bool MonoBehaviour::CallMethod(const std::string& name, const Value& arg) {
  CheckAlive();
  auto it = methods_.find(name);
  if (it != methods_.end()) {
    // Calling through the map entry would destroy the running function if the method registered
    // its own name again, so a copy is called.
    auto fn = it->second;  // the method may re-register itself
    fn(arg);
    return true;
  }
  // A null argument counts as no argument, so the first attempt passes an empty list. A non-null
  // argument gets a single attempt with one parameter and is never silently dropped to fit a
  // method without parameters.
  Args args = arg.is(Value::Kind::Null) ? Args::Empty() : Args{arg};
  if (TypeRegistry::Instance().CallMethod(*this, name, args)) return true;
  if (!arg.is(Value::Kind::Null)) return false;
  // A method taking one parameter, called without an argument.
  return TypeRegistry::Instance().CallMethod(*this, name, Args{Value()});
}

namespace {
// NaN needs its own test because NaN < 0 is false and would otherwise pass through as the delay.
double CleanDelay(float d) { return (std::isnan(d) || d < 0) ? 0.0 : static_cast<double>(d); }
}  // namespace

void MonoBehaviour::Invoke(const std::string& methodName, float delaySeconds) {
  CheckAlive();
  if (!HasMethod(methodName)) {
    Debug::LogError("Trying to Invoke method: " + typeName() + "." + methodName + " couldn't be called.");
    return;
  }
  // The last argument is the repeat interval. 0.0 stands for a single call, which cannot be
  // confused with a repeating one because InvokeRepeating insists on a rate above 0.
  Invokes::Schedule(selfShared(), methodName, CleanDelay(delaySeconds), 0.0);
}

void MonoBehaviour::InvokeRepeating(const std::string& methodName, float delaySeconds, float repeatRate) {
  CheckAlive();
  // Written as !(rate > 0) so that NaN is rejected along with zero and negative rates; infinity
  // needs the second test. The rate is checked before the method name, so a bad rate raises even
  // when the method does not exist.
  if (!(repeatRate > 0) || !std::isfinite(repeatRate)) {
    errors::Argument("InvokeRepeating: the repeat rate must be greater than 0");
  }
  if (!HasMethod(methodName)) {
    Debug::LogError("Trying to Invoke method: " + typeName() + "." + methodName + " couldn't be called.");
    return;
  }
  Invokes::Schedule(selfShared(), methodName, CleanDelay(delaySeconds), repeatRate);
}

void MonoBehaviour::CancelInvoke() {
  CheckAlive();
  Invokes::Cancel(this);
}
void MonoBehaviour::CancelInvoke(const std::string& methodName) {
  CheckAlive();
  Invokes::Cancel(this, methodName);
}
bool MonoBehaviour::IsInvoking() const {
  CheckAlive();
  return Invokes::IsInvoking(this);
}
bool MonoBehaviour::IsInvoking(const std::string& methodName) const {
  CheckAlive();
  return Invokes::IsInvoking(this, methodName);
}

// ---- GameObject -------------------------------------------------------------------------------

GameObject::GameObject(Private, const std::string& name) : Object(name) {}
GameObject::~GameObject() {
  // A tree dropped without Destroy (a released template, a failed build): its components are
  // gone with it.
  for (const auto& c : components_) {
    // Others may still hold a shared_ptr to the component. Clearing the raw owner keeps it from
    // pointing at freed memory, and marking it destroyed makes its later accesses raise through
    // CheckAlive. No OnDisable or OnDestroy is called from here.
    c->ownerRaw_ = nullptr;
    if (!c->destroyed()) {
      c->MarkDestroyed();
      World::compactHint = true;
    }
  }
}

std::shared_ptr<GameObject> GameObject::Make(const std::string& name, bool inScene) {
  auto go = World::NewDetached(name);
  if (inScene) {
    World::Instance().AddRoot(go);
  } else {
    World::Instance().AddTemplateRoot(go);
  }
  // A root has no parent to inherit from, so its own flag decides alone.
  go->activeInHierarchy_ = go->activeSelf_;
  return go;
}

std::shared_ptr<GameObject> GameObject::Create(const std::string& name) { return Make(name, true); }
std::shared_ptr<GameObject> GameObject::CreateTemplate(const std::string& name) { return Make(name, false); }

std::shared_ptr<GameObject> GameObject::selfShared() const {
  // The const_cast only gets around shared_from_this() const returning a pointer to const. As with
  // any shared_from_this, a shared_ptr must already own the object.
  return std::static_pointer_cast<GameObject>(const_cast<GameObject*>(this)->shared_from_this());
}

std::shared_ptr<Transform> GameObject::transform() const {
  CheckAlive();
  return transform_;
}

void GameObject::SetActive(bool value) {
  CheckAlive();
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  // Must follow the assignment: the state of the descendants depends on this flag. A child that is
  // itself switched off stays inactive when its parent is switched on.
  World::Instance().RefreshSubtree(*this);
}

bool GameObject::activeSelf() const {
  CheckAlive();
  return activeSelf_;
}
bool GameObject::activeInHierarchy() const {
  CheckAlive();
  return activeInHierarchy_;
}
bool GameObject::isInScene() const {
  CheckAlive();
  return inScene_;
}

int GameObject::layer() const {
  CheckAlive();
  return layer_;
}
void GameObject::setLayer(int layer) {
  CheckAlive();
  if (layer < 0 || layer >= LayerMask::kLayerCount) {
    errors::Argument("A game object can only be in one layer. The layer needs to be in the range [0...31]");
  }
  layer_ = layer;
}
const std::string& GameObject::tag() const {
  CheckAlive();
  return tag_;
}
void GameObject::setTag(const std::string& tag) {
  CheckAlive();
  // An empty tag is stored as "Untagged", so after setTag("") it is CompareTag("Untagged") that
  // matches, not CompareTag("").
  tag_ = tag.empty() ? "Untagged" : tag;
}
bool GameObject::CompareTag(const std::string& tag) const {
  CheckAlive();
  return tag_ == tag;
}

// Every check comes before the first change, so a rejected component leaves both sides as they
// were. A component belongs to one GameObject for life here: there is no path that moves it from
// another owner.
void GameObject::AddComponentInstance(const std::shared_ptr<Component>& c) {
  CheckAlive();
  if (!c) errors::ArgumentNull("component");
  if (c->destroyed()) errors::MissingReference(c->typeName());
  if (!c->owner_.expired() || c->ownerRaw_) errors::InvalidOperation("The component is already attached to a GameObject");
  if (dynamic_cast<Transform*>(c.get())) errors::Argument("A GameObject has exactly one Transform");
  // Owner and order are set and the component is listed before OnAttached, so that override can
  // already use gameObject() and find itself through GetComponent. World is told last because this
  // is where Awake may run, and OnAttached has to come before it.
  c->owner_ = selfShared();
  c->ownerRaw_ = this;
  c->order_ = World::Instance().NextComponentOrder();
  components_.push_back(c);
  c->OnAttached();
  World::Instance().ComponentAttached(c);
}

std::shared_ptr<Component> GameObject::AddComponent(const std::string& typeName) {
  CheckAlive();
  auto& reg = TypeRegistry::Instance();
  const TypeInfo* t = reg.Find(typeName);
  if (!t) errors::Argument("AddComponent: unknown type '" + typeName + "'");
  // Checked separately from the lookup because a type can be registered without being a component
  // or without a factory, for example an abstract base.
  if (!t->isComponent || !t->componentFactory) errors::Argument("AddComponent: '" + typeName + "' is not a component type that can be added");
  auto c = t->componentFactory();
  AddComponentInstance(c);
  return c;
}

namespace {
bool IsOfType(const Component& c, const std::string& typeName) {
  std::string n = c.typeName();
  // The equality test also catches components with no registered class: their typeName() is
  // "Component", so a query for "Component" finds them without the registry.
  return n == typeName || TypeRegistry::Instance().IsSubclassOf(n, typeName);
}
}  // namespace

std::shared_ptr<Component> GameObject::GetComponent(const std::string& typeName) const {
  CheckAlive();
  for (const auto& c : components_) {
    if (!c->destroyed() && IsOfType(*c, typeName)) return c;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Component>> GameObject::GetComponents(const std::string& typeName) const {
  CheckAlive();
  std::vector<std::shared_ptr<Component>> out;
  for (const auto& c : components_) {
    if (!c->destroyed() && IsOfType(*c, typeName)) out.push_back(c);
  }
  return out;
}

const std::vector<std::shared_ptr<Component>>& GameObject::components() const {
  CheckAlive();
  return components_;
}

std::shared_ptr<Component> GameObject::GetComponentInChildren(const std::string& typeName, bool includeInactive) const {
  CheckAlive();
  // An inactive object ends the search for its whole branch, since nothing below it can be active
  // in the hierarchy.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  // The object itself comes first, then each child's full subtree in order, so a match deep under
  // the first child wins over one directly on the second.
  if (auto c = GetComponent(typeName)) return c;
  for (const auto& child : transform_->kids()) {
    if (auto c = child->GetComponentInChildren(typeName, includeInactive)) return c;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Component>> GameObject::GetComponentsInChildren(const std::string& typeName,
                                                                            bool includeInactive) const {
  CheckAlive();
  std::vector<std::shared_ptr<Component>> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto& c : GetComponents(typeName)) out.push_back(std::move(c));
  for (const auto& child : transform_->kids()) {
    for (auto& c : child->GetComponentsInChildren(typeName, includeInactive)) out.push_back(std::move(c));
  }
  return out;
}

std::shared_ptr<Component> GameObject::GetComponentInParent(const std::string& typeName, bool includeInactive) const {
  CheckAlive();
  // The walk starts at the object itself. An inactive level is skipped with continue, which still
  // moves to the parent: an active ancestor above an inactive object can be the answer.
  for (auto go = selfShared(); go; go = go->transform_->parent_.lock()) {
    if (!includeInactive && !go->activeInHierarchy_) continue;
    if (auto c = go->GetComponent(typeName)) return c;
  }
  return nullptr;
}

void GameObject::SendMessage(const std::string& methodName, const Value& arg, SendMessageOptions options) {
  CheckAlive();
  bool received = false;
  // Works on a copy because a handler may add or remove components, which would invalidate
  // iteration over components_. The copy also keeps each one alive; one destroyed by an earlier
  // handler is skipped by the test in the loop, and one added meanwhile does not get this message.
  auto comps = components_;
  for (const auto& c : comps) {
    auto* b = AsMonoBehaviour(c.get());
    // Only destroyed behaviours are passed over; disabled ones and those on inactive objects
    // receive the message too.
    if (!b || b->destroyed()) continue;
    if (b->CallMethod(methodName, arg)) received = true;
  }
  if (!received && options == SendMessageOptions::RequireReceiver) {
    Debug::LogError("SendMessage " + methodName + " has no receiver! (object '" + name() + "')");
  }
}

// ---- finds ------------------------------------------------------------------------------------

namespace {
// Depth first, parent before children. Inactive branches are cut at their top.
std::shared_ptr<GameObject> FindActiveByName(const std::shared_ptr<GameObject>& go, const std::string& name) {
  if (!go->activeInHierarchy()) return nullptr;
  if (go->name() == name) return go;
  for (const auto& child : go->transform()->childObjects()) {
    if (auto f = FindActiveByName(child, name)) return f;
  }
  return nullptr;
}

void ForEachActive(const std::shared_ptr<GameObject>& go, const std::function<void(const std::shared_ptr<GameObject>&)>& fn) {
  if (!go->activeInHierarchy()) return;
  fn(go);
  for (const auto& child : go->transform()->childObjects()) ForEachActive(child, fn);
}
}  // namespace

std::vector<std::shared_ptr<GameObject>> GameObject::SceneRoots() { return World::Instance().roots(); }

std::shared_ptr<GameObject> GameObject::Find(const std::string& nameOrPath) {
  if (nameOrPath.find('/') == std::string::npos) {
    for (const auto& root : World::Instance().roots()) {
      if (auto f = FindActiveByName(root, nameOrPath)) return f;
    }
    return nullptr;
  }
  // A path is anchored at a root, with or without the leading slash. "/A/B/C" becomes first = "A"
  // and rest = "B/C"; a name without any slash never gets here and is searched at every depth
  // instead.
  std::string path = nameOrPath[0] == '/' ? nameOrPath.substr(1) : nameOrPath;
  auto slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  for (const auto& root : World::Instance().roots()) {
    if (root->name() != first || !root->activeInHierarchy_) continue;
    if (rest.empty()) return root;
    // Walk the remaining path through active children only.
    std::shared_ptr<GameObject> cur = root;
    size_t pos = 0;
    bool ok = true;
    // Each round takes one segment: for rest = "B/C" it reads "B" at pos 0, then "C" at pos 2,
    // where no further slash ends the loop. Only the first active child of a given name is
    // followed, so a second sibling "B" is not tried when the first has no "C"; another root of
    // the same name still is.
    while (ok && pos <= rest.size()) {
      size_t next = rest.find('/', pos);
      std::string seg = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      std::shared_ptr<GameObject> found;
      for (const auto& child : cur->transform_->kids()) {
        if (child->name() == seg && child->activeInHierarchy_) {
          found = child;
          break;
        }
      }
      if (!found) ok = false;
      cur = found;
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    if (ok && cur) return cur;
  }
  return nullptr;
}

std::shared_ptr<GameObject> GameObject::FindWithTag(const std::string& tag) {
  std::shared_ptr<GameObject> found;
  for (const auto& root : World::Instance().roots()) {
    ForEachActive(root, [&](const std::shared_ptr<GameObject>& go) {
      // The walk cannot be stopped from inside the callback, so !found keeps the first match while
      // the rest of this root's tree is visited. The break below spares the remaining roots.
      if (!found && go->tag_ == tag) found = go;
    });
    if (found) break;
  }
  return found;
}

std::vector<std::shared_ptr<GameObject>> GameObject::FindGameObjectsWithTag(const std::string& tag) {
  std::vector<std::shared_ptr<GameObject>> out;
  for (const auto& root : World::Instance().roots()) {
    ForEachActive(root, [&](const std::shared_ptr<GameObject>& go) {
      if (go->tag_ == tag) out.push_back(go);
    });
  }
  return out;
}

// ---- Instantiate ------------------------------------------------------------------------------

namespace {

// Gathered while the tree is built and used afterwards by CopyFields. The map also holds
// GameObjects and Transforms, so that references to them can be redirected; pairs lists just the
// components whose fields are to be copied, in creation order.
struct CloneState {
  std::unordered_map<const Object*, std::shared_ptr<Object>> map;  // source -> clone
  std::vector<std::pair<std::shared_ptr<Component>, std::shared_ptr<Component>>> pairs;
};

// Fails (returns the type name) when a component of the tree cannot be created by type.
std::string FirstUnclonable(const GameObject& go) {
  for (const auto& c : go.components()) {
    if (dynamic_cast<const Transform*>(c.get())) continue;
    const Component& component = *c;
    const TypeInfo* t = TypeRegistry::Instance().TypeOf(component);
    // The last test demands that the registered type is exactly the component's own. For an
    // unregistered class derived from a registered one, TypeOf gives the base, and its factory
    // would quietly build a base object instead.
    if (!t || !t->componentFactory || t->cppType != std::type_index(typeid(component))) return c->typeName();
  }
  for (const auto& child : go.transform()->childObjects()) {
    std::string bad = FirstUnclonable(*child);
    if (!bad.empty()) return bad;
  }
  return "";
}

// Expects FirstUnclonable to have accepted the whole tree: the registry result and factory are
// used below without a check. Nodes are built outside the scene, and a child is attached once its
// own subtree is complete.
std::shared_ptr<GameObject> CloneNode(const GameObject& src, CloneState& st) {
  auto go = World::NewDetached(src.name());
  st.map[&src] = go;
  go->SetActive(src.activeSelf());
  go->setLayer(src.layer());
  go->setTag(src.tag());
  auto st_src = src.transform();
  auto st_dst = go->transform();
  st.map[st_src.get()] = st_dst;
  // Local values are copied, so the clone keeps its inner layout wherever its root is placed.
  st_dst->setLocalPosition(st_src->localPosition());
  st_dst->setLocalRotation(st_src->localRotation());
  st_dst->setLocalScale(st_src->localScale());
  for (const auto& c : src.components()) {
    if (dynamic_cast<const Transform*>(c.get())) continue;
    auto clone = TypeRegistry::Instance().TypeOf(*c)->componentFactory();
    if (auto* sb = dynamic_cast<const Behaviour*>(c.get())) {
      // Set before the component is attached, so that it arrives with the source's enabled state
      // and a disabled one is not treated as enabled for a moment.
      if (auto* db = dynamic_cast<Behaviour*>(clone.get())) db->setEnabled(sb->enabled());
    }
    go->AddComponentInstance(clone);
    st.map[c.get()] = clone;
    st.pairs.emplace_back(c, clone);
  }
  for (const auto& child : src.transform()->childObjects()) {
    auto cc = CloneNode(*child, st);
    World::AttachChild(go, cc);
  }
  return go;
}

// A field value with its references into the cloned tree pointing at the clone's counterparts,
// also inside arrays (lists of records are arrays of arrays). Arrays are copied, never
// changed in place: a getter may hand out the source's own storage.
Value Remap(const Value& v, const CloneState& st, int depth = 0) {
  // A reference to something inside the cloned tree is swapped for its counterpart; one to an
  // outside object stays shared between source and clone.
  if (v.is(Value::Kind::Object)) {
    if (auto o = v.asObject()) {
      auto it = st.map.find(o.get());
      if (it != st.map.end()) return Value(it->second);
    }
    return v;
  }
  // The depth limit stops the recursion on an array that contains itself. Levels 0 to 64 are
  // copied; anything nested deeper is handed over as it is, without redirecting its references.
  if (!v.is(Value::Kind::Array) || v.asArray().isNull() || depth > 64) return v;
  std::vector<Value> items;
  items.reserve(v.asArray().size());
  for (const Value& e : v.asArray().items()) items.push_back(Remap(e, st, depth + 1));
  return Value(Args(std::move(items)));
}

// Runs only after the entire tree exists, because a field may refer to an object that comes later
// in the walk and the map must already contain it. The clone is still outside the scene, so the
// values are in place before Awake.
void CopyFields(CloneState& st) {
  auto& reg = TypeRegistry::Instance();
  for (const auto& [src, dst] : st.pairs) {
    const TypeInfo* type = reg.TypeOf(*src);
    for (const auto& [declaring, field] : reg.AllFields(type->name)) {
      if (!field->get || !field->set) continue;
      // The accessors take an untyped pointer to the declaring class, which may be a base of the
      // component, so both pointers are derived anew for each field.
      void* sp = declaring->fromObject ? declaring->fromObject(src.get()) : nullptr;
      void* dp = declaring->fromObject ? declaring->fromObject(dst.get()) : nullptr;
      if (!sp || !dp) continue;
      field->set(dp, Remap(field->get(sp), st));
    }
  }
}

}  // namespace

// A null or destroyed original raises, while an unclonable component or a failing field copy is
// logged and gives null, which callers must test for. The result belongs to no scene or parent
// yet.
static std::shared_ptr<GameObject> BuildClone(const std::shared_ptr<GameObject>& original) {
  if (!original) errors::Argument("The Object you want to instantiate is null.");
  original->CheckAlive();
  std::string bad = FirstUnclonable(*original);
  if (!bad.empty()) {
    Debug::LogError("Instantiate '" + original->name() + "': component type '" + bad +
                    "' is not registered with a factory; nothing was cloned.");
    return nullptr;
  }
  CloneState st;
  auto clone = CloneNode(*original, st);
  try {
    CopyFields(st);
  } catch (const std::exception& e) {
    Debug::LogError("Instantiate '" + original->name() + "': copying fields failed: " + e.what());
    // The half-filled tree is handed back to World, so a failed copy leaves no partial clone for
    // the caller.
    World::Instance().Discard(clone);
    return nullptr;
  }
  clone->setName(original->name() + "(Clone)");
  return clone;
}

static void Place(const std::shared_ptr<GameObject>& clone, const std::shared_ptr<Transform>& parent) {
  if (parent) {
    parent->CheckAlive();
    World::AttachChild(parent->gameObject(), clone);
  } else {
    World::Instance().AddRoot(clone);
  }
  // Comes after the attachment because whether the clone is active depends on where it now hangs.
  World::Instance().RefreshSubtree(*clone);
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original,
                                                    const std::shared_ptr<Transform>& parent, bool worldPositionStays) {
  auto clone = BuildClone(original);
  if (!clone) return nullptr;
  auto src = original->transform();
  auto dst = clone->transform();
  if (parent) {
    World::AttachChild(parent->gameObject(), clone);
    // Without this flag the clone keeps the source's local pose under the new parent. With a
    // source at local x = 2 and an unrotated, unscaled parent at x = 10, the clone lands at x =
    // 12; with the flag it lands at the source's world position.
    if (worldPositionStays) {
      dst->setPosition(src->position());
      dst->setRotation(src->rotation());
    }
    World::Instance().RefreshSubtree(*clone);
  } else {
    // A root's local pose is its world pose, so the source's world values are written as local
    // ones. A source at local x = 2 under such a parent at x = 10 thus gives a root clone at x =
    // 12. Only position and rotation are carried over this way; the scale remains the source's
    // local one.
    dst->setLocalPosition(src->position());
    dst->setLocalRotation(src->rotation());
    Place(clone, nullptr);
  }
  return clone;
}

std::shared_ptr<GameObject> GameObject::Instantiate(const std::shared_ptr<GameObject>& original, const Vector3& position,
                                                    const Quaternion& rotation, const std::shared_ptr<Transform>& parent) {
  auto clone = BuildClone(original);
  if (!clone) return nullptr;
  auto dst = clone->transform();
  if (parent) {
    parent->CheckAlive();
    World::AttachChild(parent->gameObject(), clone);
  } else {
    World::Instance().AddRoot(clone);
  }
  // The position and rotation are in world space even with a parent, so they are set after
  // attaching, when the parent's transform can be taken into account. The refresh follows so that
  // the hooks it sets off see the final pose.
  dst->setPosition(position);
  dst->setRotation(rotation);
  World::Instance().RefreshSubtree(*clone);
  return clone;
}

// ---- Object statics ---------------------------------------------------------------------------

void Object::Destroy(const std::shared_ptr<Object>& obj, float delaySeconds) {
  if (!obj || obj->destroyed()) return;
  double delay = (std::isnan(delaySeconds) || delaySeconds < 0) ? 0.0 : static_cast<double>(delaySeconds);
  // The deadline is absolute game time: a delay of 2 at time 10.5 gives 12.5. Even a delay of 0
  // goes through the schedule, so the object is not destroyed within this call, unlike with
  // DestroyImmediate.
  World::Instance().ScheduleDestroy(obj, Time::timeAsDouble() + delay);
}

void Object::DestroyImmediate(const std::shared_ptr<Object>& obj) {
  if (!obj || obj->destroyed()) return;
  World::Instance().DestroyNow(obj);
}

void Object::DontDestroyOnLoad(const std::shared_ptr<Object>& obj) {
  if (!obj) errors::ArgumentNull("target");
  obj->CheckAlive();
  std::shared_ptr<GameObject> go = std::dynamic_pointer_cast<GameObject>(obj);
  if (!go) {
    auto c = std::dynamic_pointer_cast<Component>(obj);
    if (!c) errors::Argument("DontDestroyOnLoad needs a GameObject or a component");
    go = c->gameObject();
  }
  // The flag goes on the root, so asking for one child or component keeps the whole tree it
  // belongs to at this moment.
  auto root = go->transform()->root()->gameObject();
  if (!root->inScene_) {
    Debug::LogWarning("DontDestroyOnLoad: '" + root->name() + "' is not in the scene");
    return;
  }
  root->keep_ = true;
}

}  // namespace engine

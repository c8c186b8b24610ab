/*
 * Keeps descriptions of types, fields, methods and enumerations, and uses them to read, write,
 * create and call things by name. Types are linked by base name: a lookup starts at the given type
 * and climbs until a member is found. The TypeInfo that declares the member then says how to
 * adjust the instance pointer before the getter, setter or call receives it. types_ and enums_ own
 * the entries, while the maps hold plain pointers to them. Register a base before a dynamic type
 * built on it, as its flags are copied at that moment.
 */
#include "engine/object/TypeRegistry.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine {

// The pointer leads into the attribute map. Null means the key is absent, which differs from a key
// with an empty value.
const std::string* TypeInfo::attribute(const std::string& key) const {
  auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}

std::optional<int64_t> EnumInfo::ValueOf(std::string_view entryName) const {
  for (const auto& e : entries) {
    if (e.name == entryName) return e.value;
  }
  return std::nullopt;
}

// Matches the exact number, so a combination of flags without an entry of its own gives null. When
// two names share a value, the one listed first is returned.
const EnumEntry* EnumInfo::EntryOf(int64_t value) const {
  for (const auto& e : entries) {
    if (e.value == value) return &e;
  }
  return nullptr;
}

TypeRegistry::TypeRegistry() { RegisterBuiltins(); }

TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry registry;
  return registry;
}

// Destroys the entries, so TypeInfo and EnumInfo pointers obtained earlier must not be used
// afterwards.
void TypeRegistry::ResetForTests() {
  auto& r = Instance();
  r.types_.clear();
  r.byName_.clear();
  r.byType_.clear();
  r.enums_.clear();
  r.enumsByName_.clear();
  r.typeOfCache_.clear();
  r.RegisterBuiltins();
}

void TypeRegistry::RegisterBuiltins() {
  // The engine's own classes. None of them is created by name: a Transform comes with its
  // GameObject and the others are abstract in use.
  Register<Object>("Object").info().factory = nullptr;
  // Both factories are cleared here and for the types below; without a componentFactory,
  // CreateComponent gives null for the name.
  auto& component = Register<Component>("Component", "Object").info();
  component.factory = nullptr;
  component.componentFactory = nullptr;
  auto& behaviour = Register<Behaviour>("Behaviour", "Component").info();
  behaviour.factory = nullptr;
  behaviour.componentFactory = nullptr;
  auto& mono = Register<MonoBehaviour>("MonoBehaviour", "Behaviour").info();
  mono.factory = nullptr;
  mono.componentFactory = nullptr;
  auto& transform = Register<Transform>("Transform", "Component").info();
  transform.factory = nullptr;
  transform.componentFactory = nullptr;
  Register<GameObject>("GameObject", "Object");
}

// Adds a type or replaces the one of the same name. A cppType of typeid(void) marks a type without
// a C++ class. Two different real classes under one name are an error, but an entry without a
// class can be replaced by one with a class, and the other way round.
TypeInfo& TypeRegistry::Put(TypeInfo info) {
  // A new type may be a closer match for a class that TypeOf has already answered, so old answers
  // are dropped.
  typeOfCache_.clear();
  auto it = byName_.find(info.name);
  if (it != byName_.end()) {
    TypeInfo* existing = it->second;
    if (existing->cppType != info.cppType && existing->cppType != std::type_index(typeid(void)) &&
        info.cppType != std::type_index(typeid(void))) {
      errors::InvalidOperation("Type name '" + info.name + "' is already registered for another type");
    }
    // The old class must leave byType_ before the assignment overwrites cppType. Since the entry
    // is then overwritten in place, TypeInfo pointers stay valid, but pointers to its former
    // fields and methods do not.
    if (existing->cppType != std::type_index(typeid(void))) byType_.erase(existing->cppType);
    *existing = std::move(info);
    if (existing->cppType != std::type_index(typeid(void))) byType_[existing->cppType] = existing;
    return *existing;
  }
  // Each entry has its own allocation, so the pointers in the maps survive growth of the vector.
  types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
  TypeInfo* t = types_.back().get();
  byName_[t->name] = t;
  if (t->cppType != std::type_index(typeid(void))) byType_[t->cppType] = t;
  return *t;
}

TypeInfo& TypeRegistry::RegisterDynamic(const std::string& name, const std::string& baseName) {
  TypeInfo t;
  t.name = name;
  t.baseName = baseName;
  // If the base is not registered yet, the flags keep their defaults and are not corrected when it
  // arrives later.
  if (const TypeInfo* base = Find(baseName)) {
    t.isObject = base->isObject;
    t.isComponent = base->isComponent;
  }
  return Put(std::move(t));
}

// Registering a name again empties the existing entry and reuses it, so EnumInfo pointers stay
// valid while pointers to its old entries do not.
EnumBuilder TypeRegistry::RegisterEnum(const std::string& name) {
  auto it = enumsByName_.find(name);
  if (it != enumsByName_.end()) {
    *it->second = EnumInfo{};
    it->second->name = name;
    return EnumBuilder(*it->second);
  }
  enums_.push_back(std::make_unique<EnumInfo>());
  EnumInfo* e = enums_.back().get();
  e->name = name;
  enumsByName_[name] = e;
  return EnumBuilder(*e);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

// Finds the exact class only; TypeOf is the lookup that falls back to base types.
const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// Uses the object's dynamic class. Answers are cached, a null one too, until the next call to Put.
const TypeInfo* TypeRegistry::TypeOf(const Object& obj) const {
  std::type_index key(typeid(obj));
  auto cached = typeOfCache_.find(key);
  if (cached != typeOfCache_.end()) return cached->second;
  const TypeInfo* found = Find(key);
  if (!found) {
    // An unregistered subclass of registered classes: the deepest registered type it is.
    int bestDepth = -1;
    auto* o = const_cast<Object*>(&obj);
    for (const auto& t : types_) {
      // fromObject doubles as the type test: it gives null when the object is not of that type.
      if (!t->fromObject || !t->fromObject(o)) continue;
      int depth = 0;
      // Depth is the number of steps up to a type without a base: Object is 0, Component 1,
      // Behaviour 2, MonoBehaviour 3. An unregistered script class derived from MonoBehaviour is
      // therefore treated as MonoBehaviour. The limit of 64 ends the walk if base names form a
      // loop.
      for (const TypeInfo* b = t.get(); b && !b->baseName.empty() && depth < 64; b = Find(b->baseName)) ++depth;
      // With equal depth the type registered first wins.
      if (depth > bestDepth) {
        bestDepth = depth;
        found = t.get();
      }
    }
  }
  typeOfCache_[key] = found;
  return found;
}

const EnumInfo* TypeRegistry::FindEnum(std::string_view name) const {
  auto it = enumsByName_.find(std::string(name));
  return it == enumsByName_.end() ? nullptr : it->second;
}

std::vector<std::string> TypeRegistry::TypeNames() const {
  std::vector<std::string> out;
  for (const auto& t : types_) out.push_back(t->name);
  return out;
}

// A type counts as a subclass of itself. Names are compared before the lookup, so a base that is
// only named and not registered still matches.
bool TypeRegistry::IsSubclassOf(std::string_view name, std::string_view baseName) const {
  std::string cur(name);
  for (int guard = 0; guard < 64 && !cur.empty(); ++guard) {
    if (cur == baseName) return true;
    const TypeInfo* t = Find(cur);
    if (!t) return false;
    cur = t->baseName;
  }
  return false;
}

// Starts at the type itself, so a derived field hides a base field of the same name. declaring is
// written only on success, and callers need it to adjust the instance pointer.
const FieldInfo* TypeRegistry::FindField(std::string_view typeName, std::string_view field,
                                         const TypeInfo** declaring) const {
  const TypeInfo* t = Find(typeName);
  for (int guard = 0; t && guard < 64; ++guard, t = t->baseName.empty() ? nullptr : Find(t->baseName)) {
    for (const auto& f : t->fields) {
      if (f.name == field) {
        if (declaring) *declaring = t;
        return &f;
      }
    }
  }
  return nullptr;
}

const MethodInfo* TypeRegistry::FindMethod(std::string_view typeName, std::string_view method, int paramCount,
                                           const TypeInfo** declaring) const {
  const TypeInfo* t = Find(typeName);
  for (int guard = 0; t && guard < 64; ++guard, t = t->baseName.empty() ? nullptr : Find(t->baseName)) {
    for (const auto& m : t->methods) {
      // A negative count on either side matches any number of parameters. The first match wins
      // from the derived type upwards, so a derived method with a count of -1 hides a base method
      // with the exact count.
      if (m.name == method && (paramCount < 0 || m.paramCount < 0 || m.paramCount == paramCount)) {
        if (declaring) *declaring = t;
        return &m;
      }
    }
  }
  return nullptr;
}

// Lists base fields before derived ones, each type's in registration order: a base with x and a
// derived type with y give x, y. RecordToArgs and RecordFromArgs depend on this order. A field
// hidden by a derived one is listed as well.
std::vector<std::pair<const TypeInfo*, const FieldInfo*>> TypeRegistry::AllFields(std::string_view typeName) const {
  std::vector<const TypeInfo*> chain;
  const TypeInfo* t = Find(typeName);
  for (int guard = 0; t && guard < 64; ++guard, t = t->baseName.empty() ? nullptr : Find(t->baseName)) {
    chain.push_back(t);
  }
  std::vector<std::pair<const TypeInfo*, const FieldInfo*>> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& f : (*it)->fields) out.emplace_back(*it, &f);
  }
  return out;
}

// Turns a pointer to type into a pointer to its base declaring. The address may change on the way,
// so the void* must not be handed to a base's accessor directly. Null means there is no route.
void* TypeRegistry::Upcast(const TypeInfo& type, void* instance, const TypeInfo& declaring) const {
  if (!instance) return nullptr;
  if (&type == &declaring) return instance;
  // Object types go through Object*, which reaches the declaring class in one conversion.
  if (type.toObject && declaring.fromObject) return declaring.fromObject(type.toObject(instance));
  const std::type_index none(typeid(void));
  // Neither type has a C++ class, so there is no address to adjust.
  if (type.cppType == none && declaring.cppType == none) return instance;
  const TypeInfo* cur = &type;
  void* p = instance;
  // Other types climb one base at a time, and a missing toBase anywhere on the way ends the
  // attempt.
  for (int guard = 0; cur != &declaring; ++guard) {
    if (guard > 64 || !cur->toBase || cur->baseName.empty()) return nullptr;
    p = cur->toBase(p);
    cur = Find(cur->baseName);
    if (!cur) return nullptr;
  }
  return p;
}

namespace {
// Being noreturn, it lets callers use the pointer they tested without a return of their own, so
// errors::Argument has to throw.
[[noreturn]] void UnknownField(std::string_view type, std::string_view field) {
  errors::Argument("Unknown field '" + std::string(field) + "' on type '" + std::string(type) + "'");
}
}  // namespace

// A record is a plain value type: not an Object, can be created, and has at least one field,
// inherited ones included.
bool TypeRegistry::IsRecordType(std::string_view name) const {
  const TypeInfo* t = Find(name);
  return t && !t->isObject && t->factory && !AllFields(name).empty();
}

Args TypeRegistry::RecordToArgs(std::string_view recordName, const void* record) const {
  const TypeInfo* type = Find(recordName);
  if (!type || !IsRecordType(recordName)) errors::InvalidOperation("'" + std::string(recordName) + "' is not a record type");
  if (!record) errors::NullReference();
  Args out = Args::Empty();
  for (const auto& [declaring, f] : AllFields(recordName)) {
    void* p = Upcast(*type, const_cast<void*>(record), *declaring);
    // A field that cannot be read still takes a slot with an empty Value, so that later fields
    // keep their positions.
    out.push_back(p && f->get ? f->get(p) : Value());
  }
  return out;
}

// Assigns by position in AllFields order. Fewer values than fields are accepted and the rest stay
// unchanged: two values for fields a, b, c set a and b. If a setter throws, the fields before it
// have already been changed.
void TypeRegistry::RecordFromArgs(std::string_view recordName, void* record, const Value& fields) const {
  const TypeInfo* type = Find(recordName);
  if (!type || !IsRecordType(recordName)) errors::InvalidOperation("'" + std::string(recordName) + "' is not a record type");
  if (!record) errors::NullReference();
  if (!fields.is(Value::Kind::Array) || fields.asArray().isNull())
    errors::InvalidCast("Cannot convert " + fields.typeName() + " to a " + std::string(recordName) + " record.");
  const Args& values = fields.asArray();
  auto all = AllFields(recordName);
  if (values.size() > all.size())
    errors::Argument("A " + std::string(recordName) + " record has " + std::to_string(all.size()) + " fields, not " +
                     std::to_string(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    const auto& [declaring, f] = all[i];
    // A read-only field uses up its value without storing it, which keeps the output of
    // RecordToArgs aligned.
    if (!f->set) continue;
    void* p = Upcast(*type, record, *declaring);
    if (!p) errors::InvalidCast("Cannot reach field '" + f->name + "' of " + declaring->name);
    f->set(p, values.at(i));
  }
}

// The instance is untyped, so typeName must be its real type; nothing here can check that. A field
// without a getter is reported as unknown.
Value TypeRegistry::GetField(std::string_view typeName, const void* instance, std::string_view field) const {
  const TypeInfo* type = Find(typeName);
  if (!type) errors::Argument("Unknown type '" + std::string(typeName) + "'");
  if (!instance) errors::NullReference();
  const TypeInfo* declaring = nullptr;
  const FieldInfo* f = FindField(typeName, field, &declaring);
  if (!f || !f->get) UnknownField(typeName, field);
  void* p = Upcast(*type, const_cast<void*>(instance), *declaring);
  if (!p) errors::InvalidCast("Cannot reach field '" + std::string(field) + "' of " + declaring->name);
  return f->get(p);
}

void TypeRegistry::SetField(std::string_view typeName, void* instance, std::string_view field, const Value& v) const {
  const TypeInfo* type = Find(typeName);
  if (!type) errors::Argument("Unknown type '" + std::string(typeName) + "'");
  if (!instance) errors::NullReference();
  const TypeInfo* declaring = nullptr;
  const FieldInfo* f = FindField(typeName, field, &declaring);
  if (!f) UnknownField(typeName, field);
  // Unlike a missing getter, a missing setter has its own error, so a read-only field is not
  // mistaken for a misspelt name.
  if (!f->set) errors::Argument("Field '" + std::string(field) + "' of " + declaring->name + " is read-only");
  void* p = Upcast(*type, instance, *declaring);
  if (!p) errors::InvalidCast("Cannot reach field '" + std::string(field) + "' of " + declaring->name);
  f->set(p, v);
}

// Takes the type from the object itself. Because the object is already an Object, the declaring
// type's fromObject is enough and Upcast is not needed.
Value TypeRegistry::GetField(const Object& obj, std::string_view field) const {
  obj.CheckAlive();
  const TypeInfo* type = TypeOf(obj);
  if (!type) UnknownField(obj.typeName(), field);
  const TypeInfo* declaring = nullptr;
  const FieldInfo* f = FindField(type->name, field, &declaring);
  if (!f || !f->get) UnknownField(type->name, field);
  void* p = declaring->fromObject ? declaring->fromObject(const_cast<Object*>(&obj)) : nullptr;
  if (!p) errors::InvalidCast("Cannot reach field '" + std::string(field) + "' of " + declaring->name);
  return f->get(p);
}

void TypeRegistry::SetField(Object& obj, std::string_view field, const Value& v) const {
  obj.CheckAlive();
  const TypeInfo* type = TypeOf(obj);
  if (!type) UnknownField(obj.typeName(), field);
  const TypeInfo* declaring = nullptr;
  const FieldInfo* f = FindField(type->name, field, &declaring);
  if (!f) UnknownField(type->name, field);
  if (!f->set) errors::Argument("Field '" + std::string(field) + "' of " + declaring->name + " is read-only");
  // Conversion goes to the class that declares the field, which may be a base of the object's
  // type, because the setter expects that class.
  void* p = declaring->fromObject ? declaring->fromObject(&obj) : nullptr;
  if (!p) errors::InvalidCast("Cannot reach field '" + std::string(field) + "' of " + declaring->name);
  f->set(p, v);
}

// Gives null instead of an error for an unknown name, a type that is not a component, or one
// without a factory, so the caller must test the result.
std::shared_ptr<Component> TypeRegistry::CreateComponent(std::string_view name) const {
  const TypeInfo* t = Find(name);
  if (!t || !t->isComponent || !t->componentFactory) return nullptr;
  return t->componentFactory();
}

// Returns false when no matching method can be called, and result is then untouched. A destroyed
// object is refused by CheckAlive before the lookup, and errors thrown by the method itself pass
// through to the caller.
bool TypeRegistry::CallMethod(Object& obj, std::string_view method, const Args& args, Value* result) const {
  obj.CheckAlive();
  const TypeInfo* type = TypeOf(obj);
  if (!type) return false;
  const TypeInfo* declaring = nullptr;
  const MethodInfo* m = FindMethod(type->name, method, static_cast<int>(args.size()), &declaring);
  if (!m || !m->call) return false;
  void* p = declaring->fromObject ? declaring->fromObject(&obj) : nullptr;
  if (!p) return false;
  Value r = m->call(p, args);
  if (result) *result = std::move(r);
  return true;
}

}  // namespace engine

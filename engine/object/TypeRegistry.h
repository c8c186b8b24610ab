#pragma once
// The one reflection table of the project: types by name with their base type, a factory, their
// fields (getter and setter as Value), named methods and string attributes; and enumerations
// with their ordered values. Scene and template files, configuration rows, the Lua binding and
// the IL bindings all read it.
//
// Registration is explicit: each subsystem has a Register...Types() function that fills the
// table (calling it again is harmless; registering a name again with the same C++ type replaces
// the entry). The engine's own types are registered on first use of the table.
//
//   TypeRegistry::Instance().Register<UISprite>("UISprite", "UIWidget")
//       .Field("spriteName", &UISprite::spriteName)
//       .Property<int32_t>("depth", [](const UISprite& s) { return s.depth(); },
//                          [](UISprite& s, int32_t v) { s.setDepth(v); })
//       .Method("Refresh", [](UISprite& s, const Args&) { s.Refresh(); return Value(); })
//       .Attribute("menu", "NGUI/Sprite");
//
// Instances are passed as `void*` pointing at an object of the registered C++ type (for
// engine objects use TypeInfo::FromObject, which casts safely). Fields and methods of base
// types are found through the base chain; the registry converts the pointer for every step.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/value/Value.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine {

class Component;
using Attributes = std::map<std::string, std::string>;

// Value conversions of field types. `name` is the .NET type name written in the registry.
// Reading a Value is lenient about numbers (any number converts, checked for overflow) and
// strict about everything else (InvalidCastException).
template <class T, class = void>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
  static constexpr const char* name = "Boolean";
  static Value To(bool v) { return Value(v); }
  static bool From(const Value& v) { return v.toBool(); }
};
template <>
struct FieldTraits<int32_t> {
  static constexpr const char* name = "Int32";
  static Value To(int32_t v) { return Value(v); }
  static int32_t From(const Value& v) { return v.toInt32(); }
};
template <>
struct FieldTraits<int64_t> {
  static constexpr const char* name = "Int64";
  static Value To(int64_t v) { return Value(v); }
  static int64_t From(const Value& v) { return v.toInt64(); }
};
template <>
struct FieldTraits<float> {
  static constexpr const char* name = "Single";
  static Value To(float v) { return Value(v); }
  static float From(const Value& v) {
    if (!v.isNumber()) errors::InvalidCast("Cannot convert " + v.typeName() + " to Single.");
    return static_cast<float>(v.toDouble());
  }
};
template <>
struct FieldTraits<double> {
  static constexpr const char* name = "Double";
  static Value To(double v) { return Value(v); }
  static double From(const Value& v) {
    if (!v.isNumber()) errors::InvalidCast("Cannot convert " + v.typeName() + " to Double.");
    return v.toDouble();
  }
};
template <>
struct FieldTraits<std::string> {
  static constexpr const char* name = "String";
  static Value To(const std::string& v) { return Value(v); }
  static std::string From(const Value& v) { return v.is(Value::Kind::Null) ? std::string() : v.asString(); }
};
template <>
struct FieldTraits<Vector2> {
  static constexpr const char* name = "Vector2";
  static Value To(Vector2 v) { return Value(v); }
  static Vector2 From(const Value& v) { return v.asVector2(); }
};
template <>
struct FieldTraits<Vector3> {
  static constexpr const char* name = "Vector3";
  static Value To(Vector3 v) { return Value(v); }
  static Vector3 From(const Value& v) { return v.asVector3(); }
};
template <>
struct FieldTraits<Quaternion> {
  static constexpr const char* name = "Quaternion";
  static Value To(Quaternion v) { return Value(v); }
  static Quaternion From(const Value& v) { return v.asQuaternion(); }
};
template <>
struct FieldTraits<Color> {
  static constexpr const char* name = "Color";
  static Value To(Color v) { return Value(v); }
  static Color From(const Value& v) { return v.asColor(); }
};
// References to engine objects (held weakly by the field as a Handle).
template <class T>
struct FieldTraits<Handle<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static constexpr const char* name = "Object";
  static Value To(const Handle<T>& h) { return Value(std::static_pointer_cast<Object>(h.lock())); }
  static Handle<T> From(const Value& v) {
    if (v.is(Value::Kind::Null)) return {};
    auto o = v.asObject();
    if (!o) return {};
    auto t = std::dynamic_pointer_cast<T>(o);
    if (!t) errors::InvalidCast("Cannot convert " + o->typeName() + " to the field's object type.");
    return Handle<T>(t);
  }
};

struct FieldInfo {
  std::string name;
  std::string typeName;  // .NET name: "Int32", "Single", "String", "Vector3", an enum's name, "Object"...
  // `instance` points at an object of the declaring type.
  std::function<Value(const void* instance)> get;
  std::function<void(void* instance, const Value&)> set;  // empty for read-only fields
  Attributes attributes;
};

struct MethodInfo {
  std::string name;
  int paramCount = -1;  // -1: any
  std::function<Value(void* instance, const Args&)> call;
  Attributes attributes;
};

struct TypeInfo {
  std::string name;
  std::string baseName;  // "" for none
  std::type_index cppType = typeid(void);
  bool isObject = false;     // derives from engine::Object
  bool isComponent = false;  // derives from engine::Component
  std::function<std::shared_ptr<void>()> factory;               // empty: not creatable
  std::function<std::shared_ptr<Component>()> componentFactory;  // components only
  // Pointer conversions: to the base type's pointer, and (engine objects) from/to Object.
  std::function<void*(void*)> toBase;
  std::function<void*(Object*)> fromObject;  // null when the object is not of this type
  std::function<Object*(void*)> toObject;
  std::vector<FieldInfo> fields;             // declared on this type, in registration order
  std::vector<MethodInfo> methods;
  Attributes attributes;

  const std::string* attribute(const std::string& key) const;
  // Creates an instance (null when there is no factory).
  std::shared_ptr<void> Create() const { return factory ? factory() : nullptr; }
  template <class T>
  std::shared_ptr<T> CreateAs() const {
    if (cppType != std::type_index(typeid(T)) || !factory) return nullptr;
    return std::static_pointer_cast<T>(factory());
  }
};

struct EnumEntry {
  std::string name;
  int64_t value = 0;
  Attributes attributes;
};

struct EnumInfo {
  std::string name;
  std::vector<EnumEntry> entries;  // in declaration order
  Attributes attributes;
  std::optional<int64_t> ValueOf(std::string_view entryName) const;
  // The first entry with that value, or null.
  const EnumEntry* EntryOf(int64_t value) const;
};

template <class T>
class TypeBuilder;
class EnumBuilder;

class TypeRegistry {
 public:
  static TypeRegistry& Instance();
  // Clears the table back to the engine's own types.
  static void ResetForTests();

  // Registers T under `name` with the base type named `baseName` (registered before or after).
  // Registering a name again with another C++ type raises InvalidOperationException.
  template <class T>
  TypeBuilder<T> Register(const std::string& name, const std::string& baseName = "");
  // Same, with the C++ base type known, which lets non-object types reach base fields.
  template <class T, class Base>
  TypeBuilder<T> Register(const std::string& name, const std::string& baseName);
  // A type known by name only (script classes): fields and methods work on `void*` as given.
  TypeInfo& RegisterDynamic(const std::string& name, const std::string& baseName);

  EnumBuilder RegisterEnum(const std::string& name);

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  template <class T>
  const TypeInfo* Find() const {
    return Find(std::type_index(typeid(T)));
  }
  // The registered type of an engine object (most derived registered C++ type), or null.
  const TypeInfo* TypeOf(const Object& obj) const;
  const EnumInfo* FindEnum(std::string_view name) const;
  std::vector<std::string> TypeNames() const;

  // `name` is `baseName` or derives from it through registered bases.
  bool IsSubclassOf(std::string_view name, std::string_view baseName) const;
  // The field/method named so on the type or its bases (the declaring type is set too).
  const FieldInfo* FindField(std::string_view typeName, std::string_view field,
                             const TypeInfo** declaring = nullptr) const;
  const MethodInfo* FindMethod(std::string_view typeName, std::string_view method, int paramCount = -1,
                               const TypeInfo** declaring = nullptr) const;
  // Every field of the type, base fields first.
  std::vector<std::pair<const TypeInfo*, const FieldInfo*>> AllFields(std::string_view typeName) const;

  // Converts a pointer to an instance of `type` into a pointer to `declaring` (a base of it).
  // Null when the conversion is not possible.
  void* Upcast(const TypeInfo& type, void* instance, const TypeInfo& declaring) const;

  // Records: registered types that are not engine objects, can be created and have fields
  // (the element types of record lists, see TypeBuilder::RecordListField). As a Value a record
  // is an array of its field values in AllFields order.
  bool IsRecordType(std::string_view name) const;
  Args RecordToArgs(std::string_view recordName, const void* record) const;
  // Sets the record's fields from such an array: a shorter array leaves the remaining fields
  // as they are; a longer one or another kind of value is refused.
  void RecordFromArgs(std::string_view recordName, void* record, const Value& fields) const;

  // Field access by name on an instance of the registered type `typeName`. Unknown fields raise
  // ArgumentException("Unknown field ..."); conversion failures raise InvalidCastException.
  Value GetField(std::string_view typeName, const void* instance, std::string_view field) const;
  void SetField(std::string_view typeName, void* instance, std::string_view field, const Value& v) const;
  // The same for engine objects, by their registered type.
  Value GetField(const Object& obj, std::string_view field) const;
  void SetField(Object& obj, std::string_view field, const Value& v) const;
  // Creates a component by registered name (null when unknown or not a component).
  std::shared_ptr<Component> CreateComponent(std::string_view name) const;
  // Calls a registered method on an engine object by its registered type; false when the type
  // has no such method.
  bool CallMethod(Object& obj, std::string_view method, const Args& args, Value* result = nullptr) const;

 private:
  TypeRegistry();
  TypeInfo& Put(TypeInfo info);
  void RegisterBuiltins();
  template <class T>
  friend class TypeBuilder;
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
  std::vector<std::unique_ptr<EnumInfo>> enums_;
  std::unordered_map<std::string, EnumInfo*> enumsByName_;
  mutable std::unordered_map<std::type_index, const TypeInfo*> typeOfCache_;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(&info) {}
  TypeInfo& info() { return *info_; }

  // A data member with a FieldTraits conversion.
  template <class M>
  TypeBuilder& Field(const std::string& name, M T::*member, Attributes attrs = {}) {
    using Tr = FieldTraits<M>;
    FieldInfo f;
    f.name = name;
    f.typeName = Tr::name;
    f.get = [member](const void* p) { return Value(Tr::To(static_cast<const T*>(p)->*member)); };
    f.set = [member](void* p, const Value& v) { static_cast<T*>(p)->*member = Tr::From(v); };
    f.attributes = std::move(attrs);
    info_->fields.push_back(std::move(f));
    return *this;
  }
  // A C++ enum member stored as a registered enumeration (by name or number).
  template <class E>
  TypeBuilder& EnumField(const std::string& name, const std::string& enumName, E T::*member, Attributes attrs = {}) {
    static_assert(std::is_enum_v<E>);
    FieldInfo f;
    f.name = name;
    f.typeName = enumName;
    f.get = [member, enumName](const void* p) {
      return Value(EnumValue{enumName, static_cast<int64_t>(static_cast<const T*>(p)->*member)});
    };
    f.set = [member](void* p, const Value& v) {
      static_cast<T*>(p)->*member = static_cast<E>(v.is(Value::Kind::Enum) ? v.asEnum().value : v.toInt64());
    };
    f.attributes = std::move(attrs);
    info_->fields.push_back(std::move(f));
    return *this;
  }
  // A property through accessors; `set` may be null for a read-only one.
  template <class V, class G, class S>
  TypeBuilder& Property(const std::string& name, G get, S set, Attributes attrs = {}) {
    using Tr = FieldTraits<V>;
    FieldInfo f;
    f.name = name;
    f.typeName = Tr::name;
    f.get = [get](const void* p) { return Value(Tr::To(get(*static_cast<const T*>(p)))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      f.set = [set](void* p, const Value& v) { set(*static_cast<T*>(p), Tr::From(v)); };
    }
    f.attributes = std::move(attrs);
    info_->fields.push_back(std::move(f));
    return *this;
  }
  // A field of any type with raw Value accessors (type name given).
  TypeBuilder& RawField(const std::string& name, const std::string& typeName, std::function<Value(const T&)> get,
                        std::function<void(T&, const Value&)> set, Attributes attrs = {}) {
    FieldInfo f;
    f.name = name;
    f.typeName = typeName;
    f.get = [get = std::move(get)](const void* p) { return get(*static_cast<const T*>(p)); };
    if (set) f.set = [set = std::move(set)](void* p, const Value& v) { set(*static_cast<T*>(p), v); };
    f.attributes = std::move(attrs);
    info_->fields.push_back(std::move(f));
    return *this;
  }
  // A list of records of the registered record type `recordName` (registered before or after):
  // the field's type is recordName + "[]", its value an array of records (each an array of the
  // record's fields, see TypeRegistry::IsRecordType); null sets an empty list. `onSet` runs
  // after each set (a component that indexes the list rebuilds its index there).
  template <class R>
  TypeBuilder& RecordListField(const std::string& name, const std::string& recordName, std::vector<R> T::*member,
                               std::function<void(T&)> onSet = {}, Attributes attrs = {}) {
    static_assert(!std::is_base_of_v<Object, R>, "records are plain types, not engine objects");
    FieldInfo f;
    f.name = name;
    f.typeName = recordName + "[]";
    f.get = [member, recordName](const void* p) {
      Args out = Args::Empty();
      for (const R& rec : static_cast<const T*>(p)->*member)
        out.push_back(Value(TypeRegistry::Instance().RecordToArgs(recordName, &rec)));
      return Value(out);
    };
    f.set = [member, recordName, onSet](void* p, const Value& v) {
      std::vector<R> list;
      if (!v.isNull()) {
        for (const Value& e : v.asArray().items()) {
          R rec{};
          TypeRegistry::Instance().RecordFromArgs(recordName, &rec, e);
          list.push_back(std::move(rec));
        }
      }
      static_cast<T*>(p)->*member = std::move(list);
      if (onSet) onSet(*static_cast<T*>(p));
    };
    f.attributes = std::move(attrs);
    info_->fields.push_back(std::move(f));
    return *this;
  }
  // A method callable by name (Invoke, SendMessage, scripts).
  TypeBuilder& Method(const std::string& name, std::function<Value(T&, const Args&)> fn, int paramCount = -1,
                      Attributes attrs = {}) {
    MethodInfo m;
    m.name = name;
    m.paramCount = paramCount;
    m.call = [fn = std::move(fn)](void* p, const Args& a) { return fn(*static_cast<T*>(p), a); };
    m.attributes = std::move(attrs);
    info_->methods.push_back(std::move(m));
    return *this;
  }
  // A method without arguments or result.
  TypeBuilder& Method(const std::string& name, void (T::*fn)(), Attributes attrs = {}) {
    return Method(name, [fn](T& t, const Args&) { (t.*fn)(); return Value(); }, 0, std::move(attrs));
  }
  TypeBuilder& Attribute(const std::string& key, const std::string& value) {
    info_->attributes[key] = value;
    return *this;
  }
  // Attribute on the field registered last under `field`.
  TypeBuilder& FieldAttribute(const std::string& field, const std::string& key, const std::string& value) {
    for (auto it = info_->fields.rbegin(); it != info_->fields.rend(); ++it) {
      if (it->name == field) {
        it->attributes[key] = value;
        return *this;
      }
    }
    errors::Argument("Unknown field '" + field + "' on " + info_->name);
  }

 private:
  TypeInfo* info_;
};

class EnumBuilder {
 public:
  explicit EnumBuilder(EnumInfo& info) : info_(&info) {}
  EnumBuilder& Entry(const std::string& name, int64_t value, Attributes attrs = {}) {
    info_->entries.push_back({name, value, std::move(attrs)});
    return *this;
  }
  EnumBuilder& Attribute(const std::string& key, const std::string& value) {
    info_->attributes[key] = value;
    return *this;
  }
  EnumInfo& info() { return *info_; }

 private:
  EnumInfo* info_;
};

namespace detail {
template <class T>
void FillCommon(TypeInfo& t) {
  t.cppType = std::type_index(typeid(T));
  if constexpr (std::is_base_of_v<Object, T>) {
    t.isObject = true;
    t.fromObject = [](Object* o) -> void* { return o ? dynamic_cast<T*>(o) : nullptr; };
    t.toObject = [](void* p) -> Object* { return static_cast<T*>(p); };
  }
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    t.factory = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
  }
}
// Fills the component-specific parts; defined in TypeRegistry.cpp's header-only helper below.
template <class T>
void FillComponent(TypeInfo& t);
}  // namespace detail

template <class T>
TypeBuilder<T> TypeRegistry::Register(const std::string& name, const std::string& baseName) {
  TypeInfo t;
  t.name = name;
  t.baseName = baseName;
  detail::FillCommon<T>(t);
  detail::FillComponent<T>(t);
  return TypeBuilder<T>(Put(std::move(t)));
}

template <class T, class Base>
TypeBuilder<T> TypeRegistry::Register(const std::string& name, const std::string& baseName) {
  static_assert(std::is_base_of_v<Base, T>, "Register<T, Base>: Base must be a base of T");
  TypeInfo t;
  t.name = name;
  t.baseName = baseName;
  detail::FillCommon<T>(t);
  detail::FillComponent<T>(t);
  t.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
  return TypeBuilder<T>(Put(std::move(t)));
}

}  // namespace engine

// Component specifics need the Component definition.
#include "engine/object/Component.h"

namespace engine::detail {
template <class T>
void FillComponent(TypeInfo& t) {
  if constexpr (std::is_base_of_v<Component, T>) {
    t.isComponent = true;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      t.componentFactory = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    }
  }
}
}  // namespace engine::detail

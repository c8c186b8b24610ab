#pragma once
// Uniform access to enumeration members, attributes and members looked up by name, over the
// project's one registration table (engine/object/TypeRegistry.h).
//
// Conventions on top of the table:
//   - a registered member is a field unless its attributes hold {"member": "property"};
//   - an attribute "type" is a key of a member's or entry's attribute map, its value the
//     attribute's text;
//   - a C++ enumeration reaches its registered entries through EnumTypeName<T>, which the
//     owner of the enumeration specialises next to its definition.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value/ScriptError.h"
#include "engine/value/Value.h"
#include "engine/object/TypeRegistry.h"

// A reference to an instance of a registered type (not owning unless `keep` is set).
struct ObjRef {
  const engine::TypeInfo* type = nullptr;
  const void* ptr = nullptr;
  std::shared_ptr<const void> keep;

  bool isNull() const { return type == nullptr || ptr == nullptr; }
  // The registered type of T; ArgumentException when T is not registered.
  template <class T>
  static ObjRef Of(const T& obj) {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find<T>();
    if (!t) errors::Argument(std::string("Type is not registered: ") + typeid(T).name());
    return ObjRef{t, &obj, nullptr};
  }
  // An engine object held by a Value (by its registered type); a null ObjRef for null values
  // and for values that are not objects of a registered type.
  static ObjRef FromValue(const Value& v);
};

// The attribute key marking a registered member as a property.
inline constexpr const char* kMemberKindKey = "member";
inline constexpr const char* kMemberProperty = "property";
bool IsPropertyMember(const engine::FieldInfo& f);

template <class T>
struct EnumTypeName;  // specialise: static constexpr const char* value = "AssetType";

class EnumHelper {
 public:
  EnumHelper() = default;

  // The name of the member with that value; nullopt when none has it. An unregistered
  // enumeration raises ArgumentException.
  static std::optional<std::string> GetName(const std::string& enumType, int64_t value);
  // Names and values ordered by value (compared as unsigned numbers); equal values keep
  // their declaration order.
  static std::vector<std::string> GetNames(const std::string& enumType);
  static std::vector<int64_t> GetEnumValues(const std::string& enumType);
  static std::vector<int64_t> GetEnumValuesNoContainsValue(const std::string& enumType, int64_t tValue);
  static std::vector<std::string> GetEnumNamesNoContainsValue(const std::string& enumType, int64_t tValue);
  // Enumeration parsing: a member name, a number, or a comma-separated list of names
  // (their values or'ed). Exact case here, any case in Parse. ArgumentException when a name
  // is no member.
  static int64_t GetEnumValues(const std::string& enumType, const std::string& key);
  static int64_t Parse(const std::string& enumType, const std::string& value);
  // The entry of a member value; ArgumentNullException when the value is no member.
  static const engine::EnumEntry& GetEnumFieldInfo(const std::string& enumType, int64_t value);
  // The attribute of that type on the entry or member (nullopt when none); all of them.
  static std::optional<std::string> GetAttribute(const engine::Attributes& fi, const std::string& attributeType);
  static std::vector<std::string> GetAttributes(const engine::Attributes& fi, const std::string& attributeType);

  template <class T>
  static std::optional<std::string> GetName(T v) {
    return GetName(EnumTypeName<T>::value, static_cast<int64_t>(v));
  }
  template <class T>
  static std::vector<std::string> GetNames() {
    return GetNames(EnumTypeName<T>::value);
  }
  template <class T>
  static std::vector<T> GetEnumValues() {
    return Cast<T>(GetEnumValues(EnumTypeName<T>::value));
  }
  template <class T>
  static std::vector<T> GetEnumValuesNoContainsValue(T v) {
    return Cast<T>(GetEnumValuesNoContainsValue(EnumTypeName<T>::value, static_cast<int64_t>(v)));
  }
  template <class T>
  static std::vector<std::string> GetEnumNamesNoContainsValue(T v) {
    return GetEnumNamesNoContainsValue(EnumTypeName<T>::value, static_cast<int64_t>(v));
  }
  template <class T>
  static T GetEnumValues(const std::string& key) {
    return static_cast<T>(GetEnumValues(EnumTypeName<T>::value, key));
  }
  template <class T>
  static T Parse(const std::string& value) {
    return static_cast<T>(Parse(EnumTypeName<T>::value, value));
  }
  template <class T>
  static const engine::EnumEntry& GetEnumFieldInfo(T v) {
    return GetEnumFieldInfo(EnumTypeName<T>::value, static_cast<int64_t>(v));
  }

 private:
  template <class T>
  static std::vector<T> Cast(const std::vector<int64_t>& in) {
    std::vector<T> out;
    out.reserve(in.size());
    for (int64_t v : in) out.push_back(static_cast<T>(v));
    return out;
  }
};

class AssemblyHelper {
 public:
  AssemblyHelper() = default;

  // Every registered type whose direct base is `baseType`, in registration order.
  static std::vector<const engine::TypeInfo*> GetTypesByBaseClassType(const std::string& baseType);
  // The public field / property value; nullopt when there is no such member.
  static std::optional<Value> ReflectField(const ObjRef& obj, const std::string& fieldName);
  static std::optional<Value> ReflectProperty(const ObjRef& obj, const std::string& propertyName);
  // A new instance of the registered type (only parameterless construction is registered:
  // a non-empty argument array raises MissingMethodException); ArgumentNullException for an
  // unknown type name.
  static std::shared_ptr<void> CreateInstanceByFullName(const std::string& fullName, const Args& args);
  template <class T>
  static std::shared_ptr<T> CreateInstanceByFullName(const std::string& fullName, const Args& args) {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(fullName);
    if (!t) errors::ArgumentNull("type");
    if (t->cppType != std::type_index(typeid(T))) errors::InvalidCast();
    return std::static_pointer_cast<T>(CreateInstanceByFullName(fullName, args));
  }
  static std::optional<std::string> GetAttribute(const engine::Attributes& fi, const std::string& attributeType) {
    return EnumHelper::GetAttribute(fi, attributeType);
  }
  static std::vector<std::string> GetAttributes(const engine::Attributes& fi, const std::string& attributeType) {
    return EnumHelper::GetAttributes(fi, attributeType);
  }
  // The values of every field (not property) of the object's type, base fields first.
  static std::vector<Value> GetClassFieldValues(const ObjRef& obj);
  // Strings copied; every other element becomes nullopt.
  static std::vector<std::optional<std::string>> ToArray(const Args& values);
};

class ArrayUtils {
 public:
  // l1, then bonus when given, then l2; neither list changes.
  template <class T>
  static std::vector<T> ListPlus(const std::vector<T>& l1, const std::vector<T>& l2, const std::optional<T>& bonus) {
    std::vector<T> out;
    out.reserve(l1.size() + l2.size() + (bonus ? 1 : 0));
    out.insert(out.end(), l1.begin(), l1.end());
    if (bonus) out.push_back(*bonus);
    out.insert(out.end(), l2.begin(), l2.end());
    return out;
  }
  // The text of the non-null field, else of the property, of that name; nullopt when none
  // or the value is null or a lookup fails. A null object raises NullReferenceException.
  static std::optional<std::string> GetFieldValue(const ObjRef& obj, const std::string& fieldName);
  // The first non-null value (field, then property); nullopt when none.
  static std::optional<Value> GetFieldRawValue(const ObjRef& obj, const std::string& fieldName);
  // Element `memberIndex` of the list field `fieldName`, its member `memberFieldName` as text;
  // nullopt in every other case.
  static std::optional<std::string> GetListFieldMemberValue(const ObjRef& obj, const std::string& fieldName,
                                                            int32_t memberIndex, const std::string& memberFieldName);
};

// Looks a member up on the type and its bases; `wantProperty` selects fields or properties.
const engine::FieldInfo* FindMember(const engine::TypeInfo& type, std::string_view name, bool wantProperty,
                                    const engine::TypeInfo** declaring);
// Reads a member of the instance (pointer converted to the declaring type).
Value ReadMember(const ObjRef& obj, const engine::FieldInfo& f, const engine::TypeInfo& declaring);

/*
 * Answers questions about enumerations, types and members by looking names up in the type registry
 * at run time. A member read runs in two steps: FindMember walks from the object's type up its
 * bases and reports where the member was declared, then ReadMember converts the instance pointer
 * to that declaring type and calls the getter. The enumeration calls share one value-ordered view
 * of the entries and one parser. ArrayUtils builds on the same member path, but turns script
 * errors raised during a lookup into nullopt.
 */
#include "core/Reflection.h"

#include <cctype>
#include <charconv>

ObjRef ObjRef::FromValue(const Value& v) {
  if (v.isNull() || !v.is(Value::Kind::Object)) return {};
  auto o = v.asObject();
  if (!o) return {};
  // Uses the object's own registered type, not engine::Object, so members of the concrete class
  // can be found.
  const engine::TypeInfo* t = engine::TypeRegistry::Instance().TypeOf(*o);
  if (!t || !t->fromObject) return {};
  void* p = t->fromObject(o.get());
  if (!p) return {};
  // Storing `o` as the keeper holds the object alive as long as this reference, since `ptr` alone
  // owns nothing.
  return ObjRef{t, p, o};
}

bool IsPropertyMember(const engine::FieldInfo& f) {
  auto it = f.attributes.find(kMemberKindKey);
  return it != f.attributes.end() && it->second == kMemberProperty;
}

// The search starts at the type itself, so a derived member hides a base member of the same name
// and kind. A field and a property may share a name, as the kind must match too. `declaring` is
// written only on a hit; a caller passing null simply doesn't learn the type.
const engine::FieldInfo* FindMember(const engine::TypeInfo& type, std::string_view name, bool wantProperty,
                                    const engine::TypeInfo** declaring) {
  auto& reg = engine::TypeRegistry::Instance();
  const engine::TypeInfo* cur = &type;
  // The limit of 64 types ends the walk even if the registered base names form a cycle.
  for (int guard = 0; cur && guard < 64; ++guard) {
    for (const auto& f : cur->fields) {
      if (f.name == name && IsPropertyMember(f) == wantProperty) {
        if (declaring) *declaring = cur;
        return &f;
      }
    }
    cur = cur->baseName.empty() ? nullptr : reg.Find(cur->baseName);
  }
  return nullptr;
}

Value ReadMember(const ObjRef& obj, const engine::FieldInfo& f, const engine::TypeInfo& declaring) {
  // The getter expects a pointer to the declaring type, and a base part may lie at another address
  // than the whole object, so the pointer is converted first.
  void* p = engine::TypeRegistry::Instance().Upcast(*obj.type, const_cast<void*>(obj.ptr), declaring);
  if (!p) errors::InvalidCast();
  return f.get(p);
}

namespace {
const engine::EnumInfo& FindEnum(const std::string& enumType) {
  const engine::EnumInfo* e = engine::TypeRegistry::Instance().FindEnum(enumType);
  if (!e) errors::Argument("Type provided must be an Enum: " + enumType);
  return *e;
}

// Returns pointers into `e`, so the result must not outlive the registered entries. The unsigned
// comparison puts negative values last: -1, 0, 2 come out as 0, 2, -1.
std::vector<const engine::EnumEntry*> SortedEntries(const engine::EnumInfo& e) {
  std::vector<const engine::EnumEntry*> out;
  for (const auto& entry : e.entries) out.push_back(&entry);
  std::stable_sort(out.begin(), out.end(), [](const engine::EnumEntry* a, const engine::EnumEntry* b) {
    return static_cast<uint64_t>(a->value) < static_cast<uint64_t>(b->value);
  });
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Text that starts with a digit or sign is read as one decimal number, and anything else as a list
// of names. A number is returned as it stands, without checking that a member has that value.
// FindEnum runs first, so an unregistered enumeration fails whatever the text is.
int64_t ParseEnum(const std::string& enumType, const std::string& text, bool ignoreCase) {
  const engine::EnumInfo& e = FindEnum(enumType);
  std::string t = Trim(text);
  if (t.empty()) errors::Argument("Must specify valid information for parsing in the string.");
  const char first = t[0];
  if (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+') {
    int64_t v = 0;
    // from_chars accepts a leading '-' but not '+', so a plus sign is skipped by hand.
    const char* b = t.data() + (first == '+' ? 1 : 0);
    // One sign at most: from_chars would take the '-' of "+-5".
    if (first == '+' && t.size() > 1 && t[1] == '-') errors::Argument("Requested value '" + text + "' was not found.");
    auto [ptr, ec] = std::from_chars(b, t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) errors::Overflow();
    // The whole text must be consumed: "12x" stops at the x and is rejected, as is a lone "+" or
    // "-".
    if (ec != std::errc() || ptr != t.data() + t.size()) errors::Argument("Requested value '" + text + "' was not found.");
    return v;
  }
  int64_t result = 0;
  size_t from = 0;
  // `<=` lets a trailing comma be noticed: in "A," the next start is 2, equal to the length, so an
  // empty part is looked up and rejected as an unknown name.
  while (from <= t.size()) {
    size_t comma = t.find(',', from);
    std::string part = Trim(std::string_view(t).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    bool found = false;
    for (const auto& entry : e.entries) {
      if (ignoreCase ? EqualsIgnoreCase(entry.name, part) : entry.name == part) {
        // Values are combined bit by bit: "A, B" with A = 1 and B = 4 gives 5. Later parts are
        // matched as names only, so "A,4" fails unless a member is named "4".
        result |= entry.value;
        found = true;
        // The first match in declaration order wins, which matters when names differ only by case
        // and case is ignored.
        break;
      }
    }
    if (!found) errors::Argument("Requested value '" + part + "' was not found.");
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return result;
}
}  // namespace

std::optional<std::string> EnumHelper::GetName(const std::string& enumType, int64_t value) {
  const engine::EnumInfo& e = FindEnum(enumType);
  // With several names for one value, the first in value order answers.
  for (const auto* entry : SortedEntries(e)) {
    if (entry->value == value) return entry->name;
  }
  return std::nullopt;
}

std::vector<std::string> EnumHelper::GetNames(const std::string& enumType) {
  std::vector<std::string> out;
  for (const auto* entry : SortedEntries(FindEnum(enumType))) out.push_back(entry->name);
  return out;
}

std::vector<int64_t> EnumHelper::GetEnumValues(const std::string& enumType) {
  std::vector<int64_t> out;
  for (const auto* entry : SortedEntries(FindEnum(enumType))) out.push_back(entry->value);
  return out;
}

std::vector<int64_t> EnumHelper::GetEnumValuesNoContainsValue(const std::string& enumType, int64_t tValue) {
  std::vector<int64_t> out;
  for (int64_t v : GetEnumValues(enumType)) {
    if (v != tValue) out.push_back(v);
  }
  return out;
}

std::vector<std::string> EnumHelper::GetEnumNamesNoContainsValue(const std::string& enumType, int64_t tValue) {
  std::vector<std::string> out;
  // Each value comes from the enumeration's own entries, so GetName has a name to dereference.
  for (int64_t v : GetEnumValuesNoContainsValue(enumType, tValue)) out.push_back(*GetName(enumType, v));
  return out;
}

int64_t EnumHelper::GetEnumValues(const std::string& enumType, const std::string& key) {
  return ParseEnum(enumType, key, false);
}

int64_t EnumHelper::Parse(const std::string& enumType, const std::string& value) {
  return ParseEnum(enumType, value, true);
}

// Goes from value to name and then to entry, so with several names for one value it returns the
// entry GetName would choose.
const engine::EnumEntry& EnumHelper::GetEnumFieldInfo(const std::string& enumType, int64_t value) {
  const engine::EnumInfo& e = FindEnum(enumType);
  std::optional<std::string> name = GetName(enumType, value);
  if (!name) errors::ArgumentNull("name");
  for (const auto& entry : e.entries) {
    if (entry.name == *name) return entry;
  }
  // The function returns a reference, so with no entry to refer to it has to end in a throw.
  errors::ArgumentNull("name");
}

std::optional<std::string> EnumHelper::GetAttribute(const engine::Attributes& fi, const std::string& attributeType) {
  auto it = fi.find(attributeType);
  if (it == fi.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> EnumHelper::GetAttributes(const engine::Attributes& fi, const std::string& attributeType) {
  std::vector<std::string> out;
  if (auto a = GetAttribute(fi, attributeType)) out.push_back(*a);
  return out;
}

std::vector<const engine::TypeInfo*> AssemblyHelper::GetTypesByBaseClassType(const std::string& baseType) {
  auto& reg = engine::TypeRegistry::Instance();
  std::vector<const engine::TypeInfo*> out;
  for (const auto& name : reg.TypeNames()) {
    const engine::TypeInfo* t = reg.Find(name);
    // Compares the direct base name only; grandchildren of `baseType` are not returned.
    if (t && t->baseName == baseType) out.push_back(t);
  }
  return out;
}

std::optional<Value> AssemblyHelper::ReflectField(const ObjRef& obj, const std::string& fieldName) {
  if (obj.isNull()) errors::NullReference();
  const engine::TypeInfo* declaring = nullptr;
  const engine::FieldInfo* f = FindMember(*obj.type, fieldName, false, &declaring);
  if (!f) return std::nullopt;
  // A member that exists but holds null gives a filled optional with a null Value, which differs
  // from the nullopt of a missing member.
  return ReadMember(obj, *f, *declaring);
}

std::optional<Value> AssemblyHelper::ReflectProperty(const ObjRef& obj, const std::string& propertyName) {
  if (obj.isNull()) errors::NullReference();
  const engine::TypeInfo* declaring = nullptr;
  const engine::FieldInfo* f = FindMember(*obj.type, propertyName, true, &declaring);
  if (!f) return std::nullopt;
  return ReadMember(obj, *f, *declaring);
}

std::shared_ptr<void> AssemblyHelper::CreateInstanceByFullName(const std::string& fullName, const Args& args) {
  const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(fullName);
  if (!t) errors::ArgumentNull("type");
  // The type is looked up before this check, so an unknown name is reported even when arguments
  // were passed. A type registered without a factory fails the same way as one given arguments.
  if (!args.empty() || !t->factory) {
    throw ScriptError("MissingMethodException", "Constructor on type '" + fullName + "' not found.");
  }
  return t->Create();
}

std::vector<Value> AssemblyHelper::GetClassFieldValues(const ObjRef& obj) {
  if (obj.isNull()) errors::NullReference();
  std::vector<Value> out;
  for (const auto& [declaring, f] : engine::TypeRegistry::Instance().AllFields(obj.type->name)) {
    // Each field is read through the type that declares it, which may be a base of the object's
    // type.
    if (!IsPropertyMember(*f)) out.push_back(ReadMember(obj, *f, *declaring));
  }
  return out;
}

std::vector<std::optional<std::string>> AssemblyHelper::ToArray(const Args& values) {
  std::vector<std::optional<std::string>> out;
  for (const auto& v : values.items()) {
    if (v.is(Value::Kind::String)) {
      out.emplace_back(v.asString());
    } else {
      // A placeholder keeps positions aligned: element i of the result belongs to element i of the
      // input.
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

std::optional<Value> ArrayUtils::GetFieldRawValue(const ObjRef& obj, const std::string& fieldName) {
  // This check stays outside the try, so a null object raises an error instead of becoming
  // nullopt.
  if (obj.isNull()) errors::NullReference();
  try {
    const engine::TypeInfo* declaring = nullptr;
    if (const auto* f = FindMember(*obj.type, fieldName, false, &declaring)) {
      Value v = ReadMember(obj, *f, *declaring);
      // A field holding null does not end the search; the property of the same name is tried next.
      // A script error while reading the field does end it, without trying the property.
      if (!v.isNull()) return v;
    }
    if (const auto* p = FindMember(*obj.type, fieldName, true, &declaring)) {
      Value v = ReadMember(obj, *p, *declaring);
      if (!v.isNull()) return v;
    }
  } catch (const ScriptError&) {
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ArrayUtils::GetFieldValue(const ObjRef& obj, const std::string& fieldName) {
  std::optional<Value> v = GetFieldRawValue(obj, fieldName);
  if (!v) return std::nullopt;
  return v->toString();
}

std::optional<std::string> ArrayUtils::GetListFieldMemberValue(const ObjRef& obj, const std::string& fieldName,
                                                               int32_t memberIndex,
                                                               const std::string& memberFieldName) {
  // ReflectField checks for a null object inside this try, so a ScriptError raised there becomes
  // nullopt as well, unlike in GetFieldRawValue.
  try {
    std::optional<Value> list = AssemblyHelper::ReflectField(obj, fieldName);
    if (!list || !list->is(Value::Kind::Array)) return std::nullopt;
    const Args& items = list->asArray();
    // The negative test must come before the cast, which would turn -1 into a huge index. A list
    // of three accepts 0 to 2.
    if (memberIndex < 0 || static_cast<size_t>(memberIndex) >= items.size()) return std::nullopt;
    ObjRef element = ObjRef::FromValue(items.at(static_cast<size_t>(memberIndex)));
    if (element.isNull()) return std::nullopt;
    return GetFieldValue(element, memberFieldName);
  } catch (const ScriptError&) {
    return std::nullopt;
  }
}

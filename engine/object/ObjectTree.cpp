#include "engine/object/ObjectTree.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

using json = nlohmann::json;

// A fault in the input; `where` is the object path inside the document.
struct TreeError {
  std::string where;
  std::string what;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw TreeError{where, what}; }

std::string KindName(const json& j) { return j.type_name(); }

float NumberF(const json& j, const std::string& where, const std::string& what) {
  if (!j.is_number()) Fail(where, what + " must be a number, not " + KindName(j));
  double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Fail(where, what + " is out of range");
  return static_cast<float>(d);
}

std::vector<float> Floats(const json& j, size_t minN, size_t maxN, const std::string& where, const std::string& what) {
  if (!j.is_array() || j.size() < minN || j.size() > maxN) {
    Fail(where, what + " must be an array of " +
                    (minN == maxN ? std::to_string(minN) : std::to_string(minN) + " to " + std::to_string(maxN)) +
                    " numbers");
  }
  std::vector<float> out;
  for (const auto& e : j) out.push_back(NumberF(e, where, what));
  return out;
}

// JSON to a Value of the field's registered type.
Value ToValue(const json& j, const std::string& type, const std::string& where, const std::string& what) {
  if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
    if (j.is_null()) return Value(Args::Null());
    if (!j.is_array()) Fail(where, what + " must be an array");
    Args a = Args::Empty();
    std::string elem = type.substr(0, type.size() - 2);
    for (size_t i = 0; i < j.size(); ++i) a.push_back(ToValue(j[i], elem, where, what + "[" + std::to_string(i) + "]"));
    return Value(a);
  }
  if (type == "Boolean") {
    if (!j.is_boolean()) Fail(where, what + " must be true or false");
    return Value(j.get<bool>());
  }
  if (type == "Int32" || type == "Int64") {
    if (!j.is_number_integer()) Fail(where, what + " must be an integer");
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(type == "Int32" ? std::numeric_limits<int32_t>::max()
                                                     : std::numeric_limits<int64_t>::max())) {
        Fail(where, what + " is out of range");
      }
    }
    int64_t v = j.get<int64_t>();
    if (type == "Int32") {
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        Fail(where, what + " is out of range");
      }
      return Value(static_cast<int32_t>(v));
    }
    return Value(v);
  }
  if (type == "Single") return Value(NumberF(j, where, what));
  if (type == "Double") {
    if (!j.is_number()) Fail(where, what + " must be a number");
    return Value(j.get<double>());
  }
  if (type == "String") {
    if (j.is_null()) return Value(std::string());
    if (!j.is_string()) Fail(where, what + " must be a string");
    return Value(j.get<std::string>());
  }
  if (type == "Vector2") {
    auto f = Floats(j, 2, 2, where, what);
    return Value(Vector2{f[0], f[1]});
  }
  if (type == "Vector3") {
    auto f = Floats(j, 3, 3, where, what);
    return Value(Vector3{f[0], f[1], f[2]});
  }
  if (type == "Quaternion") {
    auto f = Floats(j, 4, 4, where, what);
    return Value(Quaternion{f[0], f[1], f[2], f[3]});
  }
  if (type == "Color") {
    auto f = Floats(j, 3, 4, where, what);
    return Value(Color{f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f});
  }
  if (type == "Object") {
    if (!j.is_null()) Fail(where, what + ": object references cannot be written in a file (use null)");
    return Value();
  }
  if (const EnumInfo* e = TypeRegistry::Instance().FindEnum(type)) {
    if (j.is_string()) {
      auto v = e->ValueOf(j.get<std::string>());
      if (!v) Fail(where, what + ": '" + j.get<std::string>() + "' is not a value of " + type);
      return Value(EnumValue{type, *v});
    }
    if (j.is_number_integer()) return Value(EnumValue{type, j.get<int64_t>()});
    Fail(where, what + " must be a name or number of " + type);
  }
  Fail(where, what + " has type '" + type + "', which files cannot hold");
}

void CheckKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) Fail(where, "unknown key '" + it.key() + "'");
  }
}

void ReadComponent(const json& jc, const std::shared_ptr<GameObject>& go, const std::string& where) {
  if (!jc.is_object()) Fail(where, "a component must be an object");
  CheckKeys(jc, {"type", "enabled", "fields"}, where);
  if (!jc.contains("type") || !jc["type"].is_string()) Fail(where, "a component needs a \"type\" string");
  const std::string type = jc["type"].get<std::string>();
  const std::string cwhere = where + " component '" + type + "'";
  auto& reg = TypeRegistry::Instance();
  const TypeInfo* t = reg.Find(type);
  if (!t) Fail(cwhere, "unknown type");
  if (!t->isComponent || !t->componentFactory) Fail(cwhere, "not a component type that can be created");
  auto c = t->componentFactory();
  if (jc.contains("enabled")) {
    if (!jc["enabled"].is_boolean()) Fail(cwhere, "\"enabled\" must be true or false");
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (!b) Fail(cwhere, "\"enabled\" given for a component that is not a Behaviour");
    b->setEnabled(jc["enabled"].get<bool>());
  }
  if (jc.contains("fields")) {
    const json& fields = jc["fields"];
    if (!fields.is_object()) Fail(cwhere, "\"fields\" must be an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const TypeInfo* declaring = nullptr;
      const FieldInfo* f = reg.FindField(type, it.key(), &declaring);
      if (!f) Fail(cwhere, "unknown field '" + it.key() + "'");
      if (!f->set) Fail(cwhere, "field '" + it.key() + "' is read-only");
      Value v = ToValue(it.value(), f->typeName, cwhere, "field '" + it.key() + "'");
      void* p = declaring->fromObject ? declaring->fromObject(c.get()) : nullptr;
      if (!p) Fail(cwhere, "field '" + it.key() + "' cannot be reached");
      try {
        f->set(p, v);
      } catch (const std::exception& e) {
        Fail(cwhere, "field '" + it.key() + "': " + e.what());
      }
    }
  }
  go->AddComponentInstance(c);
}

// Scene files come from packages and downloads: a nesting limit keeps a hostile file from
// exhausting the stack (the reader and the object tree's teardown both recurse per level).
constexpr int kMaxObjectDepth = 256;

std::shared_ptr<GameObject> ReadNode(const json& j, const std::string& parentWhere, std::shared_ptr<GameObject>& built,
                                     int depth = 0) {
  if (depth >= kMaxObjectDepth)
    Fail(parentWhere, "objects are nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  if (!j.is_object()) Fail(parentWhere, "an object must be a JSON object, not " + KindName(j));
  if (!j.contains("name") || !j["name"].is_string()) Fail(parentWhere, "an object needs a \"name\" string");
  const std::string name = j["name"].get<std::string>();
  const std::string where = parentWhere.empty() ? name : parentWhere + "/" + name;
  CheckKeys(j, {"name", "active", "layer", "tag", "position", "rotation", "scale", "components", "children"}, where);
  auto go = World::NewDetached(name);
  if (!built) built = go;  // the root: discarded as a whole on failure
  auto t = go->transform();
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) Fail(where, "\"active\" must be true or false");
    go->SetActive(j["active"].get<bool>());
  }
  if (j.contains("layer")) {
    const json& l = j["layer"];
    int layer = -1;
    if (l.is_number_integer()) {
      auto v = l.get<int64_t>();
      if (v >= 0 && v < LayerMask::kLayerCount) layer = static_cast<int>(v);
    } else if (l.is_string()) {
      layer = LayerMask::NameToLayer(l.get<std::string>());
    }
    if (layer < 0) Fail(where, "\"layer\" must be a layer number 0..31 or a known layer name");
    go->setLayer(layer);
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) Fail(where, "\"tag\" must be a string");
    go->setTag(j["tag"].get<std::string>());
  }
  if (j.contains("position")) {
    auto f = Floats(j["position"], 3, 3, where, "\"position\"");
    t->setLocalPosition({f[0], f[1], f[2]});
  }
  if (j.contains("rotation")) {
    auto f = Floats(j["rotation"], 3, 4, where, "\"rotation\"");
    t->setLocalRotation(f.size() == 3 ? Quaternion::Euler(f[0], f[1], f[2]) : Quaternion{f[0], f[1], f[2], f[3]});
  }
  if (j.contains("scale")) {
    auto f = Floats(j["scale"], 3, 3, where, "\"scale\"");
    t->setLocalScale({f[0], f[1], f[2]});
  }
  if (j.contains("components")) {
    if (!j["components"].is_array()) Fail(where, "\"components\" must be an array");
    for (const auto& jc : j["components"]) ReadComponent(jc, go, where);
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) Fail(where, "\"children\" must be an array");
    for (const auto& jchild : j["children"]) {
      std::shared_ptr<GameObject> unusedRoot = built;
      auto child = ReadNode(jchild, where, unusedRoot, depth + 1);
      World::AttachChild(go, child);
      World::Instance().RefreshSubtree(*child);
    }
  }
  return go;
}

// ---- writing ----------------------------------------------------------------------------------

nlohmann::ordered_json FromValue(const Value& v) {
  using oj = nlohmann::ordered_json;
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return v.asBool();
    case Value::Kind::Int32: return v.asInt32();
    case Value::Kind::Int64: return v.asInt64();
    case Value::Kind::Float: return v.asFloat();
    case Value::Kind::Double: return v.asDouble();
    case Value::Kind::String: return v.asString();
    case Value::Kind::Enum: {
      const auto& e = v.asEnum();
      if (const EnumInfo* info = TypeRegistry::Instance().FindEnum(e.typeName)) {
        if (const EnumEntry* entry = info->EntryOf(e.value)) return entry->name;
      }
      return e.value;
    }
    case Value::Kind::Vector2: { auto x = v.asVector2(); return oj::array({x.x, x.y}); }
    case Value::Kind::Vector3: { auto x = v.asVector3(); return oj::array({x.x, x.y, x.z}); }
    case Value::Kind::Quaternion: { auto x = v.asQuaternion(); return oj::array({x.x, x.y, x.z, x.w}); }
    case Value::Kind::Color: { auto x = v.asColor(); return oj::array({x.r, x.g, x.b, x.a}); }
    case Value::Kind::Array: {
      const Args& a = v.asArray();
      if (a.isNull()) return nullptr;
      oj out = oj::array();
      for (const auto& e : a.items()) out.push_back(FromValue(e));
      return out;
    }
    default:
      return nullptr;  // callbacks, object and script references have no file form
  }
}

nlohmann::ordered_json WriteNode(const GameObject& go) {
  nlohmann::ordered_json j;
  auto t = go.transform();
  j["name"] = go.name();
  j["active"] = go.activeSelf();
  j["layer"] = go.layer();
  j["tag"] = go.tag();
  auto p = t->localPosition();
  auto r = t->localRotation();
  auto s = t->localScale();
  j["position"] = {p.x, p.y, p.z};
  j["rotation"] = {r.x, r.y, r.z, r.w};
  j["scale"] = {s.x, s.y, s.z};
  auto comps = nlohmann::ordered_json::array();
  auto& reg = TypeRegistry::Instance();
  for (const auto& c : go.components()) {
    if (dynamic_cast<const Transform*>(c.get())) continue;
    const TypeInfo* type = reg.TypeOf(*c);
    if (!type || !type->componentFactory) {
      Debug::LogWarning("ObjectTree: component '" + c->typeName() + "' of '" + go.name() +
                        "' is not a registered type; left out");
      continue;
    }
    nlohmann::ordered_json jc;
    jc["type"] = type->name;
    if (auto* b = dynamic_cast<const Behaviour*>(c.get())) jc["enabled"] = b->enabled();
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [declaring, field] : reg.AllFields(type->name)) {
      if (!field->get || !field->set) continue;
      void* ptr = declaring->fromObject ? declaring->fromObject(c.get()) : nullptr;
      if (!ptr) continue;
      fields[field->name] = FromValue(field->get(ptr));
    }
    jc["fields"] = std::move(fields);
    comps.push_back(std::move(jc));
  }
  j["components"] = std::move(comps);
  auto children = nlohmann::ordered_json::array();
  for (const auto& child : t->childObjects()) children.push_back(WriteNode(*child));
  j["children"] = std::move(children);
  return j;
}

}  // namespace

std::optional<ObjectTreeDocument> ObjectTree::ReadJson(const nlohmann::json& doc, std::string_view source) {
  ObjectTreeDocument out;
  std::vector<std::shared_ptr<GameObject>> built;
  try {
    // The objects to read, by reference: copying a document would recurse through it.
    std::vector<const json*> items;
    if (doc.is_array()) {
      for (const auto& j : doc) items.push_back(&j);
    } else if (doc.is_object() && doc.contains("objects")) {
      CheckKeys(doc, {"name", "objects"}, "");
      if (doc.contains("name")) {
        if (!doc["name"].is_string()) Fail("", "the document's \"name\" must be a string");
        out.name = doc["name"].get<std::string>();
      }
      if (!doc["objects"].is_array()) Fail("", "\"objects\" must be an array");
      for (const auto& j : doc["objects"]) items.push_back(&j);
    } else if (doc.is_object()) {
      items.push_back(&doc);
    } else {
      Fail("", "the document must be an object or an array of objects");
    }
    for (const json* j : items) {
      std::shared_ptr<GameObject> root;
      try {
        auto go = ReadNode(*j, "", root);
        built.push_back(go);
      } catch (...) {
        if (root) built.push_back(root);
        throw;
      }
    }
  } catch (const TreeError& e) {
    for (const auto& r : built) World::Instance().Discard(r);
    Debug::LogError("ObjectTree: " + std::string(source) + (e.where.empty() ? "" : ": " + e.where) + ": " + e.what);
    return std::nullopt;
  } catch (const std::exception& e) {
    for (const auto& r : built) World::Instance().Discard(r);
    Debug::LogError("ObjectTree: " + std::string(source) + ": " + e.what());
    return std::nullopt;
  }
  for (const auto& r : built) {
    World::Instance().AddTemplateRoot(r);
    World::Instance().RefreshSubtree(*r);
  }
  out.roots = std::move(built);
  return out;
}

std::optional<ObjectTreeDocument> ObjectTree::ReadDocument(std::string_view text, std::string_view source) {
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    Debug::LogError("ObjectTree: " + std::string(source) + ": malformed JSON: " + e.what());
    return std::nullopt;
  }
  return ReadJson(doc, source);
}

std::optional<ObjectTreeDocument> ObjectTree::ReadSceneDocument(std::string_view text, std::string_view source) {
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    Debug::LogError("ObjectTree: " + std::string(source) + ": malformed JSON: " + e.what());
    return std::nullopt;
  }
  if (!doc.is_object()) {
    Debug::LogError("ObjectTree: " + std::string(source) + ": a scene document must be a JSON object, not " +
                    KindName(doc));
    return std::nullopt;
  }
  return ReadJson(doc, source);
}

std::optional<std::vector<std::shared_ptr<GameObject>>> ObjectTree::Read(std::string_view json, std::string_view source) {
  auto doc = ReadDocument(json, source);
  if (!doc) return std::nullopt;
  return std::move(doc->roots);
}

std::optional<ObjectTreeDocument> ObjectTree::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogError("ObjectTree: " + path + ": cannot open the file");
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    Debug::LogError("ObjectTree: " + path + ": read error");
    return std::nullopt;
  }
  return ReadDocument(ss.str(), path);
}

nlohmann::ordered_json ObjectTree::Write(const std::vector<std::shared_ptr<GameObject>>& roots,
                                         const std::string& documentName) {
  nlohmann::ordered_json doc;
  if (!documentName.empty()) doc["name"] = documentName;
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : roots) {
    if (!r) continue;
    list.push_back(WriteNode(*r));
  }
  doc["objects"] = std::move(list);
  return doc;
}

std::string ObjectTree::WriteString(const std::vector<std::shared_ptr<GameObject>>& roots,
                                    const std::string& documentName, int indent) {
  return Write(roots, documentName).dump(indent);
}

void ObjectTree::AddToScene(const std::vector<std::shared_ptr<GameObject>>& roots) {
  auto& world = World::Instance();
  std::vector<std::shared_ptr<GameObject>> moved;
  for (const auto& r : roots) {
    if (!r || r->destroyed() || r->isInScene()) continue;
    if (r->transform()->parent()) errors::Argument("AddToScene: '" + r->name() + "' is not a root");
    world.RemoveTemplateRoot(r.get());
    world.AddRoot(r);
    moved.push_back(r);
  }
  // Every root is in the scene before the first Awake runs.
  for (const auto& r : moved) {
    if (!r->destroyed()) world.RefreshSubtree(*r);
  }
}

}  // namespace engine

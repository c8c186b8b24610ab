/*
 * Turns JSON documents into trees of GameObjects and writes such trees back as JSON. Reading takes
 * two passes: ReadNode builds objects, components and plain field values and queues the
 * references, then ResolveReferences looks up their targets once all roots exist, so a reference
 * may point forward or into another root. A fault in the input throws a TreeError; ReadJson then
 * discards what was built, logs one error and returns nullopt. Finished trees stay templates until
 * AddToScene moves them into the scene. Writing collects the objects, numbers those that
 * references point at, then prints the nodes.
 */
#include "engine/object/ObjectTree.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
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
  // Object names joined with "/", such as "Root/Door", with the component type added for component
  // faults. Empty when the fault lies in the document itself or in a root that has no usable name.
  std::string where;
  std::string what;
};

// TreeError does not derive from std::exception, so the handlers around field setters, which catch
// std::exception, cannot swallow or reword a fault raised here. ReadJson and ReadFields catch it
// by its own type.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw TreeError{where, what}; }

std::string KindName(const json& j) { return j.type_name(); }

// Reads as double first and checks the range before narrowing, because converting a double beyond
// the float range is undefined. 1e39 is refused here, while the integer 3 is accepted and becomes
// 3.0f.
float NumberF(const json& j, const std::string& where, const std::string& what) {
  if (!j.is_number()) Fail(where, what + " must be a number, not " + KindName(j));
  double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Fail(where, what + " is out of range");
  return static_cast<float>(d);
}

// Accepts minN to maxN numbers and leaves the meaning of the count to the caller, which must look
// at size() when the two differ. A colour, for instance, asks for 3 to 4 and fills in alpha
// itself.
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

// The bare text "[]" is not an array type, since an element type must precede the brackets.
// Callers strip the last two characters to get the element, so "Int32[][]" is an array of
// "Int32[]".
bool IsArrayType(const std::string& type) { return type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0; }

// A reference met inside a list of records: its place in the field's value (element, field,
// element, ... indices) and the record field that holds it.
struct NestedRef {
  // For data[2].gameObject, with gameObject at index 1 of the record's fields, this is {2, 1}.
  // TrySet follows it through the stored value to the slot that takes the target.
  std::vector<size_t> path;
  // The record's own type, from which TrySet creates a fresh record. The field may be declared by
  // a base of it, which is why `declaring` is kept beside it.
  const TypeInfo* record;
  const TypeInfo* declaring;
  const FieldInfo* field;
  // Points into the caller's JSON document, so the document has to stay alive and unchanged until
  // the references are resolved.
  const json* ref;
  std::string label;  // e.g. data[2].gameObject
};
struct RefSink {
  // Where ToValue currently stands in the value. Each push before a recursive call is matched by a
  // pop after it; a fault skips the pop, but then the whole read is abandoned along with the sink.
  std::vector<size_t> path;
  std::vector<NestedRef> refs;
};

void CheckReference(const json& r, const std::string& where, const std::string& what);

// Values nest only through arrays and records; the limit keeps a hostile file from exhausting
// the stack with a record type that holds a list of itself.
constexpr int kMaxValueDepth = 64;

// JSON to a Value of the field's registered type. References may stand in the object fields
// of records; they are handed to `sink` (when given) with a null in their place.
Value ToValue(const json& j, const std::string& type, const std::string& where, const std::string& what,
              RefSink* sink = nullptr, int depth = 0) {
  // Each array and each record takes one level. In data[2].items[0].x the list is depth 0, its
  // record 1, the inner list 2, the inner record 3 and x itself 4.
  if (depth > kMaxValueDepth) Fail(where, what + ": values are nested deeper than " + std::to_string(kMaxValueDepth) + " levels");
  auto& reg = TypeRegistry::Instance();
  if (IsArrayType(type)) {
    // A null array stays distinct from an empty one. FromValue writes the two as null and [], so
    // the difference survives a write and a read.
    if (j.is_null()) return Value(Args::Null());
    if (!j.is_array()) Fail(where, what + " must be an array");
    Args a = Args::Empty();
    std::string elem = type.substr(0, type.size() - 2);
    for (size_t i = 0; i < j.size(); ++i) {
      if (sink) sink->path.push_back(i);
      a.push_back(ToValue(j[i], elem, where, what + "[" + std::to_string(i) + "]", sink, depth + 1));
      if (sink) sink->path.pop_back();
    }
    return Value(a);
  }
  if (type == "Boolean") {
    if (!j.is_boolean()) Fail(where, what + " must be true or false");
    return Value(j.get<bool>());
  }
  if (type == "Int32" || type == "Int64") {
    if (!j.is_number_integer()) Fail(where, what + " must be an integer");
    // The parser keeps non-negative integers as unsigned, and one above the int64 maximum would
    // wrap to a negative number in the get<int64_t>() below. Checking the unsigned form first
    // catches that: 18446744073709551615 is refused instead of arriving as -1.
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(type == "Int32" ? std::numeric_limits<int32_t>::max()
                                                     : std::numeric_limits<int64_t>::max())) {
        Fail(where, what + " is out of range");
      }
    }
    int64_t v = j.get<int64_t>();
    if (type == "Int32") {
      // Negative values reach this point without a range check, so -2147483649 is caught here for
      // Int32. Int64 needs no such test, as the stored number already has that type.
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
    // Three numbers give an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1).
    return Value(Color{f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f});
  }
  if (type == "Object") {
    // References in component and record fields are taken apart by the reader; elsewhere
    // (plain arrays) only null has a meaning.
    if (!j.is_null()) Fail(where, what + ": only null can stand here (references go in object fields of components or records)");
    return Value();
  }
  if (const EnumInfo* e = reg.FindEnum(type)) {
    // A name must be one of the enum's entries, while a number is taken as it stands. FromValue
    // falls back to the number when no entry has the value, so such values can be read back.
    if (j.is_string()) {
      auto v = e->ValueOf(j.get<std::string>());
      if (!v) Fail(where, what + ": '" + j.get<std::string>() + "' is not a value of " + type);
      return Value(EnumValue{type, *v});
    }
    if (j.is_number_integer()) return Value(EnumValue{type, j.get<int64_t>()});
    Fail(where, what + " must be a name or number of " + type);
  }
  if (reg.IsRecordType(type)) {
    // A record: an object of its field names; fields left out keep the record's defaults.
    if (!j.is_object()) Fail(where, what + " must be a " + type + " record (an object of its fields)");
    const TypeInfo* rt = reg.Find(type);
    auto scratch = rt->Create();
    // Starts from the values of a newly created record, so fields the file omits keep their
    // defaults. The positions in `rec` are those of AllFields, and the index k found below is used
    // for both.
    Args rec = reg.RecordToArgs(type, scratch.get());
    auto fields = reg.AllFields(type);
    for (auto it = j.begin(); it != j.end(); ++it) {
      size_t k = 0;
      while (k < fields.size() && fields[k].second->name != it.key()) ++k;
      if (k == fields.size()) Fail(where, what + ": unknown field '" + it.key() + "' of " + type);
      const auto& [declaring, f] = fields[k];
      if (!f->set) Fail(where, what + ": field '" + it.key() + "' of " + type + " is read-only");
      const std::string label = what + "." + it.key();
      // A reference is not converted here because its target may not exist yet. The slot gets null
      // and the sink remembers the place. A null in the file does not enter this branch and goes
      // through ToValue like other values.
      if (f->typeName == "Object" && it.value().is_object()) {
        if (!sink) Fail(where, label + ": a reference cannot stand here");
        CheckReference(it.value(), where, label);
        // The field index is added to a copy, since nothing recurses below a reference and the
        // sink's own path must stay at the record for the fields that follow.
        std::vector<size_t> path = sink->path;
        path.push_back(k);
        sink->refs.push_back({std::move(path), rt, declaring, f, &it.value(), label});
        rec.at(k) = Value();
        continue;
      }
      if (sink) sink->path.push_back(k);
      rec.at(k) = ToValue(it.value(), f->typeName, where, label, sink, depth + 1);
      if (sink) sink->path.pop_back();
    }
    return Value(rec);
  }
  Fail(where, what + " has type '" + type + "', which files cannot hold");
}

// Unknown keys are faults and not ignored, so a misspelt "postion" is reported with its place and
// does not silently leave the default.
void CheckKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) Fail(where, "unknown key '" + it.key() + "'");
  }
}

struct Resolvers {
  ObjectTree::AssetResolver assets;
  ObjectTree::AssetNamer namer;
};
// One set of hooks for the whole process, created on first use. Both start empty: the reader then
// refuses asset references, and the writer writes targets outside the trees as null with a
// warning.
Resolvers& R() {
  static Resolvers r;
  return r;
}

// A component field whose value (a list of records) holds references: set again with the
// resolved targets once the whole document is built.
struct NestedField {
  std::shared_ptr<Component> component;
  const TypeInfo* declaring;
  const FieldInfo* field;
  // Shares its elements with the copies TrySet makes, so it fills up as the references are
  // resolved. ResolveReferences hands it to the field at the end.
  Value value;
  std::string where;
  std::string fieldName;
};

// A reference waiting for the whole document. `field` is the component's object field, or
// for a reference inside a list of records the record's field (`nested` >= 0 then names the
// list and `path` the place in its value).
struct PendingRef {
  std::shared_ptr<Component> component;
  const TypeInfo* declaring;
  const FieldInfo* field;
  const json* ref;
  std::string where;
  std::string what;  // "field 'atlas'", "field 'data'[2].gameObject"
  int nested = -1;
  const TypeInfo* record = nullptr;
  std::vector<size_t> path;
};

// One context serves all roots of a document. Local ids therefore have to be unique across the
// roots, and a reference in one root can name an object of another.
struct ReadContext {
  std::map<int64_t, std::shared_ptr<GameObject>> ids;
  std::vector<PendingRef> pending;
  std::vector<NestedField> nested;
  // Per field, the registered type it took last (a refused candidate costs an exception, so
  // the type that fitted is tried first).
  std::map<const FieldInfo*, const TypeInfo*> accepted;
};

// Checks a reference's form now (so that the fault names its place) and keeps it for later.
void CheckReference(const json& r, const std::string& where, const std::string& what) {
  // "object" decides the kind before "asset" is looked at, and CheckKeys then refuses a reference
  // that gives both. Whether the object or component exists is left to ResolveReferences, since
  // the target may come later in the document.
  if (r.contains("object")) {
    CheckKeys(r, {"object", "component"}, where);
    const json& o = r["object"];
    if (!(o.is_string() && !o.get<std::string>().empty()) && !(o.is_number_integer() && o.get<int64_t>() >= 0))
      Fail(where, what + ": \"object\" must be a path or a local id");
    if (r.contains("component") && (!r["component"].is_string() || r["component"].get<std::string>().empty()))
      Fail(where, what + ": \"component\" must be a type name");
    return;
  }
  if (r.contains("asset")) {
    CheckKeys(r, {"asset", "bundle", "name", "builtin"}, where);
    if (!r["asset"].is_string() || !ObjectTree::IsAssetReferenceKind(r["asset"].get<std::string>()))
      Fail(where, what + ": \"asset\" must be one of atlas, texture, sprite, font, material, audioclip, timeline, videoclip");
    const bool inBundle = r.contains("bundle"), builtin = r.contains("builtin");
    // Equal flags mean that both or neither were given. The tests below then hold each form to its
    // own keys, so that ResolveReferences and ReadFields can read them without checking again.
    if (inBundle == builtin) Fail(where, what + ": an asset reference names either a \"bundle\" and \"name\" or a \"builtin\" path");
    if (inBundle && (!r["bundle"].is_string() || !r.contains("name") || !r["name"].is_string() ||
                     r["bundle"].get<std::string>().empty() || r["name"].get<std::string>().empty()))
      Fail(where, what + ": a bundle reference needs \"bundle\" and \"name\" texts");
    if (builtin && (r.contains("name") || !r["builtin"].is_string() || r["builtin"].get<std::string>().empty()))
      Fail(where, what + ": a built-in reference needs one \"builtin\" path");
    return;
  }
  Fail(where, what + ": a reference is {\"object\": ...} or {\"asset\": ...}");
}

// Creates the component from its registered factory, sets its fields and attaches it last, so a
// component with a faulty field never becomes part of the object. Object references are only
// queued in `ctx`; their fields hold the component's own defaults until ResolveReferences runs.
void ReadComponent(const json& jc, const std::shared_ptr<GameObject>& go, const std::string& where, ReadContext& ctx) {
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
      // The field may be declared by a base type, and its setter expects a pointer to that type. A
      // null result is refused here, which lets TrySet and ResolveReferences repeat the conversion
      // later without a test.
      void* p = declaring->fromObject ? declaring->fromObject(c.get()) : nullptr;
      if (!p) Fail(cwhere, "field '" + it.key() + "' cannot be reached");
      const std::string what = "field '" + it.key() + "'";
      if (f->typeName == "Object" && it.value().is_object()) {
        CheckReference(it.value(), cwhere, what);
        ctx.pending.push_back({c, declaring, f, &it.value(), cwhere, what, -1, nullptr, {}});
        continue;
      }
      // The sink collects references met inside records. A plain value leaves it empty and is
      // finished once it has been set below.
      RefSink sink;
      Value v = ToValue(it.value(), f->typeName, cwhere, what, &sink);
      if (!sink.refs.empty()) {
        // The index ties each reference to its list in ctx.nested. An index is kept and not a
        // pointer, because the vector may move its elements as later fields are added.
        const int index = static_cast<int>(ctx.nested.size());
        ctx.nested.push_back({c, declaring, f, v, cwhere, it.key()});
        for (auto& r : sink.refs)
          ctx.pending.push_back({c, r.declaring, r.field, r.ref, cwhere, r.label, index, r.record, std::move(r.path)});
      }
      try {
        // A list with references is set here too, with nulls in their places, so a value the field
        // refuses is reported at once. ResolveReferences sets it a second time with the targets.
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

// Builds one object and then its children, depth first. `built` receives the root as soon as it
// exists, before anything else can fail, so that ReadJson can discard a half-read tree. Depth
// starts at 0 and 256 is refused, which allows 256 levels including the root.
std::shared_ptr<GameObject> ReadNode(const json& j, const std::string& parentWhere, std::shared_ptr<GameObject>& built,
                                     ReadContext& ctx, int depth = 0) {
  if (depth >= kMaxObjectDepth)
    Fail(parentWhere, "objects are nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  if (!j.is_object()) Fail(parentWhere, "an object must be a JSON object, not " + KindName(j));
  // The name is needed to form this object's own place, so faults found before it is known are
  // reported under the parent.
  if (!j.contains("name") || !j["name"].is_string()) Fail(parentWhere, "an object needs a \"name\" string");
  const std::string name = j["name"].get<std::string>();
  const std::string where = parentWhere.empty() ? name : parentWhere + "/" + name;
  CheckKeys(j, {"name", "id", "active", "layer", "tag", "position", "rotation", "scale", "components", "children"}, where);
  auto go = World::NewDetached(name);
  if (!built) built = go;  // the root: discarded as a whole on failure
  if (j.contains("id")) {
    const json& id = j["id"];
    if (!id.is_number_integer() || id.get<int64_t>() < 0) Fail(where, "\"id\" must be an integer >= 0");
    // emplace leaves an existing entry alone and returns false, which is how a repeated id is
    // noticed. The id serves references within this document and is not stored on the object.
    if (!ctx.ids.emplace(id.get<int64_t>(), go).second)
      Fail(where, "the local id " + std::to_string(id.get<int64_t>()) + " is given twice");
  }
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
      // Layers 0 to 31 pass. Anything else leaves -1, which is also what NameToLayer returns for
      // an unknown name, so one test below covers both forms.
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
    // The count chooses the form: [0, 90, 0] is taken as Euler angles, [0, 0, 0, 1] as the
    // quaternion x, y, z, w. WriteNode uses the four-number form.
    t->setLocalRotation(f.size() == 3 ? Quaternion::Euler(f[0], f[1], f[2]) : Quaternion{f[0], f[1], f[2], f[3]});
  }
  if (j.contains("scale")) {
    auto f = Floats(j["scale"], 3, 3, where, "\"scale\"");
    t->setLocalScale({f[0], f[1], f[2]});
  }
  if (j.contains("components")) {
    if (!j["components"].is_array()) Fail(where, "\"components\" must be an array");
    for (const auto& jc : j["components"]) ReadComponent(jc, go, where, ctx);
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) Fail(where, "\"children\" must be an array");
    for (const auto& jchild : j["children"]) {
      // The child gets a copy that is already set, so it does not put itself in the root's place.
      // On a fault the caller still discards from the real root.
      std::shared_ptr<GameObject> unusedRoot = built;
      auto child = ReadNode(jchild, where, unusedRoot, ctx, depth + 1);
      World::AttachChild(go, child);
      // Has to follow the attachment: the child was built without a parent, and its cached
      // activity depends on its ancestors.
      World::Instance().RefreshSubtree(*child);
    }
  }
  return go;
}

// The object a path names: names from a root down, each step naming exactly one object.
std::shared_ptr<GameObject> FindByPath(const std::vector<std::shared_ptr<GameObject>>& roots, const std::string& path,
                                       std::string* why) {
  // Starts with the roots and narrows to the children of the match at each step. For "Root/Door",
  // "Root" must be unique among the roots and "Door" among its children; equal names elsewhere do
  // not matter.
  std::vector<std::shared_ptr<GameObject>> level = roots;
  std::shared_ptr<GameObject> at;
  size_t start = 0;
  // The bound includes path.size() so that a trailing slash yields one more, empty step: "a/"
  // looks for a child with an empty name and does not quietly mean "a". A name that itself
  // contains "/" cannot be reached by path and needs a local id.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::shared_ptr<GameObject> found;
    int n = 0;
    for (const auto& g : level) {
      if (g->name() == step) {
        found = g;
        ++n;
      }
    }
    if (n == 0) return *why = "no object '" + step + "' at that place", nullptr;
    if (n > 1) return *why = "'" + step + "' names more than one object there", nullptr;
    at = found;
    if (slash == std::string::npos) break;
    level = at->transform()->childObjects();
    start = slash + 1;
  }
  return at;
}

// Sets a field to a candidate; false when the field does not take its type. A record field
// is tried on a fresh record, and the candidate then put in its place in the list's value.
bool TrySet(const PendingRef& p, const std::shared_ptr<Object>& target, ReadContext& ctx) {
  auto& reg = TypeRegistry::Instance();
  std::shared_ptr<void> scratch;
  void* ptr = nullptr;
  // The two cases differ in what the setter writes to. A component field is set for good here. For
  // a record field the setter only tests the type on a scratch record, and the real change is made
  // in the list's value further down.
  if (p.nested < 0) {
    ptr = p.declaring->fromObject(p.component.get());
  } else {
    scratch = p.record->Create();
    ptr = reg.Upcast(*p.record, scratch.get(), *p.declaring);
    if (!ptr) Fail(p.where, p.what + ": the record field cannot be reached");
  }
  try {
    p.field->set(ptr, Value(target));
  } catch (const ScriptError& e) {
    // Only a type mismatch counts as "try another candidate". Any other error from the setter is a
    // real failure and ends the read.
    if (e.typeName() == "InvalidCastException") return false;
    throw;
  }
  if (p.nested >= 0) {
    // Args share their elements, so writing through copies fills the list's value in place.
    Args at = ctx.nested[p.nested].value.asArray();
    // Walks to the array holding the last index. With path {2, 1} it steps into element 2 and the
    // assignment after the loop fills field 1; with a single index the loop does not run.
    for (size_t i = 0; i + 1 < p.path.size(); ++i) {
      Args inner = at.at(p.path[i]).asArray();
      at = inner;
    }
    at.at(p.path.back()) = Value(target);
  }
  return true;
}

// Must run after all roots are read. Pending references are handled in document order, and the
// lists of records are set at the very end, once all their places are filled.
void ResolveReferences(ReadContext& ctx, const std::vector<std::shared_ptr<GameObject>>& roots) {
  auto& reg = TypeRegistry::Instance();
  for (const auto& p : ctx.pending) {
    const json& r = *p.ref;
    const std::string& what = p.what;
    if (r.contains("object")) {
      const json& o = r["object"];
      std::shared_ptr<GameObject> go;
      std::string label;
      if (o.is_number_integer()) {
        label = "local id " + std::to_string(o.get<int64_t>());
        auto it = ctx.ids.find(o.get<int64_t>());
        if (it == ctx.ids.end()) Fail(p.where, what + ": no object has the " + label);
        go = it->second;
      } else {
        label = "'" + o.get<std::string>() + "'";
        std::string why;
        go = FindByPath(roots, o.get<std::string>(), &why);
        if (!go) Fail(p.where, what + ": the object " + label + " is not in the document (" + why + ")");
      }
      if (r.contains("component")) {
        const std::string type = r["component"].get<std::string>();
        if (!reg.Find(type)) Fail(p.where, what + ": unknown component type '" + type + "'");
        std::shared_ptr<Component> comp;
        // Components are searched in order and the first match wins, so with two of the same type
        // the reference goes to the earlier one.
        for (const auto& c : go->components()) {
          const TypeInfo* t = reg.TypeOf(*c);
          if (t && reg.IsSubclassOf(t->name, type)) {
            comp = c;
            break;
          }
        }
        if (!comp) Fail(p.where, what + ": the object " + label + " has no " + type);
        if (!TrySet(p, comp, ctx)) Fail(p.where, what + ": the " + type + " of " + label + " is of the wrong type for the field");
        continue;
      }
      bool done = false;
      // An entry exists only after the field has refused a GameObject, so trying the remembered
      // component type ahead of the object itself cannot take a value away from a field that holds
      // GameObjects. If the guess fails, the full search below still runs.
      if (auto hint = ctx.accepted.find(p.field); hint != ctx.accepted.end()) {
        for (const auto& c : go->components())
          if (reg.TypeOf(*c) == hint->second) {
            done = TrySet(p, c, ctx);
            break;
          }
      }
      // The object itself, else the first of its components the field takes.
      if (!done) done = TrySet(p, go, ctx);
      for (size_t i = 0; !done && i < go->components().size(); ++i) {
        // Starts at index 0, so the Transform is tried first and a field that takes components in
        // general ends up with it. A file that wants another one names it with "component".
        done = TrySet(p, go->components()[i], ctx);
        if (done) ctx.accepted[p.field] = reg.TypeOf(*go->components()[i]);
      }
      if (!done) Fail(p.where, what + ": the object " + label + " has nothing of the field's type (wrong type)");
      continue;
    }
    // CheckReference has already settled the form, so either "bundle" with "name" or "builtin" is
    // present. For a built-in asset only the name is filled in.
    AssetReference ref;
    ref.kind = r["asset"].get<std::string>();
    if (r.contains("bundle")) {
      ref.bundle = r["bundle"].get<std::string>();
      ref.name = r["name"].get<std::string>();
    } else {
      ref.name = r["builtin"].get<std::string>();
    }
    const std::string label = ref.kind + " '" + ref.name + "'" + (ref.builtin() ? " (built-in)" : " of bundle '" + ref.bundle + "'");
    if (!R().assets) Fail(p.where, what + ": the " + label + " cannot be resolved: no asset loader is installed");
    std::string error;
    auto asset = R().assets(ref, &error);
    if (!asset) Fail(p.where, what + ": the " + label + " cannot be loaded" + (error.empty() ? "" : ": " + error));
    // An asset is the only candidate for its field, so a refusal is a fault and no further search
    // follows.
    if (!TrySet(p, asset, ctx)) Fail(p.where, what + ": the " + label + " is a " + asset->typeName() + ", of the wrong type for the field");
  }
  for (const auto& n : ctx.nested) {
    void* ptr = n.declaring->fromObject(n.component.get());
    try {
      // Replaces the value with nulls that ReadComponent set. Waiting until now means a list with
      // several references is set once more, not once per reference.
      n.field->set(ptr, n.value);
    } catch (const std::exception& e) {
      Fail(n.where, "field '" + n.fieldName + "': " + e.what());
    }
  }
}

// ---- writing ----------------------------------------------------------------------------------

nlohmann::ordered_json FromValue(const Value& v) {
  using oj = nlohmann::ordered_json;
  // Gives the forms ToValue reads back for the same registered type: enums by name where one
  // exists, quaternions as x, y, z, w, colours with alpha.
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

// Local ids of the written objects that references point at.
struct WriteContext {
  // Maps each GameObject to itself and each component to its GameObject. One lookup thus tells
  // whether a target is inside the written trees and which object has to carry the id.
  std::map<const Object*, const GameObject*> owner;  // every written object and component
  std::map<const GameObject*, int64_t> ids;
};

// The record type of a list of records ("" for any other type).
std::string RecordListElement(const std::string& type) {
  if (!IsArrayType(type)) return "";
  std::string elem = type.substr(0, type.size() - 2);
  return TypeRegistry::Instance().IsRecordType(elem) ? elem : "";
}

// Calls fn(value) for every value of a field of `type` that is written as a reference: the
// field's own value for an object field, the object fields of the records of a record list.
template <class F>
void ForEachReferenceIn(const Value& v, const std::string& type, F& fn, int depth = 0) {
  if (type == "Object") {
    fn(v);
    return;
  }
  const std::string record = RecordListElement(type);
  // The same limits as in WriteFieldValue. The two walks must agree, because WriteReference
  // expects an id for each target inside the trees.
  if (record.empty() || depth > kMaxValueDepth || !v.is(Value::Kind::Array)) return;
  auto fields = TypeRegistry::Instance().AllFields(record);
  for (const Value& rec : v.asArray().items()) {
    if (!rec.is(Value::Kind::Array)) continue;
    // Records travel as arrays in AllFields order, so index k selects both the value and its field
    // type. Recursion lets a record hold a further list of records.
    for (size_t k = 0; k < fields.size(); ++k) ForEachReferenceIn(rec.asArray().get(k), fields[k].second->typeName, fn, depth + 1);
  }
}

// Calls fn(value) for every reference held by a registered field of a component in the tree.
template <class F>
void ForEachFieldValue(const GameObject& go, F&& fn) {
  auto& reg = TypeRegistry::Instance();
  for (const auto& c : go.components()) {
    // These filters match WriteNode: Transforms, components without a factory and fields lacking a
    // getter or setter are passed over. If WriteNode came to write more than is visited here, a
    // target could lack its id.
    if (dynamic_cast<const Transform*>(c.get())) continue;
    const TypeInfo* type = reg.TypeOf(*c);
    if (!type || !type->componentFactory) continue;
    for (const auto& [declaring, field] : reg.AllFields(type->name)) {
      if (!field->get || !field->set) continue;
      if (field->typeName != "Object" && RecordListElement(field->typeName).empty()) continue;
      void* ptr = declaring->fromObject ? declaring->fromObject(c.get()) : nullptr;
      if (ptr) ForEachReferenceIn(field->get(ptr), field->typeName, fn);
    }
  }
  for (const auto& child : go.transform()->childObjects()) ForEachFieldValue(*child, fn);
}

// Must cover all the roots before ids are given out; otherwise a reference from the first root
// into the second would look like one leaving the trees.
void CollectOwners(const GameObject& go, WriteContext& ctx) {
  ctx.owner[&go] = &go;
  for (const auto& c : go.components()) ctx.owner[c.get()] = &go;
  for (const auto& child : go.transform()->childObjects()) CollectOwners(*child, ctx);
}

nlohmann::ordered_json WriteReference(const Value& v, const WriteContext& ctx, const std::string& where) {
  auto target = v.asObject();
  if (!target) return nullptr;
  if (auto it = ctx.owner.find(target.get()); it != ctx.owner.end()) {
    nlohmann::ordered_json r;
    // at() throws when the object has no id, so Write has to number the targets before any node is
    // written.
    r["object"] = ctx.ids.at(it->second);
    // A reference to the GameObject itself carries no "component", while one to a component adds
    // its type name, for example {"object": 0, "component": "Transform"}.
    if (target.get() != it->second) {
      if (const TypeInfo* t = TypeRegistry::Instance().TypeOf(*target)) r["component"] = t->name;
    }
    return r;
  }
  if (R().namer) {
    auto r = R().namer(*target);
    // A null from the namer means it does not know the object as an asset, and the warning below
    // then applies.
    if (!r.is_null()) return r;
  }
  Debug::LogWarning("ObjectTree: " + where + " refers to '" + target->name() + "', which is neither in the written trees nor an asset; written as null");
  return nullptr;
}

// A field value of `type`: references as references, record lists as arrays of objects of
// the records' fields, everything else by its value.
nlohmann::ordered_json WriteFieldValue(const Value& v, const std::string& type, const WriteContext& ctx,
                                       const std::string& where, int depth = 0) {
  if (type == "Object" && v.is(Value::Kind::Object)) return WriteReference(v, ctx, where);
  const std::string record = RecordListElement(type);
  // A null list has to leave here, as it would otherwise come out as an empty one. Lists of plain
  // values go the same way.
  if (record.empty() || depth > kMaxValueDepth || !v.is(Value::Kind::Array) || v.asArray().isNull()) return FromValue(v);
  auto fields = TypeRegistry::Instance().AllFields(record);
  auto out = nlohmann::ordered_json::array();
  const auto& items = v.asArray().items();
  for (size_t i = 0; i < items.size(); ++i) {
    auto jr = nlohmann::ordered_json::object();
    if (items[i].is(Value::Kind::Array)) {
      for (size_t k = 0; k < fields.size(); ++k) {
        const FieldInfo* f = fields[k].second;
        if (!f->set) continue;  // read-only record fields are not written
        jr[f->name] = WriteFieldValue(items[i].asArray().get(k), f->typeName, ctx,
                                      where + "[" + std::to_string(i) + "]." + f->name, depth + 1);
      }
    }
    out.push_back(std::move(jr));
  }
  return out;
}

nlohmann::ordered_json WriteNode(const GameObject& go, const WriteContext& ctx) {
  nlohmann::ordered_json j;
  auto t = go.transform();
  j["name"] = go.name();
  // Objects that nothing refers to have no entry and are written without "id".
  if (auto it = ctx.ids.find(&go); it != ctx.ids.end()) j["id"] = it->second;
  // The object's own flag, not the state inherited from its parents, so a child of an inactive
  // object is read back with its own setting.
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
    // The Transform is already covered by position, rotation and scale, and reading creates it
    // together with the object.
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
      Value v = field->get(ptr);
      fields[field->name] = WriteFieldValue(v, field->typeName, ctx, "'" + go.name() + "' field '" + field->name + "'");
    }
    jc["fields"] = std::move(fields);
    comps.push_back(std::move(jc));
  }
  j["components"] = std::move(comps);
  auto children = nlohmann::ordered_json::array();
  for (const auto& child : t->childObjects()) children.push_back(WriteNode(*child, ctx));
  j["children"] = std::move(children);
  return j;
}

}  // namespace

// Accepts an array of objects, an object with "objects", or a single object. {"name": "A"} is one
// object called A, while {"name": "A", "objects": []} is a document called A with no roots. The
// trees are registered as templates only after everything has succeeded.
std::optional<ObjectTreeDocument> ObjectTree::ReadJson(const nlohmann::json& doc, std::string_view source) {
  ObjectTreeDocument out;
  std::vector<std::shared_ptr<GameObject>> built;
  ReadContext ctx;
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
        auto go = ReadNode(*j, "", root, ctx);
        built.push_back(go);
      } catch (...) {
        // ReadNode threw, so its return value is lost, but `root` already holds the partly built
        // tree. Adding it to `built` lets the handlers below discard it with the finished ones.
        if (root) built.push_back(root);
        throw;
      }
    }
    ResolveReferences(ctx, built);
  } catch (const TreeError& e) {
    // Earlier roots are discarded as well, even when they were read without fault, because the
    // document is taken whole or not at all.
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

// Stricter than ReadDocument: an array of objects is refused here before anything is built. A
// single object without "objects" still passes and becomes the one root.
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

// Drops the document's name and keeps its roots. An empty vector is a valid document without
// objects; failure is nullopt.
std::optional<std::vector<std::shared_ptr<GameObject>>> ObjectTree::Read(std::string_view json, std::string_view source) {
  auto doc = ReadDocument(json, source);
  if (!doc) return std::nullopt;
  return std::move(doc->roots);
}

// The file is read as raw bytes and goes through ReadDocument, with the path as the source in
// messages. An empty file opens and reads normally and is then reported as malformed JSON.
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

// Works in three passes over the roots: owners, ids, nodes. Null roots are skipped in each.
// References between the given roots stay local, so trees that refer to each other should be
// written in one call.
nlohmann::ordered_json ObjectTree::Write(const std::vector<std::shared_ptr<GameObject>>& roots,
                                         const std::string& documentName) {
  nlohmann::ordered_json doc;
  if (!documentName.empty()) doc["name"] = documentName;
  WriteContext ctx;
  for (const auto& r : roots)
    if (r) CollectOwners(*r, ctx);
  // Objects that references point at get local ids, in the order they are first referred to.
  for (const auto& r : roots) {
    if (!r) continue;
    ForEachFieldValue(*r, [&](const Value& v) {
      if (!v.is(Value::Kind::Object)) return;
      auto target = v.asObject();
      if (!target) return;
      auto it = ctx.owner.find(target.get());
      // Ids belong to GameObjects, so an object and its components share one. If the first
      // reference names B, the second a component of B and the third A, then B gets 0 and A gets
      // 1.
      if (it != ctx.owner.end() && !ctx.ids.count(it->second)) {
        const int64_t next = static_cast<int64_t>(ctx.ids.size());
        ctx.ids[it->second] = next;
      }
    });
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : roots) {
    if (!r) continue;
    list.push_back(WriteNode(*r, ctx));
  }
  doc["objects"] = std::move(list);
  return doc;
}

std::string ObjectTree::WriteString(const std::vector<std::shared_ptr<GameObject>>& roots,
                                    const std::string& documentName, int indent) {
  // A negative indent gives a single line. dump throws when a string is not valid UTF-8.
  return Write(roots, documentName).dump(indent);
}

void ObjectTree::SetAssetResolver(AssetResolver resolver) { R().assets = std::move(resolver); }
void ObjectTree::SetAssetNamer(AssetNamer namer) { R().namer = std::move(namer); }

// The message in CheckReference lists these kinds in its text, so a new kind has to be added in
// both places.
bool ObjectTree::IsAssetReferenceKind(std::string_view kind) {
  return kind == "atlas" || kind == "texture" || kind == "sprite" || kind == "font" || kind == "material" ||
         kind == "audioclip" || kind == "timeline" || kind == "videoclip";
}

// Sets fields on an object that already exists, one after another, so the fields handled before a
// fault keep their new values. There is no document to search: "object" references are refused and
// assets are resolved at once. `error` is written only on failure and must not be null.
bool ObjectTree::ReadFields(const nlohmann::json& fields, Object& target, const std::string& where, std::string* error) {
  auto& reg = TypeRegistry::Instance();
  try {
    const TypeInfo* t = reg.TypeOf(target);
    if (!t) Fail(where, "the type '" + target.typeName() + "' is not registered");
    if (!fields.is_object()) Fail(where, "\"fields\" must be an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const TypeInfo* declaring = nullptr;
      const FieldInfo* f = reg.FindField(t->name, it.key(), &declaring);
      const std::string what = "field '" + it.key() + "'";
      if (!f) Fail(where, "unknown " + what);
      if (!f->set) Fail(where, what + " is read-only");
      void* p = declaring->fromObject ? declaring->fromObject(&target) : nullptr;
      if (!p) Fail(where, what + " cannot be reached");
      Value v;
      if (f->typeName == "Object" && it.value().is_object()) {
        const json& r = it.value();
        CheckReference(r, where, what);
        if (r.contains("object")) Fail(where, what + ": only asset references can stand here");
        AssetReference ref;
        ref.kind = r["asset"].get<std::string>();
        if (r.contains("bundle")) {
          ref.bundle = r["bundle"].get<std::string>();
          ref.name = r["name"].get<std::string>();
        } else {
          ref.name = r["builtin"].get<std::string>();
        }
        const std::string label = ref.kind + " '" + ref.name + "'";
        if (!R().assets) Fail(where, what + ": the " + label + " cannot be resolved: no asset loader is installed");
        std::string why;
        auto asset = R().assets(ref, &why);
        if (!asset) Fail(where, what + ": the " + label + " cannot be loaded" + (why.empty() ? "" : ": " + why));
        v = Value(asset);
      } else {
        // No sink is passed, so a reference inside a list of records is a fault here and not
        // queued.
        v = ToValue(it.value(), f->typeName, where, what);
      }
      try {
        f->set(p, v);
      } catch (const std::exception& e) {
        Fail(where, what + ": " + e.what());
      }
    }
  } catch (const TreeError& e) {
    *error = e.where + ": " + e.what;
    return false;
  }
  return true;
}

void ObjectTree::AddToScene(const std::vector<std::shared_ptr<GameObject>>& roots) {
  auto& world = World::Instance();
  std::vector<std::shared_ptr<GameObject>> moved;
  for (const auto& r : roots) {
    if (!r || r->destroyed() || r->isInScene()) continue;
    // A child cannot be moved without its parent, so this raises ArgumentException. Null,
    // destroyed and already placed roots were skipped above.
    if (r->transform()->parent()) errors::Argument("AddToScene: '" + r->name() + "' is not a root");
    world.RemoveTemplateRoot(r.get());
    world.AddRoot(r);
    moved.push_back(r);
  }
  // Every root is in the scene before the first Awake runs.
  for (const auto& r : moved) {
    // Hooks run by an earlier root may have destroyed this one, so it is tested again before its
    // own subtree is refreshed.
    if (!r->destroyed()) world.RefreshSubtree(*r);
  }
}

}  // namespace engine

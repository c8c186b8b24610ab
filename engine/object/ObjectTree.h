#pragma once
// Object trees as JSON: the format of scene and template files.
//
// A document is one object, an array of objects, or {"name": "...", "objects": [...]}.
// An object:
//   {"name": "UI Root", "active": true, "layer": 5 or "UI", "tag": "Untagged",
//    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees) or [x, y, z, w],
//    "scale": [x, y, z],
//    "components": [{"type": "UISprite", "enabled": true, "fields": {"spriteName": "bg"}}],
//    "children": [ ...objects... ]}
// Every key is optional except "name"; position, rotation and scale are local; "id" is a
// local id (an integer >= 0, unique in the document) that references may use. Components are
// created by registered type name and their fields set through the registry. Field values by
// field type: numbers, booleans, strings, [x, y] / [x, y, z] / [x, y, z, w] vectors, colours
// [r, g, b] or [r, g, b, a], enumerations by entry name or number, and arrays for "T[]" types.
//
// Object fields ("Object" type) hold null or a reference:
//   {"object": "Root/Panel/Bar"}       another object of the document, by the names from a
//   {"object": 7}                      root down (each step must name exactly one object), or
//                                      by local id; with "component": "UIWidget" the field gets
//                                      that component of it (the first of that type or a type
//                                      derived from it); without, the object itself or else
//                                      the first of its components the field takes
//   {"asset": "atlas", "bundle": "assets/resource/atlas/common.ab", "name": "assets/.../common.uiatlas"}
//   {"asset": "texture", "builtin": "Textures/logo"}
//                                      an asset of a loaded bundle (its name as in the manifest)
//                                      or of the built-in resources; kinds atlas, texture,
//                                      sprite, font, material, audioclip
// A list of records (field type "R[]" where R is a registered record type, see
// TypeRegistry::IsRecordType) is an array of objects keyed by the record's field names, e.g.
//   "data": [{"key": "title", "gameObject": {"object": "Root/Title", "component": "UILabel"}}]
// A record field left out keeps the record's default; the object fields of a record take
// null or a reference like component fields do, with the same checks.
// References are resolved once the whole document is built. A reference the loaded content
// cannot satisfy (no such object, no asset resolver, asset not loadable, or a target the
// field cannot hold) is a load error like any other, never a silent null.
//
// Reading is all or nothing: on any fault (malformed JSON, unknown key, unknown or non-component
// type, unknown field, bad value, unresolved reference) an error naming the source and the
// fault is logged and no object is returned. The trees read are templates (outside the scene);
// Instantiate them, or hand them to AddToScene.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/object/GameObject.h"

namespace engine {

// An asset reference as written in a file.
struct AssetReference {
  std::string kind;     // atlas, texture, sprite, font, material, audioclip, timeline, videoclip
  std::string bundle;   // "" for a built-in resource
  std::string name;     // entry name in the bundle, or the built-in path
  bool builtin() const { return bundle.empty(); }
};

struct ObjectTreeDocument {
  std::string name;  // the document's "name" (scenes), "" when absent
  std::vector<std::shared_ptr<GameObject>> roots;
};

class ObjectTree {
 public:
  // `source` names the input in error messages (a file path, a bundle entry).
  static std::optional<ObjectTreeDocument> ReadDocument(std::string_view json, std::string_view source);
  static std::optional<ObjectTreeDocument> ReadJson(const nlohmann::json& doc, std::string_view source);
  static std::optional<std::vector<std::shared_ptr<GameObject>>> Read(std::string_view json,
                                                                      std::string_view source = "<memory>");
  static std::optional<ObjectTreeDocument> ReadFile(const std::string& path);
  // A scene file: the document must be a JSON object (one object, or {"name", "objects"}); an
  // array or any other value is refused with an error, like every other fault.
  static std::optional<ObjectTreeDocument> ReadSceneDocument(std::string_view json, std::string_view source);

  // Writes the trees (with every registered field of their components). Components of types
  // that are not registered are left out with a warning.
  static nlohmann::ordered_json Write(const std::vector<std::shared_ptr<GameObject>>& roots,
                                      const std::string& documentName = "");
  static std::string WriteString(const std::vector<std::shared_ptr<GameObject>>& roots,
                                 const std::string& documentName = "", int indent = 2);

  // Loads the asset a reference names; null with *error when it cannot. Installed by the
  // asset layer; without one, asset references are load errors.
  using AssetResolver = std::function<std::shared_ptr<Object>(const AssetReference&, std::string* error)>;
  static void SetAssetResolver(AssetResolver resolver);
  // The reference to write for an object outside the written trees (an asset), or null JSON
  // when it has none (the field is then written as null with a warning).
  using AssetNamer = std::function<nlohmann::ordered_json(const Object&)>;
  static void SetAssetNamer(AssetNamer namer);
  // The kinds asset references may name.
  static bool IsAssetReferenceKind(std::string_view kind);
  // Sets registered fields of `target` (an object of a registered type) from a JSON object of
  // field names, read as component fields are; asset references are resolved at once, and
  // object references are refused (there is no object tree to point into). False, with
  // `error` naming `where` and the field, on the first fault.
  static bool ReadFields(const nlohmann::json& fields, Object& target, const std::string& where, std::string* error);

  // Makes template roots live scene roots (Awake/OnEnable run for the active ones).
  static void AddToScene(const std::vector<std::shared_ptr<GameObject>>& roots);
};

}  // namespace engine

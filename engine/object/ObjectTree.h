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
// Every key is optional except "name"; position, rotation and scale are local. Components are
// created by registered type name and their fields set through the registry. Field values by
// field type: numbers, booleans, strings, [x, y] / [x, y, z] / [x, y, z, w] vectors, colours
// [r, g, b] or [r, g, b, a], enumerations by entry name or number, and arrays for "T[]" types.
//
// Reading is all or nothing: on any fault (malformed JSON, unknown key, unknown or non-component
// type, unknown field, bad value) an error naming the source and the fault is logged and no
// object is returned. The trees read are templates (outside the scene); Instantiate them, or
// hand them to AddToScene.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/object/GameObject.h"

namespace engine {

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

  // Makes template roots live scene roots (Awake/OnEnable run for the active ones).
  static void AddToScene(const std::vector<std::shared_ptr<GameObject>>& roots);
};

}  // namespace engine

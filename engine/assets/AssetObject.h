#pragma once
// The base of every object the asset loader hands out and the unused-asset sweep unloads:
// text assets, templates, textures, materials, sprites, atlases, audio clips, data assets.
//
// Header-only on purpose: the render layer derives its textures, materials and sprites from
// it without linking the asset library (the asset library links the render layer).
#include <string>
#include <string_view>

#include "engine/object/Object.h"

namespace engine {

class AssetObject : public Object {
 public:
  using Object::Object;
  // Marks the asset destroyed (the engine's unload of a loaded asset).
  virtual void DestroyAsset() { MarkDestroyed(); }
  // True when this asset answers to the engine type name ("Object" matches everything).
  virtual bool IsA(std::string_view typeName) const { return typeName == "Object" || typeName == this->typeName(); }
  // The reference (compact JSON) a scene or template file named this asset by, set when the
  // reference was resolved; written back when such a file is saved. Empty otherwise.
  std::string sourceReference;
};

}  // namespace engine

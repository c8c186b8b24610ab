/*
 * Looks an object up through Services::Resources() and narrows the returned Value in steps,
 * testing null first, then string, then object, before the cast to a text asset.
 */
#include "core/ResourceText.h"

#include "core/Services.h"
#include "engine/assets/Assets.h"

namespace CoreResources {
std::optional<std::string> GetTextObject(const std::string& package, const std::string& id) {
  Value v = Services::Resources().GetResource(package, id);
  if (v.isNull()) return std::nullopt;
  if (v.is(Value::Kind::String)) return v.asString();
  if (!v.is(Value::Kind::Object)) errors::InvalidCast();
  auto asset = std::dynamic_pointer_cast<engine::TextAsset>(v.asObject());
  if (!asset) errors::InvalidCast();
  return asset->text();
}
}  // namespace CoreResources

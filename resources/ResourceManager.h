#pragma once
// The typed look-ups of the resource registry (ResourceManager.GetResource<T>). The registry
// itself answers through the IResourceRegistry seam of core/Services.h; the cast is core's
// checked cast: null when absent, InvalidCastException for an object of another type. Texts
// (T = std::string) come back as an optional text under the same rules.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/Services.h"

class ResourceManager {
 public:
  template <class T>
  using Result = std::conditional_t<std::is_same_v<T, std::string>, std::optional<std::string>, std::shared_ptr<T>>;

  // The object under id in the loaded data of the registered entry id.
  template <class T>
  static Result<T> GetResource(const std::string& id) {
    return GetResource<T>(id, id);
  }

  // The object under id in the loaded data of the registered entry package; the registry
  // counts one more reference on a loaded package, whether or not id is among its objects.
  template <class T>
  static Result<T> GetResource(const std::string& package, const std::string& id) {
    if constexpr (std::is_same_v<T, std::string>) {
      Value v = Services::Resources().GetResource(package, id);
      if (v.isNull()) return std::nullopt;
      if (!v.is(Value::Kind::String)) errors::InvalidCast();
      return v.asString();
    } else {
      return GetResourceAs<T>(Services::Resources(), package, id);
    }
  }
};

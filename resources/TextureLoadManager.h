#pragma once
// TextureLoadManager: fills toolkit texture widgets with textures of the resource table (kind
// TexturePack) by package and id. A texture not loaded yet gets one TextureLoader, which queues
// the load and waits for bus command 1001; when it arrives every waiting widget still alive gets
// the texture, each fill announced with bus command 1205 (TextureSetDone). The resource id is
// package + "/" + id. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/object/Object.h"

namespace engine {
class UITexture;
}

class TextureLoader : public IMessage, public std::enable_shared_from_this<TextureLoader> {
 public:
  using Callback = std::function<void(const std::string& resourceId, const std::string& id)>;

  std::string package;  // the resource id it loads
  std::string id;       // the texture id
  Callback callback;

  // Stores them, queues the resource for loading as kind TexturePack and listens to 1001.
  // The loader must be shared-owned (the bus keeps its listeners).
  void SetInfo(const std::string& resourceId, const std::string& textureId, Callback cb);
  // 1001 for its resource id: the callback with (resource id, id); an error the callback raises
  // is logged as its message + "   : " + id. Data without an element raises
  // IndexOutOfRangeException (NullReferenceException for a null array).
  void RecvMsg(int32_t cmd, const Args& data) override;
  // Stops listening to 1001.
  void Dispose();
};

class TextureLoadManager {
 public:
  static TextureLoadManager& Instance();
  static void ResetForTests();

  using WidgetPtr = std::shared_ptr<engine::UITexture>;

  // A loaded texture goes to the widget at once (1205 with package and id); otherwise the widget
  // waits for it (with the built-in "Texture/banner_common" meanwhile when isSetDefult and it
  // has no texture).
  void GetTexture(const std::string& package, const std::string& id, const WidgetPtr& widget, bool isSetDefult);
  // The loaders' callback: every waiting widget that still exists gets the texture (one reference
  // each), 1205 with (resource id, id) for each, and its alpha tween replays.
  void SetTexture(const std::string& resourceId, const std::string& id);

  const std::map<std::string, std::shared_ptr<TextureLoader>>& LoaderDict() const { return loaderDict; }
  size_t WaitingCount(const std::string& resourceId) const;

 private:
  std::map<std::string, std::shared_ptr<TextureLoader>> loaderDict;
  std::map<std::string, std::vector<engine::Handle<engine::UITexture>>> loaderTextureDic;
};

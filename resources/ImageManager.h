#pragma once
// ImageManager and its ImageLoader component: images given by URL (player pictures) for
// texture widgets, with a file cache in persistent data and a default picture while nothing is
// known. SetTexture queues requests that nothing in the system takes out again; ImageLoader.Load
// loads one image. Main thread only.
//
// Cache file: persistent data + "/Image/" + the signed decimal of the URL's 32-bit FNV-1a hash
// (over its UTF-8 bytes; the same in every run); content: the image as PNG.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/Object.h"
#include "engine/runtime/Coroutine.h"
#include "resources/LoadTypes.h"

namespace engine {
class GameObject;
class Texture;
class Texture2D;
class UITexture;
class WebRequest;
}  // namespace engine

struct ImageEntity {
  int64_t pid = 0;
  std::string url;
  engine::Handle<engine::UITexture> uiTex;  // a destroyed widget tests false
};

class ImageLoader : public engine::MonoBehaviour {
 public:
  ImageLoader();
  ~ImageLoader() override;
  std::string typeName() const override { return "ImageLoader"; }

  std::string imgLocalPath;  // the cache folder, ending in "/"
  LoadState state = LoadState::Fail;
  std::shared_ptr<ImageEntity> image;
  std::string iconName;
  std::shared_ptr<engine::Texture2D> texture;
  std::string wwwUrl;

  // ConnectServerManager.serverCode, sent with every fetch as "?serverId="; "999" by default.
  static std::function<std::string()> serverCode;

  // The cache file name of a URL.
  static std::string CacheName(const std::string& url);
  static uint32_t Fnv1a32(const std::string& bytes);

  // Loads one image: a cached copy when there is one, else the URL itself, which is fetched
  // only when its scheme is http or https (any other scheme ends in Fail without a request).
  void Load(const std::shared_ptr<ImageEntity>& entity);
  // The synchronous cache read: the decoded file, or null.
  std::shared_ptr<engine::Texture2D> LoadAsset(const std::string& path);
  // Stops the running load; forgets image and texture.
  void Close();
  void SetTexture() {}

 private:
  static engine::Routine Fetch(ImageLoader* self, std::string address, std::string cacheFile);
  std::unique_ptr<engine::WebRequest> request_;
};

class ImageManager {
 public:
  static ImageManager& Instance();
  static void ResetForTests();

  using WidgetPtr = std::shared_ptr<engine::UITexture>;

  // Creates the object "ImageLoader" under parent with the loader, caching in persistent data.
  void Init(const std::shared_ptr<engine::GameObject>& parent);
  // A known texture goes to the widget; otherwise the widget shows the default picture when it
  // has no texture, and the request is queued.
  void SetTexture(int64_t pid, const std::string& url, const WidgetPtr& widget);
  // "icon_player2" of "TexRole" from the registry (one reference), taken on first use.
  std::shared_ptr<engine::Texture> DefaultTex();
  void Update() {}
  // Forgets the known textures and stops the loader.
  void Clear();

  std::map<std::string, std::shared_ptr<engine::Texture>> texDic;
  std::vector<std::shared_ptr<ImageEntity>> imgList;
  engine::Handle<ImageLoader> loader;

 private:
  std::shared_ptr<engine::Texture> defaultTex;
};

#pragma once
// Loader: the component that carries out one request at a time and exposes its progress and
// outcome for polling. The load queue's instance (scene object "Loader") loads one
// resource-table entry at a time, mostly through the asset facade, and reads the start-up
// texts "GameConfig" and "ResGroup" itself through the file routine; a second instance can
// perform one HTTP request (HttpData) at a time.
//
// The owner starts a request with Load, polls State (and Progress, IsTimeOut) every frame,
// reads the result (the entry's data, or content) and returns the loader to idle with Clear;
// to give up it calls Close and Clear. Every request gets a generation number: a completion
// (asset callback, routine step) that belongs to an earlier generation is dropped, so a late
// completion after Close/Clear never touches the next request.
//
// Local files are read like the web entries: the web layer speaks only http and https, so
// "file://" URLs and plain paths go through WebFileRead's local read, which keeps them under the
// package and persistent folders. A bundle is created from the received bytes with the
// engine's synchronous LoadFromMemory; the routine then waits one frame, so the outcome is
// seen no earlier than the frame after the bytes arrived, as with an asynchronous creation.
//
// HTTPS requests are checked by the web layer for every request of the process: the chain must
// validate against the trust store and the certificate must match the host name; otherwise the
// request fails like any network error.
//
// Main thread only; the routines advance once per frame on the component.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/HttpData.h"
#include "engine/assets/AssetObject.h"
#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"
#include "engine/web/WebRequest.h"
#include "resources/LoadTypes.h"
#include "resources/ResourceConfig.h"

namespace engine {
class AssetBundle;
}
struct LoadAssetItem;


class Loader : public engine::MonoBehaviour {
 public:
  // The load queue gives an asset-manager load this long; the HTTP queue 30 s.
  static constexpr int kLoadTimeOut = 10;
  static constexpr int kHttpTimeOut = 30;

  // The platform switch of the file routine: true reads local entries directly (iOS and the
  // macOS editor), false reads every entry through a (file) request (Android). Tests set it.
  static inline bool directRead = false;

  // Starts loading one entry.
  virtual void Load(const std::shared_ptr<ResourceConfig>& resource);
  // Starts one HTTP request.
  virtual void Load(const std::shared_ptr<HttpData>& data);
  // Updates the progress of a running web request; true when more than duration seconds
  // passed since the request started (progress does not extend the limit).
  virtual bool IsTimeOut(int duration);
  // Stops the running routine of the current request.
  virtual void Close();
  // Forgets the request: no data, no content, state Progress, web request released.
  virtual void Clear();

  virtual LoadState State() const { return state; }
  virtual float Progress() const { return nowProgress; }
  // The current entry (null when idle or running an HTTP request).
  const std::shared_ptr<ResourceConfig>& resource() const { return resource_; }
  const std::shared_ptr<HttpData>& httpData() const { return http_; }

  // The URL of an entry by pathType: in-package path, "file://" persistent path, or the
  // content server's versioned name; "" for any other path type.
  static std::string GetAssetUrl(const ResourceConfig& resource);

  // Completions of the asset-manager loads and of the editor load.
  void LoadAssetCallBack(const std::shared_ptr<engine::AssetObject>& resObj);
  void LoadAssetAsyncCallBack(const std::shared_ptr<LoadAssetItem>& loadAssetItem);
  void EditorLoadResult(const std::map<std::string, std::shared_ptr<engine::AssetObject>>* dic);
  void LoadAsset_n();

  // The "GameLua" probe: the first two bytes of a plain bundle, and of the same bundle
  // scrambled with the unscrambler's key setting.
  struct GameLuaMarkers {
    uint8_t plain[2];
    uint8_t scrambled[2];
  };
  static GameLuaMarkers Markers();
  // True when header (at least two bytes) starts like a plain bundle; false is read as scrambled.
  static bool IsPlainGameLua(const std::string& header);

  // The text result of the last request (reply text, or a text resource's text).
  std::optional<std::string> content;

 protected:
  LoadState state = LoadState::Progress;
  float time = 0;
  float prevProgress = 0;
  float nowProgress = 0;
  float ratio = 1;
  float startLoadTime = 0;

 private:
  static engine::Routine LoadAsset(Loader* self, uint64_t gen);
  static engine::Routine HttpRequest(Loader* self, uint64_t gen);
  // Reads the bytes of the current entry; false with *error on failure.
  bool ReadLocalOrWeb(const std::string& url, std::string* bytes, std::string* error, bool* viaRequest);
  void HandleBundle(const std::shared_ptr<engine::AssetBundle>& ab);
  void ReadBundleAssets(const std::shared_ptr<engine::AssetBundle>& ab);
  void WritePackItems(const std::shared_ptr<engine::AssetBundle>& ab);
  void Reset(float ratioValue);
  bool Current(uint64_t gen) const { return gen == generation_; }

  std::shared_ptr<ResourceConfig> resource_;
  std::shared_ptr<HttpData> http_;
  std::unique_ptr<engine::WebRequest> www;
  engine::Coroutine loadAssetCoroutine;
  engine::Coroutine httpRequestCoroutine;
  uint64_t generation_ = 0;
};

// Writes bytes to root/name by temporary file plus rename, name being a relative name taken
// from downloaded content ("./" and "/" read as the empty folder). A name the path guard
// refuses is logged and nothing is written; a leftover temporary file is removed first (never
// followed) and deleted on failure. True when the file was published.
bool WriteContainedFile(const std::string& root, const std::string& name, const std::string& bytes);

#pragma once
// HeadIconManager: the player's photo for the head icon. The Java side reports the picked
// photo's file path (ExtendManager's "GetPhoto"); the photo is loaded into photoTexture and,
// with an upload grant (file name, address, token), sent as a PNG file to the avatar service
// over HTTPS. The token travels in the query, as the service expects; the request queue logs
// the address without its query, so no log line holds the token.
#include <memory>
#include <optional>
#include <string>

#include "engine/object/Component.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Coroutine.h"

class HeadIconManager : public engine::MonoBehaviour {
 public:
  // The component last created (null after it is destroyed).
  static HeadIconManager* Instance();

  std::string uploadIconFileName;
  std::string uploadAddress;  // stored with the grant; the request goes to the avatar service
  std::string uploadToken;
  std::string photoTextruePath;
  std::shared_ptr<engine::Texture2D> photoTexture;
  bool isUploading = false;

  void Awake() override;
  void OnDestroy() override;

  // Remembers the path and loads the photo: on iOS at once from the file, elsewhere in a
  // routine that reads "file://" + path. A photo that cannot be read or decoded (PNG only)
  // leaves photoTexture unchanged.
  void GainPhotoTexture(const std::string& path);
  // ExtendManager::OpenPhoto (no native call in this client).
  void OpenPhoto(bool isPhotograph);
  // Stores the grant and uploads.
  void PlayerIconUploadResponse(const std::string& fileName, const std::string& address, const std::string& token);
  // Without a photo (or PNG data) nothing is sent. Otherwise a multipart form with the file
  // field "file" (fileName + ".png", "image/png") goes to
  // https://<AvatarUrl>?token=<token>&serverId=<serverCode> through HttpManager.
  void UpLoadPNG();
  // isUploading false; no reply: the error "http上传图片失败" and the tip "UploadPhotoFail";
  // any reply: the tip "UpLoading_Photo_Suc".
  void UpLoadComplete(const std::optional<std::string>& reply);
  void SetMyIcon(bool, const std::shared_ptr<engine::Texture2D>&) {}
  void GainPhotoTextureCallback(bool) {}
  std::string GetMyIconPath() { return ""; }

 private:
  static engine::Routine LoadAsset(HeadIconManager* self, std::string path);
  static std::shared_ptr<engine::Texture2D> Decode(const std::string& bytes);
};

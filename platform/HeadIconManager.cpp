/*
 * Carries a picked photo from a file path to an HTTPS upload. The load step fills photoTexture,
 * and the grant handler stores the name and token and then encodes whatever texture is held at
 * that moment. The two halves meet only in the component's fields, so a grant that arrives before
 * the photo has loaded sends nothing. The reply comes back through a callback that ends the
 * isUploading state and shows a tip.
 */
#include "platform/HeadIconManager.h"

#include "core/GameUtils.h"
#include "core/LanguageManager.h"
#include "engine/runtime/Application.h"
#include "engine/web/WebTypes.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "platform/ExtendManager.h"
#include "resources/FileUtils.h"
#include "resources/WebFileRead.h"
#include "ui/UIHelper.h"

namespace {
HeadIconManager*& Slot() {
  static HeadIconManager* instance = nullptr;
  return instance;
}

void TipOf(const std::string& key) { UIHelper::Tip(LanguageManager::Instance().GetLanguage(key, false), false); }
}  // namespace

HeadIconManager* HeadIconManager::Instance() { return Slot(); }

void HeadIconManager::Awake() { Slot() = this; }

void HeadIconManager::OnDestroy() {
  // A newer component may have taken the slot in its own Awake; the match keeps the late
  // destruction of an older one from wiping it.
  if (Slot() == this) Slot() = nullptr;
}

std::shared_ptr<engine::Texture2D> HeadIconManager::Decode(const std::string& bytes) {
  auto tex = std::make_shared<engine::Texture2D>(128, 128);
  if (!tex->LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()))) return nullptr;
  return tex;
}

void HeadIconManager::GainPhotoTexture(const std::string& path) {
  photoTextruePath = path;
  if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
    if (!FileUtils::Exists(path)) return;
    auto bytes = FileUtils::ReadFileBytes(path);
    if (!bytes) return;
    if (auto tex = Decode(std::string(bytes->begin(), bytes->end()))) photoTexture = tex;
    return;
  }
  StartCoroutine(LoadAsset(this, path));
}

// The path is taken by value because the routine resumes on a later frame, when a reference to the
// caller's string could dangle.
engine::Routine HeadIconManager::LoadAsset(HeadIconManager* self, std::string path) {
  // The web layer speaks only http and https; the file read stands in for the engine's
  // "file://" load and, like it, finishes on a later frame.
  co_await engine::WaitForFrame{};
  WebFileReadResult r = WebFileRead::Get("file://" + path);
  if (!r.ok) co_return;
  if (auto tex = Decode(r.body)) self->photoTexture = tex;
}

void HeadIconManager::OpenPhoto(bool isPhotograph) {
  if (auto em = ExtendManager::Instance()) em->OpenPhoto(isPhotograph);
}

void HeadIconManager::PlayerIconUploadResponse(const std::string& fileName, const std::string& address,
                                               const std::string& token) {
  uploadIconFileName = fileName;
  uploadAddress = address;
  uploadToken = token;
  UpLoadPNG();
}

void HeadIconManager::UpLoadPNG() {
  if (!photoTexture) return;
  const std::vector<uint8_t> png = photoTexture->EncodeToPNG();
  if (png.empty()) return;
  auto form = std::make_shared<engine::WebForm>();
  form->AddBinaryData("file", std::string(png.begin(), png.end()), uploadIconFileName + ".png", "image/png");
  auto& connect = ConnectServerManager::Instance();
  // Escaping keeps a token such as "a&b" one parameter: it travels as "a%26b" instead of starting
  // a new one.
  const std::string url = "https://" + connect.AvatarUrl() + "?token=" + engine::UrlEncodeComponent(uploadToken) +
                          "&serverId=" + engine::UrlEncodeComponent(connect.serverCode);
  // The callback holds a weak pointer, so a pending request does not keep the component alive.
  // Locking it keeps the object in memory while UpLoadComplete runs, and destroyed() covers one
  // that is still referenced but already torn down.
  std::weak_ptr<engine::Object> alive = shared_from_this();
  HttpManager::Instance().Send(
      url, form, std::nullopt,
      [this, alive](const std::optional<std::string>& reply) {
        auto keep = alive.lock();
        if (!keep || keep->destroyed()) return;
        UpLoadComplete(reply);
      },
      std::nullopt);
  isUploading = true;
}

void HeadIconManager::UpLoadComplete(const std::optional<std::string>& reply) {
  isUploading = false;
  if (!reply) {
    GameUtils::LogError("http上传图片失败");
    TipOf("UploadPhotoFail");
    return;
  }
  TipOf("UpLoading_Photo_Suc");
}

/*
 * Turns picture URLs into textures for widgets, backed by a file cache. ImageManager answers a
 * request from texDic, or puts the request in imgList; it never starts the loader itself.
 * ImageLoader handles one image at a time: Load picks the cached file or the web address, Fetch
 * gets the bytes in a coroutine, and the outcome is left in state and texture. Load begins with
 * Close, so a new load cancels the one before it.
 */
#include "resources/ImageManager.h"

#include "engine/object/GameObject.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/web/WebRequest.h"
#include "engine/widgets/UITexture.h"
#include "resources/FileUtils.h"
#include "resources/ResourceManager.h"
#include "resources/WebFileRead.h"

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsWebUrl(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// A texture decoded from image bytes, or null.
std::shared_ptr<engine::Texture2D> Decode(const std::string& bytes) {
  auto tex = std::make_shared<engine::Texture2D>(2, 2);
  if (!tex->LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()))) return nullptr;
  return tex;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ImageLoader

std::function<std::string()> ImageLoader::serverCode = [] { return std::string("999"); };

ImageLoader::ImageLoader() = default;
ImageLoader::~ImageLoader() = default;

uint32_t ImageLoader::Fnv1a32(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// The cast makes hashes with the top bit set negative: "a" hashes to 3826002220, so its file is
// named "-468965076". Files of earlier runs are found by this name, so changing the hash or the
// cast would orphan them.
std::string ImageLoader::CacheName(const std::string& url) {
  return std::to_string(static_cast<int32_t>(Fnv1a32(url)));
}

std::shared_ptr<engine::Texture2D> ImageLoader::LoadAsset(const std::string& path) {
  auto bytes = FileUtils::ReadFileBytes(path);
  if (!bytes) return nullptr;
  return Decode(std::string(bytes->begin(), bytes->end()));
}

void ImageLoader::Load(const std::shared_ptr<ImageEntity>& entity) {
  if (!entity) errors::NullReference();
  Close();
  image = entity;
  iconName = entity->url;
  // The name is taken from the bare URL, before serverId is appended, so a changed server code
  // still finds the same cached image.
  const std::string cacheFile = imgLocalPath + CacheName(iconName);
  if (FileUtils::Exists(cacheFile)) {
    // Here the file is decoded within the call: state is final on return and no coroutine runs.
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) {
      texture = LoadAsset(cacheFile);
      state = texture ? LoadState::Success : LoadState::Fail;
      return;
    }
    wwwUrl = "file://" + cacheFile;
  } else {
    // Only http and https are fetched: another scheme in a URL from outside would turn the
    // request into a read of something else.
    if (!IsWebUrl(iconName)) {
      state = LoadState::Fail;
      return;
    }
    const std::string code = serverCode ? serverCode() : std::string("999");
    wwwUrl = iconName + "?serverId=" + code;
  }
  state = LoadState::Progress;
  StartCoroutine(Fetch(this, wwwUrl, cacheFile));
}

// The strings are taken by value because the coroutine outlives the locals of Load.
engine::Routine ImageLoader::Fetch(ImageLoader* self, std::string address, std::string cacheFile) {
  bool ok = false;
  std::string body;
  if (StartsWithNoCase(address, "file://")) {
    // The cache read: the web layer speaks only http and https.
    co_await engine::WaitForFrame{};
    WebFileReadResult r = WebFileRead::Get(address);
    ok = r.ok;
    body = std::move(r.body);
  } else {
    self->request_ = engine::WebRequest::Get(address);
    engine::WebRequest* req = self->request_.get();
    req->SendWebRequest();
    engine::WaitUntil done{[req] { return req->isDone(); }};
    co_await done;
    ok = req->result() == engine::WebResult::Success;
    if (ok) body = req->data();
    self->request_.reset();
  }
  // A failed transfer and undecodable bytes both end in Fail before the write below, so only
  // decoded images reach the cache.
  std::shared_ptr<engine::Texture2D> tex = ok ? Decode(body) : nullptr;
  if (!tex) {
    self->state = LoadState::Fail;
    co_return;
  }
  self->texture = tex;
  self->state = LoadState::Success;
  // Also reached after a cache read, which rewrites the file from the decoded texture.
  auto png = tex->EncodeToPNG();
  if (!png.empty()) FileUtils::WriteFile(cacheFile, png);
}

void ImageLoader::Close() {
  // Coroutines stop first, because the wait in Fetch holds a bare pointer to the request destroyed
  // next. state keeps its last value.
  StopAllCoroutines();
  request_.reset();  // aborts a running request
  image.reset();
  texture.reset();
}

// ---------------------------------------------------------------------------------------
// ImageManager

namespace {
std::unique_ptr<ImageManager>& Slot() {
  static std::unique_ptr<ImageManager> p;
  return p;
}
}  // namespace

ImageManager& ImageManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<ImageManager>();
  return *p;
}

void ImageManager::ResetForTests() { Slot().reset(); }

void ImageManager::Init(const std::shared_ptr<engine::GameObject>& parent) {
  auto go = engine::GameObject::Create("ImageLoader");
  if (parent) go->transform()->SetParent(parent->transform(), false);
  auto l = go->AddComponent<ImageLoader>();
  l->imgLocalPath = engine::Application::persistentDataPath() + "/" + "Image/";
  loader = l;
}

std::shared_ptr<engine::Texture> ImageManager::DefaultTex() {
  if (!defaultTex) defaultTex = GetResourceAs<engine::Texture>(ResourceManager::Instance(), "TexRole", "icon_player2");
  return defaultTex;
}

void ImageManager::SetTexture(int64_t pid, const std::string& url, const WidgetPtr& widget) {
  if (!widget) errors::NullReference();
  widget->CheckAlive();
  // The key is the whole URL and pid plays no part, so players with the same URL share one
  // texture.
  if (auto it = texDic.find(url); it != texDic.end()) {
    widget->setMainTexture(it->second);
    return;
  }
  if (!widget->mainTexture()) widget->setMainTexture(DefaultTex());
  auto e = std::make_shared<ImageEntity>();
  e->pid = pid;
  e->url = url;
  e->uiTex = widget;
  imgList.push_back(std::move(e));
}

void ImageManager::Clear() {
  // imgList and the default picture stay as they are.
  texDic.clear();
  if (auto l = loader.lock()) l->Close();
}

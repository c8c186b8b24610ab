/*
 * Puts textures on widgets, at once when the registry already holds them, otherwise after a queued
 * load. GetTexture keeps one loader per resource and a list of weak widget references. The loader
 * listens for LoadComplete and calls SetTexture, which ends the loader and then serves the whole
 * list. Requests made while a load is pending join that list without queueing another.
 */
#include "resources/TextureLoadManager.h"

#include "core/GameUtils.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/assets/Resources.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "resources/AssetType.h"
#include "resources/ResourceManager.h"

// ---------------------------------------------------------------------------------------
// TextureLoader

void TextureLoader::SetInfo(const std::string& resourceId, const std::string& textureId, Callback cb) {
  package = resourceId;
  // The package member set above holds the full "package/id" key, while id is the bare texture
  // name.
  id = textureId;
  callback = std::move(cb);
  // LoadManager.Load(kind, id, no callback, ""): an id the registry does not know is
  // registered under the kind, then queued.
  auto& registry = ResourceManager::Instance();
  if (!registry.HasResourceConfig(package)) registry.AddNew(package, AssetTypeName(AssetType::TexturePack));
  Services::LoadQueue().Load({package});
  // shared_from_this needs an owning shared_ptr, which is why GetTexture creates loaders with
  // make_shared.
  Message::Instance().Add(MsgCMD::LoadComplete, shared_from_this());
}

void TextureLoader::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::LoadComplete) return;
  const Value& first = data.at(0);  // checked: a null or empty array raises
  // A LoadComplete for another resource is ignored by comparing its first value with this loader's
  // key.
  if (!first.is(Value::Kind::String) || first.asString() != package || !callback) return;
  try {
    callback(package, id);
  } catch (const std::exception& e) {
    // A standard exception from the callback ends here as a log entry and does not reach the
    // sender of the message.
    GameUtils::LogError(std::string(e.what()) + "   : " + id);
  }
}

void TextureLoader::Dispose() { Message::Instance().Remove(MsgCMD::LoadComplete, this); }

// ---------------------------------------------------------------------------------------
// TextureLoadManager

namespace {
std::unique_ptr<TextureLoadManager>& Slot() {
  static std::unique_ptr<TextureLoadManager> p;
  return p;
}

std::shared_ptr<engine::Texture> RegistryTexture(const std::string& resourceId) {
  return GetResourceAs<engine::Texture>(ResourceManager::Instance(), resourceId, resourceId);
}

// The widget's alpha tween, when it has one, plays again from its start.
void ReplayAlphaTween(const std::shared_ptr<engine::UITexture>& widget) {
  if (auto tween = widget->GetComponent<engine::TweenAlpha>()) {
    tween->ResetToBeginning();
    tween->PlayForward();
  }
}
}  // namespace

TextureLoadManager& TextureLoadManager::Instance() {
  auto& p = Slot();
  if (!p) p = std::make_unique<TextureLoadManager>();
  return *p;
}

void TextureLoadManager::ResetForTests() {
  if (auto& p = Slot()) {
    // Loaders stop listening before the manager is destroyed, because their callbacks hold its raw
    // pointer.
    for (auto& [k, loader] : p->loaderDict) loader->Dispose();
    p.reset();
  }
}

void TextureLoadManager::GetTexture(const std::string& package, const std::string& id, const WidgetPtr& widget,
                                    bool isSetDefult) {
  // Package "ui" and id "a" give "ui/a", the key used for the registry and both dictionaries.
  const std::string resourceId = package + "/" + id;
  if (ResourceManager::Instance().HasResource(resourceId)) {
    if (!widget) errors::NullReference();
    widget->CheckAlive();
    widget->setMainTexture(RegistryTexture(resourceId));
    Message::Instance().Send(MsgCMD::TextureSetDone, Args{Value(package), Value(id)});
    return;
  }
  if (!loaderDict.count(resourceId)) {
    auto loader = std::make_shared<TextureLoader>();
    // Stored before SetInfo starts the load, so SetTexture can find the loader and dispose of it.
    loaderDict.emplace(resourceId, loader);
    loader->SetInfo(resourceId, id, [this](const std::string& r, const std::string& i) { SetTexture(r, i); });
  }
  if (isSetDefult) {
    if (!widget) errors::NullReference();
    widget->CheckAlive();
    // The placeholder goes only to a widget showing nothing; an existing picture stays until the
    // load ends.
    if (!widget->mainTexture()) widget->setMainTexture(engine::Resources::Load<engine::Texture>("Texture/banner_common"));
  }
  // A widget that asks twice is listed twice and served twice.
  loaderTextureDic[resourceId].emplace_back(widget);
}

void TextureLoadManager::SetTexture(const std::string& resourceId, const std::string& id) {
  if (auto it = loaderDict.find(resourceId); it != loaderDict.end()) {
    // Moved out before the erase so Dispose still has a loader to act on; with the entry gone, a
    // later request can start a new one.
    auto loader = std::move(it->second);
    loaderDict.erase(it);
    loader->Dispose();
  }
  auto waiting = loaderTextureDic.find(resourceId);
  if (waiting == loaderTextureDic.end()) return;
  // Taken out first: a listener of 1205 may ask for textures again.
  auto widgets = std::move(waiting->second);
  loaderTextureDic.erase(waiting);
  for (const auto& h : widgets) {
    auto widget = h.lock();
    if (!widget) continue;  // destroyed while waiting
    widget->setMainTexture(RegistryTexture(resourceId));
    Message::Instance().Send(MsgCMD::TextureSetDone, Args{Value(resourceId), Value(id)});
    ReplayAlphaTween(widget);
  }
}

// Counts list entries, including those whose widget has been destroyed since, as expired
// references are skipped only in SetTexture.
size_t TextureLoadManager::WaitingCount(const std::string& resourceId) const {
  auto it = loaderTextureDic.find(resourceId);
  return it == loaderTextureDic.end() ? 0 : it->second.size();
}

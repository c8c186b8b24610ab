/*
 * Implements the script-callable members on top of process-wide managers, the Services interfaces
 * and engine objects, keeping little state of its own. The install id is looked up in memory
 * first, then in the preferences, and generated only when both are empty. Members that work on one
 * specific component type receive it as the base type and narrow it through a shared helper, so a
 * null and a wrong type raise different errors. A shader or timeline output that is not found ends
 * quietly, whereas a missing view list or capture component raises an error.
 */
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"

#include <cstdio>
#include <random>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/Services.h"
#include "core/TranslateManager.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Physics.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineAsset.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/widgets/UICamera.h"
#include "fx/BlurBackground.h"
#include "net/ConnectServerManager.h"
#include "net/NetServices.h"
#include "resources/PoolManager.h"
#include "scripting/lua/LuaUtilsFacade.h"
#include "ui/UIManager.h"

using Facade = LuaUtilsCallAfterCheckGlobalVersionCode;

namespace {

std::string NewGuid() {
  // An install id must not repeat across devices: drawn from the system's entropy source.
  std::random_device rd;
  uint8_t b[16];
  for (size_t i = 0; i < 16; i += 4) {
    // Shifting takes the low byte first whatever the byte order of the machine: 0x11223344 fills
    // 44, 33, 22, 11.
    const uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  // The low four bits stay random, so 0xA7 becomes 0x47 and the third group starts with 4.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  // The low six bits stay random: 0xC5 becomes 0x85, and the fourth group starts with 8, 9, a or
  // b.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  // 32 digits, 4 hyphens and the terminating zero.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

// The callers dereference the result unchecked, so both error calls have to leave by exception.
// The member and type names only serve the message.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<engine::Component>& c, const char* member, const char* what) {
  if (!c) errors::NullReference(std::string(member) + ": " + what + " is null");
  auto t = std::dynamic_pointer_cast<T>(c);
  if (!t) errors::InvalidCast(std::string(member) + ": the component is not a " + what);
  return t;
}

}  // namespace

std::string Facade::GetGUID() {
  if (!_guid.empty()) return _guid;
  // An empty stored value counts as no id, so it leads to a new one just as a missing key does.
  _guid = engine::PlayerPrefs::GetString("guid", "");
  if (!_guid.empty()) return _guid;
  _guid = NewGuid();
  engine::PlayerPrefs::SetString("guid", _guid);
  return _guid;
}

void Facade::RemoveResource(const std::string& id, bool unload) {
  GameUtils::Log("............................. ............................. ....... RemoveResource:" + id +
                 "   unload:" + (unload ? "True" : "False"));
  PoolManager::Instance().Clear(id);
}

void Facade::Repair() { Message::Instance().Send(MsgCMD::RepairAndRestart, Args(std::vector<Value>{})); }

// The connection data is cleared before the dialog opens, so it is gone even if the player never
// confirms.
void Facade::ForceNetRestart() {
  ConnectServerManager::Instance().ClearData();
  const auto& lang = LanguageManager::Instance();
  const std::string title = lang.GetLanguage("error_title_opps", true);
  const std::string text = lang.GetLanguage("error_server_fail_retry", true);
  // Made once and handed to every dialog.
  static const std::function<void()> reload = [] { NetServices::ConnectServer().ReloadGame(); };
  Services::View().ReatartCallBack1(title, text, reload);
}

void Facade::SendTranslate(const std::string& url, int32_t channel, int32_t msgId, int32_t outTime) {
  TranslateManager::Instance().Send(url, channel, msgId, outTime);
}

// An absent list is an error, while an empty one is a valid answer. The caller gets a copy.
std::vector<std::string> Facade::GetUIManagerShowList() {
  auto list = Services::View().ShowList();
  if (!list) facade::NotBuilt("LuaUtilsCallAfterCheckGlobalVersionCode.GetUIManagerShowList", "the view manager (UIManager)");
  return *list;
}

void Facade::Screenshot() {
  auto* ui = UIManager::InstanceIfExists();
  // A missing UIManager and a missing capture component both leave grab null and end in the same
  // error.
  auto grab = ui ? ui->BlurComponent() : nullptr;
  if (!grab) errors::NullReference("LuaUtilsCallAfterCheckGlobalVersionCode.Screenshot: no capture component on the UI camera");
  grab->StartScreenshot(nullptr, false);
}

std::shared_ptr<engine::Shader> Facade::FindShader(const std::string& name) {
  // The finder is a hook that may be unset; the caller then gets null and cannot tell this from an
  // unknown shader name.
  const auto& find = GameUtils::GetSceneServices().findShader;
  return find ? find(name) : nullptr;
}

void Facade::FixCameraColor() {
  for (const auto& cam : engine::Camera::allCameras())
    if (cam) cam->setBackgroundColor(engine::Color(0.3f, 0.3f, 0.3f, 1.0f));
}

std::vector<std::shared_ptr<engine::Component>> Facade::GetComponentsInChildren(
    const std::shared_ptr<engine::GameObject>& parent, const std::string& componentType, bool includeInActive) {
  if (!parent) errors::NullReference("LuaUtilsCallAfterCheckGlobalVersionCode.GetComponentsInChildren: parent is null");
  return parent->GetComponentsInChildren(componentType, includeInActive);
}

engine::Vector3 Facade::GetUICameraLastHitPoint() { return engine::UICamera::lastHit().point; }

std::string Facade::GetActiveSceneName() { return engine::SceneManager::GetActiveScene().name; }

void Facade::BindCastleSceneCGCamera(const std::shared_ptr<engine::Component>& director, const std::string& tranceName,
                                     const std::string& cameraPath) {
  if (!director) return;
  // A null director was accepted quietly above, but a component of another type raises here.
  auto d = As<engine::PlayableDirector>(director, "BindCastleSceneCGCamera", "PlayableDirector");
  // A director with no asset, or with one that is not a timeline, is left unchanged.
  auto timeline = std::dynamic_pointer_cast<engine::TimelineAsset>(d->playableAsset());
  if (!timeline) return;
  for (const auto& output : timeline->outputs()) {
    if (output.streamName != tranceName) continue;
    auto go = engine::GameObject::Find(cameraPath);
    auto brain = go ? go->GetComponent<engine::CinemachineBrain>() : nullptr;
    if (brain) {
      brain->setEnabled(true);
      // The binding is the GameObject that carries the brain, not the brain component itself.
      d->SetGenericBinding(output.sourceObject, go);
    }
    return;  // the first match only, found or not
  }
}

std::shared_ptr<engine::Component> Facade::GetCinemachineBodyComponent(const std::shared_ptr<engine::Component>& virCamera) {
  auto vc = As<engine::CinemachineVirtualCamera>(virCamera, "GetCinemachineBodyComponent", "CinemachineVirtualCamera");
  return vc->GetCinemachineComponent(engine::CinemachineCore::Stage::Body);
}

void Facade::SetCinemaBrainTransPattern(const std::shared_ptr<engine::Component>& brain, int32_t style, float time) {
  auto b = As<engine::CinemachineBrain>(brain, "SetCinemaBrainTransPattern", "CinemachineBrain");
  // Checked before the cast, because the enum would take any integer: 0 to 6 pass, -1 and 7 raise.
  // The time is passed on unchecked.
  if (style < 0 || style > 6) errors::ArgumentOutOfRange("Style");
  b->m_DefaultBlend = engine::CinemachineBlendDefinition(static_cast<engine::CinemachineBlendDefinition::Style>(style), time);
}

// Clears memory only. The stored preference "guid" stays, so the next GetGUID returns the same id
// unless the preferences are cleared too.
void Facade::ResetForTests() {
  sub_app_id.clear();
  blockAppPause = false;
  _guid.clear();
}

/*
 * Turns short static calls into view openings, Lua calls and bus messages, and does some text work
 * on labels and chat lines. The class keeps no state: tips and dialogs pack their arguments into a
 * positional list, so the order of the elements is the contract with the receiving view. An empty
 * callback travels as a null value. The coordinate links are built by one loop over the commas,
 * which asks a search helper for the number on either side. Lengths and cuts of label text are
 * counted in UTF-16 units although the strings are UTF-8.
 */
#include "ui/UIHelper.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/MapUtils.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "core/SystemUtils.h"
#include "core/TimerManager.h"
#include "engine/object/GameObject.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/UIWidget.h"
#include "fx/EffectObject.h"
#include "fx/ParticleClipper.h"
#include "fx/ParticleManager.h"

namespace {

constexpr const char* kLuaHelper = "LuaHelper";
constexpr int32_t kSweetSceneState = 11;
constexpr int32_t kBattleMatch3SceneState = 9;
constexpr int32_t kHomeSceneState = 2;

// An empty function must become a null value, since the receivers test for null; wrapping it would
// hand them a callback that fails when called. Arguments passed by the caller are dropped.
Value AsValue(std::function<void()> cb) {
  if (!cb) return Value();
  return Value(Callback([cb = std::move(cb)](const Args&) {
    cb();
    return Value();
  }));
}

std::string Language(const std::string& key) { return LanguageManager::Instance().GetLanguage(key, true); }

// The first `units` UTF-16 units of text (a surrogate pair is never split: a cut inside one
// stops before it).
std::string PrefixUnits(const std::string& text, int32_t units) {
  // i counts bytes and taken counts UTF-16 units. For "A" followed by an emoji, units = 2 gives
  // just "A": the letter takes 1, the emoji needs 2 more, and 1 + 2 exceeds 2. With units = 3 both
  // are returned.
  size_t i = 0;
  int32_t taken = 0;
  while (i < text.size() && taken < units) {
    size_t next = i;
    const char32_t c = Utf8::Next(text, next);
    const int32_t w = c >= 0x10000 ? 2 : 1;
    if (taken + w > units) break;
    taken += w;
    i = next;
  }
  return text.substr(0, i);
}

// A character from 0x10000 upwards counts as 2, the same weighting PrefixUnits uses, so a length
// from here can serve as a limit there.
int32_t Utf16Length(const std::string& text) {
  int32_t n = 0;
  for (size_t i = 0; i < text.size();) n += Utf8::Next(text, i) >= 0x10000 ? 2 : 1;
  return n;
}

// The platform's ordinary integer parse; false where it would throw.
bool TryParseInt(const std::string& text, int32_t& value) {
  // GetMapPosIndex probes arbitrary text with this, so a parse failure is an expected answer and
  // not an error. Exceptions of other kinds still pass through.
  try {
    value = Global::ParseInt32(text);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

void ShowRestartDialog(const std::string& title, const std::string& info, const UIHelper::ReatartCallBack& callBack) {
  // Both paths of ReatartCallBack1 end here, so in the delayed one the weak-network view is hidden
  // only when the timer fires.
  Services::View().Hide("UI_WeakNetworkTips");
  Services::View().Show("UI_Reatart", Args{Value(title), Value(info), AsValue(callBack)});
}

}  // namespace

void UIHelper::Tip(const std::string& info, bool isEffect) {
  (void)isEffect;
  Services::Script().CallFunctionNoNeedReturnValue(kLuaHelper, "ShowNewTip", Args{Value(info)});
}

void UIHelper::TipLan(const std::string& info, bool isEffect) {
  (void)isEffect;
  Tip(Language(info), false);
}

void UIHelper::TipForLanguage(const std::string& info, bool isEffect) { TipLan(info, isEffect); }

void UIHelper::TipWithPos(const std::string& info, bool isEffect, int32_t posY) {
  (void)isEffect;
  (void)posY;
  Tip(info, false);
}

void UIHelper::TipTop(const std::string& info, bool isEffect) {
  Services::View().Show("TipView", Args{Value(info), Value(isEffect), Value(int32_t{0}), Value()});
}

void UIHelper::TipTopLan(const std::string& info, bool isEffect) { TipTop(Language(info), isEffect); }

void UIHelper::TipCallback(const std::string& info, bool isEffect, int32_t posY, TipCallBack callBack) {
  Services::View().Show("TipView", Args{Value(info), Value(isEffect), Value(posY), AsValue(std::move(callBack))});
}

void UIHelper::AgeUpTip(const std::string& info, bool isEffect, int32_t posY, TipCallBack callBack) {
  Services::View().ShowLuaNew("AgeUpTipView",
                              Args{Value(info), Value(isEffect), Value(posY), AsValue(std::move(callBack)), Value(true)});
}

void UIHelper::UnOpen() { Tip(Language("AgeNotDispark"), false); }

void UIHelper::CostItemTip(const std::string& title, const std::string& msg, int32_t costNum,
                           std::function<void(bool)> action, int32_t propId) {
  // The view is opened before the message with its content goes out; sent the other way round, the
  // message could find no listener yet.
  Services::View().ShowLuaNew("CostTipView", Args{Value(false)});
  Value actionValue;
  // The first argument of the answer, read as a bool, is what action receives. An empty action is
  // sent as null.
  if (action) {
    actionValue = Value(Callback([action = std::move(action)](const Args& a) {
      action(a.get(0).toBool());
      return Value();
    }));
  }
  Message::Instance().Send(MsgCMD::CostItemTip, Args{Value(title), Value(msg), Value(costNum), actionValue, Value(propId)});
}

void UIHelper::ReatartCallBack1(const std::string& title, const std::string& info, ReatartCallBack callBack) {
  // Without a scene machine the state counts as 0, which matches neither special scene, so the
  // dialog opens at once.
  const int32_t state = Global::sceneFSM ? Global::sceneFSM->GetState() : 0;
  if (state == kSweetSceneState) {
    Services::Script().CallFunctionNoNeedReturnValue("SceneManager", "SweetReConnect", Args::Empty());
    // The texts and the callback are captured by value because the caller's references may be gone
    // half a second later.
    TimerManager::Instance().Add(
        [title, info, callBack](int32_t) { ShowRestartDialog(title, info, callBack); }, 0.5f, 1, false);
    return;
  }
  if (state == kBattleMatch3SceneState) {
    if (Global::sceneFSM) Global::sceneFSM->SetState(kHomeSceneState);
    else GameUtils::LogError("Global.sceneFSM == null");
  }
  ShowRestartDialog(title, info, callBack);
}

void UIHelper::OpenAlliance() {
  Services::Script().CallFunctionNoNeedReturnValue(kLuaHelper, "OpenAlliance", Args::Empty());
}

void UIHelper::SetOrnitMsg(const std::string& message, const std::shared_ptr<engine::UILabel>& label, int32_t index,
                           int32_t width) {
  if (index < 0) errors::ArgumentOutOfRange("index");
  if (!label || label->destroyed()) errors::NullReference();
  const int32_t n = Utf16Length(engine::UIText::StripSymbols(message));
  while (index < n) {
    label->setText(PrefixUnits(message, index));
    ++index;
    // index has already moved on here. If the first 10 units were too wide, index is 11 and the
    // label gets the first 8 units plus the dots, which leaves room for them.
    if (label->printedWidth() > static_cast<float>(width)) {
      label->setText(PrefixUnits(message, std::max(0, index - 3)) + "...");
      return;
    }
  }
  label->setText(message);
}

void UIHelper::SetLabelAlignment(const std::shared_ptr<engine::UILabel>& label, bool isCenter) {
  if (!label || label->destroyed()) errors::NullReference();
  label->alignment = isCenter ? engine::UILabel::Alignment::Center : engine::UILabel::Alignment::Left;
}

void UIHelper::SetExpeditionParticlePos(const std::shared_ptr<ParticleEntity>& entity, float yMin, float yMax) {
  if (!entity || !entity->obj || entity->obj->destroyed()) return;
  if (auto p = entity->obj->GetComponent<ExpeditionParticle>()) p->SetWorldSide(yMin, yMax);
}

// Tries runs of one, two and three characters growing away from the comma and keeps the longest
// one that parses within the map limit. In "(12,34)" the comma is at 3: to the left "2" and "12"
// pass and "(12" fails, so position is 1; to the right "3" and "34" pass and "34)" fails, so
// position is 5.
bool UIHelper::GetMapPosIndex(const std::string& data, int32_t index, int32_t direction, int32_t& position) {
  position = -1;
  const int32_t size = static_cast<int32_t>(data.size());
  const int32_t limit = direction < 0 ? MapUtils::MaxPosX : MapUtils::MaxPosY;
  std::string accepted;
  for (int32_t len = 1; len <= 3; ++len) {
    const int32_t start = direction < 0 ? index - len : index + 1;
    // One bounds check serves both directions: x may not begin before the text and y may not run
    // past its end. Leaving the loop keeps what a shorter run already found.
    if (start < 0 || start + len > size) break;
    const std::string candidate = data.substr(static_cast<size_t>(start), static_cast<size_t>(len));
    int32_t value = 0;
    if (!TryParseInt(candidate, value) || value < 0 || value > limit) break;
    position = direction < 0 ? start : start + len - 1;
    accepted = candidate;
    // A y that starts with 0 is complete after that digit, so "7,05" links "7,0" and leaves the
    // "5" as plain text.
    if (direction > 0 && candidate == "0") break;
  }
  if (direction < 0 && position >= 0) {
    // Leading zeros of x stay outside the link.
    size_t skip = 0;
    while (accepted.size() - skip > 1 && accepted[skip] == '0') ++skip;
    // For "007,5" the search ends at position 0 with "007"; two zeros are skipped, position
    // becomes 2 and the link covers "7,5". The last digit is never skipped, so "000" still yields
    // "0".
    position += static_cast<int32_t>(skip);
  }
  return position >= 0;
}

std::string UIHelper::GetMapPosMsg(const std::string& message) {
  std::string out;
  std::string rest = message;
  // Each round removes at least the text up to and including one comma from rest, which is what
  // ends the loop. Linked text is removed as well, so a number belongs to one pair at most:
  // "1,2,3" becomes a link for "1,2" followed by ",3".
  while (true) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) {
      out += rest;
      return out;
    }
    int32_t s = -1, e = -1;
    const bool hasX = GetMapPosIndex(rest, static_cast<int32_t>(comma), -1, s);
    const bool hasY = hasX && GetMapPosIndex(rest, static_cast<int32_t>(comma), 1, e);
    if (!hasX || !hasY) {
      out.append(rest, 0, comma + 1);
      rest.erase(0, comma + 1);
      continue;
    }
    // s is the first character of x and e the last of y, both inclusive, hence the + 1 in the
    // length and in the erase below.
    const std::string pair = rest.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1));
    out.append(rest, 0, static_cast<size_t>(s));
    out += "[url=MapPos:" + pair + "][u]" + pair + "[/u][/url]";
    rest.erase(0, static_cast<size_t>(e + 1));
  }
}

void UIHelper::SetUITexture(const std::shared_ptr<engine::UITexture>& texture, const std::string& package,
                            const std::string& textureName) {
  if (!texture || texture->destroyed()) return;
  // Read the resource first: a wrong kind raises before the widget is touched.
  auto tex = GetResourceAs<engine::Texture>(Services::Resources(), package, textureName);
  texture->setEnabled(false);
  texture->setMainTexture(tex);
  texture->setEnabled(true);
}

void UIHelper::PlayUITween(const std::shared_ptr<engine::Transform>& transform, bool forward) {
  if (!transform || transform->destroyed()) return;
  if (auto play = transform->gameObject()->GetComponent<engine::UIPlayTween>()) play->Play(forward);
}

void UIHelper::SetRenderQueue(const std::shared_ptr<engine::GameObject>& obj, int32_t queue) {
  RenderQueueHelper::SetRenderQueue(obj, queue);
}

void UIHelper::SetRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& target,
                                        const std::shared_ptr<engine::GameObject>& followed, int32_t relativeQueue,
                                        bool setSharedMat) {
  RenderQueueHelper::SetRenderQueueByUIWidget(target, followed, relativeQueue, setSharedMat);
}

void UIHelper::UpdateRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& obj,
                                           const std::shared_ptr<engine::GameObject>& followingObj,
                                           int32_t relativeQueue) {
  RenderQueueHelper::UpdateRenderQueueByUIWidget(obj, followingObj, relativeQueue);
}

int32_t UIHelper::GetRenderQueue(const std::shared_ptr<engine::GameObject>& obj) {
  if (!obj || obj->destroyed()) return -1;
  auto widget = obj->GetComponent<engine::UIWidget>();
  // A widget on the object itself takes precedence; the children are searched only when it has
  // none.
  if (!widget) widget = obj->GetComponentInChildren<engine::UIWidget>(false);
  if (!widget) return -1;
  auto dc = widget->drawCall();
  return dc ? dc->renderQueue : -1;
}

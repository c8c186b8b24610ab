/*
 * Plays subtitle lines in step with a timeline. Start turns three script texts into groups of
 * lines and runs Display, a coroutine that shows each line, waits and fades it out again.
 * OnSkipClick moves the timeline on, stops that coroutine, drops the first group and starts a new
 * Display with the rest. The two share strList, the coroutine handle, the last voice name and the
 * two tween ids, through which running fades are cancelled.
 */
#include "fx/MovieText.h"

#include <charconv>

#include "core/LanguageManager.h"
#include "core/Services.h"
#include "engine/lua/LuaRef.h"
#include "engine/tween/Tween.h"
#include "fx/SoundManager.h"
#include "fx/TimelinePlayer.h"

namespace {

// Empty parts are kept, so field positions stay fixed: "a$$b" gives three parts. An empty string
// gives one empty part, so the result has at least one element.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1) out.push_back(s.substr(start, p - start));
  out.push_back(s.substr(start));
  return out;
}

// Field i as a number; nullopt when missing or unparsable.
std::optional<float> FloatField(const std::vector<std::string>& f, size_t i) {
  if (i >= f.size() || f[i].empty()) return std::nullopt;
  float v = 0;
  // The whole field must parse: "1.5" is accepted, "1.5s" is not.
  auto [end, ec] = std::from_chars(f[i].data(), f[i].data() + f[i].size(), v);
  if (ec != std::errc() || end != f[i].data() + f[i].size()) return std::nullopt;
  return v;
}

std::optional<int32_t> IntField(const std::vector<std::string>& f, size_t i) {
  if (i >= f.size() || f[i].empty()) return std::nullopt;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(f[i].data(), f[i].data() + f[i].size(), v);
  if (ec != std::errc() || end != f[i].data() + f[i].size()) return std::nullopt;
  return v;
}

// LuaUtils.SendGMLogBILog(logId, 0).
void SendGMLogBILog(int32_t logId) {
  Services::Root().SendGMLogTime(logId, 0);
  if (Services::HasScriptHost())
    Services::Script().CallFunctionNoNeedReturnValue(ScriptFunctions::kLGameUtils, "DaDian",
                                                     Args({Value("sdkcmd_guid_analytics"), Value(logId)}));
}

// The "txt" text of group n's table; "" when there is no table or no text.
std::string GroupText(int32_t n) {
  if (!Services::HasScriptHost()) return "";
  auto t = ScriptFunctions::GetMovieTextConfig(Services::Script(), n);
  if (!t || !t->is(Value::Kind::Script)) return "";
  auto table = std::dynamic_pointer_cast<engine::lua::LuaTable>(t->asScript());
  if (!table || !table->valid()) return "";
  Value txt = table->get(std::string("txt"));
  return txt.is(Value::Kind::String) ? txt.asString() : "";
}

template <class G>
void Fade(const std::shared_ptr<G>& g, const std::string& id, float endAlpah, float time) {
  if (!g) return;
  // The fade starts from the opposite end, whatever alpha the graphic had before. The older tween
  // of the same id is killed next, so two fades never write the same alpha.
  g->color = engine::Color(1, 1, 1, endAlpah == 1 ? 0.0f : 1.0f);
  engine::tween::Tweens::Kill(id);
  if (time == 0) {
    g->color.a = endAlpah;
    return;
  }
  // Held weakly, so a running tween does not keep a removed graphic alive.
  std::weak_ptr<engine::Object> weak = g;
  engine::tween::Tweens::To(g->color.a, endAlpah, time,
                     [weak](double v) {
                       auto p = std::static_pointer_cast<G>(weak.lock());
                       if (p && !p->destroyed()) p->color.a = static_cast<float>(v);
                     })
      ->SetId(id);
}

template <class T>
std::shared_ptr<T> Live(const engine::Handle<T>& h) {
  auto p = h.lock();
  return p && !p->destroyed() ? p : nullptr;
}

}  // namespace

void MovieText::BeginAction(const std::shared_ptr<engine::Text>& text, float endAlpah, float time) {
  Fade(text, tweenId, endAlpah, time);
}

void MovieText::MovieImageBeginAction(const std::shared_ptr<engine::Image>& image, float endAlpah, float time) {
  Fade(image, tweenId01, endAlpah, time);
}

void MovieText::SetAlphaNow(float alpha) {
  if (auto t = Live(Titles)) t->color = engine::Color(1, 1, 1, alpha);
  if (auto i = Live(bg)) i->color = engine::Color(1, 1, 1, alpha);
}

void MovieText::Start() {
  for (int32_t n = 1; n <= 3; ++n) {
    // A missing table or text still makes a group (empty), so each skip drops one group.
    const std::string txt = GroupText(n);
    // Split would turn an empty text into one blank line, which Display would then show, hence the
    // explicit empty group.
    strList.push_back(txt.empty() ? std::vector<std::string>{} : Split(txt, ';'));
  }
  if (auto t = Live(Titles)) t->setText("");
  SetAlphaNow(0);
  a = StartCoroutine(Display(this, strList));
}

// The groups are taken by value: the coroutine outlives the call and must not see OnSkipClick
// erase from strList.
engine::Routine MovieText::Display(MovieText* self, std::vector<std::vector<std::string>> groups) {
  for (const auto& group : groups) {
    for (const auto& line : group) {
      const auto f = Split(line, '$');
      if (auto wait = FloatField(f, 1)) co_await engine::WaitForSeconds{*wait};
      if (auto t = Live(self->Titles)) t->setText(LanguageManager::Instance().GetLanguage(f[0], true));
      self->MovieImageBeginAction(Live(self->bg), 1, 2);
      self->BeginAction(Live(self->Titles), 1, 2);
      if (f.size() >= 8) {
        SoundManager::Instance().PlaySound(f[7], false);
        self->_beforeSound = f[7];
      }
      if (auto id = IntField(f, 3)) SendGMLogBILog(*id);
      // The stay includes the two-second fade in: a stay of 5 leaves 3 seconds at full alpha. The
      // fade out is not awaited, so the wait of the next line overlaps it.
      if (auto stay = FloatField(f, 2)) co_await engine::WaitForSeconds{*stay};
      self->MovieImageBeginAction(Live(self->bg), 0, 1);
      self->BeginAction(Live(self->Titles), 0, 1);
      if (auto id = IntField(f, 4)) SendGMLogBILog(*id);
    }
  }
}

void MovieText::OnSkipClick() {
  auto player = TimelinePlayer::Instance();
  auto d = player ? player->_playableDirector.lock() : nullptr;
  if (!d || d->destroyed()) return;
  // Looks for the first section start strictly after the current time. At 12 seconds that is index
  // 1: the timeline goes to 20 and gm_ids[1] is logged. Past the last start the click does
  // nothing.
  const double t = d->time();
  size_t i = 0;
  while (i < startTimes.size() && !(startTimes[i] > t)) ++i;
  if (i == startTimes.size()) return;
  player->SkipToTime(startTimes[i]);
  if (i < gm_ids.size()) SendGMLogBILog(gm_ids[i]);
  StopCoroutine(a);
  if (!strList.empty()) strList.erase(strList.begin());
  if (auto text = Live(Titles)) text->setText("");
  if (!_beforeSound.empty()) {
    SoundManager::Instance().Stop(_beforeSound);
    _beforeSound.clear();
  }
  // Both fades must be gone before the alpha is set to 0, or their next step would raise it again.
  engine::tween::Tweens::Kill(tweenId);
  engine::tween::Tweens::Kill(tweenId01);
  SetAlphaNow(0);
  a = StartCoroutine(Display(this, strList));
}

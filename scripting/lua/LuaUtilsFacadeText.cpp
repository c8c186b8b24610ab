// LuaUtils' text, language and formatting members.
#include <locale>
#include <string_view>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/GameUtilsText.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/TranslatorUtils.h"
#include "core/WordFilterManager.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "resources/ResourceManager.h"
#include "scripting/lua/LuaUtils.h"

namespace {

// The empty format string means no width or precision is asked for, so names and values are turned
// to text the same way throughout.
std::string TextOf(const Value& v) { return DotNetFormat::FormatValue(v, ""); }

// Replaces every occurrence of `from` (not empty) by `to`, left to right.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again: "a" by "aa" turns "aba" into "aabaa" and stops. An empty `from` would match at every
  // position and never end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Pads 0 to 9 and leaves other numbers as they are: 7 gives "07", 123 gives "123".
std::string TwoDigits(int64_t v) { return (v >= 0 && v <= 9 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string LuaUtils::GetLanguage(const OptString& id, bool enableDeubg) {
  if (!id) errors::ArgumentNull("id");
  std::string key = *id;
  // Only a trailing '\a' triggers the removal, but it then strips every one in the key. A key made
  // of nothing else becomes empty, so the empty check has to come afterwards.
  if (!key.empty() && key.back() == '\a') std::erase(key, '\a');
  if (key.empty()) return "";
  return LanguageManager::Instance().GetLanguage(key, enableDeubg);
}

// An exception from the lookup or the formatting becomes red error text instead of reaching the
// script. The lookup inside the handler is outside the try, so an exception there does reach the
// caller.
std::string LuaUtils::Format(const std::string& id, const Args& para) {
  try {
    const std::string pattern = GetLanguage(id, false);
    const std::string text = DotNetFormat::Format(pattern, para);
    return LanguageManager::Instance().GetDebugLan(text, id, true);
  } catch (const std::exception&) {
    return "[FF0000]Format error :" + GetLanguage(id, true) + "[-]";
  }
}

// Takes name and value pairs and turns each name into its pair's index: "{who} x{num}" with who,
// Ann, num, 3 becomes "{0} x{1}" and is filled with "Ann" and "3". Names are replaced wherever
// they occur in the pattern, and a last name without a value is ignored.
std::string LuaUtils::FormatText(const std::string& id, const Args& objs) {
  std::string pattern = GetLanguage(id, false);
  const size_t n = objs.isNull() ? 0 : objs.size() / 2;
  std::vector<Value> para;
  para.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const std::string name = TextOf(objs[2 * k]);
    if (name.empty()) errors::Argument("String cannot be of zero length.\nParameter name: oldValue");
    pattern = ReplaceAll(std::move(pattern), name, std::to_string(k));
    para.emplace_back(TextOf(objs[2 * k + 1]));
  }
  // Format receives the rewritten pattern as its id, so the text passes through GetLanguage a
  // second time.
  return Format(pattern, Args(std::move(para)));
}

// Placeholders are used in order of appearance; the text inside the braces does not select a
// parameter. "{1} and {0}" with A, B gives "A and B". Parameters beyond the last placeholder raise
// an error, while missing ones leave their placeholders in the text.
std::string LuaUtils::FormatDesc(const std::string& id, const Args& para) {
  std::string text = GetLanguage(id, true);
  const size_t n = para.isNull() ? 0 : para.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
      errors::Argument("FormatDesc: the text of '" + id + "' has no placeholder for parameter " + std::to_string(k));
    const std::string piece = text.substr(open, close - open + 1);
    // All copies of the same piece are filled at once, so "{0} {1} {0}" needs two parameters, not
    // three.
    text = ReplaceAll(std::move(text), piece, TextOf(para[k]));
  }
  return text;
}

// Empty pieces are kept: "a,,b" gives three entries, "a," gives "a" and "", and an empty string
// gives one empty entry.
std::vector<std::string> LuaUtils::SplitDesc(const std::string& str, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = str.find(separator); at != std::string::npos; at = str.find(separator, start)) {
    out.push_back(str.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(str.substr(start));
  return out;
}

void LuaUtils::SetSystemLanguage() { LanguageManager::Instance().SetLanguage(engine::PlayerPrefs::GetString("Language", "")); }

std::string LuaUtils::GetCurLanguageCode() { return LanguageManager::Instance().GetCurLanguageCode(""); }

void LuaUtils::TranslateLanguage(const std::string& test) {
  TranslatorUtils::Instance().Translate(GetCurLanguageCode(), test, [](const std::string& tar, const std::string& source) {
    Message::Instance().Send(MsgCMD::TranslateLanguage, Args({Value(tar), Value(source)}));
  });
}

// Hours are the total hours less those of the full days: 90061 gives 1 day and 25 - 24 = 1 hour,
// so "1d 01:01:01". Below one day the day part is dropped, and from 100 days (8640000) the text is
// fixed.
std::string LuaUtils::GetTimeChange(int32_t time) {
  const int64_t t = time;
  const int64_t d = t / 86400, h = t / 3600 - d * 24, m = (t % 3600) / 60, s = t % 60;
  if (t < 86400) return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
  if (t > 8639999) return "99 +";
  return std::to_string(d) + "d " + TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

std::string LuaUtils::GetTimeSpriteChange(int32_t time) {
  const int64_t t = time;
  const int64_t d = t / 86400, h = t / 3600 - d * 24, m = (t % 3600) / 60, s = t % 60;
  return TwoDigits(d) + TwoDigits(h) + TwoDigits(m) + TwoDigits(s);
}

// "go [url]x[/url]!" becomes "[000000]go [url=jumpUrl:x][u][0033FF]x[-][/u][/url]!". An opener
// that is never closed ends the loop, and the remaining text is copied unchanged.
std::string LuaUtils::CheckUrl(const std::string& message) {
  static constexpr std::string_view kOpen = "[url]", kClose = "[/url]";
  std::string out = "[000000]";
  std::string_view rest = message;
  for (;;) {
    const size_t a = rest.find(kOpen);
    if (a == std::string_view::npos) break;
    // Only a "[/url]" after this "[url]" closes it; a stray one before is plain text.
    const size_t b = rest.find(kClose, a);
    if (b == std::string_view::npos) break;
    out += rest.substr(0, a);
    // The piece still starts with its opener, which is removed here together with any further
    // opener inside it.
    const std::string link = ReplaceAll(std::string(rest.substr(a, b - a)), kOpen, "");
    out += "[url=jumpUrl:" + link + "][u][0033FF]" + link + "[-][/u][/url]";
    rest = rest.substr(b + kClose.size());
  }
  out += rest;
  return out;
}

std::string LuaUtils::GetNoSymbolString(const std::string& str) { return engine::UIText::StripSymbols(str); }

// The index is the number of UTF-16 units kept from the start, not a start position; the full
// length is allowed and returns the whole string.
std::string LuaUtils::Substring(const std::string& str, int32_t index) {
  const std::u16string u = GameUtils::ToUtf16(str);
  if (index < 0 || static_cast<size_t>(index) > u.size()) errors::ArgumentOutOfRange("length");
  return GameUtils::FromUtf16(std::u16string_view(u).substr(0, static_cast<size_t>(index)));
}

int32_t LuaUtils::GetStringLength(const OptString& txt) { return GameUtils::GetStrLength(txt); }

// True only when s1 sorts strictly after s2; equal strings give false.
bool LuaUtils::CompareToString(const std::string& s1, const std::string& s2) {
  // The current culture's comparison: the collation of the system locale, or the classic
  // locale when the environment names none that exists.
  static const std::locale culture = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  const auto& coll = std::use_facet<std::collate<char>>(culture);
  return coll.compare(s1.data(), s1.data() + s1.size(), s2.data(), s2.data() + s2.size()) > 0;
}

bool LuaUtils::IsWordLegal(const std::string& str) { return WordFilterManager::Instance().IsLegal(str); }

int32_t LuaUtils::JudgeHaveEmajiAddHeight(const std::string& str, int32_t width, int32_t addHeight) {
  auto atlas = ResourceManager::Instance().GetAtlas("EmailExpression", "EmailExpression");
  if (!atlas) return 0;
  if (str.empty() || str.find('[') == std::string::npos || str.find('#') == std::string::npos ||
      str.find(']') == std::string::npos)
    return 0;
  std::vector<std::u16string> names;
  names.reserve(atlas->spriteList.size());
  for (const auto& sp : atlas->spriteList) names.push_back(GameUtils::ToUtf16(sp.name));
  const std::u16string s = GameUtils::ToUtf16(str);
  auto lineOf = [width](size_t i) -> int64_t { return width == 0 ? 0 : static_cast<int64_t>(i) / width; };
  int64_t lastLine = 0;
  int32_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int64_t line = lineOf(i);
    // The code "[#xyz]" needs its six characters within the text, nothing after it.
    if (line == lastLine || s[i] != u'[' || i + 5 >= s.size() || s[i + 1] != u'#' || s[i + 5] != u']') continue;
    // Four units from the '#' on, so the sprite names must include the '#' but not the brackets.
    const std::u16string_view code = std::u16string_view(s).substr(i + 1, 4);
    for (const auto& name : names) {
      if (name != code) continue;
      if (line >= 1) {
        lastLine = line;
        ++count;
      }
      break;
    }
  }
  return addHeight * count;
}

/*
 * Sends a text to a translation service and turns the reply into a callback with either an error
 * or a result. TranslateLanguage builds the query and hands it to a replaceable sender; OnReply
 * decodes the answer when it arrives. An instance copies the settings at construction, so
 * Configure affects the shared client only when it runs before the first GetInstance.
 */
#include "core/GoogleTranslate.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/SystemUtils.h"
#include "core/TranslatorUtils.h"
#include "engine/web/WebDriver.h"

namespace {
// Guards the settings slot; Configuration returns a copy so that no reference to it outlives the
// lock.
std::mutex gMutex;

GoogleTranslate::Settings& SettingsSlot() {
  static GoogleTranslate::Settings s;
  return s;
}

void DefaultSend(const std::string& url, std::function<void(const GoogleTranslate::OptString&)> done) {
  engine::HttpRequest req;
  req.url = url;
  req.limits.totalTimeout = 30.0;
  engine::HttpCallbacks cbs;
  // The body of an unsuccessful response is dropped, so OnReply reports it as "4001" rather than
  // decoding it.
  cbs.onDone = [done](engine::HttpResponse& r) {
    if (r.ok()) done(r.body);
    else done(std::nullopt);
  };
  engine::WebDriver::Instance().Start(std::move(req), std::move(cbs));
}

GoogleTranslate::HttpSender& SenderSlot() {
  static GoogleTranslate::HttpSender s = DefaultSend;
  return s;
}

std::unique_ptr<GoogleTranslate>& InstanceSlot() {
  static std::unique_ptr<GoogleTranslate> p;
  return p;
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // UTF-8 bytes can give as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

void GoogleTranslate::Configure(const Settings& settings) {
  std::lock_guard<std::mutex> lock(gMutex);
  SettingsSlot() = settings;
}

GoogleTranslate::Settings GoogleTranslate::Configuration() {
  std::lock_guard<std::mutex> lock(gMutex);
  return SettingsSlot();
}

void GoogleTranslate::SetHttpSender(HttpSender sender) { SenderSlot() = sender ? std::move(sender) : DefaultSend; }

GoogleTranslate::GoogleTranslate() {
  const Settings s = Configuration();
  apikey = s.apikey;
  requestUrl = s.requestUrl;
}

GoogleTranslate& GoogleTranslate::GetInstance() {
  if (!InstanceSlot()) InstanceSlot() = std::make_unique<GoogleTranslate>();
  return *InstanceSlot();
}

bool GoogleTranslate::TranslateLanguage(const std::string& source_, const std::string& traget_,
                                        const std::string& content, TranslateCallBack callback,
                                        const std::string& apikey_) {
  if (!apikey_.empty()) apikey = apikey_;
  // Every value is escaped so that none can add query fields of its own.
  std::string query = "jwt=" + TranslatorUtils::EscapeURL(apikey);
  // An empty source is simply left out of the query. The key and source are stored before the
  // target and content are checked, so a call that returns false can still change them; its
  // callback is not invoked.
  if (!source_.empty()) {
    source = Lower(source_);
    query += "&source=" + TranslatorUtils::EscapeURL(source);
  }
  if (traget_.empty()) return false;
  traget = Lower(traget_);
  query += "&target=" + TranslatorUtils::EscapeURL(traget);
  if (content.empty()) return false;
  query += "&q=" + TranslatorUtils::EscapeURL(content);
  // The lambda holds a copy of the callback and not the client, so the client need not outlive the
  // request.
  SenderSlot()(requestUrl + query, [callback](const OptString& reply) { OnReply(reply, callback); });
  return true;
}

void GoogleTranslate::OnReply(const OptString& reply, const TranslateCallBack& callback) {
  auto call = [&callback](const OptString& a, const OptString& b, const OptString& c) {
    std::function<void(OptString, OptString, OptString)> f = callback;
    EventHelper::Instance().Do(f, a, b, c);
  };
  const auto failed = [&] { call(std::string("4001"), std::string("requestfailed"), std::nullopt); };
  if (!reply) return failed();
  // With exceptions switched off, malformed JSON yields a discarded value, which the next check
  // turns into the failure callback.
  const nlohmann::json j = nlohmann::json::parse(*reply, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return failed();
  // Only JSON strings count: a numeric code 1 is treated as missing and ends in the failure
  // callback, while "1" is accepted.
  auto text = [&j](const char* key) -> OptString {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const OptString code = text("code");
  if (!code) return failed();
  if (*code != "1") {
    const OptString message = text("message");
    if (!message) return failed();
    return call(code, message, std::nullopt);
  }
  const OptString translated = text("translatedText");
  if (!translated) return failed();
  call(std::nullopt, std::nullopt, translated);
}

void GoogleTranslate::ResetForTests() {
  // Destroys the shared client, so references from GetInstance become invalid; the next one is
  // built from the restored settings.
  InstanceSlot().reset();
  Configure(Settings{});
  SetHttpSender(nullptr);
}

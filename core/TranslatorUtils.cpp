/*
 * Translates text through a web endpoint. Translate starts a coroutine on the root object that
 * builds the URL from escaped values, sends one GET, and joins the text segments of the JSON
 * reply. The callback receives either an error text and an empty string, or the translation and
 * the source text. The endpoint is shared state behind a mutex and is read while the URL is built,
 * so changing it does not affect requests already sent.
 */
#include "core/TranslatorUtils.h"

#include <memory>
#include <mutex>

#include "core/JSONConvert.h"
#include "core/Services.h"
#include "core/SystemUtils.h"
#include "engine/web/WebRequest.h"

namespace {
std::mutex gEndpointMutex;
// Callers must hold gEndpointMutex while they use the returned reference.
std::string& EndpointSlot() {
  static std::string e = TranslatorUtils::kDefaultEndpoint;
  return e;
}

// The segments' first items joined; nullopt for a reply of another shape.
std::optional<std::string> JoinSegments(const std::string& reply) {
  // The reply [[["Hello ","x"],["world","y"]]] gives "Hello world". An empty segment list gives an
  // empty string, which counts as a success.
  std::shared_ptr<JSONArray> top;
  try {
    top = JSONConvert::DeserializeArray(reply);
  } catch (const ScriptError&) {
    return std::nullopt;
  }
  if (!top || top->size() == 0) return std::nullopt;
  auto segments = top->at(0).asArray();
  if (!segments) return std::nullopt;
  std::string joined;
  for (const JSONValue& seg : segments->items()) {
    auto parts = seg.asArray();
    // One malformed segment rejects the whole reply, so a partial translation is not returned.
    if (!parts || parts->size() == 0 || !parts->at(0).isString()) return std::nullopt;
    joined += parts->at(0).asString();
  }
  return joined;
}

void Report(const TranslatorUtils::Callback& cb, const std::string& a, const std::string& b) {
  std::function<void(std::string, std::string)> f = cb;
  EventHelper::Instance().Do(f, a, b);
}
}  // namespace

void TranslatorUtils::SetEndpoint(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(gEndpointMutex);
  EndpointSlot() = endpoint;
}

std::string TranslatorUtils::Endpoint() {
  std::lock_guard<std::mutex> lock(gEndpointMutex);
  return EndpointSlot();
}

std::string TranslatorUtils::k_Url() { return Endpoint() + k_Path; }

// Works on bytes, so each byte of a UTF-8 character is escaped on its own: "a b&é" becomes
// "a+b%26%c3%a9". The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127.
std::string TranslatorUtils::EscapeURL(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' || c == ')' ||
        c == '*' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

void TranslatorUtils::Translate(const std::string& tar, const std::string& test, Callback cb) {
  auto host = Services::Root().RoutineHost();
  if (!host) errors::NullReference("There is no root object to run the translation on.");
  host->StartCoroutine(TranslateAsync("auto", tar, test, std::move(cb)));
}

engine::Routine TranslatorUtils::TranslateAsync(std::string sourceLang, std::string targetLand, std::string text,
                                                Callback cb) {
  std::string url = k_Url();
  // Replaces the first occurrence only and leaves the URL alone if the token is absent. Escaping
  // turns "{" into "%7b", so a value that contains "{2}" cannot be taken for a later placeholder.
  auto fill = [&url](const std::string& token, const std::string& value) {
    const size_t at = url.find(token);
    if (at != std::string::npos) url.replace(at, token.size(), value);
  };
  // The languages are escaped as the text is, so that no value can add query fields.
  fill("{0}", EscapeURL(sourceLang));
  fill("{1}", EscapeURL(targetLand));
  fill("{2}", EscapeURL(text));
  std::shared_ptr<engine::WebRequest> req = engine::WebRequest::Get(url);
  req->SendWebRequest();
  // A named wait: GCC 12 destroys a temporary holding captures twice inside co_await.
  engine::WaitUntil done{[req] { return req->isDone(); }};
  co_await std::move(done);
  if (req->result() != engine::WebResult::Success) {
    // The fallback text keeps the error argument from being empty when the request gives no
    // reason.
    Report(cb, req->error().empty() ? std::string("request failed") : req->error(), "");
    co_return;
  }
  auto joined = JoinSegments(req->text());
  if (!joined) {
    Report(cb, "unexpected translation reply", "");
    co_return;
  }
  // Passes back the source text as the caller gave it, not its escaped form.
  Report(cb, *joined, text);
}

void TranslatorUtils::ResetForTests() {
  Singleton<TranslatorUtils>::ResetForTests();
  // The endpoint is static state outside the singleton, so it needs its own reset.
  SetEndpoint(kDefaultEndpoint);
}

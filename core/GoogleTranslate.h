#pragma once
// Client of the publisher's translation service. A request is a GET of
// requestUrl + "jwt=<token>[&source=<lang>]&target=<lang>&q=<escaped text>" on the serial
// request queue; the reply JSON {"code", "message", "translatedText"} reaches the callback
// as (null, null, text) for code "1", (code, message, null) for another code, and
// ("4001", "requestfailed", null) for a failed request or a reply of another shape.
//
// The endpoint and the default bearer token are settings. The token travels only in the
// query of the request and is never written to a log.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class GoogleTranslate {
 public:
  using OptString = std::optional<std::string>;
  using TranslateCallBack = std::function<void(const OptString& error, const OptString& errormsg, const OptString& result)>;

  struct Settings {
    // The request prefix: the service's endpoint with the path "/translate?".
    std::string requestUrl = "https://translate.publisher.invalid/translate?";
    // The configured default bearer token.
    std::string apikey;
  };
  static void Configure(const Settings& settings);
  static Settings Configuration();

  // The serial request queue (HttpManager.Send for a GET without form, body or headers):
  // calls `done` on the main thread with the reply text, or nullopt after a failure or its
  // time-out. The default sends through the engine's web driver with a 30 s time-out.
  using HttpSender = std::function<void(const std::string& url, std::function<void(const OptString&)> done)>;
  static void SetHttpSender(HttpSender sender);

  // A client with the configured token and endpoint.
  GoogleTranslate();
  // The shared instance, created on first use.
  static GoogleTranslate& GetInstance();

  void SetDefaultApiKey(const std::string& apikey) { this->apikey = apikey; }
  // True when a request was queued; false (nothing sent) for an empty target or content.
  // A non-empty `apikey` replaces the stored token for this and later calls.
  bool TranslateLanguage(const std::string& source, const std::string& traget, const std::string& content,
                         TranslateCallBack callback, const std::string& apikey);

  std::string apikey;
  std::string source;
  std::string traget;
  std::string requestUrl;

  static void ResetForTests();

 private:
  static void OnReply(const OptString& reply, const TranslateCallBack& callback);
};

#pragma once
// FaqManager: opens the publisher's help pages (the FAQ index or one FAQ module) in the
// in-game web view "WebView". The address is the FAQ host over HTTPS with the query keys
// gameCode, language, userId, source (and moduleType for a module), each value URL-encoded.
#include <string>

class FaqManager {
 public:
  static FaqManager& Instance();

  // The FAQ language: "de-DE", "fr-FR", "ru-RU" for German, French, Russian, else "en-US".
  std::string CurrentLanguage() const;

  // "https://<host>/SDKFAQ/index.html?gameCode=…&language=…&userId=…&source=sdk".
  std::string IndexUrl() const;
  // "https://<host>/SDKFAQ/detail.html?…&source=sdk&moduleType=<moduleType>".
  std::string ModuleUrl(const std::string& moduleType) const;

  // Shows "WebView" with the index address.
  void HelperCenter();
  // Shows "WebView" with the module address.
  void HelperCenter(const std::string& moduleType);
};

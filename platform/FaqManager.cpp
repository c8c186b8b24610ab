#include "platform/FaqManager.h"

#include "core/LanguageManager.h"
#include "engine/web/WebTypes.h"
#include "platform/PlatformSettings.h"
#include "ui/UIManager.h"

namespace {

std::string Query(const std::string& language, const std::string& userId) {
  return "gameCode=" + engine::UrlEncodeComponent(PlatformSettings::faqGameCode) +
         "&language=" + engine::UrlEncodeComponent(language) + "&userId=" + engine::UrlEncodeComponent(userId) +
         "&source=" + engine::UrlEncodeComponent("sdk");
}

// The publisher platform layer's account; not active in this build.
std::string UserId() { return ""; }

std::string Base(const char* page) { return "https://" + PlatformSettings::faqHost + "/SDKFAQ/" + page + "?"; }

}  // namespace

FaqManager& FaqManager::Instance() {
  static FaqManager instance;
  return instance;
}

std::string FaqManager::CurrentLanguage() const { return LanguageManager::Instance().GetFaqLanguageCode(); }

std::string FaqManager::IndexUrl() const {
  return Base("index.html") + Query(CurrentLanguage(), UserId());
}

std::string FaqManager::ModuleUrl(const std::string& moduleType) const {
  return Base("detail.html") + Query(CurrentLanguage(), UserId()) +
         "&moduleType=" + engine::UrlEncodeComponent(moduleType);
}

void FaqManager::HelperCenter() { UIManager::Instance().Show("WebView", Args{IndexUrl()}); }

void FaqManager::HelperCenter(const std::string& moduleType) {
  UIManager::Instance().Show("WebView", Args{ModuleUrl(moduleType)});
}

/*
 * Builds the help page addresses and hands them to the UI manager as the one argument of the
 * "WebView" window. An address is Base, then Query, then for a single module the extra moduleType
 * pair. Language and user id are read again for each address, so a change of language or account
 * shows in the next one opened.
 */
#include "platform/FaqManager.h"

#include "core/Global.h"
#include "core/LanguageManager.h"
#include "engine/web/WebTypes.h"
#include "platform/PlatformManager.h"
#include "platform/PlatformSettings.h"
#include "ui/UIManager.h"

namespace {

std::string Query(const std::string& language, const std::string& userId) {
  return "gameCode=" + engine::UrlEncodeComponent(PlatformSettings::faqGameCode) +
         "&language=" + engine::UrlEncodeComponent(language) + "&userId=" + engine::UrlEncodeComponent(userId) +
         "&source=" + engine::UrlEncodeComponent("sdk");
}

// The publisher platform layer's account, read only while the layer is switched on.
std::string UserId() { return Global::isUseSdk ? PlatformManager::AccountUserId() : std::string(); }

// The page name goes in unencoded. The trailing "?" means Query must follow directly, which is why
// Query starts without an "&".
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

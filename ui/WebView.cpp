/*
 * Showing the view stores its first argument as the address, or an empty one.
 */
#include "ui/WebView.h"

#include "engine/runtime/Log.h"
#include "engine/web/WebTypes.h"

void WebView::Show(const Args& data) {
  url = data.size() > 0 ? data.at(0).toString() : std::string();
  engine::Debug::Log("WebView " + engine::UrlForLog(url));
}

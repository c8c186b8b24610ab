#pragma once
// "WebView" (layer Pupop): the in-game web page view, here a stand-in that keeps the address
// it is shown with; a headless client draws no web content.
#include <string>

#include "ui/View.h"

class WebView : public View {
 public:
  // [url]: remembers the address and logs it without its query.
  void Show(const Args& data) override;

  std::string url;
};

#pragma once
// One HTTP request of the game as the request queue (net's HttpManager) and the resource
// loader take it: a GET for an empty body, a form POST with a form, else a POST of the text
// body with its headers; the reply reaches the callback as text, or nullopt on failure.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/web/WebRequest.h"

using HttpCallBack = std::function<void(const std::optional<std::string>& data)>;
using HttpHeaders = std::map<std::string, std::string>;

struct HttpData {
  std::string url;
  std::optional<std::string> bodyData;
  std::shared_ptr<const engine::WebForm> form;
  HttpCallBack callBack;
  std::optional<HttpHeaders> headerDic;  // used only with a text body
};

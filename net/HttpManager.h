#pragma once
// The client's HTTP requests, one at a time. HttpManager keeps a FIFO of requests and runs
// the first one when none is in flight, through its loader (a GET, a form POST, or a POST of
// a text body with headers, sent with the engine's web request); each request gets 30 s from
// its start, then it ends with null even while bytes still arrive. A new request starts on
// the frame after the previous one ended. HttpRequestManager sits on top for the requests
// that must get through: it retries a failed request three times at once while showing the
// weak-network indicator, then calls back with null and offers a one-button retry dialog.
// Main thread only; HttpManager.Update runs once per frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/object/GameObject.h"
#include "core/HttpData.h"
#include "engine/web/WebRequest.h"

// The transfer of one request.
class HttpLoader {
 public:
  enum class State : int32_t { Success = 0, Fail = 1, Progress = 2 };

  // Marks the request in progress and starts it: a form POST with a form, else a GET for an
  // empty body, else a POST of the body's bytes with the header map.
  void Load(const HttpData& data);
  // More than `seconds` since Load, whatever the progress.
  bool IsTimeOut(float seconds) const;
  // Stops the transfer.
  void Close();
  // Drops the request and the content; the state returns to Progress.
  void Clear();
  State state();
  const std::string& content() const { return content_; }
  // The method of the request last started ("GET"/"POST"; "" when none).
  const std::string& method() const { return method_; }

 private:
  std::unique_ptr<engine::WebRequest> request_;
  State state_ = State::Progress;
  std::string content_;
  std::string method_;
  float startTime_ = 0;
};

class HttpManager {
 public:
  static constexpr float kTimeOutSeconds = 30.0f;

  static HttpManager& Instance();
  static void ResetForTests();

  // Creates the scene object "HttpLoader" under parent (null: a root object).
  void Init(const std::shared_ptr<engine::Transform>& parent);
  // Queues one request. Logs "Send url " with the address cut before its query part.
  void Send(const std::string& url, std::shared_ptr<const engine::WebForm> form, std::optional<std::string> bodyData,
            HttpCallBack callBack, std::optional<HttpHeaders> headerDic);
  void Update();
  // Ends the request in flight with a null callback.
  void HttpRequestFail();
  // Makes Send the HTTP sender of GoogleTranslate (a GET whose reply goes to its callback).
  void UseAsTranslateSender();

  std::shared_ptr<engine::GameObject> loaderObject;
  HttpLoader loader;
  std::deque<std::shared_ptr<HttpData>> waitList;
  std::shared_ptr<HttpData> httpData;
};

class HttpRequestManager {
 public:
  static constexpr int32_t kMaxErrorTime = 4;
  static constexpr int32_t kGMLoginUrlRetry = 101019;
  // UI_WeakNetworkTips.WeakTypeHttpRequest.
  static constexpr int32_t WeakTypeHttpRequest = 1;

  static HttpRequestManager& Instance();
  static void ResetForTests();

  void Send(const std::string& url, std::shared_ptr<const engine::WebForm> form, std::optional<std::string> bodyData,
            HttpCallBack callBack, std::optional<HttpHeaders> headerDic);
  void RequestOneTime();
  void RequestCallBack(const std::optional<std::string>& data);
  void AgreeReConnect();

  bool hasTask = false;
  std::string url;
  std::shared_ptr<const engine::WebForm> form;
  std::optional<std::string> bodyData;
  HttpCallBack callBack;
  std::optional<HttpHeaders> headerDic;
  int32_t errorTime = 0;
};

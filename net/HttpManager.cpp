/*
 * Queues HTTP requests, runs them one by one and adds a retrying sender on top. HttpManager::Send
 * only stores a request; Update moves the front one into httpData, starts the loader, polls it on
 * later calls and finally runs the callback. HttpRequestManager keeps the parts of one request and
 * passes them through that same queue for each attempt, so a retry waits behind whatever is
 * already queued. A non-null httpData means that a request is in flight.
 */
#include "net/HttpManager.h"

#include "core/GameUtils.h"
#include "core/GoogleTranslate.h"
#include "core/LanguageId.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebTypes.h"
#include "net/NetServices.h"

namespace {

float Now() { return engine::Time::realtimeSinceStartup(); }

// Holds the instance by pointer so that ResetForTests can swap in a new one; a reference taken
// from Instance() before the swap must not be used after it.
std::unique_ptr<HttpManager>& ManagerSlot() {
  static auto m = std::make_unique<HttpManager>();
  return m;
}

std::unique_ptr<HttpRequestManager>& RequestSlot() {
  static auto m = std::make_unique<HttpRequestManager>();
  return m;
}

constexpr const char* kWeakNetworkTips = "UI_WeakNetworkTips";

}  // namespace

// ---------------------------------------------------------------------------------------
// HttpLoader

void HttpLoader::Load(const HttpData& data) {
  // Disposes of an earlier request first, so that its content and final state cannot be taken for
  // those of the new one.
  Clear();
  state_ = State::Progress;
  startTime_ = Now();
  if (data.form) {
    request_ = engine::WebRequest::Post(data.url, data.form);
  } else if (!data.bodyData || data.bodyData->empty()) {
    request_ = engine::WebRequest::Get(data.url);
  } else {
    request_ = engine::WebRequest::Post(data.url, *data.bodyData);
    if (data.headerDic)
      for (const auto& [name, value] : *data.headerDic) request_->SetRequestHeader(name, value);
  }
  // Copied out of the request because Clear destroys the request but leaves this text, which
  // therefore still names the last method after the transfer ends.
  method_ = request_->method;
  request_->SendWebRequest();
}

// False when there is no request, so a cleared loader never times out.
bool HttpLoader::IsTimeOut(float seconds) const { return request_ && Now() - startTime_ > seconds; }

void HttpLoader::Close() {
  if (request_) request_->Abort();
}

void HttpLoader::Clear() {
  if (request_) request_->Dispose();
  request_.reset();
  content_.clear();
  state_ = State::Progress;
}

// Polls the request: the state moves only when somebody asks for it. The first call that finds the
// request done fixes the outcome and copies the text; later calls return the stored state until
// Clear or Load resets it.
HttpLoader::State HttpLoader::state() {
  if (state_ == State::Progress && request_ && request_->isDone()) {
    if (request_->result() == engine::WebResult::Success) {
      state_ = State::Success;
      content_ = request_->text();
    } else {
      state_ = State::Fail;
    }
  }
  return state_;
}

// ---------------------------------------------------------------------------------------
// HttpManager

HttpManager& HttpManager::Instance() { return *ManagerSlot(); }
void HttpManager::ResetForTests() { ManagerSlot() = std::make_unique<HttpManager>(); }

void HttpManager::Init(const std::shared_ptr<engine::Transform>& parent) {
  loaderObject = engine::GameObject::Create("HttpLoader");
  if (parent) loaderObject->transform()->SetParent(parent, false);
}

void HttpManager::Send(const std::string& url, std::shared_ptr<const engine::WebForm> form,
                       std::optional<std::string> bodyData, HttpCallBack callBack,
                       std::optional<HttpHeaders> headerDic) {
  // The query part may carry tokens: it is never logged.
  GameUtils::Log("Send url " + engine::UrlForLog(url));
  auto data = std::make_shared<HttpData>();
  data->url = url;
  data->bodyData = std::move(bodyData);
  data->form = std::move(form);
  data->callBack = std::move(callBack);
  data->headerDic = std::move(headerDic);
  waitList.push_back(std::move(data));
}

void HttpManager::Update() {
  if (!httpData) {
    if (!waitList.empty()) {
      httpData = std::move(waitList.front());
      waitList.pop_front();
      loader.Load(*httpData);
    }
    // Ends the call whether or not a request was started, so a new request is first polled on the
    // next Update.
    return;
  }
  // The state is asked first, so a reply that is complete by this poll counts even when it is
  // late: one found done at 31 s is delivered, while one still in progress at 31 s is failed.
  if (loader.state() == HttpLoader::State::Progress && loader.IsTimeOut(kTimeOutSeconds)) {
    GameUtils::LogError("http request timeOut");
    HttpRequestFail();
    return;
  }
  switch (loader.state()) {
    case HttpLoader::State::Fail:
      GameUtils::LogError("http request fail");
      HttpRequestFail();
      break;
    case HttpLoader::State::Progress: break;
    case HttpLoader::State::Success: {
      // Copied before Clear, which empties the loader's own string. The callback and httpData are
      // also released before the call, so a callback that queues another request or calls
      // HttpRequestFail finds no request in flight and cannot be run a second time.
      std::string content = loader.content();
      loader.Clear();
      HttpCallBack cb = std::move(httpData->callBack);
      httpData.reset();
      if (cb) cb(content);
      break;
    }
  }
}

void HttpManager::HttpRequestFail() {
  loader.Close();
  loader.Clear();
  // With nothing in flight the loader is still cleared, but there is no callback to run.
  if (!httpData) return;
  HttpCallBack cb = std::move(httpData->callBack);
  httpData.reset();
  if (cb) cb(std::nullopt);
}

void HttpManager::UseAsTranslateSender() {
  GoogleTranslate::SetHttpSender([](const std::string& url, std::function<void(const GoogleTranslate::OptString&)> done) {
    // Looks the manager up at each send instead of capturing this, so the sender still works after
    // ResetForTests has replaced the instance.
    HttpManager::Instance().Send(url, nullptr, std::nullopt, [done = std::move(done)](const std::optional<std::string>& data) {
      if (done) done(data);
    }, std::nullopt);
  });
}

// ---------------------------------------------------------------------------------------
// HttpRequestManager

HttpRequestManager& HttpRequestManager::Instance() { return *RequestSlot(); }
void HttpRequestManager::ResetForTests() { RequestSlot() = std::make_unique<HttpRequestManager>(); }

void HttpRequestManager::Send(const std::string& requestUrl, std::shared_ptr<const engine::WebForm> requestForm,
                              std::optional<std::string> requestBody, HttpCallBack requestCallBack,
                              std::optional<HttpHeaders> requestHeaders) {
  // Only one request at a time gets retries. One that arrives while hasTask is set goes straight
  // to the plain queue, and its callback gets null on the first failure.
  if (hasTask) {
    GameUtils::LogError("HttpRequestManager 忙碌中，直接转HttpManager处理");
    HttpManager::Instance().Send(requestUrl, std::move(requestForm), std::move(requestBody), std::move(requestCallBack),
                                 std::move(requestHeaders));
    return;
  }
  url = requestUrl;
  form = std::move(requestForm);
  bodyData = std::move(requestBody);
  callBack = std::move(requestCallBack);
  headerDic = std::move(requestHeaders);
  errorTime = 0;
  hasTask = true;
  RequestOneTime();
}

void HttpRequestManager::RequestOneTime() {
  // The fields are passed as copies and stay in place, because the same request may have to be
  // sent again. The reply comes back through Instance(), so the lambda holds no pointer to this
  // object.
  HttpManager::Instance().Send(url, form, bodyData, [](const std::optional<std::string>& data) {
    HttpRequestManager::Instance().RequestCallBack(data);
  }, headerDic);
}

void HttpRequestManager::RequestCallBack(const std::optional<std::string>& data) {
  const Args cause{Value(WeakTypeHttpRequest)};
  if (data) {
    hasTask = false;
    Message::Instance().Send(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType), cause);
    if (callBack) callBack(data);
    return;
  }
  Services::View().Show(kWeakNetworkTips, Args());
  ++errorTime;
  // errorTime counts failures in the current round. With a limit of 4, failures 1, 2 and 3 each
  // send the request again and the fourth gives up, so a round makes four attempts in all.
  if (errorTime < kMaxErrorTime) {
    const std::string loginUrl = NetServices::Shell().CurrentLoginUrl();
    if (!loginUrl.empty() && url == loginUrl) Services::Root().SendGMLog(kGMLoginUrlRetry);
    Services::View().Show(kWeakNetworkTips, cause);
    RequestOneTime();
    return;
  }
  Message::Instance().Send(static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType), cause);
  // hasTask and the saved request are kept after this null, since the dialog's button sends that
  // request again. The same callback can therefore run more than once: with null after each failed
  // round, and with data if a later round succeeds.
  if (callBack) callBack(std::nullopt);
  const auto& lang = LanguageManager::Instance();
  Services::View().Show("LoadingOneButtonConfirmView",
                        Args{Value(lang.GetPreLanguage(LanguageId::connection_internet_unstable_title)),
                             Value(lang.GetPreLanguage(LanguageId::connection_server_connection_failed_description)),
                             Value(lang.GetPreLanguage(LanguageId::connection_uppercase_retry_button)),
                             Value(Callback([](const Args&) {
                               HttpRequestManager::Instance().AgreeReConnect();
                               return Value();
                             }))});
}

// Starts a new round of up to four attempts with the saved address, body, headers and callback.
void HttpRequestManager::AgreeReConnect() {
  errorTime = 0;
  RequestOneTime();
}

/*
 * Keeps a single request slot. StartSend fills it and starts a coroutine that performs the web
 * request and records the outcome in state; the per-frame Update turns that outcome, or a
 * time-out, into a report to the scripts. The generation counter rises whenever the slot is filled
 * or emptied, which tells a late coroutine that the slot is no longer its own. The manager creates
 * the component in Init, which must come before Send.
 */
#include "core/TranslateManager.h"

#include "core/GameUtils.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebRequest.h"

void TranslateDatabase::StartSend(const std::string& url_, int32_t channel_, int32_t msgId_, int32_t outTime_) {
  if (!url.empty()) HttpRequestFail();  // the replaced request gets its one report
  ++generation_;
  state = TranState::Progress;
  time = engine::Time::realtimeSinceStartup();
  outTime = outTime_;
  channel = channel_;
  msgId = msgId_;
  url = url_;
  routine_ = StartCoroutine(RequestRoutine(this, url_, generation_));
}

engine::Routine TranslateDatabase::RequestRoutine(TranslateDatabase* self, std::string url, uint64_t generation) {
  std::shared_ptr<engine::WebRequest> req = engine::WebRequest::Get(url);
  self->www = req;
  req->SendWebRequest();
  // A named wait: GCC 12 destroys a temporary holding captures twice inside co_await.
  engine::WaitUntil done{[req] { return req->isDone(); }};
  co_await std::move(done);
  const std::string where = "http request fail,url=" + engine::UrlForLog(url);
  if (self->generation_ != generation || self->www != req) {
    // Replaced, failed or timed out meanwhile: the slot belongs to someone else now.
    GameUtils::LogWarning(where + " error=timeout");
    co_return;
  }
  if (req->result() == engine::WebResult::Success && req->error().empty()) {
    // Only the outcome is stored here; Update makes the report and empties the slot.
    self->contanTest = req->text();
    self->state = TranState::Success;
  } else {
    GameUtils::LogWarning(where + " error=" + req->error());
    self->state = TranState::Fail;
  }
}

void TranslateDatabase::Update() {
  if (url.empty()) return;
  switch (state) {
    // The limit is exclusive: with outTime 5, a request sent at 100.0 fails once the clock is past
    // 105.0. A request that is already done is not timed out, however late, and its routine sets
    // the state.
    case TranState::Progress:
      // A request whose routine never started (no www) times out as well, so it is reported.
      if ((!www || !www->isDone()) && engine::Time::realtimeSinceStartup() - time > static_cast<float>(outTime))
        HttpRequestFail();
      break;
    case TranState::Fail:
      GameUtils::LogError("translate request fail");
      HttpRequestFail();
      break;
    case TranState::Success: EndUrl(contanTest); break;
  }
}

void TranslateDatabase::Report(const std::string& json, int32_t channel, int32_t msgId) {
  Services::Script().CallFunctionNoNeedReturnValue("TranslateManager", "JsonReturn",
                                                   Args{Value(json), Value(channel), Value(msgId)});
}

void TranslateDatabase::ClearSlot() {
  state = TranState::Progress;
  channel = 0;
  msgId = 0;
  // The empty url is what marks the slot idle; Update returns on it before looking at state, so
  // Progress here starts no time-out.
  url.clear();
  ++generation_;
  if (www) {
    // Detached first, so the slot is already empty while Dispose runs.
    auto old = std::move(www);
    www.reset();
    old->Dispose();
  }
}

void TranslateDatabase::HttpRequestFail() {
  // Copied because ClearSlot zeroes both. The slot is emptied before the report, so a script that
  // sends its next request from JsonReturn finds it free and the old request is not reported
  // again.
  const int32_t ch = channel, id = msgId;
  ClearSlot();
  Report("", ch, id);
}

void TranslateDatabase::EndUrl(const std::string& jsonStr) {
  const int32_t ch = channel, id = msgId;
  // Update passes the member contanTest by reference; the copy keeps the reported text independent
  // of the slot.
  const std::string text = jsonStr;
  ClearSlot();
  Report(text, ch, id);
}

void TranslateDatabase::Clear() { ClearSlot(); }

// The slot stays filled, so an unfinished request still ends in Update's time-out report.
void TranslateDatabase::Close() { StopCoroutine(routine_); }

// ---- TranslateManager ----------------------------------------------------------------------

namespace {
std::unique_ptr<TranslateManager>& Slot() {
  static std::unique_ptr<TranslateManager> p;
  return p;
}
}  // namespace

TranslateManager& TranslateManager::Instance() {
  if (!Slot()) Slot() = std::make_unique<TranslateManager>();
  return *Slot();
}

void TranslateManager::ResetForTests() { Slot().reset(); }

void TranslateManager::Init(const std::shared_ptr<engine::Transform>& transform) {
  auto go = engine::GameObject::Create("Translate");
  if (transform) go->transform()->SetParent(transform, false);
  translateDatabase = go->AddComponent<TranslateDatabase>();
}

void TranslateManager::Send(const std::string& url, int32_t channel, int32_t msgId, int32_t outTime) {
  // The shared pointer can outlive the engine's destruction of the component, so a non-null
  // pointer alone is not enough.
  if (!translateDatabase || translateDatabase->destroyed()) errors::NullReference();
  translateDatabase->StartSend(url, channel, msgId, outTime);
}

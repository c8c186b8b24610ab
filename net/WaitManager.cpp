/*
 * Requests go into waitList with their start time, and each dispatched packet comes through
 * Remove, which takes out the entry with its sequence number and feeds the delay statistics. Game
 * waits sit in a list of their own that the time-out check does not visit. Both lists hold plain
 * pointers into store_, and finished entries go to pools for reuse. The view is hidden only when
 * both lists are empty, so the paths that remove entries end in CheckWait.
 */
#include "net/WaitManager.h"

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Services.h"
#include "core/TimerManager.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "net/Client.h"

namespace {

float Now() { return engine::Time::realtimeSinceStartup(); }

std::shared_ptr<WaitManager>& Slot() {
  static std::shared_ptr<WaitManager> m = std::make_shared<WaitManager>();
  return m;
}

constexpr const char* kWaitView = "WaitView";

}  // namespace

// The reference is good until ResetForTests replaces the instance; a holder of Shared keeps the
// old one alive.
WaitManager& WaitManager::Instance() { return *Slot(); }
std::shared_ptr<WaitManager> WaitManager::Shared() { return Slot(); }
void WaitManager::ResetForTests() { Slot() = std::make_shared<WaitManager>(); }

// A recycled entry still carries its old values, so callers must set seq, cmd and time. Growth of
// store_ moves the owning pointers, not the entries, so pointers in the lists stay valid.
WaitManager::WaitEntity* WaitManager::Take() {
  if (!pools.empty()) {
    WaitEntity* e = pools.back();
    pools.pop_back();
    return e;
  }
  store_.push_back(std::make_unique<WaitEntity>());
  return store_.back().get();
}

void WaitManager::Update() {
  if (engine::Time::frameCount() % kCheckFrames != 0) return;
  const float now = Now();
  for (WaitEntity* e : waitList) {
    // isWaitLogin is set when a login request is recorded and cleared by the next dispatched
    // packet, so the exemption below needs at least one packet since then.
    if (now - e->time <= kTimeOutSeconds) continue;
    // A login request is spared while packets keep arriving: the reply may be queued behind them.
    if (IsLoginId(e->cmd) && !isWaitLogin && now - lastRecvTime < kLoginTrafficSeconds) continue;
    GameUtils::LogError(DotNetFormat::Format("seq={0} cmd={1} request timeout...", Args{Value(e->seq), Value(e->cmd)}));
    // Connect clears the waits (unless its dialog is up), so the list is not touched after it.
    NetServices::ConnectServer().Connect(false);
    return;
  }
  CheckWait();
}

void WaitManager::Record(int32_t seq, int32_t cmd) {
  WaitEntity* e = Take();
  e->seq = seq;
  e->cmd = cmd;
  e->time = Now();
  waitList.push_back(e);
  if (IsLoginId(cmd)) isWaitLogin = true;
}

void WaitManager::Add(int32_t seq, int32_t cmd, bool) { Record(seq, cmd); }

// The entry joins the ordinary waitList, so it can also time out and keeps the view from being
// hidden.
void WaitManager::AddNetDelyListenr(int32_t seq, int32_t cmd) {
  for (int32_t id : netDelyTask) {
    if (id == cmd) {
      Record(seq, cmd);
      return;
    }
  }
}

void WaitManager::Remove(int32_t id, int32_t seq, float, float) {
  const float now = Now();
  lastRecvTime = now;
  if (isWaitLogin) isWaitLogin = false;
  if (waitList.empty()) {
    CheckWait();
    return;
  }
  // Any packet arriving while a login request waits yields a delay sample, whatever its id. Task 0
  // is reported by the first of these and is then gone from netDelyTask.
  for (WaitEntity* e : waitList) {
    if (IsLoginId(e->cmd)) {
      const float delay = now - e->time;
      StatNetworkDelay(delay);
      PlayerNetDelyByOperate(0, delay);
      break;
    }
  }
  // Packets with ids above 49999 never complete a wait, even if their sequence number matches one.
  if (id <= kMaxReplyId) {
    for (size_t i = 0; i < waitList.size(); ++i) {
      WaitEntity* e = waitList[i];
      if (e->seq != seq) continue;
      const float delay = now - e->time;
      // The loop above already took a login sample for this packet; another here would count it
      // twice.
      if (!IsLoginId(e->cmd)) StatNetworkDelay(delay);
      PlayerNetDelyByOperate(e->cmd, delay);
      pools.push_back(e);
      waitList.erase(waitList.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  CheckWait();
}

void WaitManager::CheckWait() {
  if (waitList.empty() && gameWaitList.empty() && Services::View().IsShow(kWaitView)) Services::View().Hide(kWaitView);
}

void WaitManager::Clear() {
  for (WaitEntity* e : waitList) pools.push_back(e);
  for (WaitEntity* e : gameWaitList) pools.push_back(e);
  isWaitLogin = false;
  waitList.clear();
  gameWaitList.clear();
  CheckWait();
}

void WaitManager::AddGameWait(int32_t cmd) {
  WaitEntity* e = Take();
  e->seq = 0;
  e->cmd = cmd;
  e->time = 0;
  gameWaitList.push_back(e);
  Services::View().Show(kWaitView, Args());
}

// Drops every wait with this cmd, however often it was added. The index stays put after an erase
// because the next entry has moved into its place.
void WaitManager::RemoveGameWait(int32_t cmd) {
  for (size_t i = 0; i < gameWaitList.size();) {
    if (gameWaitList[i]->cmd == cmd) {
      pools.push_back(gameWaitList[i]);
      gameWaitList.erase(gameWaitList.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  CheckWait();
}

void WaitManager::StatNetworkDelay(float delay) {
  statAllTime += delay;
  ++statCount;
  const float now = Now();
  // The first average goes out at the sixth sample: six delays totalling 1.2 s report 0.2 s. Later
  // ones need six new samples and more than 600 s since the last report.
  if (statCount > kAverageSamples && (startDelyTime < 0 || now - startDelyTime > kAverageIntervalSeconds)) {
    Client::Instance().clientSender().PlayerEnterGameDelayRequest(kAverageDelayId, statAllTime / static_cast<float>(statCount));
    GameUtils::Log("send net operate dely:" + std::to_string(kAverageDelayId) + " " + DotNetFormat::Format("{0}", Args{Value(delay)}));
    startDelyTime = now;
    statCount = 0;
    statAllTime = 0;
  }
}

void WaitManager::PlayerNetDelyByOperate(int32_t cmd, float delay) {
  for (size_t i = 0; i < netDelyTask.size(); ++i) {
    if (netDelyTask[i] != cmd) continue;
    // Erasing the id makes its report a one-time event and stops AddNetDelyListenr from recording
    // it again.
    netDelyTask.erase(netDelyTask.begin() + static_cast<std::ptrdiff_t>(i));
    Client::Instance().clientSender().PlayerEnterGameDelayRequest(cmd, delay);
    GameUtils::Log("send net operate dely:" + std::to_string(cmd) + " " + DotNetFormat::Format("{0}", Args{Value(delay)}));
    return;
  }
}

// ---------------------------------------------------------------------------------------
// WaitView

WaitView::WaitView(std::shared_ptr<engine::GameObject> root) : gameObject(std::move(root)) {
  if (gameObject) {
    if (auto t = gameObject->transform()->Find("Center/Loading")) loading = t->gameObject();
  }
}

// The timer callback captures this, so it must not outlive the view.
WaitView::~WaitView() { TimerManager::Instance().RemoveRef(timeId); }

void WaitView::Show() {
  startTime = Now();
  isShow = false;
  if (loading) loading->SetActive(false);
  // A repeated Show while the timer runs restarts the delay without adding a second timer.
  if (timeId == -1) TimerManager::Instance().Add(timeId, [this](int32_t) { Tick(); }, kTickSeconds, 2147483647, true);
}

void WaitView::Tick() {
  if (!isShow) {
    // With ticks 0.035 s apart, the 14th (0.49 s) still returns and the 15th (0.525 s) reveals the
    // spinner and turns it.
    if (Now() - startTime <= kShowDelay) return;
    isShow = true;
    if (loading) loading->SetActive(true);
  }
  if (loading) loading->transform()->Rotate(0.0f, 0.0f, kStepDegrees);
}

void WaitView::Hide() { TimerManager::Instance().RemoveRef(timeId); }

#pragma once
// Recording fakes of the networking seams and a fixture for socket and client tests: a clean
// core and engine on a manual clock, a socket whose reader runs without the fixed pauses, and
// bounded waits on what the reader thread reports.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "net/Client.h"
#include "net/Cryptography.h"
#include "net/NetServices.h"
#include "net/UnitySocket.h"
#include "net/testing/GameServerFixture.h"

namespace nettest {

struct WaitCall {
  std::string kind;  // "Add", "Dely", "Remove"
  uint16_t seq, id;
  float time;
};

class FakeWaits : public IWaitManager {
 public:
  std::vector<WaitCall> calls;
  void Add(uint16_t seq, uint16_t id, bool) override { calls.push_back({"Add", seq, id, Now()}); }
  void AddNetDelyListenr(uint16_t seq, uint16_t id) override { calls.push_back({"Dely", seq, id, Now()}); }
  void Remove(uint16_t id, uint16_t seq, float, float) override { calls.push_back({"Remove", seq, id, Now()}); }
  std::vector<WaitCall> Of(uint16_t id) const {
    std::vector<WaitCall> out;
    for (const auto& c : calls)
      if (c.id == id && c.kind != "Remove") out.push_back(c);
    return out;
  }
  static float Now() { return engine::Time::realtimeSinceStartup(); }
};

class FakeConnectServer : public IConnectServerManager {
 public:
  std::vector<std::string> calls;
  std::vector<float> times;
  void Note(const char* c) {
    calls.push_back(c);
    times.push_back(engine::Time::realtimeSinceStartup());
  }
  void AutoReloadOrConnect() override { Note("AutoReloadOrConnect"); }
  void ClearRetry() override { Note("ClearRetry"); }
  void ReloadGame() override { Note("ReloadGame"); }
  void KickOutByOtherDevice() override { Note("KickOutByOtherDevice"); }
  void ChangeServers() override { Note("ChangeServers"); }
  void UnConnectTip() override { Note("UnConnectTip"); }
  void ForceReConnect() override { Note("ForceReConnect"); }
  size_t Count(const std::string& c) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), c)); }
};

struct LuaCall {
  uint16_t seq, id;
  Bytes body;
};

class FakeLua : public ILuaPacketReceiver {
 public:
  std::vector<LuaCall> calls;
  std::function<void()> onCall;
  void Handler(uint16_t seq, uint16_t id, const Bytes& body) override {
    calls.push_back({seq, id, body});
    if (onCall) onCall();
  }
};

// Records every view call in `journal` ("Show X", "Hide X", "HideAll", "ShowLuaNew X",
// "SetLayerActive 3 1", "Restart title|info"); a shown view counts as shown until hidden.
class RecordingView : public coretest::FakeView {
 public:
  std::vector<std::pair<std::string, Args>> shown;
  std::vector<std::string> journal;
  std::vector<std::string> open;  // views shown and not hidden since
  struct Dialog {
    std::string title, info;
    std::function<void()> confirm;
  };
  std::vector<Dialog> dialogs;
  void Show(const std::string& name, const Args& data) override {
    shown.emplace_back(name, data);
    journal.push_back("Show " + name);
    if (!IsShow(name)) open.push_back(name);
  }
  void Hide(const std::string& name) override {
    journal.push_back("Hide " + name);
    open.erase(std::remove(open.begin(), open.end(), name), open.end());
  }
  void HideAll() override {
    journal.push_back("HideAll");
    open.clear();
  }
  bool IsShow(const std::string& name) override { return std::find(open.begin(), open.end(), name) != open.end(); }
  void SetLayerActive(UILayer layer, bool active) override {
    journal.push_back("SetLayerActive " + std::to_string(static_cast<int>(layer)) + " " + std::to_string(active));
  }
  void ShowLuaNew(const std::string& name, const Args& data) override {
    shown.emplace_back(name, data);
    journal.push_back("ShowLuaNew " + name);
  }
  void ReatartCallBack1(const std::string& title, const std::string& info, std::function<void()> callBack) override {
    journal.push_back("Restart " + title + "|" + info);
    dialogs.push_back({title, info, std::move(callBack)});
  }
  size_t Count(const std::string& entry) const {
    return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry));
  }
  size_t ShownCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : shown) n += s.first == name;
    return n;
  }
};

class RecordingPlatform : public IPlatformService {
 public:
  std::vector<std::string> events;
  int loginEnds = 0;
  bool IsLowLevelDevice() override { return false; }
  std::string GetNotificationsStringData() override { return ""; }
  void SetLanaguage(const std::string&) override {}
  void SendCustomEvent(const std::string& id, const std::string& key, const std::string& value) override {
    events.push_back(id + "," + key + "," + value);
  }
  void PlayerLoginEnd() override { ++loginEnds; }
};

// What a socket reports from its threads.
class SocketEvents {
 public:
  void OnState(ConnectState s) {
    std::lock_guard<std::mutex> g(m_);
    states_.push_back(s);
    cv_.notify_all();
  }
  void OnPacket(std::shared_ptr<Packet> p) {
    std::lock_guard<std::mutex> g(m_);
    packets_.push_back(std::move(p));
    cv_.notify_all();
  }
  bool WaitStates(size_t n, std::chrono::milliseconds t = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, t, [&] { return states_.size() >= n; });
  }
  bool WaitPackets(size_t n, std::chrono::milliseconds t = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, t, [&] { return packets_.size() >= n; });
  }
  std::vector<ConnectState> states() const {
    std::lock_guard<std::mutex> g(m_);
    return states_;
  }
  std::vector<std::shared_ptr<Packet>> packets() const {
    std::lock_guard<std::mutex> g(m_);
    return packets_;
  }
  size_t CountState(ConnectState s) const {
    std::lock_guard<std::mutex> g(m_);
    return static_cast<size_t>(std::count(states_.begin(), states_.end(), s));
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<ConnectState> states_;
  std::vector<std::shared_ptr<Packet>> packets_;
};

// Holds the first thread other than the test's own that logs `text` (from inside its log
// call) until released, and records what that thread logs afterwards: a way to stop a reader
// at a chosen line, for example between its close and its report. Waits are bounded.
class LogGate {
 public:
  explicit LogGate(std::string text) : state_(std::make_shared<State>()) {
    state_->text = std::move(text);
    state_->test = std::this_thread::get_id();
    // The callback owns the state: a thread still inside it after the removal is harmless.
    id_ = engine::Debug::AddLogMessageReceivedThreaded(
        [s = state_](const std::string& condition, const std::string&, engine::LogType) { s->OnLog(condition); });
  }
  ~LogGate() {
    Release();
    engine::Debug::RemoveLogMessageReceivedThreaded(id_);
  }
  LogGate(const LogGate&) = delete;
  LogGate& operator=(const LogGate&) = delete;

  bool WaitHeld(std::chrono::milliseconds t = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> g(state_->m);
    return state_->cv.wait_for(g, t, [&] { return state_->held; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }
  // Whether the held thread logged a line containing `text` after its release.
  bool WaitLogged(const std::string& text, std::chrono::milliseconds t = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> g(state_->m);
    return state_->cv.wait_for(g, t, [&] {
      return std::any_of(state_->after.begin(), state_->after.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
    });
  }

 private:
  struct State {
    std::string text;
    std::thread::id test, heldThread;
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    std::vector<std::string> after;
    void OnLog(const std::string& condition) {
      const auto self = std::this_thread::get_id();
      if (self == test) return;
      std::unique_lock<std::mutex> g(m);
      if (!held && condition == text) {
        held = true;
        heldThread = self;
        cv.notify_all();
        cv.wait(g, [&] { return released; });
      } else if (held && self == heldThread) {
        after.push_back(condition);
        cv.notify_all();
      }
    }
  };
  std::shared_ptr<State> state_;
  int id_ = 0;
};

// A short real pause for the reader's pass, so the loop does not spin; no pause per frame.
inline void ShortPass(int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
inline void NoSleep(int32_t) {}

class NetTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    Cryptography::ResetForTests();
    NetServices::ResetForTests();
    waits = std::make_shared<FakeWaits>();
    connect = std::make_shared<FakeConnectServer>();
    lua = std::make_shared<FakeLua>();
    view = std::make_shared<RecordingView>();
    platform = std::make_shared<RecordingPlatform>();
    NetServices::SetWait(waits);
    NetServices::SetConnectServer(connect);
    NetServices::SetLuaReceiver(lua);
    Services::SetView(view);
    Services::SetPlatform(platform);
  }
  void TearDown() override {
    NetServices::ResetForTests();
    Cryptography::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // Wires a socket to `events` and removes the fixed reader pauses.
  static void Wire(UnitySocket& s, SocketEvents& events) {
    s.SetSleeps(ShortPass, NoSleep, NoSleep);
    s.SetConnectCallBack([&events](ConnectState st) { events.OnState(st); });
    s.SetRecvDataCallBack([&events](std::shared_ptr<Packet> p) { events.OnPacket(std::move(p)); });
  }

  std::shared_ptr<FakeWaits> waits;
  std::shared_ptr<FakeConnectServer> connect;
  std::shared_ptr<FakeLua> lua;
  std::shared_ptr<RecordingView> view;
  std::shared_ptr<RecordingPlatform> platform;
};

}  // namespace nettest
